#pragma once
// The fourteen numbers of a UV calibration, in the order of their [soln]
// keys, and the arithmetic that makes and uses them:
//   k2 = 1 / R(water), k1 = -OD(standard) / log10(k2 x R(standard)),
//   O.D. = -k1 x log10(R x k2), with R = SAMPLE / SOURCE counts.
#include <array>
#include <cstddef>

struct CalibrationConstants {
    enum Index {
        kK1A = 0,
        kK2A = 1,
        kK1B = 2,
        kK2B = 3,
        kOd260 = 4,
        kOd280 = 5,
        kSampleAZero = 6,
        kSourceAZero = 7,
        kSampleBZero = 8,
        kSourceBZero = 9,
        kSampleACal = 10,
        kSourceACal = 11,
        kSampleBCal = 12,
        kSourceBCal = 13,
        kCount = 14,
    };
    // The [soln] key of each slot.
    static const char* const kKeys[kCount];

    std::array<double, kCount> values{};

    double& operator[](int i) { return values[static_cast<size_t>(i)]; }
    double operator[](int i) const { return values[static_cast<size_t>(i)]; }
    bool operator==(const CalibrationConstants&) const = default;
};

// k1 and k2 of one channel from its water and standard count ratios. False
// (k1, k2 untouched) when the ratios cannot make a calibration: a water ratio
// that is not positive, or a standard that reads like water.
bool ComputeChannelCalibration(double waterRatio, double standardRatio, double standardOd, double& k1,
                               double& k2);
