#include "instrument/event_marker.h"

#include <algorithm>
#include <limits>

#include "instrument/acquisition_session.h"
#include "instrument/session_services.h"
#include "platform/clock.h"
#include "platform/ftdi_link.h"

namespace instrument {

namespace {
constexpr uint32_t kConverterTimeoutMs = 500;
constexpr uint32_t kDrainTimeoutMs = 50;
constexpr int kMaxDrainReads = 64;
}  // namespace

bool IsEm1ChecksumValid(const uint8_t* block, size_t length) {
    if (!block || length < 17) return false;
    uint8_t sum = 0;
    for (size_t i = 16; i + 1 < length; ++i) sum = static_cast<uint8_t>(sum + block[i]);
    return sum == block[length - 1];
}

EventMarker::EventMarker(std::unique_ptr<platform::FtdiLink> converter, SessionServices* services)
    : m_services(services), m_converter(std::move(converter)) {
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

bool EventMarker::UsesRawEm1Scale() const {
    const Em1Settings s = Settings();
    return s.signal_type == 2 && s.gry_axis == 0;
}

EventMarker::~EventMarker() {
    if (m_converter) m_converter->Close();
}

double EventMarker::VolumePerMm() const {
    const std::optional<RunHeader> header = m_services ? m_services->RunHeaderSnapshot() : std::nullopt;
    return header ? header->volume_per_mm : 0.0;
}

double EventMarker::DeadVolumeDistance(const Em1Settings& settings) const {
    const double perMm = VolumePerMm();
    return perMm > 0.0 ? settings.deadvolume / perMm : 0.0;
}

double EventMarker::GetDeadVolumeDistance() const { return DeadVolumeDistance(Settings()); }

double EventMarker::GetTotalDeadVolume(double tubingLength) const {
    if (!m_services) return 0.0;
    const RotorVolumes v = m_services->GetRotorVolumes();
    return v[0] + v[1] + v[2] * tubingLength;
}

double EventMarker::GetTotalDeadVolumeDistance() const {
    const double perMm = VolumePerMm();
    return perMm > 0.0 ? GetTotalDeadVolume(Settings().length_of_tubing) / perMm : 0.0;
}

void EventMarker::CheckMarkDue(double x) {
    if (m_services && m_services->IsMeniscusSearching()) return;
    m_clockPosition = x;
    if (!m_services || !m_services->AutoSendEventMarks()) return;
    const Em1Settings s = Settings();
    const double dead = DeadVolumeDistance(s);
    const double start = s.start_dist;
    if ((start > 0 && start > x - dead) || s.num_fractions < 0) return;
    // Several boundaries passed at once give one mark; as the last mark
    // position becomes x, no boundary is marked twice.
    for (int i = 0; i <= s.num_fractions; ++i) {
        const double boundary = start + dead + i * s.fraction_distance;
        if (x >= boundary && boundary > m_lastMarkPosition) {
            m_markPending = true;
            m_lastMarkPosition = x;
        }
    }
}

bool EventMarker::TakePendingMark(VekDevice* controller, AcquisitionSession* session) {
    if (!m_markPending.exchange(false)) return false;
    if (controller && session) session->CloseFractionOnMark();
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
    m_clockPosition = -GetDeadVolumeDistance();
    // Below every boundary: the first one (start distance + dead volume) is
    // marked even when both are 0, where -0 would equal it and the run's
    // first fraction would lose its mark (and the file its first rows).
    m_lastMarkPosition = -std::numeric_limits<double>::infinity();
}

void EventMarker::Drain() {
    uint8_t buffer[16];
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
    if (!m_converter) return;
    m_converter->SetTimeouts(kDrainTimeoutMs, kDrainTimeoutMs);
    Drain();
    size_t written = 0;
    m_converter->Write(&kRequest, 1, written);
    Drain();
    m_converter->SetTimeouts(kConverterTimeoutMs, kConverterTimeoutMs);
}

double EventMarker::ScaleEm1Reading(double reading) const {
    const int index = std::clamp(Settings().aufs, 0, 7);
    return reading / 65535.0 * kFullScale[index];
}

bool EventMarker::ReadEm1Sample(double& reading, int& trigger, int& third) {
    if (m_stopped || !m_converter) return false;
    size_t written = 0;
    if (!m_converter->Write(&kRequest, 1, written) || written != 1) return false;
    uint8_t block[16 + 7 * 16 + 1];
    size_t got = 0;
    if (!m_converter->Read(block, 16, got) || got != 16) return false;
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

    const Em1Settings s = Settings();
    const double sps = s.samples_per_sec;
    // More than 100 samples a second would average nothing; keep one reading.
    const int n = sps >= 1.0 ? std::clamp(static_cast<int>(100.0 / sps), 1, kRingSize) : 1;
    m_readings[m_writeIndex] = value;
    m_fillCount = std::min(m_fillCount + 1, n);
    double sum = 0;
    for (int k = 0; k < m_fillCount; ++k) sum += m_readings[(m_writeIndex - k + kRingSize) % kRingSize];
    m_lastAverage = sum / m_fillCount;
    m_writeIndex = (m_writeIndex + 1) % kRingSize;
    reading = m_lastAverage;
    trigger = trig;

    const uint32_t now = platform::TimeMs();
    const double dead = DeadVolumeDistance(s);
    if (trig > 32768 && s.signal_type == 0) {
        if (!m_triggerLatch) {
            m_triggerLatch = true;
            ++m_triggerCount;
            CheckRunEnd(s);
            if (!m_clockRunning) {
                m_startRequested = true;
                if (m_services) m_services->StartStopScan();
            } else {
                m_clockPosition = s.speed * static_cast<uint32_t>(now - m_clockStart) / 1000.0 - dead;
            }
            return true;
        }
        trigger = 0;
    } else if (trig < 20000) {
        m_triggerLatch = false;
    }

    if (!m_clockStarted) {
        m_clockStarted = true;
        m_clockStart = now;
    } else if (sps > 0) {
        const double due = (m_readingsDelivered + 1) * 1000.0 / sps;
        if (static_cast<uint32_t>(now - m_clockStart) < due) return false;
    }
    if (m_clockRunning) m_clockPosition = s.speed * static_cast<uint32_t>(now - m_clockStart) / 1000.0 - dead;
    ++m_readingsDelivered;
    CheckRunEnd(s);
    return true;
}

void EventMarker::CheckRunEnd() { CheckRunEnd(Settings()); }

void EventMarker::CheckRunEnd(const Em1Settings& s) {
    if (!m_clockRunning) return;
    const int manual = m_services ? m_services->GetManualFractionCount() : 0;
    if (m_triggerCount >= manual + s.num_fractions && m_startRequested && s.signal_type == 0) {
        m_stopped = true;
        return;
    }
    const double margin = s.signal_type == 1 ? 5.0 : 1.0;
    if (m_clockPosition >= s.total_distance + margin - DeadVolumeDistance(s)) {
        m_startRequested = false;
        m_stopped = true;
    }
}

}  // namespace instrument
