/*
 * Moves a user's settings between the file and a UserSettings record by walking one constexpr
 * table, kKeys. Each row ties a key to a pointer-to-member and a range, and ReadKey, Holds and
 * WriteKey switch on the row's kind to pick the right pointer. A read sends numbers and flags
 * through one shared CheckedSettings, which collects the unusable keys. A write asks Holds about
 * each row first and sets just the rows that differ. The three LED flags have a fallback that is
 * worked out after the table walk.
 */
#include "data/user_settings.h"

#include <array>
#include <cmath>

#include "data/checked_settings.h"
#include "platform/c_locale.h"
#include "shell/detection_modes.h"
#include "shell/device_limits.h"
#include "shell/filedata.h"
#include "shell/user_settings_file.h"

namespace {

using K = UserSettingKind;
using U = UserSettings;
namespace uk = user_keys;

constexpr double kMaxSamplesPerMm = 1e6;
constexpr double kMaxWavelengthNm = 1e5;
constexpr double kMaxWindowSamples = 25000;  // the display rings hold no more
constexpr int kMaxFramesAveraged = 500;

// Each builder sets the one member pointer that belongs to its kind and leaves the others null, so
// code must switch on kind before it dereferences any of them.
constexpr UserSettingKey Text(const SettingsKey& key, std::optional<std::string> U::*field) {
    UserSettingKey k{&key, K::Text};
    k.text = field;
    return k;
}
constexpr UserSettingKey Number(const SettingsKey& key, double U::*field, double min, double max,
                                K kind = K::Number) {
    UserSettingKey k{&key, kind};
    k.number = field;
    k.min = min;
    k.max = max;
    return k;
}
constexpr UserSettingKey Int(const SettingsKey& key, int U::*field, int min = INT_MIN, int max = INT_MAX) {
    UserSettingKey k{&key, K::Int};
    k.integer = field;
    k.min = min;
    k.max = max;
    return k;
}
constexpr UserSettingKey Flag(const SettingsKey& key, bool U::*field) {
    UserSettingKey k{&key, K::Flag};
    k.flag = field;
    return k;
}
// ReadKey looks at this mark for Number and WholeNumber rows; on a row of another kind it would
// change nothing.
constexpr UserSettingKey ZeroIsUnset(UserSettingKey k) {
    k.zeroIsUnset = true;
    return k;
}

// The order a write sets missing keys in (each lands just under the section's
// header, so the file lists them the other way round).
// Beyond it a stored speed is no speed at all.
constexpr double kMaxStoredScanSpeedMmPerS = 1000.0;

// A new member needs a row here: without one a read leaves it at its default and a write passes it
// over.
constexpr UserSettingKey kKeys[] = {
    Flag(uk::kCoreUser, &U::coreUser),
    Text(uk::kDate, &U::date),
    Text(uk::kTime, &U::time),
    Text(uk::kLastScanName, &U::lastScanName),
    Text(uk::kLastDataFolder, &U::lastDataFolder),
    Int(uk::kManufacturer, &U::manufacturer),
    Int(uk::kRotorType, &U::rotorType),
    Number(uk::kSampleRange, &U::sampleRange, -1e9, kMaxWindowSamples, K::WholeNumber),
    // LED Setup.
    Number(uk::kLed1OnTime, &U::led1OnTime, 0.0, kMaxDetectorTimeMs),
    Number(uk::kLed2OnTime, &U::led2OnTime, 0.0, kMaxDetectorTimeMs),
    Number(uk::kLed3OnTime, &U::led3OnTime, 0.0, kMaxDetectorTimeMs),
    // A speed past the controller's limit is still read: LED Setup shows
    // its list's nearest item, as for any stored speed.
    ZeroIsUnset(Number(uk::kScanSpeed, &U::scanSpeed, 0.0, kMaxStoredScanSpeedMmPerS)),
    ZeroIsUnset(Number(uk::kSamplesPerMm, &U::samplesPerMm, 0.0, kMaxSamplesPerMm)),
    Number(uk::kSampleInterval, &U::sampleInterval, 2.0, kMaxDetectorTimeMs, K::WholeNumber),
    Int(uk::kNumToAvg, &U::numToAvg, 0, kMaxFramesAveraged),
    Flag(uk::kTwoPdsForFluor, &U::twoPdsForFluor),
    // MODE.
    Number(uk::kWavelengthChanA, &U::wavelengthChanA, 0.0, kMaxWavelengthNm),
    Int(uk::kFluorChan1Index, &U::fluorChan1Index, 0),
    Number(uk::kWavelengthChanB, &U::wavelengthChanB, 0.0, kMaxWavelengthNm),
    Flag(uk::kDontUseDualChanA, &U::dontUseDualChanA),
    Flag(uk::kDontUseDualChanB, &U::dontUseDualChanB),
    Int(uk::kFluorChan2Index, &U::fluorChan2Index, 0),
    Flag(uk::kLed1Off, &U::led1Off),
    Flag(uk::kLed2Off, &U::led2Off),
    Flag(uk::kLed3Off, &U::led3Off),
    // SCAN SETUP.
    Flag(uk::kRecoverDeadVolume, &U::recoverDeadVolume),
    Int(uk::kIgnoreMeniscus, &U::ignoreMeniscus),
    Int(uk::kUseRinse, &U::useRinse),
    Int(uk::kStartRecordingWhen, &U::startRecordingWhen),
    // Set by hand only.
    Int(uk::kSensitivity, &U::sensitivity, 0, 7),
};

void ReadKey(const UserSettingKey& k, CheckedSettings& c, filedata& file, UserSettings& s) {
    const UserSettings defaults;
    switch (k.kind) {
        case K::Text: s.*k.text = file.GetString(*k.key); break;
        case K::Number:
        case K::WholeNumber: {
            const std::optional<double> v = c.Number(*k.key, k.min, k.max);
            // Example: a stored scan speed of 0 lies within 0 to 1000, so it passes the range
            // check, but the mark turns it into the default 0.2.
            s.*k.number = v && !(k.zeroIsUnset && *v <= 0) ? *v : defaults.*k.number;
            break;
        }
        case K::Int:
            // The limits travel as doubles; every int fits a double exactly, so INT_MIN and
            // INT_MAX survive the cast back.
            s.*k.integer = c.Int(*k.key, static_cast<int>(k.min), static_cast<int>(k.max)).value_or(defaults.*k.integer);
            break;
        case K::Flag:
            if (const std::optional<int> v = c.Int(*k.key, INT_MIN, INT_MAX)) s.*k.flag = *v != 0;
            else s.*k.flag = defaults.*k.flag;
            break;
    }
}

// Whether the file holds the key with a usable value equal to the record's; an
// unset text counts as held (the writer leaves it alone).
bool Holds(const UserSettingKey& k, filedata& file, const UserSettings& values) {
    if (k.kind == K::Text) return !(values.*k.text) || file.GetString(*k.key) == values.*k.text;
    // A missing key must be caught before ReadKey, which would supply the default: a record
    // holding that default would then seem held and the key would not be added.
    if (!file.GetString(*k.key)) return false;
    CheckedSettings c(file);
    UserSettings held;
    ReadKey(k, c, file, held);
    // An unusable value also reads as the default. With a sensitivity of 9 in the file and 7 in
    // the record the comparison below would match, so the wrong key decides first.
    if (!c.WrongKeys().empty()) return false;
    switch (k.kind) {
        case K::Number:
        case K::WholeNumber: return held.*k.number == values.*k.number;
        case K::Int: return held.*k.integer == values.*k.integer;
        case K::Flag: return held.*k.flag == values.*k.flag;
        case K::Text: break;
    }
    return true;
}

// A Text row must have its member set, as the optional is dereferenced unchecked; Holds ensures
// this by reporting an unset text as held.
void WriteKey(const UserSettingKey& k, const UserSettings& s, filedata& file) {
    switch (k.kind) {
        case K::Text: file.SetString(*k.key, *(s.*k.text)); break;
        case K::Number: file.SetDouble(*k.key, s.*k.number); break;
        case K::WholeNumber: file.SetInt(*k.key, platform::IntOf(s.*k.number).value_or(0)); break;
        case K::Int: file.SetInt(*k.key, s.*k.integer); break;
        case K::Flag: file.SetInt(*k.key, s.*k.flag ? 1 : 0); break;
    }
}

}  // namespace

