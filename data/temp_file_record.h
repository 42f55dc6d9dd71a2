#pragma once
// One buffered row of a running recording: the value columns already in the
// order of the run's data-file layout, the row's X value and its mark
// (fraction codes as in data/data_file_format.h).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>

#include "shell/detection_modes.h"

struct TempFileRecord {
    // As many as the widest layout has value columns (kMaxValueColumns): a
    // run keeps a record per sample, so the record stays small.
    static constexpr int kMaxValues = 10;
    // The first n entries are the layout's value columns (n depends on the
    // detection mode); the rest have no defined content.
    std::array<double, kMaxValues> values{};
    // X value: position (mm), or in a time-based run the volume (ml).
    double position = 0.0;
    // Fraction number (1 and above), 0 (run start), -4 (event mark) or -1.
    int32_t mark = -1;
    // Volume (ml) of the fraction that ends at this row, or 0.
    double fractionVolume = 0.0;
    // True when the row carries a mark (mark 0 or above, or -4).
    bool marked = false;
};

// Where a distance run's fraction boundaries lie (first, first + step, ...,
// count steps on), in the rows' position. A mark stands on the first row at
// or past its boundary; when the rows before it are sparse (a loaded
// machine), only the boundary itself tells where in the gap it was passed.
struct FractionGrid {
    double first = 0.0;
    double step = 0.0;
    int count = -1;  // boundaries after the first; none when below 0

    // The last boundary in (after, atOrBelow], if any.
    std::optional<double> BoundaryIn(double after, double atOrBelow) const {
        if (!(step > 0.0) || count < 0 || !std::isfinite(first) || !std::isfinite(atOrBelow)) return std::nullopt;
        // Rounding must not put a row standing on a boundary before it.
        const double steps = std::floor((atOrBelow - first) / step + 1e-9);
        if (steps < 0.0) return std::nullopt;
        const double boundary = first + std::min(steps, static_cast<double>(count)) * step;
        if (boundary > atOrBelow + 1e-9 || !(boundary > after)) return std::nullopt;
        return boundary;
    }
};

// Moves a row's mark, fraction volume and marked flag onto another row and
// clears them on the row itself.
inline void MoveMark(TempFileRecord& from, TempFileRecord& to) {
    to.mark = from.mark;
    to.fractionVolume = from.fractionVolume;
    to.marked = from.marked;
    from.mark = -1;
    from.fractionVolume = 0.0;
    from.marked = false;
}

// Which SampleRecord slots fill a recording row's value columns, in the order
// of the run's column-header line; kPositionColumn stands for P (the position,
// or the volume in a time-based run).
struct TempFileColumns {
    static constexpr int kPositionColumn = -1;
    std::array<int, 9> slot{};
    int count = 0;
    int positionIndex = 0;  // where P stands among the value columns
};

// By detection mode; in dual UV OD channel A switched off wins over channel B.
inline TempFileColumns TempFileColumnsFor(DetectionMode detectionMode, bool channelAOff, bool channelBOff) {
    constexpr int P = TempFileColumns::kPositionColumn;
    auto make = [](std::initializer_list<int> list) {
        TempFileColumns c;
        for (int s : list) {
            if (s == P) c.positionIndex = c.count;
            c.slot[static_cast<size_t>(c.count++)] = s;
        }
        return c;
    };
    switch (detectionMode) {
        case DetectionMode::kSingleFluorescence:
        case DetectionMode::kFret: return make({2, P});
        case DetectionMode::kDualUv:
            if (channelAOff) return make({2, 3, P, 7});
            if (channelBOff) return make({0, 1, P, 6});
            return make({0, 1, 2, 3, P, 6, 7, 8});
        case DetectionMode::kUvSingleFluorescence: return make({0, 1, 2, P, 6});
        case DetectionMode::kUvDualFluorescence: return make({0, 1, 2, 3, P, 6});
        case DetectionMode::kDualFluorescence: return make({2, 3, P});
        case DetectionMode::kDualUvSingleFluorescence: return make({0, 1, 2, 3, 4, P, 6, 7, 8});
        default: return make({0, 1, P, 6});
    }
}
