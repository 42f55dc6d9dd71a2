#pragma once
// Limits of the station's devices that several layers check against. Here,
// low in the tree, because settings files are checked against them before
// any device is opened.

// The piston's fastest scan, mm/s.
inline constexpr double kMaxPistonSpeedMmPerS = 6.5;

// The detector takes its times (LED on-times, integration period) as 2-ms
// units in one byte: 255 units.
inline constexpr int kMaxDetectorTimeMs = 510;

// How long the fraction collector's pulse is held, ms.
inline constexpr int kCollectorPulseMs = 260;

// A detector firmware family: the version the program is made for, and the
// range it takes without a warning. Both families drive the collector's
// pulse by command; older firmware by the DTR line.
struct DetectorFirmwareFamily {
    const char* text;
    double expected;
    float oldest;
    float newest;
};
inline constexpr DetectorFirmwareFamily kOldDetectorFirmware{"0.43", 0.43, 0.419f, 0.431f};
inline constexpr DetectorFirmwareFamily kNewDetectorFirmware{"0.63", 0.63, 0.619f, 0.631f};

// The controller counts piston positions in hundredths of a mm.
inline constexpr double kPositionStepMm = 0.01;

// Codes that name an LED when its on-time is sent.
enum LedCode : int { kLed1Code = 0, kLed2Code = 2, kLed3Code = 4 };
