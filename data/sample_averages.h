#pragma once
// What a timed averaging of detector (or controller) readings leaves: the
// means of the raw counts and the SAMPLE/SOURCE ratios of channel A and B.
// The ratios are quotients of sums, not means of per-reading ratios.
#include <array>
#include <cstdint>

struct SampleAverages {
    enum : int {
        kFluor1 = 0,
        kFluor2 = 1,
        kSampleA = 2,
        kSampleB = 3,
        kSourceA = 4,
        kSourceB = 5,
        kRatioA = 6,
        kRatioB = 7,
        kCount = 8,
    };
    // All 0 until at least one reading was counted.
    std::array<double, kCount> value{};
    // Readings counted.
    int readings = 0;
    // A channel whose SOURCE counts summed to 0 has no ratio (left 0).
    bool sourceSumAZero = true;
    bool sourceSumBZero = true;

    double operator[](int i) const { return value[static_cast<size_t>(i)]; }
};
