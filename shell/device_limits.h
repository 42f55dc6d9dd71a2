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

// Codes that name an LED when its on-time is sent.
enum LedCode : int { kLed1Code = 0, kLed2Code = 2, kLed3Code = 4 };
