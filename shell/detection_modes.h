#pragma once
#include <array>
#include <initializer_list>
#include <optional>

// Detection modes: what the detector measures in a run. Files and settings
// store the mode as its number (0 to 7), so the values never change.
enum class DetectionMode : int {
    kSingleUv = 0,
    kSingleFluorescence = 1,
    kDualUv = 2,
    kUvSingleFluorescence = 3,
    kUvDualFluorescence = 4,
    kDualFluorescence = 5,
    kFret = 6,
    kDualUvSingleFluorescence = 7,
};

namespace detection_mode_limits {
constexpr int kFirst = static_cast<int>(DetectionMode::kSingleUv);
constexpr int kLast = static_cast<int>(DetectionMode::kDualUvSingleFluorescence);
}  // namespace detection_mode_limits

// Every mode, in stored order.
inline constexpr std::array<DetectionMode, 8> kAllDetectionModes = {
    DetectionMode::kSingleUv,          DetectionMode::kSingleFluorescence, DetectionMode::kDualUv,
    DetectionMode::kUvSingleFluorescence, DetectionMode::kUvDualFluorescence, DetectionMode::kDualFluorescence,
    DetectionMode::kFret,              DetectionMode::kDualUvSingleFluorescence};

// What a file whose layout names no mode reads as: a mode outside 0..7,
// which measures nothing.
inline constexpr DetectionMode kNoDetectionMode = static_cast<DetectionMode>(-1);

// What a mode measures and shows; one row per mode.
struct DetectionModeTraits {
    const char* name = "";       // "" when the value is no mode
    const char* shortName = "";  // "" for mode 7 too
    int ledsOlderDetector = 2;   // LEDs used on a detector without the third LED
    int ledsNewerDetector = 3;
    bool oneLed = false;             // LED1 alone on every detector
    bool uv = false;                 // UV channel A
    bool channelB = false;           // sample B carries a reading
    bool twoUv = false;              // UV channels A and B: Abs B and the A/B ratio
    bool fluorescence = false;
    bool fluorescenceOnly = false;   // no UV channel at all
    bool twoFluorescence = false;    // fluorescence 1 and 2, in sample B and source B
    bool fluorInSampleB = false;     // fluorescence 1 is read in sample B
    bool ownFluorTrace = false;      // fluorescence has a trace of its own (Fluor), beside two UV channels
    bool fluorOnYYWithRawA = false;  // fluorescence goes to the right-hand axis while raw counts of A are drawn
    // LED1, LED2, LED3 lit for a user who has chosen none: UV on LED1 then
    // LED2, fluorescence after them (one-LED modes on LED1).
    std::array<bool, 3> lit{};
};

// The row of a mode; a value outside 0..7 (read from a file) gets a row with
// no property (no name, nothing measured), as such values have always been read.
const DetectionModeTraits& ModeTraits(DetectionMode mode);

std::optional<DetectionMode> DetectionModeOf(int stored);  // nullopt outside 0..7
constexpr int StoredMode(DetectionMode mode) { return static_cast<int>(mode); }
constexpr bool IsKnownMode(DetectionMode mode) {
    return StoredMode(mode) >= detection_mode_limits::kFirst && StoredMode(mode) <= detection_mode_limits::kLast;
}
constexpr bool IsMode(DetectionMode mode, DetectionMode wanted) { return mode == wanted; }
constexpr bool IsAnyMode(DetectionMode mode, std::initializer_list<DetectionMode> modes) {
    for (DetectionMode m : modes)
        if (mode == m) return true;
    return false;
}

// The "wavelength_type" key of a settings file holds the mode itself in
// preset-run files and mode + 1 in user settings files; these two functions
// are the one place that knows. A number outside the modes is kept as it is.
inline constexpr const char* kWavelengthTypeKey = "wavelength_type";
enum class ModeKeyFile { Preset, UserSettings };
DetectionMode ModeFromWavelengthType(int stored, ModeKeyFile file);
int WavelengthTypeOfMode(DetectionMode mode, ModeKeyFile file);

// Shorthands of the table.
const char* GetDetectionModeName(DetectionMode mode);
const char* GetDetectionModeShortName(DetectionMode mode);
inline bool ModeHasTwoFluorescenceChannels(DetectionMode mode) { return ModeTraits(mode).twoFluorescence; }
inline bool ModeHasFluorescence(DetectionMode mode) { return ModeTraits(mode).fluorescence; }
inline bool ModeIsFluorescenceOnly(DetectionMode mode) { return ModeTraits(mode).fluorescenceOnly; }
inline bool ModeUsesOneLed(DetectionMode mode) { return ModeTraits(mode).oneLed; }
inline bool ModeHasTwoUvChannels(DetectionMode mode) { return ModeTraits(mode).twoUv; }

// How many of the detector's LEDs a mode uses (1..3); newerDetector tells
// whether the detector has the third LED.
int GetModeLedCount(DetectionMode mode, bool newerDetector);

// Within 1e-5 of 260 or 280 nm.
bool IsStandardUvWavelength(double wavelengthNm);

// A wavelength an absorbance LED can have: 260 and 280 nm as offered, and
// other deep-UV wavelengths typed by hand (254 nm among them), which the
// calibration and the data files treat as O.D. channels too.
bool IsUvAbsorbanceWavelength(double nm);

// Mode 7 needs the detector's third LED: a detector with older firmware runs
// it as mode 0.
DetectionMode ModeForDetector(DetectionMode mode, bool olderFirmware);

// The LEDs a mode lights (a value outside 0..7 as single UV).
std::array<bool, 3> LedsOfMode(DetectionMode mode);
