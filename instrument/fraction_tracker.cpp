#include "instrument/fraction_tracker.h"

#include "data/em1_settings.h"
#include "instrument/session_services.h"
#include "shell/units.h"

namespace instrument {

FractionTracker::FractionTracker(SessionServices* services, MarkerSettings markerSettings)
    : m_services(services), m_markerSettings(std::move(markerSettings)) {}

void FractionTracker::Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_sizes.clear();
}

void FractionTracker::SetPosition(double position) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_position = position;
}

bool FractionTracker::TakeNewFraction() {
    std::lock_guard<std::mutex> lock(m_mutex);
    const bool taken = m_newFraction;
    m_newFraction = false;
    return taken;
}

void FractionTracker::CloseFractionAtMark() {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_count;
    m_newFraction = true;
    const double travel = m_position - m_lastMarkPosition;
    m_lastSize = travel < 0 ? 0.0 : travel;
    m_lastMarkPosition = m_position;
    m_sizes.push_back(m_lastSize);
}

void FractionTracker::CloseFraction() {
    std::lock_guard<std::mutex> lock(m_mutex);
    const double travel = m_position - m_lastMarkPosition;
    if (!(travel > 0.1 * m_lastSize)) return;
    ++m_count;
    m_newFraction = true;
    m_lastSize = travel;
    m_lastMarkPosition = m_position;
    m_sizes.push_back(travel);
}

void FractionTracker::AddFinalFraction(double size) {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_count;
    m_lastSize = size;
    m_newFraction = true;
    m_lastMarkPosition = m_position;
}

void FractionTracker::CountFraction() {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_count;
}

void FractionTracker::SetFinished() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_finished = true;
}

bool FractionTracker::IsFinished() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_finished;
}

int FractionTracker::Count() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_count;
}

std::vector<double> FractionTracker::Sizes() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sizes;
}

int FractionTracker::GetFractionNumber() const {
    int number;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        number = m_count - 1;
    }
    // In meniscus mode with a start distance both the meniscus and the start
    // distance were counted as boundaries.
    const std::optional<RunHeader> header = m_services ? m_services->RunHeaderSnapshot() : std::nullopt;
    if (header && header->start_recording_when == 2 && m_markerSettings) {
        if (std::optional<Em1Settings> marker = m_markerSettings(); marker && marker->start_dist > 0.5) --number;
    }
    return number;
}

double FractionTracker::VolumePerMm() const {
    const std::optional<RunHeader> header = m_services ? m_services->RunHeaderSnapshot() : std::nullopt;
    return header ? header->volume_per_mm : 0.0;
}

double FractionTracker::GetFractionVolume(int index) const {
    double size;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (index == -2) {
            if (m_sizes.empty()) return 0.0;
            size = m_sizes.front();
        } else if (index == -3) {
            if (m_sizes.empty()) return 0.0;
            size = m_sizes.back();
        } else if (index < 0 || static_cast<size_t>(index) >= m_sizes.size()) {
            return 0.0;  // -4, other codes and indexes past the list
        } else {
            size = m_sizes[static_cast<size_t>(index)];
        }
    }
    return size * VolumePerMm();
}

double FractionTracker::GetCurrentFractionVolume() const {
    double size;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        size = m_lastSize;
    }
    if (m_services && m_services->IsTimeBasedRun()) {
        std::optional<Em1Settings> params = m_markerSettings ? m_markerSettings() : std::nullopt;
        if (!params) params = m_services->GetFileRunParameters();
        // Without run parameters there is no speed; DistanceToVolume gives 0.
        return params ? DistanceToVolume(size, params->speed, params->flow_rate) : 0.0;
    }
    return size * VolumePerMm();
}

}  // namespace instrument
