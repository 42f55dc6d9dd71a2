#include "shell/detection_modes.h"

#include <cmath>

namespace {
const char* const kNames[] = {"Single UV OD",
                              "Single Fluorescence",
                              "Dual UV OD",
                              "UV OD with Single Fluorescence",
                              "UV OD with Dual Fluorescence",
                              "Dual Fluorescence",
                              "Dual Fluorescence - FRET",
                              "Dual OD With Single Fluorescence"};
const char* const kShortNames[] = {"Single OD",
                                   "Single Fluorescence",
                                   "Dual OD",
                                   "OD / Single Fluorescence",
                                   "OD / Dual Fluorescence",
                                   "Dual Fluorescence",
                                   "Dual Fluorescence-FRET",
                                   ""};

bool InRange(int mode) { return mode >= detection_mode_limits::kFirst && mode <= detection_mode_limits::kLast; }
}  // namespace

int ModeFromWavelengthType(int stored, ModeKeyFile file) {
    return file == ModeKeyFile::UserSettings ? stored - 1 : stored;
}

int WavelengthTypeOfMode(int mode, ModeKeyFile file) { return file == ModeKeyFile::UserSettings ? mode + 1 : mode; }

const char* GetDetectionModeName(int mode) { return InRange(mode) ? kNames[mode] : ""; }

const char* GetDetectionModeShortName(int mode) { return InRange(mode) ? kShortNames[mode] : ""; }

bool ModeHasTwoFluorescenceChannels(int mode) { return mode == 4 || mode == 5; }

bool ModeHasFluorescence(int mode) { return InRange(mode) && mode != 0 && mode != 2; }

bool ModeIsFluorescenceOnly(int mode) { return mode == 1 || mode == 5 || mode == 6; }

bool ModeUsesOneLed(int mode) { return mode == 0 || mode == 1 || mode == 6; }

int GetModeLedCount(int mode, bool newerDetector) {
    if (mode == 0 || !newerDetector) return ModeUsesOneLed(mode) ? 1 : 2;
    if (mode == 1 || mode == 6) return 1;
    if (mode == 2 || mode == 3 || mode == 5) return 2;
    return 3;
}

bool IsStandardUvWavelength(double wavelengthNm) {
    return std::fabs(wavelengthNm - 260.0) <= 1e-5 || std::fabs(wavelengthNm - 280.0) <= 1e-5;
}
