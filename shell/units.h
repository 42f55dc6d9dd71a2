#pragma once
// Unit conversions of a run: distances in mm, speeds in mm/s, flow rates in
// ml/min, volumes in ml, sample rates in samples per second. A zero divisor
// (speed, flow rate, sample rate not set) gives 0.

// Volume that flows while the piston travels the distance.
double DistanceToVolume(double distance, double speed, double flowRate);
double VolumeToDistance(double volume, double speed, double flowRate);
double SamplesToSeconds(int sampleCount, double sampleRate);

// Calibration solutions: mM <-> mg per 100 ml (0.605 mM is 12.35 mg/100 ml).
double ConcentrationToMgPer100ml(double millimolar);
double MgPer100mlToConcentration(double mgPer100ml);
