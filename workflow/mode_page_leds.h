#pragma once
// The MODE page's LEDs: which detection mode the ticked LEDs and their
// wavelengths make, and which of the page's controls each choice, device
// type and detector shows. Plain values; the page applies them.
#include <map>
#include <string>

#include "shell/detection_modes.h"

// Control ids of the MODE page's LED part.
namespace mode_ids {
constexpr int kLed1Box = 1705, kLed2Box = 1704, kLed3Box = 1706;
constexpr int kLed1BoxLabel = 1786, kLed2BoxLabel = 1787, kLed3BoxLabel = 1788;
constexpr int kLed1Label = 1602, kLed1List = 1603;
constexpr int kLed2Label = 1604, kLed2List = 1605;
constexpr int kLed3Label = 1607, kLed3Edit = 1606;
constexpr int kEditFluor1 = 1719, kFluor1Text = 1720, kFluor1Label = 1722, kFluor1Name = 1725;
constexpr int kEditFluor2 = 1724, kFluor2Text = 1721, kFluor2Label = 1723, kFluor2Name = 1726;
constexpr int kDeviceType1 = 1781, kDeviceType1Label = 1782, kDeviceType2 = 1783, kDeviceType2Label = 1784;
}  // namespace mode_ids

// One LED as the page holds it: its box ticked, the box shown, and the text
// of its wavelength control ("260 nm", "Fluorescence", a typed number).
struct LedChoice {
    bool used = false;
    bool shown = true;
    std::string text;
};

enum class LedKind { kNone, kUv, kFluorescence };

// What a used, shown LED counts as: the leading number of its text decides
// (UV or fluorescence); without one, a text holding "Fluor" counts as
// fluorescence where fluorByName allows (LED2 and LED3), else nothing.
LedKind ClassifyLed(const LedChoice& led, bool fluorByName);

// The detection mode of the three LEDs (0 for a combination that has none;
// mode 6 is never derived).
DetectionMode DetectionModeFromLeds(const LedChoice& led1, const LedChoice& led2, const LedChoice& led3);

// Control visibility by id: the page's view of what is shown. Functions
// below change only the ids they are about.
using ControlVisibility = std::map<int, bool>;

void ShowLedRow(ControlVisibility& v, int led, bool show);
void ShowFluorGroup(ControlVisibility& v, int group, bool show);
bool IsShown(const ControlVisibility& v, int id);

// The header's LED flags and LED2 wavelength that the layouts read.
struct LedHeaderView {
    bool present = false;
    bool led1Off = false, led2Off = false, led3Off = false;
    double led2Wavelength = 0.0;
};

// Rows and fluor groups for a detection mode (LayoutForMode); dualUvOnly
// lays every mode but 0 out as mode 2. Returns the mode laid out (a mode
// outside 0..7 becomes 0).
DetectionMode LayoutForMode(ControlVisibility& v, DetectionMode mode, bool dualUvOnly, const LedHeaderView& header);
// One-LED detectors: only LED1 can be used.
void LayoutDeviceType1(ControlVisibility& v);
// Two-LED detectors: LED2 as the header has it, no LED3.
void LayoutDeviceType2(ControlVisibility& v, const LedHeaderView& header);
// Three-LED detectors (newer firmware): led2Text is list 1605's text.
void LayoutNewFirmware(ControlVisibility& v, const std::string& led2Text, bool led2Ticked, bool led3Ticked);
