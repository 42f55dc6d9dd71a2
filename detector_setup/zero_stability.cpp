/*
 * Collects time-stamped readings while a verification runs and derives the plot, the stability
 * verdict and the final zero from that one list. Add appends a reading, trims the old ones and,
 * when a refresh is due, fills a plot; Evaluate and ComputeZero work from the newest reading
 * backwards. Settings, list and refresh timer share one mutex, and a call that cannot get it in
 * time returns a neutral result. A new verification needs Restart, so that earlier readings do not
 * count towards its time.
 */
#include "detector_setup/zero_stability.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/clock.h"
#include "shell/detection_modes.h"

ZeroStability::ZeroStability(std::function<uint32_t()> clockMs) : m_clock(std::move(clockMs)) {}

uint32_t ZeroStability::Now() const { return m_clock ? m_clock() : platform::TimeMs(); }

void ZeroStability::SetSettings(const ZeroCalSettings& settings) {
    std::unique_lock<platform::TimedMutex> lock(m_mutex, std::chrono::milliseconds(kLockWaitMs));
    if (!lock.owns_lock()) return;
    m_settings = settings;
}

ZeroCalSettings ZeroStability::Settings() const {
    std::unique_lock<platform::TimedMutex> lock(m_mutex, std::chrono::milliseconds(kLockWaitMs));
    // After a lock timeout the caller gets the defaults (15 s, 0.001), not the settings in force.
    return lock.owns_lock() ? m_settings : ZeroCalSettings{};
}

void ZeroStability::SetPlotChannels(bool a, bool b) {
    std::unique_lock<platform::TimedMutex> lock(m_mutex, std::chrono::milliseconds(kLockWaitMs));
    if (!lock.owns_lock()) return;
    m_plotA = a;
    m_plotB = b;
}

void ZeroStability::Restart() {
    std::unique_lock<platform::TimedMutex> lock(m_mutex, std::chrono::milliseconds(kLockWaitMs));
    if (!lock.owns_lock()) return;
    m_readings.clear();
    // Makes the first refresh of the new verification due at once instead of after the interval.
    m_posted = false;
    m_skip = 1;
}

bool ZeroStability::PostDue(uint32_t nowMs) {
    // The unsigned difference stays right when the millisecond counter wraps: from 4294967290 to
    // 10 is 16 ms. m_posted covers the first call, when m_lastPost means nothing yet.
    if (m_posted && nowMs - m_lastPost <= kPostIntervalMs) return false;
    m_posted = true;
    m_lastPost = nowMs;
    return true;
}

void ZeroStability::Trim() {
    // Enough for the rule (the verification time) and for the final zero.
    const double keep = std::max<double>(m_settings.verificationTime, kFinalZeroSeconds) + kKeepMarginSeconds;
    // The oldest reading goes only if the second oldest still covers the whole period. With 15 s
    // the period is 17000 ms: readings at 0, 1000, ... 18000 lose the one at 0, and the list still
    // spans 17 s.
    const int64_t keepMs = static_cast<int64_t>(keep * 1000);
    while (m_readings.size() > 2 && m_readings.back().ms - m_readings[1].ms >= keepMs) m_readings.pop_front();
}

bool ZeroStability::Add(const SampleRecord& s, DetectionMode mode, ZeroPlot* plot) {
    std::unique_lock<platform::TimedMutex> lock(m_mutex, std::chrono::milliseconds(kLockWaitMs));
    if (!lock.owns_lock()) return false;
    if (!m_verifying) {
        // The first reading after verifying ends empties the list, so the final zero has to be
        // computed before that.
        m_readings.clear();
        return false;
    }
    if (m_skip > 0) {
        --m_skip;
        return false;
    }
    const uint32_t nowMs = Now();
    // The first reading kept defines time 0, and the later ones are stored relative to it.
    if (m_readings.empty()) m_timeBaseMs = nowMs;
    // Whole milliseconds since the base: spans compare exactly.
    m_readings.push_back({s[kSlotSampleA], s[kSlotSourceA], s[kSlotSampleB], s[kSlotSourceB], s[kSlotOdA],
                          s[kSlotOdB], static_cast<int64_t>(static_cast<uint32_t>(nowMs - m_timeBaseMs))});
    Trim();
    if (!PostDue(nowMs)) return false;
    if (plot) BuildPlot(mode, plot);
    return true;
}

bool ZeroStability::AddFluorescence(double first, double second) {
    std::unique_lock<platform::TimedMutex> lock(m_mutex, std::chrono::milliseconds(kLockWaitMs));
    if (!lock.owns_lock()) return false;
    if (!m_verifying) return false;
    m_fluor[0] = first;
    m_fluor[1] = second;
    // Uses the same timer as Add, so a refresh granted to either one holds back the other.
    return PostDue(Now());
}

