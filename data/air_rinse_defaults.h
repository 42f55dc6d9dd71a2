#pragma once
// The prefs.cfg defaults of the air/rinse routines, rebuilt by every prefs
// load. Routine texts are in the step form "A15", "R1A10", ...
#include <string>

struct AirRinseDefaults {
    std::string dry;
    std::string cleaning;
    std::string airPressure;
    int airDescentSeconds = 0;

    bool operator==(const AirRinseDefaults&) const = default;
};
