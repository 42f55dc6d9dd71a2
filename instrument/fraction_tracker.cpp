/*
 * Turns a stream of piston positions and boundary events into fraction numbers, travels and
 * volumes. A close measures from the last mark to the stored position, so the position has to be
 * set before the fraction is closed. Sizes are kept as travel and become volumes only when asked
 * for, with the settings in force at that moment. One mutex guards the state, and the settings
 * source is called only after it is released.
 */
#include "instrument/fraction_tracker.h"

#include "shell/units.h"

namespace instrument {

FractionTracker::FractionTracker(RunSettingsSource settings) : m_settings(std::move(settings)) {}

std::shared_ptr<const RunSettings> FractionTracker::Run() const {
    // A null source or a null result gives default settings, so callers can use the pointer
    // without a test.
    std::shared_ptr<const RunSettings> run = m_settings ? m_settings() : nullptr;
    return run ? run : std::make_shared<const RunSettings>();
}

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
    // Read and reset under one lock: two callers cannot both take the same close, and several
    // closes before a call give a single true.
    const bool taken = m_newFraction;
    m_newFraction = false;
    return taken;
}

void FractionTracker::CloseFractionAtMark() {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_count;
    m_newFraction = true;
    const double travel = m_position - m_lastMarkPosition;
    // A piston behind the last mark counts as no travel: mark 12.0 and position 11.5 store 0.0,
    // and the list still gets its entry.
    m_lastSize = travel < 0 ? 0.0 : travel;
    m_lastMarkPosition = m_position;
    m_sizes.push_back(m_lastSize);
}

void FractionTracker::CloseFraction() {
    std::lock_guard<std::mutex> lock(m_mutex);
    const double travel = m_position - m_lastMarkPosition;
    // After a fraction of 5.0 the rest must exceed 0.5 to count. The negated test also turns away
    // a NaN.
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
    // The size is not appended, so GetFractionVolume(-3) still gives the fraction before, while
    // GetCurrentFractionVolume gives this one.
    m_lastSize = size;
    m_newFraction = true;
    m_lastMarkPosition = m_position;
    m_finalFraction = true;
}

bool FractionTracker::HasFinalFraction() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_finalFraction;
}

void FractionTracker::CountFraction() {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_count;
}

void FractionTracker::SetMarkPosition(double position) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lastMarkPosition = position;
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
    const std::shared_ptr<const RunSettings> run = Run();
    // A count of 3 gives number 2, or 1 when this case applies.
    if (run->header && run->header->start_recording_when == 2 && run->markerParameters &&
        run->markerParameters->start_dist > 0.5)
        --number;
    return number;
}

void FractionTracker::NoteRowMark(double position, int code) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The key is the exact double: a lookup must use the same value, and a second note there
    // replaces the first.
    m_rowMarks[position] = code;
}

std::optional<int> FractionTracker::RowMarkAt(double position) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_rowMarks.find(position);
    if (it == m_rowMarks.end()) return std::nullopt;
    return it->second;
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
    return size * Run()->VolumePerMm();
}

double FractionTracker::GetCurrentFractionVolume() const {
    double size;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        size = m_lastSize;
    }
    const std::shared_ptr<const RunSettings> run = Run();
    // A time-based run converts through speed and flow rate instead of the volume per mm.
    if (run->timeBased) {
        const std::optional<Em1Settings> params = run->RunParameters();
        // Without run parameters there is no speed; DistanceToVolume gives 0.
        return params ? DistanceToVolume(size, params->speed, params->flow_rate) : 0.0;
    }
    return size * run->VolumePerMm();
}

}  // namespace instrument
