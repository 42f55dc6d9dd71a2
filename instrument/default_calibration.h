#pragma once
// The factory calibration standard. Its loading belongs to the CALIBRATE
// page (detector_setup/), above this folder: app/ registers the page's
// loader here, and the session and the settings loaders ask through it.
#include <functional>
#include <optional>

#include "data/cal_solution.h"

namespace instrument {

using DefaultSolutionLoader = std::function<std::optional<CalSolution>()>;

// Replaces the loader (an empty function removes it). Any thread.
void SetDefaultSolutionLoader(DefaultSolutionLoader loader);

// A copy of the default standard; nothing without a loader or when the
// solutions file is missing.
std::optional<CalSolution> CreateDefaultCalSolution();

}  // namespace instrument
