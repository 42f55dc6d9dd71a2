#pragma once
// A calibration standard: its name, concentration and full set of
// calibration numbers. Copied by value; the name is its own.
#include <optional>
#include <string>

#include "data/calibration_constants.h"

struct CalSolution {
    std::optional<std::string> name;  // absent: the standard has no name
    double concentration = 0.0;       // mM
    double mgPer100ml = 0.0;
    CalibrationConstants constants;

    bool operator==(const CalSolution&) const = default;
};

// mg per 100 ml shown for a standard: concentration x 204.225 / 10.
inline double SolutionMgPer100ml(double concentration) { return concentration * 204.225 / 10.0; }

// Copies every field; the destination gets its own copy of the name.
inline void CopyCalSolution(CalSolution& destination, const CalSolution& source) { destination = source; }
