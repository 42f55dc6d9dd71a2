/*
 * Searches for LED on-times and a sensitivity that bring the larger count of a channel up to
 * kTarget. Run notes the starting settings, Walk does the search, and End restores settings where
 * needed and builds the result. Walk moves one step per pass: a step stops streaming, sends the
 * new values and starts again, and the next reading decides the following step. m_onTime holds the
 * on-times last accepted and steers the walk. Stop, Start, Read and SetOnTime take the detector's
 * mutex themselves, so the code releases it before calling them.
 */
#include "detector_setup/led_auto_set.h"

#include <algorithm>
#include <mutex>
#include <thread>

#include "data/led_timing_settings.h"
#include "instrument/pelko_device.h"
#include "platform/clock.h"
#include "platform/try_lock_for.h"
#include "shell/detection_modes.h"

using instrument::PelkoDevice;

namespace led_setup {

namespace {

constexpr int kReadTries = 3;

double Larger(const std::pair<double, double>& p) { return std::max(p.first, p.second); }

}  // namespace

LedAutoSet::LedAutoSet(PelkoDevice& detector, DetectionMode detectionMode, const std::atomic<bool>& cancel, Hooks hooks)
    : m_detector(detector), m_mode(detectionMode), m_cancel(cancel), m_hooks(std::move(hooks)) {}

// Cuts the fraction off, so a count of 450000 gives 50 and 899999 gives 99; 100 appears only at
// the target. Negative counts give 0.
int LedAutoSet::ProgressPercent(double sample, double source) {
    const double larger = std::max(0.0, std::max(sample, source));
    if (larger >= kTarget) return 100;
    return static_cast<int>(static_cast<long long>(larger) * 100 / static_cast<long long>(kTarget));
}

// ---- single device steps, each under the detector's mutex ---------------------

bool LedAutoSet::Stop() {
    std::unique_lock<platform::TimedMutex> lock(m_detector.DetectorMutex(), std::defer_lock);
    return platform::TryLockForMs(lock, kLockMs) && m_detector.StopStreaming();
}

bool LedAutoSet::Start() {
    std::unique_lock<platform::TimedMutex> lock(m_detector.DetectorMutex(), std::defer_lock);
    return platform::TryLockForMs(lock, kLockMs) && m_detector.StartStreaming();
}

bool LedAutoSet::Read(instrument::DetectorReading& out) {
    for (int i = 0; i < kReadTries; ++i) {
        std::unique_lock<platform::TimedMutex> lock(m_detector.DetectorMutex(), std::defer_lock);
        // A long averaging window gives way to a cancel between frames.
        if (platform::TryLockForMs(lock, kLockMs) && m_detector.ReadAveragedSample(out, [this] { return !m_cancel; }))
            return true;
        if (m_cancel) return false;
    }
    return false;
}

bool LedAutoSet::SetOnTime(int led, uint32_t ms) {
    std::unique_lock<platform::TimedMutex> lock(m_detector.DetectorMutex(), std::defer_lock);
    if (!platform::TryLockForMs(lock, kLockMs)) return false;
    // The LED cycle is refitted to the new on-time unless the mode is none.
    const int recompute = StoredMode(m_mode) < 0 ? -1 : 0;
    if (!(led == 0 ? m_detector.SetLed1OnTime(ms, recompute) : m_detector.SetLed2OnTime(ms, recompute))) return false;
    // Recorded only once the driver has taken it, so a failed send leaves the old value for the
    // walk and the result.
    m_onTime[led] = ms;
    return true;
}

// The on-time as asked for: the driver keeps it at the wire's 2 ms
// resolution, which would shift the walk off its odd steps.
uint32_t LedAutoSet::OnTime(int led) const { return m_onTime[led]; }

LedAutoSet::Step LedAutoSet::StepLedOnTime(int delta, int led) {
    if (!Stop()) return Step::kFailed;
    // Signed arithmetic: from 1 a step of -2 gives -1 and is refused, where unsigned arithmetic
    // would wrap to a huge on-time. A refused step still restarts streaming, since Stop has
    // already run.
    const long long next = static_cast<long long>(OnTime(led)) + delta;
    if (next < kMinOnTime || next > kMaxOnTime) return Start() ? Step::kRefused : Step::kFailed;
    const bool sent = SetOnTime(led, static_cast<uint32_t>(next));
    const bool started = Start();
    return sent && started ? Step::kSent : Step::kFailed;
}

// +1 moves to the next more sensitive setting (one lower) and restarts from
// the shortest on-time; -1 goes back one setting at the longest on-time.
LedAutoSet::Step LedAutoSet::StepSensitivity(int delta) {
    if (!Stop()) return Step::kFailed;
    // A delta of 1 takes setting 7 to 6, and at 0 it is refused; a delta of -1 at 7 would give 8
    // and is refused too.
    const int next = m_detector.GetSensitivity() - delta;
    if (next < 0 || next > kMaxSensitivity) return Start() ? Step::kRefused : Step::kFailed;
    {
        // This lock ends with the block because SetOnTime takes the same mutex itself.
        std::unique_lock<platform::TimedMutex> lock(m_detector.DetectorMutex(), std::defer_lock);
        if (!platform::TryLockForMs(lock, kLockMs) || !m_detector.SetSensitivity(next)) return Step::kFailed;
    }
    const uint32_t onTime = delta < 0 ? m_longest : m_shortest;
    if (!SetOnTime(0, onTime)) return Step::kFailed;
    if (IsMode(m_mode, DetectionMode::kDualUv) && !SetOnTime(1, onTime)) return Step::kFailed;
    return Start() ? Step::kSent : Step::kFailed;
}

AutoSetResult LedAutoSet::Result(AutoSetEnd end) const {
    AutoSetResult r;
    r.end = end;
    r.sensitivity = m_detector.GetSensitivity();
    r.led1OnTime = m_onTime[0];
    r.led2OnTime = m_onTime[1];
    return r;
}

// ---- the run -------------------------------------------------------------------

AutoSetResult LedAutoSet::Run() {
    const LedTimingSettings start = m_detector.GetLedTiming();
    // A detector never given its timing has nothing to go back to.
    m_startKnown = start.period > 0;
    m_startOnTime[0] = m_onTime[0] = start.led1OnTime;
    m_startOnTime[1] = m_onTime[1] = start.led2OnTime;
    m_startSensitivity = static_cast<int>(start.sensitivity);
    m_startWindow = m_detector.GetAveraging();
    // A longer window would mix the frames of earlier steps into each
    // reading (and fill for window x integration time per step).
    m_detector.SetAveraging(1);
    return End(Walk());
}

AutoSetResult LedAutoSet::End(AutoSetEnd end) {
    // A failure restores without asking, a cancel only if the hook says so, and a finished walk
    // keeps its settings. Without known starting settings the hook is not even asked.
    const bool restore = m_startKnown && (end == AutoSetEnd::kFailed ||
                         (end == AutoSetEnd::kCancelled && m_hooks.restoreOnCancel && m_hooks.restoreOnCancel()));
    const bool restored = restore && Restore();
    m_detector.SetAveraging(m_startWindow);
    // Taken after Restore, so the result reports the settings now in force rather than those the
    // walk reached.
    AutoSetResult r = Result(end);
    r.restored = restored;
    return r;
}

bool LedAutoSet::Restore() {
    if (!Stop() && !Stop()) return false;
    bool sent = false;
    {
        std::unique_lock<platform::TimedMutex> lock(m_detector.DetectorMutex(), std::defer_lock);
        sent = platform::TryLockForMs(lock, kLockMs) && m_detector.SetSensitivity(m_startSensitivity);
    }
    sent = sent && SetOnTime(0, m_startOnTime[0]);
    if (IsMode(m_mode, DetectionMode::kDualUv)) sent = sent && SetOnTime(1, m_startOnTime[1]);
    const bool started = Start();
    return sent && started;
}

AutoSetEnd LedAutoSet::Walk() {
    using enum AutoSetEnd;
    if (!Stop() && !Stop()) return kFailed;
    {
        std::unique_lock<platform::TimedMutex> lock(m_detector.DetectorMutex(), std::defer_lock);
        if (!platform::TryLockForMs(lock, kLockMs) || !m_detector.SetSensitivity(kStartSensitivity))
            return kFailed;
    }
    m_onTime[0] = m_detector.GetLed1OnTime();
    m_onTime[1] = m_detector.GetLed2OnTime();
    // The first on-time fixes the steps that follow: 2, 4, 6 at double rate, otherwise 1, 3, 5.
    m_shortest = m_detector.IsDoubleRate() ? 2 : kMinOnTime;
    if (!SetOnTime(0, m_shortest)) return kFailed;
    if (IsMode(m_mode, DetectionMode::kDualUv) && !SetOnTime(1, m_shortest)) return kFailed;
    if (!Start()) return kFailed;
    m_longest = m_detector.GetIntegrationTime();

    auto readAndReport = [this](instrument::DetectorReading& reading) {
        if (!Read(reading)) return false;
        const uint32_t now = platform::TimeMs();
        // The unsigned difference stays right when the clock wraps: a last report at 4294967290
        // and a now of 10 are 16 ms apart. The first reading is reported at once.
        if (!m_reported || now - m_lastReport > kReportEveryMs) {
            m_reported = true;
            m_lastReport = now;
            AutoSetProgress p;
            p.reading = reading;
            p.led1OnTime = m_onTime[0];
            if (const Pair a = m_hooks.channelA(reading)) p.percent = ProgressPercent(a->first, a->second);
            if (m_hooks.report) m_hooks.report(p);
        }
        return true;
    };

    // LED1 on channel A.
    instrument::DetectorReading reading;
    Pair b;
    for (;;) {
        if (m_cancel) return kCancelled;
        if (!readAndReport(reading)) return m_cancel ? kCancelled : kFailed;
        const Pair a = m_hooks.channelA(reading);
        if (!a) return kFailed;
        if (IsMode(m_mode, DetectionMode::kDualUv)) {
            b = m_hooks.channelB(reading);
            if (!b) return kFailed;
        }
        // From an on-time of 9 the step back goes to 7. At 1 or 2 nothing shorter is left, so the
        // next less sensitive setting, if there is one, is used at the longest on-time.
        if (Larger(*a) >= kTarget) {
            // One step back. A refused step (already at the least sensitive
            // setting) leaves the settings as they are.
            const Step back = OnTime(0) > 2 ? StepLedOnTime(-kStep, 0) : StepSensitivity(-1);
            if (back == Step::kFailed) return kFailed;
            if (!IsMode(m_mode, DetectionMode::kDualUv)) return kDone;
            break;
        }
        // With a longest on-time of 10 the walk goes 1, 3, 5, 7, 9; at 9 the test 9 + 1 < 10 fails
        // and the sensitivity moves instead.
        const Step up = OnTime(0) + 1 < m_longest ? StepLedOnTime(kStep, 0) : StepSensitivity(1);
        // A refused step fails the walk here: at setting 0 there is nothing more sensitive to try.
        if (up != Step::kSent) return kFailed;
        std::this_thread::yield();
    }

    // LED2 on channel B (dual UV), at the sensitivity the first phase found.
    for (;;) {
        if (m_cancel) return kCancelled;
        // The first pass judges the channel B counts kept from the first phase, which left that
        // loop only with b set.
        if (Larger(*b) >= kTarget) {
            if (OnTime(1) > 2 && StepLedOnTime(-kStep, 1) == Step::kFailed) return kFailed;
            return kDone;
        }
        // Running out of on-time ends this phase as done, even below the target, because the
        // sensitivity is not changed here.
        if (OnTime(1) + 1 >= m_longest) return kDone;
        if (StepLedOnTime(kStep, 1) != Step::kSent) return kFailed;
        if (m_cancel) return kCancelled;
        if (!readAndReport(reading)) return m_cancel ? kCancelled : kFailed;
        b = m_hooks.channelB(reading);
        if (!b) return kFailed;
        std::this_thread::yield();
    }
}

}  // namespace led_setup
