/*
 * Turns a mapped detector reading, the detection mode and the run header into what the page shows:
 * count cells, column labels, hints, prompt and tool tips. The functions hold no changing state
 * and send nothing to a device, so they can be called in any order. They must agree on the mode,
 * though, because MakeReadingCells fills columns that MakeLedLabels names or hides. A cell carries
 * new text, an empty text that clears it, or no text, which makes the page keep its previous cell.
 */
#include "detector_setup/led_setup_display.h"

#include <cmath>

#include "data/fluor_led_settings.h"
#include "platform/c_locale.h"
#include "shell/detection_modes.h"

namespace led_setup {

// The lower bound is saturated and the upper is not: 1044125 is, 2088250 is not. A NaN fails the
// comparison and reads as unsaturated.
bool IsSaturatedCount(double count) { return count >= kSaturationCount && count < 2 * kSaturationCount; }

namespace {

// The text rounds while the kept count truncates: 1234.6 shows as 1235 and is kept as 1234.
ReadingCell Cell(const char* format, double value) {
    return ReadingCell{platform::CFormat(format, value), std::trunc(value)};
}
ReadingCell Empty() { return ReadingCell{std::string(), 0}; }
// LedSetupPage::OnReading swaps a cell without text for its whole previous cell, so the count
// given here is replaced there too. Empty differs: its text is present, so it wipes the old
// reading.
ReadingCell Unchanged(double kept = 0) { return ReadingCell{std::nullopt, kept}; }

// The format must take an int, a string and a double, in that order. Without an entry it goes
// unused, and LED 3 reads "LED3(Fluorescence)".
std::string FluorLabel(const char* format, int led, const FluorLEDEntry* entry) {
    if (!entry) return platform::CFormat("LED%d(Fluorescence)", led);
    return platform::CFormat(format, led, entry->name.c_str(), entry->excitationWavelength);
}

}  // namespace

ReadingCells MakeReadingCells(const instrument::DetectorChannels& c, DetectionMode mode, bool newFirmware,
                              const RunHeader& header, double zero1, double zero2) {
    const double f1 = c.fluor1 - zero1;
    const double f2 = c.fluor2 - zero2;
    ReadingCells r;
    // Raw counts fill both channels first and the switch overrides what a mode shows differently,
    // so a mode without a case keeps these four.
    r.sampleA = Cell("Sample: %.0f", c.sampleA);
    r.sampleB = Cell("Sample: %.0f", c.sampleB);
    r.sourceA = Cell("Source: %.0f", c.sourceA);
    r.sourceB = Cell("Source: %.0f", c.sourceB);
    // Set to empty rather than unchanged, so that an LED3 reading left from an earlier mode is
    // cleared unless a case below decides otherwise.
    r.led3First = Empty();
    r.led3Second = Empty();
    switch (mode) {
        case DetectionMode::kSingleUv:
        case DetectionMode::kDualUv:
            // Single UV shares this case, so the mode is tested again: the header's channel
            // switches blank a channel in dual UV only.
            if (IsMode(mode, DetectionMode::kDualUv) && header.dontuse_dual_chanA) r.sampleA = r.sourceA = Empty();
            if (IsMode(mode, DetectionMode::kDualUv) && header.dontuse_dual_chanB) r.sampleB = r.sourceB = Empty();
            break;
        case DetectionMode::kUvSingleFluorescence: r.sampleB = Cell("Sample: %.0f", f1); break;
        case DetectionMode::kUvDualFluorescence:
            r.sampleB = Cell("Sample: %.0f", f1);
            // The second fluorescence count moves with the firmware: newer detectors show it in
            // the LED3 column, older ones in channel B's source cell, without the "Sample: "
            // prefix.
            if (newFirmware) {
                r.sourceB = Empty();
                r.led3First = Cell("Sample: %.0f", f2);
            } else {
                r.sourceB = Cell("%.0f", f2);
            }
            break;
        case DetectionMode::kSingleFluorescence:
        case DetectionMode::kFret:
            r.sampleA = Cell("Sample: %.0f", f1);
            // The single fluorescence count sits in channel A's sample cell, so the raw counts set
            // above must be cleared from the other three.
            r.sampleB = r.sourceA = r.sourceB = Empty();
            r.led3First = r.led3Second = Unchanged();
            break;
        case DetectionMode::kDualFluorescence:
            r.sampleA = Cell("Sample: %.0f", f1);
            r.sampleB = Cell("Sample: %.0f", f2);
            r.sourceA = r.sourceB = Unchanged();
            r.led3First = r.led3Second = Unchanged();
            break;
        // Two UV channels already occupy all four cells, which leaves the LED3 column for the
        // fluorescence count.
        case DetectionMode::kDualUvSingleFluorescence: r.led3First = Cell("Sample: %.0f", f1); break;
        default: break;
    }
    return r;
}

LedColumnLabels MakeLedLabels(DetectionMode mode, const RunHeader& h, const FluorLEDSettings* leds) {
    const FluorLEDEntry* list1 = leds ? leds->GetSelectedFluor1() : nullptr;
    const FluorLEDEntry* list2 = leds ? leds->GetSelectedFluor2() : nullptr;
    // LED2 is named only when LED1 is off and LED2 is on; with both on or both off the label falls
    // back to LED1.
    const std::string uvLabel = !h.led1_off || h.led2_off ? platform::CFormat("LED1(%.0f nm)", h.wavelength_a)
                                                          : platform::CFormat("LED2(%.0f nm)", h.wavelength_b);
    LedColumnLabels l;
    switch (mode) {
        case DetectionMode::kSingleUv:
            l.led1 = uvLabel;
            l.led2Shown = l.sampleBShown = l.sourceBShown = false;
            break;
        case DetectionMode::kSingleFluorescence:
            // The first fluor selection belongs to LED2 and the second to LED3 throughout, so
            // number and entry must change together. LED3 wins here whenever it is on.
            l.led1 = !h.led3_off ? FluorLabel("LED%d(%s - %.0f nm)", 3, list2)
                                 : FluorLabel("LED%d(%s - %.0f nm)", 2, list1);
            l.led2Shown = false;
            l.sampleBShown = h.two_pds_for_fluor;
            l.sourceAShown = l.sourceBShown = false;
            break;
        case DetectionMode::kDualUv:
        case DetectionMode::kDualUvSingleFluorescence:
            l.led1 = platform::CFormat("LED1(%.0f nm)", h.wavelength_a);
            l.led2 = platform::CFormat("LED2(%.0f nm)", h.wavelength_b);
            break;
        case DetectionMode::kUvSingleFluorescence:
            l.led1 = uvLabel;
            // LED2 needs both a selected first fluor and a header that leaves it on; failing
            // either, the label goes to LED3, even if no second fluor is selected.
            l.led2 = !list1 || h.led2_off ? FluorLabel("LED%d(%s - %.0f nm)", 3, list2)
                                          : FluorLabel("LED%d(%s - %.0f nm)", 2, list1);
            l.sourceBShown = false;
            break;
        case DetectionMode::kUvDualFluorescence:
            l.led1 = platform::CFormat("LED1(%.0f nm)", h.wavelength_a);
            l.led2 = FluorLabel("LED%d(%s - %.0f nm)", 2, list1);
            break;
        case DetectionMode::kDualFluorescence:
            l.led1 = FluorLabel("LED%d(%s - %.0f nm)", 2, list1);
            l.led2 = FluorLabel("LED%d(%s - %.0f nm)", 3, list2);
            l.sourceAShown = l.sourceBShown = false;
            break;
        default: break;  // mode 6 keeps the labels as they are
    }
    // The third column without a selected fluor reads as the light it shows.
    if (ModeTraits(mode).ledsNewerDetector == 3)
        l.led3 = list2 ? FluorLabel("LED%d(%s - %.0f nm)", 3, list2) : "Fluorescence";
    return l;
}

// Fluorescence-only modes return early with all four hints empty, as the count targets are for UV
// channels.
ReadingHints MakeReadingHints(DetectionMode mode, const std::optional<RunHeader>& header) {
    ReadingHints h;
    if (ModeIsFluorescenceOnly(mode)) {
        h.calibrateReadsZero = true;
        return h;
    }
    h.sampleA = "800-900k";
    h.sourceA = ">100k, <= sample";
    if (ModeHasTwoUvChannels(mode)) {
        h.sampleB = "800-900k";
        h.sourceB = ">100k, <= sample";
        // With a header only one channel keeps its hints: at 260 nm on channel A they stay on B,
        // otherwise on A. Without a header both channels keep theirs. The tolerance avoids an
        // exact comparison of doubles.
        if (header) {
            if (std::fabs(header->wavelength_a - 260.0) < 1e-5)
                h.sampleA = h.sourceA = "";
            else
                h.sampleB = h.sourceB = "";
        }
    }
    return h;
}

std::string FillPromptText(DetectionMode mode, bool newFirmware) {
    const bool dualFluorescence = IsMode(mode, DetectionMode::kDualFluorescence);
    if (dualFluorescence && newFirmware)
        return "Please fill the nivora with pure water before adjusting the LED2 and LED3 ON times.";
    if (dualFluorescence) return "Please fill the nivora with pure water before adjusting the LED1 and LED2 ON times.";
    return "Please fill the nivora with pure water before adjusting the LED1 ON time.";
}

std::string ToolTipText(int id, DetectionMode mode) {
    switch (id) {
        case 1625: return "The estimated length of time in minutes required to complete the scan.";
        case 1627: return "The estimated number of data points per complete scan.";
        case 1631: return "Channel A sample output in counts.";
        case 1632: return "Channel B sample output in counts.";
        case 1633: return "The desired number of samples per mm during the scan of the tube.";
        case 1637: return "Channel A source output in counts.";
        case 1638: return "Channel B source output in counts.";
        case 1676: return "The number of individual LED samples to average together for each output data sample.";
        case 1688: return "The time in milliseconds allocated for each sample.";
        case 1622: return "The speed at which the piston is moved down through the tube during a scan.";
        case 1634: return "Time constant / delay from averaging = LED ON time x (Number of points to average).";
        case 1641: return "Proceed to the next setup window.";
        case 1643: return "Go back to the user summary page.";
        case 1644:
            // Uses the same mode test that sets calibrateReadsZero in MakeReadingHints, so the tip
            // and the button's text change together.
            return ModeIsFluorescenceOnly(mode) ? "Perform zero calibration."
                                                : "Go forwards to the calibration setup page.";
        case 1645: return "Go forwards to the scan setup page.";
        case 1659: return "Length of time per sample that LED is on [ms]. Cannot exceed integration time.";
        default: return {};
    }
}

const std::vector<int>& ToolTipIds() {
    // Repeats the case labels of ToolTipText by hand, so a new tip needs its id in both places.
    // The list is built on the first call and lives on, which keeps the returned reference valid.
    static const std::vector<int> ids = {1625, 1627, 1631, 1632, 1633, 1637, 1638, 1676,
                                         1688, 1622, 1634, 1641, 1643, 1644, 1645, 1659};
    return ids;
}

}  // namespace led_setup
