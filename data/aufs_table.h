#pragma once
// Absorbance units full scale, indexed by an `aufs` field.
#include <array>
#include <cstddef>

struct AufsTable {
    static constexpr std::array<double, 8> kValues = {0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1.0, 2.0};

    // The full-scale value of an index; 0 for an index outside 0..7.
    static constexpr double ValueOf(int aufs) {
        return aufs >= 0 && aufs < static_cast<int>(kValues.size()) ? kValues[static_cast<std::size_t>(aufs)] : 0.0;
    }
    // The index whose value equals `value` exactly; `current` when none does.
    static constexpr int IndexOf(double value, int current) {
        for (std::size_t i = 0; i < kValues.size(); ++i)
            if (kValues[i] == value) return static_cast<int>(i);
        return current;
    }
};
