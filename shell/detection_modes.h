#pragma once
// Detection modes: what the detector measures in a run, 0 to 7. Stored in the
// user settings file as wavelength_type = mode + 1.
namespace detection_mode_limits {
constexpr int kFirst = 0;
constexpr int kLast = 7;
}  // namespace detection_mode_limits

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