// Takes no lock itself; the caller must hold the mutex, as Add does.
void ZeroStability::BuildPlot(DetectionMode mode, ZeroPlot* plot) const {
    *plot = ZeroPlot{};
    const int64_t spanMs = int64_t{m_settings.verificationTime} * 1000;
    const double tol = m_settings.odTolerance;
    plot->span = m_settings.verificationTime;
    plot->tolerance = tol;
    plot->dual = ModeHasTwoUvChannels(mode);
    if (m_readings.empty()) return;
    const Reading& newest = m_readings.back();
    // Walks back from the newest reading as long as the age is within the verification time; one
    // exactly that old is still shown.
    size_t first = m_readings.size() - 1;
    while (first > 0 && newest.ms - m_readings[first - 1].ms <= spanMs) --first;
    plot->x0 = m_readings[first].ms / 1000.0;
    for (size_t i = first; i < m_readings.size(); ++i) {
        const Reading& r = m_readings[i];
        plot->x.push_back(r.ms / 1000.0);
        // In dual mode the curves are moved apart by half the tolerance each. With 0.001 the
        // newest A lies at 0.0005 and its band runs from 0 to 0.001, while B's runs from -0.001 to
        // 0.
        if (m_plotA) plot->yA.push_back(r.odA - newest.odA + (plot->dual ? tol / 2 : 0.0));
        if (plot->dual && m_plotB) plot->yB.push_back(r.odB - newest.odB - tol / 2);
    }
}

ZeroEvaluation ZeroStability::Evaluate(DetectionMode mode) const {
    ZeroEvaluation result;
    std::unique_lock<platform::TimedMutex> lock(m_mutex, std::chrono::milliseconds(kLockWaitMs));
    if (!lock.owns_lock()) return result;
    const size_t n = m_readings.size();
    const int64_t spanMs = int64_t{m_settings.verificationTime} * 1000;
    // The count is tested first because front and back need a non-empty list. Too short a span
    // leaves every flag false.
    if (n < 2 || spanMs > m_readings.back().ms - m_readings.front().ms) return result;
    result.spanned = true;
    const bool dual = ModeHasTwoUvChannels(mode);
    bool okA = true;
    // Starts false outside the dual modes, so the loop can end as soon as A fails.
    bool okB = dual;
    const double h = m_settings.odTolerance * 0.5;
    const Reading& newest = m_readings.back();
    // Starts at the reading before the newest. The decrement inside the test lets the unsigned
    // index reach 0 without wrapping.
    for (size_t i = n - 1; i-- > 0;) {
        const Reading& r = m_readings[i];
        // The band is centred on the newest reading: with a tolerance of 0.001 a difference of
        // 0.0004 passes and 0.0006 fails.
        if (std::fabs(r.odA - newest.odA) > h) okA = false;
        if (dual && std::fabs(r.odB - newest.odB) > h) okB = false;
        if (!okA && !okB) break;
        // Tested after the comparison, so the reading that completes the time is checked too: with
        // the newest at 16000 ms and 15 s, the one at 1000 is the last compared.
        if (newest.ms - r.ms >= spanMs) break;
    }
    result.stableA = okA;
    result.stableB = okB;
    result.stable = okA && (!dual || okB);
    return result;
}

ZeroFinal ZeroStability::ComputeZero(int integrationMs, DetectionMode mode) const {
    ZeroFinal zero;
    if (integrationMs <= 0) {
        zero.status = ZeroFinal::Status::kNoIntegration;
        return zero;
    }
    // Rounded down: 1000 ms needs 5 readings and 2000 ms needs 2. Above 5000 ms the result is 0,
    // which is refused below as too few.
    zero.needed = static_cast<int>(kFinalZeroSeconds / (integrationMs / 1000.0));
    std::unique_lock<platform::TimedMutex> lock(m_mutex, std::chrono::milliseconds(kLockWaitMs));
    if (!lock.owns_lock()) return zero;
    zero.held = static_cast<int>(m_readings.size());
    if (zero.needed <= 0 || zero.held < zero.needed) {
        zero.status = ZeroFinal::Status::kTooFew;
        return zero;
    }
    // The ratio is taken from the sums, not averaged over single ratios, so readings with a
    // stronger source weigh more: 2/1 and 2/3 give 4/4 = 1, not 1.33.
    double sampleA = 0, sourceA = 0, sampleB = 0, sourceB = 0;
    for (size_t i = m_readings.size() - static_cast<size_t>(zero.needed); i < m_readings.size(); ++i) {
        sampleA += m_readings[i].sampleA;
        sourceA += m_readings[i].sourceA;
        sampleB += m_readings[i].sampleB;
        sourceB += m_readings[i].sourceB;
    }
    // From here on only local sums are used, so the reader need not wait.
    lock.unlock();
    if (sourceA == 0) {
        zero.status = ZeroFinal::Status::kSourceZero;
        return zero;
    }
    zero.ratioA = sampleA / sourceA;
    zero.meanSourceA = sourceA / zero.needed;
    if (ModeHasTwoUvChannels(mode) && sourceB != 0) {
        zero.ratioB = sampleB / sourceB;
        zero.meanSourceB = sourceB / zero.needed;
    }
    // The limits 0.1 and 10 themselves pass. kStored only reports a usable ratio, as nothing is
    // stored here; an out-of-range ratio is still returned in ratioA.
    zero.status = (zero.ratioA < 0.1 || zero.ratioA > 10) ? ZeroFinal::Status::kRatioOutOfRange
                                                          : ZeroFinal::Status::kStored;
    return zero;
}

size_t ZeroStability::Size() const {
    std::unique_lock<platform::TimedMutex> lock(m_mutex, std::chrono::milliseconds(kLockWaitMs));
    return lock.owns_lock() ? m_readings.size() : 0;
}

double ZeroStability::Span() const {
    std::unique_lock<platform::TimedMutex> lock(m_mutex, std::chrono::milliseconds(kLockWaitMs));
    return !lock.owns_lock() || m_readings.size() < 2 ? 0.0 : (m_readings.back().ms - m_readings.front().ms) / 1000.0;
}
