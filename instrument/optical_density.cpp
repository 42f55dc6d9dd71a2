/*
 * Turns counts into absorbance per channel, then into the A/B ratio, which comes last because it
 * reads the two slots just written.
 */
#include "instrument/optical_density.h"

#include <cmath>

#include "data/export_file_format.h"

namespace instrument {

using export_format::IsMissing;
using export_format::kMissingValue;

double ComputeOpticalDensity(double sample, double source, double k1, double k2) {
    const double ratio = sample / source * k2;
    // The negated test also catches NaN, and a source of 0 ends here too, as an infinity or a NaN.
    if (!(ratio > 0.0) || !std::isfinite(ratio)) return kMissingValue;
    const double od = -k1 * std::log10(ratio);
    return std::isfinite(od) ? od : kMissingValue;
}

double ComputeOdRatio(double odA, double odB) {
    // Tested before the markers, so a missing A over a B of 0 still gives the NaN pattern.
    if (odB == 0.0) return RatioNotANumber();
    if (IsMissing(odA) || IsMissing(odB)) return kMissingValue;
    const double ratio = odA / odB;
    return std::isfinite(ratio) ? ratio : kMissingValue;
}

void ApplyOpticalDensity(SampleRecord& s, const CalibrationConstants* cal) {
    if (cal) {
        const CalibrationConstants& k = *cal;
        s[kSlotOdA] = ComputeOpticalDensity(s[kSlotSampleA], s[kSlotSourceA], k[CalibrationConstants::kK1A],
                                            k[CalibrationConstants::kK2A]);
        s[kSlotOdB] = ComputeOpticalDensity(s[kSlotSampleB], s[kSlotSourceB], k[CalibrationConstants::kK1B],
                                            k[CalibrationConstants::kK2B]);
    }
    s[kSlotRatio] = ComputeOdRatio(s[kSlotOdA], s[kSlotOdB]);
}

}  // namespace instrument
