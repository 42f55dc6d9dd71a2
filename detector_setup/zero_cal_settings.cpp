/*
 * Moves the verification time and the O.D. tolerance between prefs.cfg, a settings record and the
 * texts of the dialog. Stored values are loaded into the record and turned into text by
 * ShowZeroTime and FormatZeroTolerance; on the way back CheckZeroSettings parses the texts into a
 * new record and SaveZeroCalSettings writes it. No state is kept between calls, as each load or
 * save opens its own PrefsFile.
 */
#include "detector_setup/zero_cal_settings.h"

#include <cstdlib>

#include "platform/c_locale.h"
#include "shell/prefs_file.h"

namespace {
constexpr int kTimeStep = 5;
constexpr int kTimeChoices = 120;
}  // namespace

bool LoadZeroCalSettings(const std::string& startDir, ZeroCalSettings* settings) {
    if (!settings) return false;
    PrefsFile prefs(startDir);
    const int time = prefs.GetInt(prefs_keys::kZeroCalTime);
    const double tolerance = prefs.GetDouble(prefs_keys::kZeroOdTolerance);
    settings->verificationTime = time > 0 ? time : ZeroCalSettings::kDefaultTime;
    settings->odTolerance = tolerance > 0 ? tolerance : ZeroCalSettings::kDefaultTolerance;
    return true;
}

std::vector<std::string> ZeroTimeChoices() {
    std::vector<std::string> choices;
    for (int i = 1; i <= kTimeChoices; ++i) choices.push_back(platform::CFormat("%d", i * kTimeStep));
    return choices;
}

ZeroTimeShown ShowZeroTime(int seconds) {
    ZeroTimeShown shown;
    // Integer division rounds down to the entry below: 17 gives index 2, the entry "15". 3 gives
    // -1 and 605 gives 120, both outside the list, so they go to the edit field.
    const int k = seconds / kTimeStep - 1;
    if (k >= 0 && k < kTimeChoices)
        shown.listIndex = k;
    else
        shown.editText = platform::CFormat("%d", seconds);
    return shown;
}

std::string FormatZeroTolerance(double tolerance) {
    // Takes the first precision that reads back exactly: 0.001 stops at "0.0010", while 0.00002
    // fails with four digits and stops at "0.00002".
    for (int digits = 4; digits <= 17; ++digits) {
        std::string text = platform::CFormat("%.*f", digits, tolerance);
        if (std::strtod(text.c_str(), nullptr) == tolerance) return text;
    }
    return platform::CFormat("%.17g", tolerance);
}

ZeroSettingsCheck CheckZeroSettings(const std::string& timeText, const std::string& toleranceText) {
    ZeroSettingsCheck check;
    // Text that does not parse becomes 0 and so gets the same refusal as zero or a negative time.
    const int time = platform::CParseInt(timeText).value_or(0);
    if (time <= 0) {
        check.error = "Error, invalid zero calibration time.";
        return check;
    }
    double tolerance = 0;
    if (platform::CScan(toleranceText.c_str(), "%lf", &tolerance) != 1) tolerance = 0;
    // Written as a negated comparison so that NaN is refused too; tolerance <= 0 would let it
    // pass.
    if (!(tolerance > 0)) {
        check.error = "Error, invalid OD tolerance, must be greater than 0.";
        return check;
    }
    check.ok = true;
    check.settings.verificationTime = time;
    check.settings.odTolerance = tolerance;
    return check;
}

bool SaveZeroCalSettings(const std::string& startDir, const ZeroCalSettings& settings) {
    PrefsFile prefs(startDir);
    prefs.SetInt(prefs_keys::kZeroCalTime, settings.verificationTime);
    // "%lf" keeps six decimals: a smaller tolerance is written with the
    // digits it needs, so that it does not read back as 0 (the default).
    const double tolerance = settings.odTolerance;
    if (std::strtod(platform::CFormat("%lf", tolerance).c_str(), nullptr) == tolerance)
        prefs.SetDouble(prefs_keys::kZeroOdTolerance, tolerance);
    else
        prefs.SetString(prefs_keys::kZeroOdTolerance, FormatZeroTolerance(tolerance));
    prefs.Save();
    // A change flag still set after Save is taken as a failed write.
    return !prefs.IsChanged();
}
