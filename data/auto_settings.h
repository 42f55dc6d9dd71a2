#pragma once
// What the user chose on the AUTO page: which automatic steps of the run
// are on, the three air/rinse routines (dry, before run, pressure test) and
// the air time during descent. One record for the whole program.
//
// Stored in the user settings file's "[user_settings]" and in preset-run
// files' "[auto_settings]"; prefs.cfg supplies the default routines
// (AirRinseDefaults). Routine texts in a file that do not parse are replaced
// by the defaults without a report. Neither writer stores the rinse jolt or
// the start delay.
//
// Every load replaces the routines: a runner takes a copy (GetRoutine) and
// never points into the record.
#include <optional>
#include <string>

#include "data/air_rinse_defaults.h"
#include "data/air_rinse_routine.h"

class filedata;

class AutoSettings {
public:
    // The program's own default routine texts and air descent time, used
    // when prefs.cfg has given none.
    static constexpr const char* kDefaultDryText = "A15";
    static constexpr const char* kDefaultCleaningText = "R3A2R3A2R3A2R4A15";
    static constexpr const char* kDefaultPressureTestText = "R1R1A15";
    static constexpr float kDefaultAirDescentSeconds = 3.0f;

    bool showDialog = true;          // hide_air_rinse_dlg, stored inverted
    bool airDry = true;              // A-1, auto_select_air_dry
    bool airDuringDescent = true;    // A-3, auto_select_air_descent
    bool collectorEndPulse = true;   // G-1 Gilson to gutter, auto_select_move_gilson
    bool cleaning = true;            // C-1, auto_select_cleaning
    bool pressureTest = true;        // A-2, auto_select_pressure_test
    bool rinseJolt = false;          // R-3, not stored
    bool zeroInProgress = false;     // the GRAPH page's zero button state, not stored
    bool recoverDeadVolume = false;  // auto_select_recover_void_volume
    float airDescentSeconds = kDefaultAirDescentSeconds;  // air_descent_time
    float startDelaySeconds = 0.0f;                       // not stored

    // The three routines from the program's default texts, none disabled.
    AutoSettings();

    // Kind 1..3 (AirRinseRoutineKind). An empty text removes that routine;
    // otherwise the routine gets the text and the flag, and stays even when
    // the text does not parse. Returns false for another kind or a text that does not parse.
    bool SetRoutine(int kind, const std::string& text, bool disabled);
    // Null when there is no routine of this kind (or the kind is not 1..3).
    // Valid until the next load or SetRoutine.
    const AirRinseRoutine* Routine(int kind) const;
    // A copy for a runner to keep while it runs.
    std::optional<AirRinseRoutine> GetRoutine(int kind) const;

    // From "[user_settings]" of the user settings file: routines, selections
    // and air descent time; a missing routine key gives the default routine.
    void LoadFromUserSection(const AirRinseDefaults& defaults, filedata& file);
    // From "[auto_settings]" of a preset-run file. Without a file, or when
    // the section holds no air_rinse_dry, only the routines go back to the
    // defaults and the result is false. A missing routine key gives no
    // routine.
    bool LoadFromAutoSection(const AirRinseDefaults& defaults, filedata* file);
    // Write into "[user_settings]" / "[auto_settings]"; nothing without a
    // file. Keys of an absent routine are left as they are in the file.
    void SaveToUserSection(filedata* file) const;
    void Save(filedata* file) const;
    // The three routines from the prefs.cfg defaults (none disabled) and the
    // default air descent time; the selections stay.
    void ApplyPrefsDefaults(const AirRinseDefaults& defaults);

private:
    void LoadSection(const AirRinseDefaults& defaults, filedata& file, const char* section, bool missingIsDefault);
    void SaveSection(filedata& file, const char* section) const;
    void ResetRoutines(const AirRinseDefaults& defaults);

    std::optional<AirRinseRoutine> routines_[3];
};
