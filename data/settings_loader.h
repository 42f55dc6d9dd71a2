#pragma once
// Moves settings between the GRAPH page and its session and three settings
// files in the start folder: prefs.cfg, dual_uv.cfg and the current user's
// Users/<user>/settings.txt. The page holds one loader for its lifetime.
//
// Every number read is checked against the range the program can use; a
// value that is not a number or lies outside falls back to its default, and
// the settings file tells the user its line and holds itself (filedata).
#include <set>
#include <string>
#include <vector>

#include "data/checked_settings.h"
#include "data/prefs_state.h"

class SettingsHost;
class filedata;

class SettingsLoader {
public:
    explicit SettingsLoader(SettingsHost& host) : host_(host) {}

    // Reads prefs.cfg, the user's sample_range and dual_uv.cfg into state.
    // Writes back the defaults of baudrate, meniscus_loss and the air/rinse
    // keys. False (with a message) when prefs.cfg is missing or empty.
    bool LoadPrefs(PrefsState& state);
    // Writes the page's [prefs] keys; false (with a message) when prefs.cfg
    // is missing or empty.
    bool SavePrefs(const PrefsState& state);
    // Applies the user's run settings to the event marker, the run header,
    // the piston and the detector. True when the detector settings were sent
    // and, for a position-based run, the piston speed was accepted.
    bool LoadUserSettings();
    // Loads the user's calibration into the session, or the default one.
    void LoadUserCalibration(const std::string& userName);
    // [prefs] inactivity_timeout minutes in ms; 0 or missing gives 60 minutes.
    int GetInactivityTimeout();
    void SaveLastDataFolder(const std::string& filePath, PrefsState& state);
    void SaveSampleRange(int samples);
    void SetCoreUser(const std::string& userName, bool flag, PrefsState& state);
    void SaveMaxTubeDistance(double distanceMm, PrefsState& state);

    // The cleaning routine prefs.cfg always holds.
    static constexpr const char* kCleaningRoutine = "R3A2R3A2R3A2R4A15";

private:
    std::string PrefsPath();
    // The run header's user's settings file; empty without a (valid) user.
    std::string RunUserSettingsPath();
    // Tells the user once of a file refused as not text; true when refused.
    bool Refused(const filedata& file);

    SettingsHost& host_;
    std::set<std::string> reported_;
};
