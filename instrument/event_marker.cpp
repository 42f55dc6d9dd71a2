/*
 * Follows a run's position to decide when fraction marks are due and when the run ends, and reads
 * samples from the converter. Start resets the clock and the mark schedule; each converter sample
 * then advances the position and tests for the end, while CheckMarkDue takes its position from the
 * caller. A due mark is left as a pending flag for TakePendingMark to consume. Settings come from
 * the run's frozen block if it has one, otherwise from the marker's own.
 */
#include "instrument/event_marker.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "instrument/acquisition_session.h"
#include "instrument/sample_position.h"
#include "instrument/session_services.h"
#include "platform/clock.h"
#include "platform/ftdi_link.h"

namespace instrument {

namespace {
constexpr uint32_t kConverterTimeoutMs = 500;
constexpr uint32_t kDrainTimeoutMs = 50;
constexpr int kMaxDrainReads = 64;
}  // namespace

// Only the bytes from 16 up to the last are summed; the 16-byte header is not covered. The last
// byte holds the sum modulo 256.
bool IsEm1ChecksumValid(const uint8_t* block, size_t length) {
    if (!block || length < 17) return false;
    uint8_t sum = 0;
    for (size_t i = 16; i + 1 < length; ++i) sum = static_cast<uint8_t>(sum + block[i]);
    return sum == block[length - 1];
}

// The converter may be null: ReadEm1Sample then returns false, while the clock and the marks still
// work.
EventMarker::EventMarker(std::unique_ptr<platform::FtdiLink> converter, SessionServices* services,
                         RunSettingsSource settings)
    : m_services(services), m_runSettings(std::move(settings)), m_converter(std::move(converter)) {
    m_settings.delaytype = 2;
    if (m_converter) m_converter->SetTimeouts(kConverterTimeoutMs, kConverterTimeoutMs);
}

Em1Settings EventMarker::Settings() const {
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    return m_settings;
}

void EventMarker::SetSettings(const Em1Settings& settings) {
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    m_settings = settings;
}

// Gathers run, block and dead distance from one source, so a calculation that keeps the result
// cannot mix old and new settings. The run pointer is never null: defaults replace a missing
// source or an empty answer.
EventMarker::InForce EventMarker::Current() const {
    InForce now;
    now.run = m_runSettings ? m_runSettings() : nullptr;
    if (!now.run) now.run = std::make_shared<const RunSettings>();
    if (now.run->markerParameters) {
        now.block = *now.run->markerParameters;
        now.deadDistance = now.run->deadVolumeDistance;
    } else {
        now.block = Settings();
        now.deadDistance = now.run->DeadVolumeDistance(now.block);
    }
    return now;
}

bool EventMarker::UsesRawEm1Scale() const {
    const Em1Settings s = Current().block;
    return s.signal_type == 2 && s.gry_axis == 0;
}

EventMarker::~EventMarker() {
    if (m_converter) m_converter->Close();
}

double EventMarker::GetDeadVolumeDistance() const { return Current().deadDistance; }

double EventMarker::GetTotalDeadVolume(double tubingLength) const {
    return Current().run->TotalDeadVolume(tubingLength);
}

double EventMarker::GetTotalDeadVolumeDistance() const {
    const InForce now = Current();
    const double perMm = now.run->VolumePerMm();
    return perMm > 0.0 ? now.run->TotalDeadVolume(now.block.length_of_tubing) / perMm : 0.0;
}

bool EventMarker::CheckMarkDue(double x) {
    if (m_services && m_services->IsMeniscusSearching()) return false;
    // Stored before the remaining tests, so the position stays current even when automatic marks
    // are off.
    m_clockPosition = x;
    const InForce now = Current();
    if (!now.run->autoSendEventMarks) return false;
    const Em1Settings& s = now.block;
    const double dead = now.deadDistance;
    const double start = s.start_dist;
    if ((start > 0 && start > x - dead) || s.num_fractions < 0) return false;
    // NaN means that RestartScheduleAt has not replaced the schedule since Start.
    const double restart = m_firstBoundary;
    const double first = std::isnan(restart) ? start + dead : restart;
    // Several boundaries passed at once give one mark; as the last mark
    // position becomes x, no boundary is marked twice.
    bool due = false;
    // The bound is inclusive because n fractions have n + 1 boundaries: start 10, dead distance 2,
    // spacing 5 and 3 fractions give 12, 17, 22 and 27. A step from 11 to 18 passes two of them
    // and yields one mark.
    for (int i = 0; i <= s.num_fractions; ++i) {
        const double boundary = first + i * s.fraction_distance;
        if (x >= boundary && boundary > m_lastMarkPosition) {
            m_markPending = true;
            m_lastMarkPosition = x;
            due = true;
        }
    }
    return due;
}

bool EventMarker::TakePendingMark(VekDevice* controller, AcquisitionSession* session) {
    // The exchange lets one caller alone take a mark. The closed flag is consumed with it, so a
    // fraction already closed is not closed again.
    if (!m_markPending.exchange(false)) return false;
    const bool closed = m_fractionClosed.exchange(false);
    if (controller && session && !closed) session->CloseFractionOnMark();
    return true;
}

void EventMarker::Start() {
    m_running = true;
    m_stopped = false;
    m_readingsDelivered = 0;
    m_triggerCount = 0;
    m_clockStart = platform::TimeMs();
    m_clockStarted = true;
    m_clockRunning = true;
    // The dead distance has to be travelled before the position reaches 0; ReadEm1Sample counts
    // from the same origin.
    m_clockPosition = -GetDeadVolumeDistance();
    // Below every boundary: the first one (start distance + dead volume) is
    // marked even when both are 0, where -0 would equal it and the run's
    // first fraction would lose its mark (and the file its first rows).
    m_lastMarkPosition = -std::numeric_limits<double>::infinity();
    m_firstBoundary = std::numeric_limits<double>::quiet_NaN();
    m_fractionClosed = false;
}

void EventMarker::RestartScheduleAt(double position) {
    m_firstBoundary = position;
    // Forgets earlier marks, so the boundary at the new position is due even if a mark was already
    // made there or beyond.
    m_lastMarkPosition = -std::numeric_limits<double>::infinity();
}

void EventMarker::Drain() {
    uint8_t buffer[16];
    // The limit of 64 reads, 1024 bytes at most, keeps a converter that never falls silent from
    // holding up Stop. The converter must not be null here.
    for (int i = 0; i < kMaxDrainReads; ++i) {
        size_t got = 0;
        if (!m_converter->Read(buffer, sizeof buffer, got) || got == 0) break;
    }
}

void EventMarker::Stop() {
    m_running = false;
    m_startRequested = false;
    m_stopped = true;
    m_markPending = false;
    m_fractionClosed = false;
    if (!m_converter) return;
    // Draining ends by waiting for silence, hence the shorter timeout. The second drain discards
    // what the extra request brings, and the normal timeout is restored for later reads.
    m_converter->SetTimeouts(kDrainTimeoutMs, kDrainTimeoutMs);
    Drain();
    size_t written = 0;
    m_converter->Write(&kRequest, 1, written);
    Drain();
    m_converter->SetTimeouts(kConverterTimeoutMs, kConverterTimeoutMs);
}

double EventMarker::ScaleEm1Reading(double reading) const {
    // The clamp keeps a setting outside 0..7 from indexing past the table. A reading of 65535
    // gives the full-scale value itself.
    const int index = std::clamp(Current().block.aufs, 0, 7);
    return reading / 65535.0 * kFullScale[index];
}

// False does not always mean a failed read: a valid block that comes too early for the sample rate
// also returns false, yet it has entered the average and set the outputs.
bool EventMarker::ReadEm1Sample(double& reading, int& trigger, int& third) {
    if (m_stopped || !m_converter) return false;
    size_t written = 0;
    if (!m_converter->Write(&kRequest, 1, written) || written != 1) return false;
    uint8_t block[16 + 7 * 16 + 1];
    size_t got = 0;
    if (!m_converter->Read(block, 16, got) || got != 16) return false;
    // The low three bits count 16-byte groups: 2 means 32 payload bytes, so 33 are read with the
    // checksum. The largest count, 7, just fits the buffer.
    const size_t payload = static_cast<size_t>(block[0] & 7) * 16;
    // No payload carries no reading.
    if (payload == 0) return false;
    got = 0;
    if (!m_converter->Read(block + 16, payload + 1, got) || got != payload + 1) return false;
    if (!IsEm1ChecksumValid(block, payload + 17)) return false;
    const uint8_t* p = block + 16;
    const int value = p[0] * 256 + p[1];
    int trig = p[2] * 256 + p[3];
    third = p[4] * 256 + p[5];

    const InForce now = Current();
    const Em1Settings& s = now.block;
    // Sets the averaging window: 10 samples a second average up to 10 readings. Rates below 1,
    // including 0, use one reading and avoid the division.
    const double sps = s.samples_per_sec;
    // More than 100 samples a second would average nothing; keep one reading.
    const int n = sps >= 1.0 ? std::clamp(static_cast<int>(100.0 / sps), 1, kRingSize) : 1;
    m_readings[m_writeIndex] = value;
    m_fillCount = std::min(m_fillCount + 1, n);
    double sum = 0;
    // Walks back from the newest reading; adding kRingSize keeps the index from going negative
    // when it passes slot 0.
    for (int k = 0; k < m_fillCount; ++k) sum += m_readings[(m_writeIndex - k + kRingSize) % kRingSize];
    m_lastAverage = sum / m_fillCount;
    m_writeIndex = (m_writeIndex + 1) % kRingSize;
    reading = m_lastAverage;
    trigger = trig;

    const uint32_t time = platform::TimeMs();
    const double dead = now.deadDistance;
    // The latch sets above 32768 and clears below 20000, so a signal wavering in between is
    // counted once. The first pass returns true ahead of the rate limit, which could otherwise
    // swallow the trigger.
    if (trig > 32768 && s.signal_type == 0) {
        if (!m_triggerLatch) {
            m_triggerLatch = true;
            ++m_triggerCount;
            CheckRunEnd(now);
            if (!m_clockRunning) {
                m_startRequested = true;
                if (m_services) m_services->StartStopScan();
            } else {
                m_clockPosition = SamplePosition::AfterTime(-dead, s.speed, static_cast<uint32_t>(time - m_clockStart));
            }
            return true;
        }
        trigger = 0;
    } else if (trig < 20000) {
        m_triggerLatch = false;
    }

    if (!m_clockStarted) {
        m_clockStarted = true;
        m_clockStart = time;
    } else if (sps > 0) {
        // Due times count from the clock's start, so delays do not add up: at 4 samples a second
        // they are 250, 500 and 750 ms. The unsigned difference survives a wrap of the millisecond
        // counter.
        const double due = (m_readingsDelivered + 1) * 1000.0 / sps;
        if (static_cast<uint32_t>(time - m_clockStart) < due) return false;
    }
    if (m_clockRunning)
        m_clockPosition = SamplePosition::AfterTime(-dead, s.speed, static_cast<uint32_t>(time - m_clockStart));
    ++m_readingsDelivered;
    CheckRunEnd(now);
    return true;
}

void EventMarker::CheckRunEnd() { CheckRunEnd(Current()); }

void EventMarker::CheckRunEnd(const InForce& now) {
    const Em1Settings& s = now.block;
    if (!m_clockRunning) return;
    const int manual = m_services ? m_services->GetManualFractionCount() : 0;
    // With 1 manual fraction and 10 planned ones, the 11th trigger ends the run.
    if (m_triggerCount >= manual + s.num_fractions && m_startRequested && s.signal_type == 0) {
        m_stopped = true;
        return;
    }
    const double margin = s.signal_type == 1 ? 5.0 : 1.0;
    // The dead distance is subtracted to match the clock's origin: total 80 and dead distance 2
    // end at 79, or at 83 for signal type 1. Setting m_stopped makes the next ReadEm1Sample return
    // false.
    if (m_clockPosition >= s.total_distance + margin - now.deadDistance) {
        m_startRequested = false;
        m_stopped = true;
    }
}

}  // namespace instrument
