#pragma once
// The MODE page's part of a user's settings file ([user_settings]): the run
// data per rotor and detection mode, the LEDs and wavelengths, and the file
// a new user starts with. Checks come apart from writes: a save checks every
// field first and writes only when all pass.
#include <optional>
#include <string>

#include "platform/clock.h"
#include "shell/detection_modes.h"
#include "shell/user_settings_file.h"
#include "workflow/mode_page_leds.h"

class filedata;
class FluorLEDSettings;
struct RunHeader;

inline constexpr const char* kUserSettingsSection = user_keys::kSection;

// The rotor run data as typed on the page.
struct ModeRunFields {
    std::string speed, spinTime, gradient, w2t, w2tExponent, volume, pct1, pct2, temperature;
    std::string tubes = "2";
    int gradientUnit = 0;  // entry of w/v, w/w, v/v; -1 none selected
};

// The LEDs as the page holds them (led[0] is LED1).
struct ModeLedFields {
    LedChoice led[3];
};

// A refusal: the box the user is shown.
struct ModeSaveError {
    std::string caption;
    std::string text;
};

// "<name>_MM-RR-DD" as written; reading takes the older "<name>_MM-RR" when
// only that is in the file.
std::string RotorKey(filedata& file, const char* name, int maker, int model, DetectionMode mode, bool forWriting);

// The first refusal of the user name (empty, or not a name a folder can take).
std::optional<ModeSaveError> CheckUserName(const std::string& name);
// The first refusal of the LEDs: LED1's wavelength, LED2's (a number above 0,
// or "Fluorescence" with a FLUOR1 row chosen), then no LED at all.
std::optional<ModeSaveError> CheckLedFields(const ModeLedFields& leds, const FluorLEDSettings* fluor);
// The first refusal of the rotor run data: gradient, its percentages, the
// sample volume, the temperature.
std::optional<ModeSaveError> CheckRunFields(const ModeRunFields& run);

// Writes what the LEDs make (checked before): wavelength_type, the wavelengths,
// the fluor rows, the LED flags; the header takes the mode, wavelengths and
// flags. *absB gets whether the Abs B trace is to be shown (unset when LED2
// is not used).
void WriteLedKeys(filedata& file, const ModeLedFields& leds, const FluorLEDSettings* fluor, RunHeader& header,
                  std::optional<bool>* absB);
// Writes the rotor run data (checked before) under the rotor keys; empty
// optional texts leave their keys as they were.
void WriteRunKeys(filedata& file, const ModeRunFields& run, int maker, int model, DetectionMode mode);
// The run data into the header: texts, numbers and the temperature.
void RunFieldsToHeader(const ModeRunFields& run, RunHeader& header);
// Reads the rotor run data of that rotor and mode (older keys accepted);
// fields whose keys are missing keep what they hold, as the page's controls do.
void ReadRunKeys(filedata& file, int maker, int model, DetectionMode mode, ModeRunFields& run);

// The file a new user starts with: "[user_settings]", date and time.
std::string NewUserSettingsText(const platform::LocalTime& when);
