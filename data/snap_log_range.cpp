#include "data/snap_log_range.h"

void SnapLogRange(double& minimum, double& maximum) {
    // Bounded searches: values beyond these decades stop at the last step.
    if (minimum > 0.0) {
        double p = 100.0;
        for (int i = 0; i < 40 && p > minimum; ++i) p /= 10.0;
        minimum = p;
        maximum = p * 10000.0;
    } else {
        double p = 0.001;
        for (int i = 0; i < 40 && p < maximum; ++i) p *= 10.0;
        maximum = p;
        minimum = p / 10000.0;
    }
}
