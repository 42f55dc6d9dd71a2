#pragma once
// The moving average behind PelkoDevice::ReadAveragedSample, apart from the
// link: frame pairs are averaged, the dark offset is taken off, h pairs make
// one history entry and the output is the mean of the last N entries.
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "instrument/detector_reading.h"

namespace instrument {

class DetectorAverager {
public:
    static constexpr double kDarkOffset = 4400.0;
    static constexpr int kMaxWindow = 500;

    // Supplies the next decoded frame, or nothing when none came in time.
    using FrameSource = std::function<std::optional<DetectorReading>()>;

    // 1..kMaxWindow; other values change nothing. The newest entries that
    // still fit are kept in order, so a shrinking window stays consistent.
    void SetWindow(int n);
    int Window() const { return m_window; }
    int HistorySize() const { return static_cast<int>(m_history.size()); }
    void Clear();

    // Frame pairs per entry for a timing block: period / cycle, at least 1.
    static int PairsPerEntry(uint32_t cycleMs, uint32_t periodMs);

    // One frame pair: mean of the two frames, dark offset off, floor 0. Short
    // frames carry four values; r4 and r5 are then 0.
    static DetectorReading CombinePair(const DetectorReading& a, const DetectorReading& b, bool longFrame);

    // Reads the entries still needed (the whole window at first, then one)
    // and writes the moving average into out. False when a frame was missing;
    // the history then keeps the entries completed before.
    bool ReadAveraged(const FrameSource& nextFrame, int pairsPerEntry, bool longFrame, DetectorReading& out);

    // The parts of ReadAveraged, for callers that build entries themselves.
    void AddEntry(const DetectorReading& entry);
    bool Output(DetectorReading& out) const;

private:
    const DetectorReading& Newest(int age) const;

    int m_window = 1;
    std::vector<DetectorReading> m_history;
    int m_overwrite = 0;
};

}  // namespace instrument
