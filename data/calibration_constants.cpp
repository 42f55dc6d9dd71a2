#include "data/calibration_constants.h"

#include <cmath>

const char* const CalibrationConstants::kKeys[kCount] = {
    "k1_a",          "k2_a",          "k1_b",          "k2_b",          "od260",         "od280",       "sample_a_zero",
    "source_a_zero", "sample_b_zero", "source_b_zero", "sample_a_cal",  "source_a_cal",  "sample_b_cal", "source_b_cal",
};

bool ComputeChannelCalibration(double waterRatio, double standardRatio, double standardOd, double& k1,
                               double& k2) {
    if (!(waterRatio > 0.0) || !std::isfinite(waterRatio)) return false;
    const double newK2 = 1.0 / waterRatio;
    const double log = std::log10(newK2 * standardRatio);
    // A standard reading like water (log 0), or a zero or broken standard
    // ratio, would give an infinite or undefined k1.
    if (!std::isfinite(log) || log == 0.0) return false;
    const double newK1 = -standardOd / log;
    if (!std::isfinite(newK1)) return false;
    k1 = newK1;
    k2 = newK2;
    return true;
}
