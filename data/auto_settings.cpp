/*
 * Keeps the AUTO page's choices and moves them between memory, the prefs.cfg defaults and a
 * section of a settings file. Both loaders go through LoadSection and both writers through
 * SaveSection, so the two sections share one set of key names and differ in how a missing routine
 * key is treated. Loading and saving walk the same key tables. Routine kinds 1 to 3 index
 * routines_ and kRoutineKeys as kind - 1, so the order of those arrays must match the enum.
 */
#include "data/auto_settings.h"

#include "data/checked_settings.h"
#include "shell/filedata.h"
#include "shell/user_settings_file.h"

namespace {

constexpr const char* kUserSection = user_keys::kSection;
constexpr const char* kAutoSection = "[auto_settings]";

struct RoutineKeys {
    const char* text;
    const char* disabled;
};
constexpr RoutineKeys kRoutineKeys[3] = {{"air_rinse_dry", "air_rinse_dry_disable"},
                                         {"air_rinse_before_run", "air_rinse_br_disable"},
                                         {"air_rinse_test", "air_rinse_test_disable"}};

// Pairs a file key with a pointer to its flag, so a flag added to kSelectionKeys is both loaded
// and saved without further code.
struct SelectionKey {
    const char* key;
    bool AutoSettings::*flag;
};
constexpr SelectionKey kSelectionKeys[] = {
    {"auto_select_air_dry", &AutoSettings::airDry},
    {"auto_select_air_descent", &AutoSettings::airDuringDescent},
    {"auto_select_move_gilson", &AutoSettings::collectorEndPulse},
    {"auto_select_cleaning", &AutoSettings::cleaning},
    {"auto_select_pressure_test", &AutoSettings::pressureTest},
    {"auto_select_recover_void_volume", &AutoSettings::recoverDeadVolume},
};

bool IsKind(int kind) { return kind >= kRoutineDry && kind <= kRoutinePressureTest; }

// The prefs.cfg default of a routine kind; the program's own text when
// prefs.cfg has given none that parses.
std::string DefaultText(const AirRinseDefaults& defaults, int kind) {
    // The kind must be 1..3, since this array is read at kind - 1 without a check; the callers
    // pass the counter of a loop over those kinds.
    static const char* const kBuiltIn[3] = {AutoSettings::kDefaultDryText, AutoSettings::kDefaultCleaningText,
                                            AutoSettings::kDefaultPressureTestText};
    const std::string& fromPrefs =
        kind == kRoutineDry ? defaults.dry : kind == kRoutineBeforeRun ? defaults.cleaning : defaults.airPressure;
    // An empty text would pass IsValid as a routine of no steps, so it is tested separately to
    // count as not given.
    if (!fromPrefs.empty() && AirRinseRoutine(fromPrefs).IsValid()) return fromPrefs;
    return kBuiltIn[kind - 1];
}

}  // namespace

AutoSettings::AutoSettings() {
    routines_[0].emplace(kDefaultDryText);
    routines_[1].emplace(kDefaultCleaningText);
    routines_[2].emplace(kDefaultPressureTestText);
}

bool AutoSettings::SetRoutine(int kind, const std::string& text, bool disabled) {
    if (!IsKind(kind)) return false;
    std::optional<AirRinseRoutine>& routine = routines_[kind - 1];
    // Tested before SetText, which accepts an empty text as a routine of no steps; here an empty
    // text means removal.
    if (text.empty()) {
        routine.reset();
        return true;
    }
    if (!routine) routine.emplace();
    bool valid = routine->SetText(text);
    // SetText keeps the old flag, so the new one is set afterwards, whether or not the text
    // parsed.
    routine->SetDisabled(disabled);
    return valid;
}

const AirRinseRoutine* AutoSettings::Routine(int kind) const {
    if (!IsKind(kind) || !routines_[kind - 1]) return nullptr;
    return &*routines_[kind - 1];
}

std::optional<AirRinseRoutine> AutoSettings::GetRoutine(int kind) const {
    if (!IsKind(kind)) return std::nullopt;
    return routines_[kind - 1];
}

