#pragma once
// The [user_settings] values of a user's settings file as one record. The
// record's members carry the defaults, the table below each key's name (from
// user_keys), the member it fills and the range a read accepts; the reader and
// the writer both walk that table.
//
// A read takes every key at once: a missing key gives its default, a value
// that is not a number or lies outside its range gives its default too and
// is named in the wrong keys; the file tells the user its line and is held
// (filedata: nothing is written into it until the line is mended). A write
// walks the same table and leaves the file holding the whole record: a key
// missing or holding another value is set, one that holds the record's value
// keeps its bytes, an unset text is left alone. Other keys and sections stay
// as they are; the file goes back through filedata (atomic replace, a
// read-only file refused and reported).
//
// Keys kept per rotor, the AUTO page's keys and wavelength_type (read through
// ModeFromWavelengthType) have readers of their own.
#include <climits>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "shell/settings_key.h"

class filedata;

struct UserSettings {
    // The user and the last run.
    bool coreUser = false;
    std::optional<std::string> date;  // the file's making, "YYYY-MM-DD"
    std::optional<std::string> time;  // "HH:MM:SS"
    std::optional<std::string> lastScanName;
    std::optional<std::string> lastDataFolder;
    int manufacturer = 0;  // rotor maker's index
    int rotorType = 0;     // rotor model's index
    // Scanning.
    double scanSpeed = 0.2;       // mm/s
    double sampleInterval = 500;  // ms, the detector's integration time
    double samplesPerMm = 10;
    double sampleRange = 0;  // the GRAPH page's window in samples; 0 or less: none kept
    int ignoreMeniscus = 0;  // 1 or more: start recording at the meniscus
    int startRecordingWhen = 0;
    int useRinse = 0;
    bool recoverDeadVolume = true;
    // The detector.
    double led1OnTime = 10;  // ms
    double led2OnTime = 10;
    double led3OnTime = 10;
    int numToAvg = 0;  // frames averaged
    int sensitivity = 7;
    bool twoPdsForFluor = true;
    // A user who never chose LEDs has those of the stored mode lit (single
    // UV's when none is stored).
    bool led1Off = false;
    bool led2Off = true;
    bool led3Off = true;
    double wavelengthChanA = 0;  // nm; 0: none kept
    double wavelengthChanB = 0;
    bool dontUseDualChanA = false;
    bool dontUseDualChanB = false;
    int fluorChan1Index = 0;
    int fluorChan2Index = 0;

    bool operator==(const UserSettings&) const = default;
};

enum class UserSettingKind {
    Text,         // one line of text; an unset one is not written
    Number,       // a double, written as filedata writes doubles
    WholeNumber,  // a double written "%d" (its whole part)
    Int,          // written "%d"
    Flag,         // 0 or 1; any whole number reads, non-zero is true
};

struct UserSettingKey {
    const SettingsKey* key;
    UserSettingKind kind;
    std::optional<std::string> UserSettings::*text = nullptr;
    double UserSettings::*number = nullptr;
    int UserSettings::*integer = nullptr;
    bool UserSettings::*flag = nullptr;
    double min = INT_MIN;
    double max = INT_MAX;
    // A stored 0 (or less, within the range) reads as the default, unreported.
    bool zeroIsUnset = false;
};

namespace user_settings {
// Every key of the record, in the order the writer adds missing ones.
std::span<const UserSettingKey> Keys();
}  // namespace user_settings

// The whole record from the file's text; *wrongKeys (when given) receives the
// names of the keys whose values were not usable.
UserSettings ReadUserSettings(filedata& file, std::vector<std::string>* wrongKeys = nullptr);
// Sets every key the file does not hold as the record has it (see above). The
// caller saves, or lets the file write itself back.
void WriteUserSettings(filedata& file, const UserSettings& values);
