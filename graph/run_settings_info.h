#pragma once
// The numeric settings of the run on screen, for the settings summary beside
// the graph and the "Current Settings" block of a printed page.
struct RunSettingsInfo {
    double wavelengthA = 0.0;      // nm, channel A (LED1)
    double wavelengthB = 0.0;      // nm, channel B (LED2)
    double samplesPerSecond = 0.0;
    double scanSpeed = 0.0;        // mm/s
    double scanDistance = 0.0;     // mm, the whole run
    double startDistance = 0.0;    // mm, where fraction collection starts
    double samplesPerMm = 0.0;
    double aShare = 0.0;           // 0..1 of the A:B duty cycle
    int sensitivity = 0;
};
