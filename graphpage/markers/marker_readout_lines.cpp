/*
 * Turns the sample at a data marker into named, coloured slots of a readout, and one sample of a
 * compared data set into a single line. FillReadoutLines empties the readout, then follows one of
 * two layouts: panel rows when the two files differ in mode, or lines chosen by detection mode and
 * trace switches. Both layouts write through LineWriter, which drops a line without data and
 * settles its colour. MakeCompareReadoutLine stands apart and returns the first trace that
 * applies.
 */
#include "graphpage/markers/marker_readout_lines.h"

#include "graph/data_marker_readout.h"
#include "platform/c_locale.h"
#include "shell/detection_modes.h"

namespace {

enum class From { kCurrent, kOverlay };

// Borrows the readout, samples and facts of one FillReadoutLines call, so it must not outlive that
// call.
struct LineWriter {
    DataBundle& readout;
    const SampleRecord* current;
    const SampleRecord* overlay;
    const ReadoutLineFacts& facts;

    // A line left out when its sample is missing. Its stroke: the series
    // the line names, else (without an overlay) the series of its slot.
    void Line(int slot, const std::string& name, From from, int field, int series = -1) {
        const SampleRecord* s = from == From::kCurrent ? current : overlay;
        // Leaves the slot as ClearAll left it; a field of -1 must never reach the index below.
        if (!s || field < 0) return;
        readout.SetSlotName(name, slot);
        readout.SetSlotValue((*s)[field], slot);
        // With series -1, slot 2 takes colour 2 without an overlay and sets none with one; a named
        // series 4 gives colour 4 either way. The result must stay below the ten colours held.
        const int k = series >= 0 ? series : (facts.overlayShown ? -1 : slot);
        if (k >= 0 && facts.seriesColors[size_t(k)] != kNoSeriesColor)
            readout.SetSlotColor(facts.seriesColors[size_t(k)], slot);
    }
};

}  // namespace

void FillReadoutLines(DataBundle& readout, const SampleRecord* current, const SampleRecord* overlay,
                      const ReadoutLineFacts& f) {
    // Must come first: lines left out write nothing, so a value from the previous marker position
    // would otherwise stay in its slot.
    readout.ClearAll();
    if (!current && !overlay) return;
    LineWriter w{readout, current, overlay, f};
    if (f.acrossModes) {
        // Each panel row from the column each file holds of it, in the row's series colours.
        for (int row = 0; row < 3; ++row) {
            const ReadoutLineFacts::Row& r = f.rows[size_t(row)];
            // Slots are not closed up: if row 2 alone is on, it still fills slots 4 and 5.
            if (r.name.empty()) continue;
            // Row 1 goes to slots 2 and 3 with series colours 1 and 4.
            w.Line(2 * row, "CURRENT " + r.name, From::kCurrent, r.currentSlot, row);
            w.Line(2 * row + 1, "OVERLAY " + r.name, From::kOverlay, r.overlaySlot, 3 + row);
        }
        return;
    }
    // The two panels act separately: pa pairs Abs A, Sample B and Source B with the overlay, pt
    // pairs Abs B, the ratio and the fluorescence trace.
    const bool pa = f.overlayOffsetsPanel, pt = f.overlayTracesPanel;
    const bool fl = ModeHasFluorescence(f.mode);
    const bool uvPair = ModeHasTwoUvChannels(f.mode);
    auto on = [&](int t) { return f.shown[size_t(t)]; };

    if (on(kTraceSampleA)) w.Line(0, "Sample A: ", From::kCurrent, kSlotSampleA);
    if (on(kTraceSourceA)) w.Line(1, "Source A: ", From::kCurrent, kSlotSourceA);
    if (on(kTraceAbsA)) {
        if (pa) {
            // Slots 0 and 1 also serve Sample A and Source A above; this pair is written later and
            // takes them over.
            w.Line(0, "CURRENT Abs A: ", From::kCurrent, kSlotOdA, 0);
            w.Line(1, "OVERLAY Abs A: ", From::kOverlay, kSlotOdA, 3);
        } else {
            w.Line(2, "Abs A: ", From::kCurrent, kSlotOdA);
        }
    }
    if (on(kTraceSampleB)) {
        // With the offset panel open, a mode without fluorescence gets no line here.
        if (!pa) {
            w.Line(3, fl ? "Fluor 1: " : "Sample B: ", From::kCurrent, kSlotSampleB);
        } else if (fl) {
            w.Line(2, "CURRENT Fluor1: ", From::kCurrent, kSlotSampleB, 1);
            w.Line(3, "OVERLAY Fluor1: ", From::kOverlay, kSlotSampleB, 4);
        }
    }
    if (on(kTraceSourceB)) {
        if (!pa) {
            w.Line(4, f.dualFluorescence ? "Fluor 2: " : "Source B: ", From::kCurrent, kSlotSourceB);
        } else if (fl) {
            // Without dual fluorescence the series is -1, so the line gets a colour only when no
            // overlay is shown.
            w.Line(5, f.dualFluorescence ? "CURRENT Fluor2: " : "CURRENT SourceB: ", From::kCurrent, kSlotSourceB,
                   f.dualFluorescence ? 2 : -1);
            w.Line(6, f.dualFluorescence ? "OVERLAY Fluor2: " : "OVERLAY SourceB: ", From::kOverlay, kSlotSourceB,
                   f.dualFluorescence ? 5 : -1);
        }
    }
    if (on(kTraceAbsB)) {
        if (pt) {
            w.Line(2, "CURRENT Abs B: ", From::kCurrent, kSlotOdB, 1);
            w.Line(3, "OVERLAY Abs B: ", From::kOverlay, kSlotOdB, 4);
        } else {
            w.Line(5, "Abs B: ", From::kCurrent, kSlotOdB);
        }
    }
    if (uvPair && on(kTraceRatio)) {
        if (pt) {
            w.Line(4, "CURRENT AbsA/AbsB: ", From::kCurrent, kSlotRatio, 2);
            w.Line(5, "OVERLAY AbsA/AbsB: ", From::kOverlay, kSlotRatio, 5);
        } else {
            w.Line(6, "AbsA/AbsB: ", From::kCurrent, kSlotRatio);
        }
    }
    if (ModeTraits(f.mode).ownFluorTrace && on(kTraceFluor)) {
        if (pt) {
            w.Line(4, "CURRENT Fluor: ", From::kCurrent, kSlotFluor, 2);
            w.Line(5, "OVERLAY Fluor: ", From::kOverlay, kSlotFluor, 5);
        } else {
            // This mode need not have passed the two-UV test above, so the ratio is written here
            // as well; if it did pass, slot 6 just gets the same line again.
            if (on(kTraceRatio)) w.Line(6, "AbsA/AbsB: ", From::kCurrent, kSlotRatio);
            w.Line(7, "Fluor: ", From::kCurrent, kSlotFluor);
        }
    }
}

