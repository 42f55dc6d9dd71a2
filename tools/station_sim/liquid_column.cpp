/*
 * Applies the liquid's light step to the readings of both simulated devices. The two free
 * functions do the arithmetic; the detector and controller members defined here feed them the
 * piston position, so both devices step at the same surface.
 */
#include "tools/station_sim/liquid_column.h"

#include <algorithm>

#include "tools/station_sim/controller_sim.h"
#include "tools/station_sim/detector_sim.h"

namespace station_sim {

namespace {
constexpr double kMaxCounts = 0xFFFFF;
}

double LiquidDetectorSignal(const LiquidColumn& liquid, int channel, double counts, double pistonPos,
                            bool longFrame) {
    if (!liquid.Reached(pistonPos)) return counts;
    const bool sample = longFrame ? channel == 0 || channel == 4 : channel == 0 || channel == 1;
    const bool fluor = longFrame && (channel == 2 || channel == 3);
    if (sample) return counts * liquid.sampleFactor;
    // Capped at 20 bits: 900000 x 1.6 would be 1440000 and is cut to 1048575.
    if (fluor) return std::min(counts * liquid.fluorFactor, kMaxCounts);
    return counts;
}

double LiquidSampleSignal(const LiquidColumn& liquid, double counts, double pistonPos) {
    return liquid.Reached(pistonPos) ? counts * liquid.sampleFactor : counts;
}

void DetectorSim::SetLiquid(const LiquidColumn* liquid, std::function<double()> pistonPosition) {
    liquid_ = liquid;
    pistonPosition_ = std::move(pistonPosition);
}

void DetectorSim::ApplyLiquid(uint32_t (&channels)[6]) const {
    // Without a liquid or a position source the channels stay as they are.
    if (!liquid_ || !pistonPosition_) return;
    // Read once, so the six channels of a frame agree on whether the surface is reached.
    const double piston = pistonPosition_();
    for (int i = 0; i < 6; ++i)
        channels[i] = static_cast<uint32_t>(
            LiquidDetectorSignal(*liquid_, i, channels[i], piston, firmware_.frameLength > 13));
}

uint32_t ControllerSim::LiquidSample(uint32_t counts) const {
    return liquid_ ? static_cast<uint32_t>(LiquidSampleSignal(*liquid_, counts, position_)) : counts;
}

}  // namespace station_sim
