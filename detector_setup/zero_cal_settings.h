#pragma once
// How a fresh O.D. zero is verified: the verification time (whole seconds
// the O.D. must stay inside the band) and the O.D. tolerance (the band's
// width: plus or minus half of it). Program-wide, in prefs.cfg [prefs]
// zero_cal_time and zero_od_tolerance. Also the checks of the ZERO SETTINGS
// dialog, apart from its window (zero_settings_dlg.h).
#include <string>
#include <vector>

struct ZeroCalSettings {
    static constexpr int kDefaultTime = 15;
    static constexpr double kDefaultTolerance = 0.001;
    int verificationTime = kDefaultTime;  // seconds
    double odTolerance = kDefaultTolerance;
};

// Reads both keys of startDir/prefs.cfg; a value of 0 or less (or a missing
// key) gives the default. False with a null record. Never writes the file.
bool LoadZeroCalSettings(const std::string& startDir, ZeroCalSettings* settings);

// The dialog's time list: "5", "10", ... "600".
std::vector<std::string> ZeroTimeChoices();
// How the dialog shows a time: the list entry of the largest multiple of 5
// not above it (5..604), or, outside that, the number typed into the edit
// field (listIndex -1).
struct ZeroTimeShown {
    int listIndex = -1;
    std::string editText;
};
ZeroTimeShown ShowZeroTime(int seconds);
// The tolerance as the dialog shows it: "%.4f", or as many digits as it
// takes to read back the same value (a tolerance below 0.00005 would
// otherwise show as 0.0000 and be refused on OK).
std::string FormatZeroTolerance(double tolerance);

// OK of the dialog: both texts are checked before anything is stored. On
// failure the text of the message ("Error, ...") and nothing to store.
struct ZeroSettingsCheck {
    bool ok = false;
    std::string error;
    ZeroCalSettings settings;
};
ZeroSettingsCheck CheckZeroSettings(const std::string& timeText, const std::string& toleranceText);
// Writes both keys into startDir/prefs.cfg; false when the file could not be written.
bool SaveZeroCalSettings(const std::string& startDir, const ZeroCalSettings& settings);
