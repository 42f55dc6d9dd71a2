#pragma once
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
};

// The row of a stored mode; a value outside 0..7 gets a row with no
// property (no name, nothing measured), as such values have always been read.
const DetectionModeTraits& ModeTraits(int stored);
inline const DetectionModeTraits& ModeTraits(DetectionMode mode) { return ModeTraits(static_cast<int>(mode)); }

std::optional<DetectionMode> DetectionModeOf(int stored);  // nullopt outside 0..7
constexpr int StoredMode(DetectionMode mode) { return static_cast<int>(mode); }
constexpr bool IsMode(int stored, DetectionMode mode) { return stored == static_cast<int>(mode); }
constexpr bool IsAnyMode(int stored, std::initializer_list<DetectionMode> modes) {
    for (DetectionMode m : modes)
        if (IsMode(stored, m)) return true;
    return false;
}

// The "wavelength_type" key of a settings file holds the mode itself in
// preset-run files and mode + 1 in user settings files; these two functions
// are the one place that knows.
inline constexpr const char* kWavelengthTypeKey = "wavelength_type";
enum class ModeKeyFile { Preset, UserSettings };
int ModeFromWavelengthType(int stored, ModeKeyFile file);
int WavelengthTypeOfMode(int mode, ModeKeyFile file);

// Shorthands of the table for a stored mode.
const char* GetDetectionModeName(int mode);
const char* GetDetectionModeShortName(int mode);
inline bool ModeHasTwoFluorescenceChannels(int mode) { return ModeTraits(mode).twoFluorescence; }
inline bool ModeHasFluorescence(int mode) { return ModeTraits(mode).fluorescence; }
inline bool ModeIsFluorescenceOnly(int mode) { return ModeTraits(mode).fluorescenceOnly; }
inline bool ModeUsesOneLed(int mode) { return ModeTraits(mode).oneLed; }
inline bool ModeHasTwoUvChannels(int mode) { return ModeTraits(mode).twoUv; }

// How many of the detector's LEDs a mode uses (1..3); newerDetector tells
// whether the detector has the third LED.
int GetModeLedCount(int mode, bool newerDetector);

// Within 1e-5 of 260 or 280 nm.
bool IsStandardUvWavelength(double wavelengthNm);

// Mode 7 needs the detector's third LED: a detector with older firmware runs
// it as mode 0.
int ModeForDetector(int stored, bool olderFirmware);
