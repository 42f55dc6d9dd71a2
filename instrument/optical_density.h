#pragma once
// Counts to absorbance: O.D. = -k1 x log10(SAMPLE / SOURCE x k2) per channel,
// and the A/B ratio. A count ratio that is zero, negative or not a number
// gives no O.D.: the slot gets the missing-value marker (export_format::kMissingValue, shown
// as an empty cell and left out of plots) instead of an infinity or a NaN.
// The ratio keeps the stored NaN pattern for an O.D. B of exactly 0.
#include "data/calibration_constants.h"
#include "data/sample_record.h"

namespace instrument {

double ComputeOpticalDensity(double sample, double source, double k1, double k2);
double ComputeOdRatio(double odA, double odB);
// Slots 6 and 7 from the counts when there is a calibration (otherwise they
// keep what they hold), then slot 8 from them.
void ApplyOpticalDensity(SampleRecord& s, const CalibrationConstants* calibration);

}  // namespace instrument
