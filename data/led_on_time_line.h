#pragma once
// The on-time line a data file's header holds for one LED, "LED<n> (<nm> nm)
// On Time: <ms> ms", as the recording wrote it for each LED its run lit.
#include <optional>

class DataSet;

struct LedOnTimeLine {
    double wavelength = 0.0;  // nm; 0 when the brackets name no wavelength
    double onTime = 0.0;      // ms
};

// LED n (1..3); none when the header has no such line, or one that names no
// wavelength in nanometres (the older forms).
std::optional<LedOnTimeLine> FindLedOnTimeLine(const DataSet& file, int led);

// The first "LED<n> (...) On Time:" line, whatever its brackets name.
std::optional<LedOnTimeLine> FindAnyLedOnTimeLine(const DataSet& file, int led);
