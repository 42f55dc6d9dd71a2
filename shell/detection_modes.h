#pragma once
// Detection modes: what the detector measures in a run, 0 to 7.
namespace detection_mode_limits {
constexpr int kFirst = 0;
constexpr int kLast = 7;
}  // namespace detection_mode_limits

// The "wavelength_type" key of a settings file holds the mode itself in
// preset-run files and mode + 1 in user settings files; these two functions
// are the one place that knows.
inline constexpr const char* kWavelengthTypeKey = "wavelength_type";
enum class ModeKeyFile { Preset, UserSettings };
int ModeFromWavelengthType(int stored, ModeKeyFile file);
int WavelengthTypeOfMode(int mode, ModeKeyFile file);

// Titles; "" for a value without a title (mode 7 has no short title).
const char* GetDetectionModeName(int mode);
const char* GetDetectionModeShortName(int mode);

// Properties; false for any value outside 0..7.
bool ModeHasTwoFluorescenceChannels(int mode);  // 4, 5
bool ModeHasFluorescence(int mode);             // 1, 3, 4, 5, 6, 7
bool ModeIsFluorescenceOnly(int mode);          // 1, 5, 6
bool ModeUsesOneLed(int mode);                  // 0, 1, 6

// How many of the detector's LEDs a mode uses (1..3); newerDetector tells
// whether the detector has the third LED.
int GetModeLedCount(int mode, bool newerDetector);

// Within 1e-5 of 260 or 280 nm.
bool IsStandardUvWavelength(double wavelengthNm);
