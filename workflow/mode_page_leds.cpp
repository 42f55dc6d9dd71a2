/*
 * Turns the ticked LEDs into a detection mode and decides which LED controls are visible. The two
 * halves are separate: classification counts UV and fluorescence LEDs, while the layouts write
 * true or false by control id into a map the caller owns. No state is kept here, so an id that a
 * layout does not write keeps its value from an earlier call, and the order of layout calls
 * matters.
 */
#include "workflow/mode_page_leds.h"

#include <optional>

#include "shell/detection_modes.h"
#include "workflow/other_wavelength_dlg.h"

using namespace mode_ids;

// An LED whose box is hidden counts as nothing even if it is still ticked. A number in the text is
// tried first and wins over the word "Fluor".
LedKind ClassifyLed(const LedChoice& led, bool fluorByName) {
    if (!led.used || !led.shown) return LedKind::kNone;
    if (std::optional<double> nm = ParseOtherWavelength(led.text))
        return IsUvAbsorbanceWavelength(*nm) ? LedKind::kUv : LedKind::kFluorescence;
    if (fluorByName && led.text.find("Fluor") != std::string::npos) return LedKind::kFluorescence;
    return LedKind::kNone;
}

DetectionMode DetectionModeFromLeds(const LedChoice& led1, const LedChoice& led2, const LedChoice& led3) {
    int uv = 0, fluor = 0;
    // LED1 gets no credit for the word "Fluor"; without a number in its text it adds to neither
    // count.
    const LedKind kinds[] = {ClassifyLed(led1, false), ClassifyLed(led2, true), ClassifyLed(led3, true)};
    for (LedKind kind : kinds) {
        if (kind == LedKind::kUv) ++uv;
        if (kind == LedKind::kFluorescence) ++fluor;
    }
    using M = DetectionMode;
    struct Row {
        int uv, fluor;
        M mode;
    };
    // Only the counts matter, not which LED supplied them: one UV and two fluorescence LEDs give
    // (1, 2), so kUvDualFluorescence. Each pair must stay unique, because the first match wins.
    static constexpr Row kTable[] = {{1, 0, M::kSingleUv},
                                     {0, 1, M::kSingleFluorescence},
                                     {2, 0, M::kDualUv},
                                     {1, 1, M::kUvSingleFluorescence},
                                     {1, 2, M::kUvDualFluorescence},
                                     {0, 2, M::kDualFluorescence},
                                     {2, 1, M::kDualUvSingleFluorescence}};
    for (const Row& row : kTable)
        if (row.uv == uv && row.fluor == fluor) return row.mode;
    // Reached with no usable LED (0, 0) and with three of one kind, (3, 0) or (0, 3).
    return M::kSingleUv;
}

void ShowLedRow(ControlVisibility& v, int led, bool show) {
    switch (led) {
    case 1: v[kLed1Label] = v[kLed1List] = show; break;
    case 2: v[kLed2Label] = v[kLed2List] = show; break;
    case 3: v[kLed3Label] = v[kLed3Edit] = show; break;
    default: break;
    }
}

void ShowFluorGroup(ControlVisibility& v, int group, bool show) {
    if (group == 1) v[kEditFluor1] = v[kFluor1Text] = v[kFluor1Label] = v[kFluor1Name] = show;
    if (group == 2) v[kEditFluor2] = v[kFluor2Text] = v[kFluor2Label] = v[kFluor2Name] = show;
}

bool IsShown(const ControlVisibility& v, int id) {
    auto it = v.find(id);
    // An id without an entry counts as shown, so hiding a control takes an explicit false.
    return it == v.end() || it->second;
}

namespace {

// LED2's row and FLUOR1 group as the header has them.
void ShowLed2AsHeader(ControlVisibility& v, const LedHeaderView& header) {
    ShowLedRow(v, 2, true);
    ShowFluorGroup(v, 1, !IsUvAbsorbanceWavelength(header.led2Wavelength));
}

}  // namespace

