#pragma once
// Which preparation procedures a user is still shown: the INITIAL PREP
// steps, the AUTO page and the PRE-RUN page. Kept in the user's settings
// file under "[user_settings]" as hide_* keys (1 hidden, 0 or missing:
// shown). Every holder writes all five keys when it saves: the last save
// wins.
#include <string>

class PrepStepsSettings {
public:
    // Reads the keys of that settings file; all shown when it is missing or
    // empty.
    explicit PrepStepsSettings(std::string settingsPath);

    // Writes the five keys; false (nothing written) when the file is missing
    // or empty.
    bool Save() const;
    const std::string& SettingsPath() const { return m_settingsPath; }

    bool m_showStartPage = true;  // no key: always shown
    bool m_showFillReservoir = true;
    bool m_showCheckAirPressure = true;
    bool m_showRinseAdaptor = true;
    bool m_showAutoSettings = true;
    bool m_showPreRun = true;

private:
    std::string m_settingsPath;
};
