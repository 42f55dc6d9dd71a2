/*
 * Converts dead volume to piston travel: 0.5 ml at 0.25 ml/mm gives 2 mm.
 */
#include "data/run_settings.h"

double RunSettings::DeadVolumeDistance(const Em1Settings& parameters) const {
    const double perMm = VolumePerMm();
    return perMm > 0.0 ? parameters.deadvolume / perMm : 0.0;
}
