/*
 * Describes each detection mode by one row of a table and answers questions about names, LED
 * counts and lit LEDs from it. Modes come from stored numbers, whose base depends on the file they
 * were read from. A mode may hold an unknown number, so lookups go through ModeTraits, which
 * replaces such a mode by a row of defaults.
 */
#include "shell/detection_modes.h"

#include <array>
#include <cmath>

namespace {
// The row's position is the mode's stored number, so rows must not be reordered. Fields left out
// keep their defaults.
const std::array<DetectionModeTraits, 8> kModes = {{
    {.name = "Single UV OD", .shortName = "Single OD", .ledsOlderDetector = 1, .ledsNewerDetector = 1,
     .oneLed = true, .uv = true, .lit = {true, false, false}},
    {.name = "Single Fluorescence", .shortName = "Single Fluorescence", .ledsOlderDetector = 1,
     .ledsNewerDetector = 1, .oneLed = true, .channelB = true, .fluorescence = true, .fluorescenceOnly = true,
     .fluorInSampleB = true, .lit = {true, false, false}},
    {.name = "Dual UV OD", .shortName = "Dual OD", .ledsOlderDetector = 2, .ledsNewerDetector = 2, .uv = true,
     .channelB = true, .twoUv = true, .lit = {true, true, false}},
    {.name = "UV OD with Single Fluorescence", .shortName = "OD / Single Fluorescence", .ledsOlderDetector = 2,
     .ledsNewerDetector = 2, .uv = true, .channelB = true, .fluorescence = true, .fluorInSampleB = true,
     .fluorOnYYWithRawA = true, .lit = {true, true, false}},
    {.name = "UV OD with Dual Fluorescence", .shortName = "OD / Dual Fluorescence", .ledsOlderDetector = 2,
     .ledsNewerDetector = 3, .uv = true, .channelB = true, .fluorescence = true, .twoFluorescence = true,
     .fluorInSampleB = true, .fluorOnYYWithRawA = true, .lit = {true, true, true}},
    {.name = "Dual Fluorescence", .shortName = "Dual Fluorescence", .ledsOlderDetector = 2, .ledsNewerDetector = 2,
     .channelB = true, .fluorescence = true, .fluorescenceOnly = true, .twoFluorescence = true,
     .fluorInSampleB = true, .lit = {false, true, true}},
    {.name = "Dual Fluorescence - FRET", .shortName = "Dual Fluorescence-FRET", .ledsOlderDetector = 1,
     .ledsNewerDetector = 1, .oneLed = true, .channelB = true, .fluorescence = true, .fluorescenceOnly = true,
     .fluorInSampleB = true, .lit = {true, false, false}},
    {.name = "Dual OD With Single Fluorescence", .shortName = "", .ledsOlderDetector = 2, .ledsNewerDetector = 3,
     .uv = true, .channelB = true, .twoUv = true, .fluorescence = true, .ownFluorTrace = true,
     .lit = {true, true, true}},
}};
// A stored value outside 0..7: nothing measured; an older detector counts two
// LEDs for it and a newer one three, as the LED count always did.
const DetectionModeTraits kNoMode{};

}  // namespace

const DetectionModeTraits& ModeTraits(DetectionMode mode) {
    return IsKnownMode(mode) ? kModes[static_cast<std::size_t>(StoredMode(mode))] : kNoMode;
}

std::optional<DetectionMode> DetectionModeOf(int stored) {
    const auto mode = static_cast<DetectionMode>(stored);
    if (!IsKnownMode(mode)) return std::nullopt;
    return mode;
}

// User settings count from 1: a stored 1 gives mode 0 there, and a stored 0 gives -1. The result
// is not range checked.
DetectionMode ModeFromWavelengthType(int stored, ModeKeyFile file) {
    return static_cast<DetectionMode>(file == ModeKeyFile::UserSettings ? stored - 1 : stored);
}

// Inverse of ModeFromWavelengthType for the same file kind.
int WavelengthTypeOfMode(DetectionMode mode, ModeKeyFile file) {
    return file == ModeKeyFile::UserSettings ? StoredMode(mode) + 1 : StoredMode(mode);
}

const char* GetDetectionModeName(DetectionMode mode) { return ModeTraits(mode).name; }

const char* GetDetectionModeShortName(DetectionMode mode) { return ModeTraits(mode).shortName; }

int GetModeLedCount(DetectionMode mode, bool newerDetector) {
    const DetectionModeTraits& t = ModeTraits(mode);
    // The detectors can differ: UV OD with Dual Fluorescence counts 2 LEDs on the older and 3 on
    // the newer.
    return newerDetector ? t.ledsNewerDetector : t.ledsOlderDetector;
}

bool IsStandardUvWavelength(double wavelengthNm) {
    // The tolerance absorbs rounding only: 260.000001 matches, 260.1 does not.
    return std::fabs(wavelengthNm - 260.0) <= 1e-5 || std::fabs(wavelengthNm - 280.0) <= 1e-5;
}

bool IsUvAbsorbanceWavelength(double nm) {
    // Absorbance LEDs of the detector reach from about 230 to 300 nm; above
    // that (340 nm and up) an LED excites fluorescence.
    return IsStandardUvWavelength(nm) || (nm >= 200.0 && nm < 300.0);
}

// Falls back to single UV only for the mode named here on older firmware; other modes, unknown
// ones included, pass unchanged.
DetectionMode ModeForDetector(DetectionMode mode, bool olderFirmware) {
    const bool needsThirdLed = mode == DetectionMode::kDualUvSingleFluorescence;
    return olderFirmware && needsThirdLed ? DetectionMode::kSingleUv : mode;
}

std::array<bool, 3> LedsOfMode(DetectionMode mode) {
    // An unknown mode lights the first LED, as single UV does, instead of using the default row.
    return ModeTraits(IsKnownMode(mode) ? mode : DetectionMode::kSingleUv).lit;
}