void AutoSettings::ResetRoutines(const AirRinseDefaults& defaults) {
    // emplace builds a new object, so a disabled flag of the old routine does not carry over.
    for (int kind = kRoutineDry; kind <= kRoutinePressureTest; ++kind)
        routines_[kind - 1].emplace(DefaultText(defaults, kind));
}

void AutoSettings::ApplyPrefsDefaults(const AirRinseDefaults& defaults) {
    ResetRoutines(defaults);
    airDescentSeconds = static_cast<float>(defaults.airDescentSeconds);
}

void AutoSettings::LoadSection(const AirRinseDefaults& defaults, filedata& file, const char* section,
                               bool missingIsDefault) {
    for (int kind = kRoutineDry; kind <= kRoutinePressureTest; ++kind) {
        std::optional<AirRinseRoutine>& routine = routines_[kind - 1];
        // Cleared first, so an empty text, or a missing key when missingIsDefault is false, leaves
        // no routine instead of the one from an earlier load.
        routine.reset();
        const RoutineKeys& keys = kRoutineKeys[kind - 1];
        std::optional<std::string> text = file.GetString(section, keys.text);
        if (!text) {
            if (missingIsDefault) routine.emplace(DefaultText(defaults, kind));
            continue;
        }
        if (text->empty()) continue;
        routine.emplace(*text);
        // Only the text falls back: the disabled key read next still applies to the default
        // routine. A default used for a missing key skips that read and stays enabled.
        if (!routine->IsValid()) routine.emplace(DefaultText(defaults, kind));
        routine->SetDisabled(file.GetInt(section, keys.disabled) != 0);
    }
    // A flag whose key is absent keeps the value it had before the load.
    for (const SelectionKey& s : kSelectionKeys)
        if (file.FindKey(section, s.key) >= 0) this->*s.flag = file.GetInt(section, s.key) != 0;
    showDialog = file.GetInt(section, "hide_air_rinse_dlg") == 0;
    airDescentSeconds = static_cast<float>(defaults.airDescentSeconds);
    // A time that is no number of seconds keeps the default.
    CheckedSettings checked(file);
    // The default is already in place, so only a usable value changes it: 4.5 is taken, while 5000
    // lies above 3600, is noted on the file and leaves the default.
    if (std::optional<double> seconds = checked.Number(section, "air_descent_time", 0.0, 3600.0))
        airDescentSeconds = static_cast<float>(*seconds);
}

void AutoSettings::LoadFromUserSection(const AirRinseDefaults& defaults, filedata& file) {
    LoadSection(defaults, file, kUserSection, true);
}

bool AutoSettings::LoadFromAutoSection(const AirRinseDefaults& defaults, filedata* file) {
    // The dry routine's key stands for the whole section. It only has to exist: with an empty text
    // the section is still loaded, and there is then no dry routine.
    if (!file || file->FindKey(kAutoSection, kRoutineKeys[0].text) < 0) {
        ResetRoutines(defaults);
        return false;
    }
    LoadSection(defaults, *file, kAutoSection, false);
    return true;
}

void AutoSettings::SaveSection(filedata& file, const char* section) const {
    for (int i = 0; i < 3; ++i) {
        if (!routines_[i]) continue;
        // A routine whose text did not parse is still present here, and GetText gives an empty
        // text for it.
        file.SetString(section, kRoutineKeys[i].text, routines_[i]->GetText());
        file.SetInt(section, kRoutineKeys[i].disabled, routines_[i]->IsDisabled() ? 1 : 0);
    }
    for (const SelectionKey& s : kSelectionKeys) file.SetInt(section, s.key, this->*s.flag ? 1 : 0);
    file.SetInt(section, "hide_air_rinse_dlg", showDialog ? 0 : 1);
    file.SetDouble(section, "air_descent_time", airDescentSeconds);
}

void AutoSettings::SaveToUserSection(filedata* file) const {
    if (file) SaveSection(*file, kUserSection);
}

void AutoSettings::Save(filedata* file) const {
    if (file) SaveSection(*file, kAutoSection);
}
