#pragma once
// The gradient in the tube: below its surface the piston pushes liquid, not
// air, through the detector, and the light the photodiodes see steps. The
// SAMPLE photodiodes get less light (the liquid absorbs), the fluorescence
// photodiodes more (it glows); the SOURCE photodiodes see the lamp only.
namespace station_sim {

struct LiquidColumn {
    int surface = -1;           // hundredths of a mm below the upper limit switch; < 0: no liquid
    double sampleFactor = 0.6;  // SAMPLE counts in the liquid
    double fluorFactor = 1.6;   // fluorescence counts in the liquid

    bool Reached(double pistonPos) const { return surface >= 0 && pistonPos >= surface; }
};

// Channel `channel` of a detector frame as sent: a six-channel (long) frame
// carries SAMPLE A, SOURCE A, fluorescence 1 and 2, SAMPLE B, SOURCE B; a
// four-channel one SAMPLE A, SAMPLE B, SOURCE A, SOURCE B.
double LiquidDetectorSignal(const LiquidColumn& liquid, int channel, double counts, double pistonPos,
                            bool longFrame);
// The controller's own SAMPLE readings.
double LiquidSampleSignal(const LiquidColumn& liquid, double counts, double pistonPos);

}  // namespace station_sim