// Tests the switches in a fixed order and returns at the first match, so with Abs A and Sample A
// both on the line shows Abs A. The order of the tests is the priority.
std::optional<CompareReadoutLine> MakeCompareReadoutLine(const std::string& setName, DetectionMode m, bool hasFl,
                                                         const std::array<bool, kTraceCount>& shown,
                                                         const SampleRecord& s, double yOffset) {
    auto on = [&](int t) { return shown[size_t(t)]; };
    // Each format needs exactly one %s, for the set name. The Y offset is added to raw values too.
    auto line = [&](const char* format, int field, bool raw) {
        return CompareReadoutLine{platform::CFormat(format, setName.c_str()), s[field] + yOffset, raw};
    };
    const bool uvPair = ModeHasTwoUvChannels(m);
    if (on(kTraceAbsA)) return line("%s, Abs A: ", kSlotOdA, false);
    if (on(kTraceRatio) && uvPair) return line("%s, AbsA/AbsB: ", kSlotRatio, false);
    if (on(kTraceFluor) && ModeTraits(m).ownFluorTrace) return line("%s, Fluor: ", kSlotFluor, false);
    if (on(kTraceAbsB) && uvPair)
        return line(hasFl && !ModeTraits(m).ownFluorTrace ? "%s, Fluorescence: " : "%s, Abs B: ", kSlotOdB, false);
    if (on(kTraceSampleA)) return line("%s, Sample A: ", kSlotSampleA, true);
    if (on(kTraceSampleB) && !IsMode(m, DetectionMode::kSingleUv))
        return line(hasFl && !ModeTraits(m).ownFluorTrace ? "%s, Fluor 1: " : "%s, Sample B: ", kSlotSampleB, true);
    if (on(kTraceSourceA)) return line("%s, Source A: ", kSlotSourceA, true);
    // A second fluorescence channel is reported as not raw, unlike a Source B reading.
    if (on(kTraceSourceB) && !IsMode(m, DetectionMode::kSingleUv)) {
        const bool two = ModeHasTwoFluorescenceChannels(m);
        return line(two ? "%s, Fluor 2: " : "%s, Source B: ", kSlotSourceB, !two);
    }
    return std::nullopt;
}
