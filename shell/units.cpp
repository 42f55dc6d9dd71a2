#include "shell/units.h"

// A zero speed, flow rate or sample rate (an unset field) gives 0, not infinity.
double DistanceToVolume(double distance, double speed, double flowRate) {
    if (speed == 0.0) return 0.0;
    return flowRate / 60.0 * distance / speed;
}

double VolumeToDistance(double volume, double speed, double flowRate) {
    if (flowRate == 0.0) return 0.0;
    return volume / (flowRate / 60.0) * speed;
}

double SamplesToSeconds(int sampleCount, double sampleRate) {
    if (sampleRate == 0.0) return 0.0;
    return sampleCount / sampleRate;
}

double ConcentrationToMgPer100ml(double millimolar) { return millimolar * 12.35 / 0.605; }

double MgPer100mlToConcentration(double mgPer100ml) { return mgPer100ml * 0.605 / 12.35; }
