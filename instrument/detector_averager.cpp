/*
 * Turns raw detector frames into a moving average. ReadAveraged pulls frames in twos, CombinePair
 * merges them and removes the dark offset, the mean of several pairs becomes a history entry, and
 * Output averages the entries. The history grows to the window length and is then overwritten as a
 * ring, with m_overwrite at the oldest entry. Nothing here locks, so the owner must serialise
 * calls on one object.
 */
#include "instrument/detector_averager.h"

#include <algorithm>

namespace instrument {

void DetectorAverager::SetWindow(int n) {
    if (n < 1 || n > kMaxWindow || n == m_window) return;
    // Re-lay the history oldest first and keep the newest entries that fit.
    std::vector<DetectorReading> ordered;
    const int size = HistorySize();
    ordered.reserve(size);
    for (int age = size - 1; age >= 0; --age) ordered.push_back(Newest(age));
    if (static_cast<int>(ordered.size()) > n) ordered.erase(ordered.begin(), ordered.end() - n);
    m_history = std::move(ordered);
    // The oldest entry is now at index 0, which is the one a full window must overwrite next.
    m_overwrite = 0;
    m_window = n;
}

void DetectorAverager::Clear() {
    m_history.clear();
    m_overwrite = 0;
}

// Whole-number division: a cycle of 30 ms in a period of 100 ms gives 3 pairs. A cycle longer than
// the period would give 0 and is raised to 1; zero inputs return early, before the division.
int DetectorAverager::PairsPerEntry(uint32_t cycleMs, uint32_t periodMs) {
    if (cycleMs == 0 || periodMs == 0 || cycleMs == periodMs) return 1;
    return std::max<uint32_t>(1, periodMs / cycleMs);
}

DetectorReading DetectorAverager::CombinePair(const DetectorReading& a, const DetectorReading& b, bool longFrame) {
    DetectorReading pair{};
    const int used = longFrame ? 6 : 4;
    // Frames of 10000 and 10400 average 10200 and leave 5800; 4000 and 4200 fall below the offset
    // and give 0.
    for (int i = 0; i < used; ++i) pair.r[i] = std::max(0.0, (a.r[i] + b.r[i]) / 2.0 - kDarkOffset);
    // Integer mean of two wrapping millisecond stamps.
    pair.timeMs = a.timeMs + static_cast<uint32_t>(b.timeMs - a.timeMs) / 2;
    return pair;
}

void DetectorAverager::AddEntry(const DetectorReading& entry) {
    if (HistorySize() < m_window) {
        m_history.push_back(entry);
        return;
    }
    m_history[m_overwrite] = entry;
    m_overwrite = (m_overwrite + 1) % m_window;
}

const DetectorReading& DetectorAverager::Newest(int age) const {
    const int size = HistorySize();
    // The newest entry sits just before the overwrite index (the last one
    // while the index is 0); older ones follow backwards, wrapping.
    const int newest = m_overwrite == 0 ? size - 1 : m_overwrite - 1;
    // Needs a non-empty history. The size is added because % keeps the sign in C++: with 5
    // entries, newest 1 and age 3, -2 becomes index 3.
    return m_history[((newest - age) % size + size) % size];
}

bool DetectorAverager::Output(DetectorReading& out) const {
    const int n = std::min(HistorySize(), m_window);
    if (n == 0) return false;  // never divide by an empty history
    DetectorReading mean{};
    for (int age = 0; age < n; ++age) {
        const DetectorReading& e = Newest(age);
        for (int i = 0; i < 6; ++i) mean.r[i] += e.r[i];
    }
    for (int i = 0; i < 6; ++i) mean.r[i] /= n;
    // The stamp comes from the middle of the window, to match the averaged values; for an even
    // count it is the older of the two middle entries.
    mean.timeMs = Newest(n / 2).timeMs;
    out = mean;
    return true;
}

bool DetectorAverager::ReadAveraged(const FrameSource& nextFrame, int pairsPerEntry, bool longFrame,
                                    DetectorReading& out) {
    const int h = std::max(1, pairsPerEntry);
    // With a window of 5 and 3 pairs per entry, the first call reads 30 frames and later ones read
    // 6.
    const int entries = HistorySize() < m_window ? m_window - HistorySize() : 1;
    for (int e = 0; e < entries; ++e) {
        double sums[6] = {};
        uint32_t lastTime = 0;
        for (int p = 0; p < h; ++p) {
            std::optional<DetectorReading> a = nextFrame();
            if (!a) return false;
            std::optional<DetectorReading> b = nextFrame();
            if (!b) return false;
            DetectorReading pair = CombinePair(*a, *b, longFrame);
            for (int i = 0; i < 6; ++i) sums[i] += pair.r[i];
            lastTime = pair.timeMs;
        }
        DetectorReading entry{};
        for (int i = 0; i < 6; ++i) entry.r[i] = sums[i] / h;
        entry.timeMs = lastTime;
        AddEntry(entry);
    }
    return Output(out);
}

}  // namespace instrument
