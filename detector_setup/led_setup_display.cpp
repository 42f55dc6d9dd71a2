#include "detector_setup/led_setup_display.h"

#include <cmath>

#include "data/fluor_led_settings.h"
#include "platform/c_locale.h"
#include "shell/detection_modes.h"

namespace led_setup {

bool IsSaturatedCount(double count) { return count >= kSaturationCount && count < 2 * kSaturationCount; }

namespace {

ReadingCell Cell(const char* format, double value) {
    return ReadingCell{platform::CFormat(format, value), std::trunc(value)};
}
ReadingCell Empty() { return ReadingCell{std::string(), 0}; }
ReadingCell Unchanged(double kept = 0) { return ReadingCell{std::nullopt, kept}; }

std::string FluorLabel(const char* format, int led, const FluorLEDEntry* entry) {
    if (!entry) return platform::CFormat("LED%d(Fluorescence)", led);
    return platform::CFormat(format, led, entry->name.c_str(), entry->excitationWavelength);
}

}  // namespace

ReadingCells MakeReadingCells(const instrument::DetectorChannels& c, int mode, bool newFirmware,
                              const RunHeader& header, double zero1, double zero2) {
    const double f1 = c.fluor1 - zero1;
    const double f2 = c.fluor2 - zero2;
    ReadingCells r;
    r.sampleA = Cell("Sample: %.0f", c.sampleA);
    r.sampleB = Cell("Sample: %.0f", c.sampleB);
    r.sourceA = Cell("Source: %.0f", c.sourceA);
    r.sourceB = Cell("Source: %.0f", c.sourceB);
    r.led3First = Empty();
    r.led3Second = Empty();
    switch (mode) {
        case 0:
        case 2:
            if (mode == 2 && header.dontuse_dual_chanA) r.sampleA = r.sourceA = Empty();
            if (mode == 2 && header.dontuse_dual_chanB) r.sampleB = r.sourceB = Empty();
            break;
        case 3: r.sampleB = Cell("Sample: %.0f", f1); break;
        case 4:
            r.sampleB = Cell("Sample: %.0f", f1);
            if (newFirmware) {
                r.sourceB = Empty();
                r.led3First = Cell("Sample: %.0f", f2);
            } else {
                r.sourceB = Cell("%.0f", f2);
            }
            break;
        case 1:
        case 6:
            r.sampleA = Cell("Sample: %.0f", f1);
            r.sampleB = r.sourceA = r.sourceB = Empty();
            r.led3First = r.led3Second = Unchanged();
            break;
        case 5:
            r.sampleA = Cell("Sample: %.0f", f1);
            r.sampleB = Cell("Sample: %.0f", f2);
            r.sourceA = r.sourceB = Unchanged();
            r.led3First = r.led3Second = Unchanged();
            break;
        case 7: r.led3First = Cell("Sample: %.0f", f1); break;
        default: break;
    }
    return r;
}

LedColumnLabels MakeLedLabels(int mode, const RunHeader& h, const FluorLEDSettings* leds) {
    const FluorLEDEntry* list1 = leds ? leds->GetSelectedFluor1() : nullptr;
    const FluorLEDEntry* list2 = leds ? leds->GetSelectedFluor2() : nullptr;
    const std::string uvLabel = !h.led1_off || h.led2_off ? platform::CFormat("LED1(%.0f nm)", h.wavelength_a)
                                                          : platform::CFormat("LED2(%.0f nm)", h.wavelength_b);
    LedColumnLabels l;
    switch (mode) {
        case 0:
            l.led1 = uvLabel;
            l.led2Shown = l.sampleBShown = l.sourceBShown = false;
            break;
        case 1:
            l.led1 = !h.led3_off ? FluorLabel("LED%d(%s - %.0f nm)", 3, list2)
                                 : FluorLabel("LED%d(%s - %.0f nm)", 2, list1);
            l.led2Shown = false;
            l.sampleBShown = h.two_pds_for_fluor;
            l.sourceAShown = l.sourceBShown = false;
            break;
        case 2:
        case 7:
            l.led1 = platform::CFormat("LED1(%.0f nm)", h.wavelength_a);
            l.led2 = platform::CFormat("LED2(%.0f nm)", h.wavelength_b);
            break;
        case 3:
            l.led1 = uvLabel;
            l.led2 = !list1 || h.led2_off ? FluorLabel("LED%d(%s - %.0f nm)", 3, list2)
                                          : FluorLabel("LED%d(%s - %.0f nm)", 2, list1);
            l.sourceBShown = false;
            break;
        case 4:
            l.led1 = platform::CFormat("LED1(%.0f nm)", h.wavelength_a);
            l.led2 = FluorLabel("LED%d(%s - %.0f nm)", 2, list1);
            break;
        case 5:
            l.led1 = FluorLabel("LED%d(%s - %.0f nm)", 2, list1);
            l.led2 = FluorLabel("LED%d(%s - %.0f nm)", 3, list2);
            l.sourceAShown = l.sourceBShown = false;
            break;
        default: break;  // mode 6 keeps the labels as they are
    }
    if (mode == 7 || mode == 4) l.led3 = FluorLabel("LED%d(%s - %.0f nm)", 3, list2);
    return l;
}

ReadingHints MakeReadingHints(int mode, const std::optional<RunHeader>& header) {
    ReadingHints h;
    if (ModeIsFluorescenceOnly(mode)) {
        h.calibrateReadsZero = true;
        return h;
    }
    h.sampleA = "800-900k";
    h.sourceA = ">100k, <= sample";
    if (mode == 2 || mode == 7) {
        h.sampleB = "800-900k";
        h.sourceB = ">100k, <= sample";
        if (header) {
            if (std::fabs(header->wavelength_a - 260.0) < 1e-5)
                h.sampleA = h.sourceA = "";
            else
                h.sampleB = h.sourceB = "";
        }
    }
    return h;
}

std::string FillPromptText(int mode, bool newFirmware) {
    if (mode == 5 && newFirmware)
        return "Please fill the nivora with pure water before adjusting the LED2 and LED3 ON times.";
    if (mode == 5) return "Please fill the nivora with pure water before adjusting the LED1 and LED2 ON times.";
    return "Please fill the nivora with pure water before adjusting the LED1 ON time.";
}

}  // namespace led_setup
