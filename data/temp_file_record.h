#pragma once
// One buffered row of a running recording: the value columns already in the
// order of the run's data-file layout, the row's X value and its mark
// (fraction codes as in data/data_file_format.h).
#include <array>
#include <cstdint>

struct TempFileRecord {
    static constexpr int kMaxValues = 32;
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
