#pragma once
// How the navigation bar reaches the user's preparation choices, which live
// in the workflow's settings records. The composition root fills the hook;
// without it SKIP stores nothing.
#include <functional>
#include <string>

enum class PrepStep {
    kFillReservoir,
    kCheckAirPressure,
    kRinseAdaptor,
    kAutoSettings,
    kPreRun,
};

struct NavSettingsHooks {
    // Loads the user's preparation choices, clears the show flag of the step
    // and saves them. False when nothing could be saved.
    std::function<bool(const std::string& userName, PrepStep step)> hidePrepStep;
};

void SetNavSettingsHooks(NavSettingsHooks hooks);
const NavSettingsHooks& GetNavSettingsHooks();
