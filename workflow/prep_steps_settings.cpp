/*
 * Loads and saves the show flags of the preparation pages through one table that pairs each
 * settings key with its member.
 */
#include "workflow/prep_steps_settings.h"

#include "platform/file_system.h"
#include "shell/filedata.h"
#include "shell/user_settings_file.h"

namespace {
constexpr const char* kSection = user_keys::kSection;

struct Key {
    const char* name;
    bool PrepStepsSettings::*flag;
};
// Both directions run over this table, so a new flag needs one entry here. m_showStartPage has
// none and is neither read nor written.
constexpr Key kKeys[] = {
    {"hide_fill_reservoir_procedure", &PrepStepsSettings::m_showFillReservoir},
    {"hide_check_airpressure_procedure", &PrepStepsSettings::m_showCheckAirPressure},
    {"hide_rinse_adaptor_procedure", &PrepStepsSettings::m_showRinseAdaptor},
    {"hide_auto_settings", &PrepStepsSettings::m_showAutoSettings},
    {"hide_prerun", &PrepStepsSettings::m_showPreRun},
};
}  // namespace

PrepStepsSettings::PrepStepsSettings(std::string settingsPath) : m_settingsPath(std::move(settingsPath)) {
    if (m_settingsPath.empty() || platform::FileSize(m_settingsPath) == 0) return;
    filedata file(m_settingsPath);
    // The keys say "hide" and the members "show", so the value is inverted: 1 gives false, 0 gives
    // true. Save inverts it back.
    for (const Key& key : kKeys) this->*key.flag = file.GetInt(kSection, key.name) == 0;
}

bool PrepStepsSettings::Save() const {
    if (m_settingsPath.empty() || platform::FileSize(m_settingsPath) == 0) return false;
    filedata file(m_settingsPath);
    for (const Key& key : kKeys) file.SetInt(kSection, key.name, this->*key.flag ? 0 : 1);
    return true;
}