// Applies the header's LED flags first, then lets the mode override them; dual UV, for example,
// shows LED2's row even when the header has LED2 off.
DetectionMode LayoutForMode(ControlVisibility& v, DetectionMode mode, bool dualUvOnly, const LedHeaderView& header) {
    if (header.present) {
        ShowLedRow(v, 1, !header.led1Off);
        if (header.led2Off) {
            ShowLedRow(v, 2, false);
            ShowFluorGroup(v, 1, false);
        } else {
            ShowLed2AsHeader(v, header);
        }
        ShowLedRow(v, 3, !header.led3Off);
        ShowFluorGroup(v, 2, !header.led3Off);
    }
    if (!IsKnownMode(mode)) mode = DetectionMode::kSingleUv;
    // A dual-UV-only station lays out every mode but single UV as dual UV.
    const DetectionMode laidOut = dualUvOnly && mode != DetectionMode::kSingleUv ? DetectionMode::kDualUv : mode;
    // kEditFluor2 is not in this list or in the mode cases below, so here only the header block
    // changes it.
    auto hideFluorLabels = [&] {
        for (int id : {kEditFluor1, kFluor1Text, kFluor2Text, kFluor1Label, kFluor2Label, kFluor1Name, kFluor2Name})
            v[id] = false;
    };
    switch (laidOut) {
    case DetectionMode::kDualUv: ShowLedRow(v, 2, true); [[fallthrough]];
    case DetectionMode::kSingleUv: hideFluorLabels(); break;
    case DetectionMode::kDualFluorescence:
        ShowLedRow(v, 1, false);
        ShowLedRow(v, 2, true);
        for (int id : {kEditFluor1, kFluor1Text, kFluor2Text, kFluor1Label, kFluor2Label, kFluor1Name, kFluor2Name})
            v[id] = true;
        break;
    case DetectionMode::kDualUvSingleFluorescence:
        ShowLedRow(v, 1, true);
        ShowLedRow(v, 2, true);
        ShowFluorGroup(v, 1, false);
        v[kFluor2Text] = v[kFluor2Label] = v[kFluor2Name] = true;
        break;
    // The remaining modes keep the rows as the header block, or an earlier layout, left them.
    default: break;
    }
    // This is the requested mode, not laidOut: a dual-UV-only station asked for
    // kUvDualFluorescence is drawn as dual UV but gets kUvDualFluorescence back.
    return mode;
}

void LayoutDeviceType1(ControlVisibility& v) {
    v[kLed2Box] = v[kLed2BoxLabel] = false;
    ShowLedRow(v, 2, false);
    ShowFluorGroup(v, 1, false);
    v[kLed3Box] = v[kLed3BoxLabel] = false;
    ShowLedRow(v, 3, false);
    ShowFluorGroup(v, 2, false);
}

void LayoutDeviceType2(ControlVisibility& v, const LedHeaderView& header) {
    v[kLed2Box] = v[kLed2BoxLabel] = true;
    // With no header, or with LED2 off in it, LED2's row and fluor group keep their previous
    // visibility.
    if (header.present && !header.led2Off) ShowLed2AsHeader(v, header);
    v[kLed3Box] = v[kLed3BoxLabel] = false;
    ShowLedRow(v, 3, false);
    ShowFluorGroup(v, 2, false);
}

// Follows the live ticks and list text instead of the run header.
void LayoutNewFirmware(ControlVisibility& v, const std::string& led2Text, bool led2Ticked, bool led3Ticked) {
    // Text with neither a number nor "Fluor", such as an empty one, is judged as 280.
    double nm = 280.0;
    if (std::optional<double> typed = ParseOtherWavelength(led2Text))
        nm = *typed;
    else if (led2Text.find("Fluor") != std::string::npos)
        nm = 0.0;
    v[kLed2Box] = v[kLed2BoxLabel] = true;
    ShowLedRow(v, 2, led2Ticked);
    ShowFluorGroup(v, 1, led2Ticked && !IsUvAbsorbanceWavelength(nm));
    v[kLed3Box] = v[kLed3BoxLabel] = true;
    // The label goes with its control, as LED1's and LED2's do.
    ShowLedRow(v, 3, led3Ticked);
    ShowFluorGroup(v, 2, led3Ticked);
    for (int id : {kDeviceType1, kDeviceType1Label, kDeviceType2, kDeviceType2Label}) v[id] = false;
}