std::span<const UserSettingKey> user_settings::Keys() { return kKeys; }

UserSettings ReadUserSettings(filedata& file, std::vector<std::string>* wrongKeys) {
    CheckedSettings c(file);
    UserSettings s;
    for (const UserSettingKey& k : kKeys) ReadKey(k, c, file, s);
    // Runs after the loop, which would otherwise overwrite the result. One stored LED key is
    // enough to skip it; the other two then keep their defaults.
    if (!file.GetString(uk::kLed1Off) && !file.GetString(uk::kLed2Off) && !file.GetString(uk::kLed3Off)) {
        const std::array<bool, 3> lit = LedsOfMode(
            ModeFromWavelengthType(file.GetInt(uk::kSection, kWavelengthTypeKey), ModeKeyFile::UserSettings));
        // The mode tells which LEDs are lit and the record which are off: lit {true, false, false}
        // gives led1Off false and the other two true.
        s.led1Off = !lit[0];
        s.led2Off = !lit[1];
        s.led3Off = !lit[2];
    }
    if (wrongKeys) *wrongKeys = c.WrongKeys();
    return s;
}

// Missing LED keys are written too, so after a successful write the mode no longer decides the
// LEDs on the next read.
void WriteUserSettings(filedata& file, const UserSettings& values) {
    for (const UserSettingKey& k : kKeys)
        if (!Holds(k, file, values)) WriteKey(k, values, file);
}
