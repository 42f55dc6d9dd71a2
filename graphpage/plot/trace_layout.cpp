/*
 * Works out the trace boxes, axis assignment, captions, legend and overlay rows from the detection
 * mode's traits and the trace switches. The layout routines edit one TraceBoxes in place, so later
 * calls override earlier ones: EnterPageLayout runs ShowFluorTraceButtons, then
 * ResetTraceSwitches, then the routine ApplyModeLayout picks. The other functions are pure: flags
 * and a mode go in, a value comes out. TracesOnYYAxis is the shared rule for the right axis, and
 * the reset, the click handling, the group visibility and the captions all ask it, so a change
 * there reaches all four.
 */
#include "graphpage/plot/trace_layout.h"

#include <algorithm>

#include "platform/c_locale.h"
#include "shell/detection_modes.h"
#include "shell/time_texts.h"

namespace {

// A box and its readout together.
void Show(TraceBoxes& b, int trace, bool show) {
    b.visible[trace] = show;
    b.readout[trace] = show;
}

// Off and unchecked.
void Off(TraceBoxes& b, int trace) {
    b.on[trace] = false;
    b.checked[trace] = false;
}

// Sets the switch and its check mark together. It leaves visibility alone, so a caller that may
// have hidden the box has to call Show as well.
void OnChecked(TraceBoxes& b, int trace) {
    b.on[trace] = true;
    b.checked[trace] = true;
}

}  // namespace

TraceBoxes TraceBoxes::Template() {
    TraceBoxes b;
    b.visible.fill(true);
    b.readout.fill(true);
    return b;
}

int CountShown(const TraceFlags& on) { return static_cast<int>(std::count(on.begin(), on.end(), true)); }

// Decides which traces leave the left axis. A trace alone stays on the left; the right axis is
// used when quantities of different scale, or exactly two traces, are shown together.
YYAxisTraces TracesOnYYAxis(const TraceFlags& s, DetectionMode m) {
    YYAxisTraces yy;
    const DetectionModeTraits& t = ModeTraits(m);
    const bool fl = t.fluorescence;
    const int count = CountShown(s);
    const bool rawShown = s[kTraceSampleA] || s[kTraceSourceA] || s[kTraceSampleB] || s[kTraceSourceB];
    const bool noAbs = !s[kTraceAbsA] && !s[kTraceAbsB];
    // Abs A moves right only beside a raw or fluorescence trace. In a mode with its own
    // fluorescence trace it stays left, because that trace takes the right axis.
    yy.absA = !t.fluorescenceOnly && !t.ownFluorTrace && s[kTraceAbsA] && (rawShown || s[kTraceFluor]);
    // With two UV channels, Abs A and Abs B alone make count 2, so Abs B goes right and Abs A
    // stays left. Adding Ratio makes count 3 with no raw trace, and both stay left. In an
    // own-trace mode, Abs B with Fluor also makes 2, but Fluor already holds the right axis and
    // Abs B stays left.
    yy.absB = t.twoUv && s[kTraceAbsB] && (rawShown || (count == 2 && !(s[kTraceFluor] && t.ownFluorTrace)));
    yy.sampleB = !fl && noAbs && count == 2 && (s[kTraceSampleA] || s[kTraceSourceA]);
    // Without any absorbance shown, a source trace goes right as soon as a sample trace of either
    // channel is there to stay left: Sample A with Source A puts Source A on the right.
    yy.sourceA = !fl && noAbs && s[kTraceSourceA] && (s[kTraceSampleA] || s[kTraceSampleB]);
    yy.sourceB = !fl && noAbs && s[kTraceSourceB] && (s[kTraceSampleA] || s[kTraceSampleB]);
    // Two separate ways to the right axis: modes that move fluorescence there when raw channel A
    // data is shown without Abs A, and modes with an own fluorescence trace, which goes right
    // whenever it is on.
    yy.fluor = (t.fluorOnYYWithRawA && !s[kTraceAbsA] && (s[kTraceSampleA] || s[kTraceSourceA])) ||
               (t.ownFluorTrace && s[kTraceFluor]);
    return yy;
}

// Rebuilds the switches and check marks from the mode alone. The return value tells the page what
// to do with the YY controls. Visibility changes only in the dual UV branch; elsewhere it is left
// to the layout routines.
YYControls ResetTraceSwitches(TraceBoxes& b, const TraceRun& run) {
    const DetectionMode m = run.mode;
    // Returns before anything is written, so an overlay's trace choice, or the boxes under an
    // unknown mode, stay exactly as they were.
    if (run.overlay || !IsKnownMode(m)) return YYControls::kUnchanged;
    const DetectionModeTraits& traits = ModeTraits(m);
    b.on.fill(false);
    if (!traits.fluorescenceOnly) {
        b.on[kTraceAbsA] = true;
        b.readout[kTraceAbsA] = true;
    } else {
        // Only the switch is set here. The check mark of Sample B is left as it is, also further
        // down, and is set by the layout routine that follows.
        b.on[kTraceSampleB] = true;
        b.readout[kTraceAbsA] = false;
        if (traits.twoFluorescence) OnChecked(b, kTraceSourceB);
    }
    if (traits.ownFluorTrace) {
        OnChecked(b, kTraceFluor);
        b.readout[kTraceFluor] = true;
    } else {
        b.readout[kTraceFluor] = false;
        b.checked[kTraceFluor] = false;
    }
    b.checked[kTraceSampleA] = b.checked[kTraceSourceA] = false;
    if (!traits.fluorescenceOnly) b.checked[kTraceSampleB] = false;
    // Source B was checked above for a mode with two fluorescence channels and no UV, so clearing
    // it here has to spare that mode.
    if (!IsMode(m, DetectionMode::kDualFluorescence)) b.checked[kTraceSourceB] = false;
    b.checked[kTraceAbsB] = b.checked[kTraceRatio] = false;
    // Copies the switch decided above, so it must stay below the branch that sets it: checked in
    // the UV modes, unchecked in the fluorescence-only ones.
    b.checked[kTraceAbsA] = b.on[kTraceAbsA];

    YYControls yy = YYControls::kHide;
    if (IsMode(m, DetectionMode::kDualUv)) {
        // A disabled channel A loses the default Abs A set above along with its boxes, which
        // leaves Abs B as the default trace.
        if (run.channelADisabled) {
            Off(b, kTraceAbsA);
            for (int t : {kTraceSampleA, kTraceSourceA, kTraceAbsA}) Show(b, t, false);
        }
        // With a compared file in the window, channel B keeps its boxes and the result stays
        // kHide.
        if (!run.comparedFiles) {
            if (!run.channelBDisabled) {
                for (int t : {kTraceSampleB, kTraceSourceB, kTraceAbsB}) Show(b, t, true);
                b.checked[kTraceAbsB] = true;
            } else {
                b.checked[kTraceAbsB] = false;
            }
            b.on[kTraceAbsB] = true;
            yy = YYControls::kShow;
        }
    } else if (traits.fluorescence && !run.comparedFiles) {
        const YYAxisTraces p = TracesOnYYAxis(b.on, m);
        // Looks at the defaults just set. A fluorescence-only mode with two channels starts with
        // Sample B and Source B on, count 2, so the controls show. A UV mode with fluorescence but
        // no own trace starts with Abs A alone, nothing goes right, and they hide.
        yy = p.absA || p.fluor || CountShown(b.on) == 2 ? YYControls::kShow : YYControls::kHide;
    }
    return yy;
}

// Layout for one absorbance channel: a single UV run, or a dual UV run with one channel disabled.
// The channel in use is shown with only its Abs box checked by this routine; the other channel is
// hidden and switched off.
void ShowSingleTraceButtons(TraceBoxes& b, const TraceRun& run) {
    if (run.overlay) return;
    // Channel B is used only when a dual UV run header says A is disabled. If B is the disabled
    // one, or there is no header, the A boxes are used.
    const bool useB = IsMode(run.mode, DetectionMode::kDualUv) && run.hasRunHeader && run.channelADisabled;
    // Both arrays keep the order sample, source, absorbance; the last line of the routine relies
    // on index 2 being the absorbance box.
    const int used[3] = {useB ? kTraceSampleB : kTraceSampleA, useB ? kTraceSourceB : kTraceSourceA,
                         useB ? kTraceAbsB : kTraceAbsA};
    const int other[3] = {useB ? kTraceSampleA : kTraceSampleB, useB ? kTraceSourceA : kTraceSourceB,
                          useB ? kTraceAbsA : kTraceAbsB};
    for (int t : used) Show(b, t, true);
    for (int t : other) {
        Show(b, t, false);
        Off(b, t);
    }
    Show(b, kTraceRatio, false);
    b.on[kTraceRatio] = false;
    // A file of a fluorescence mode before this one left its box.
    Show(b, kTraceFluor, false);
    Off(b, kTraceFluor);
    OnChecked(b, used[2]);
}

// With show false it restores the UV boxes and hides Fluor, even under an overlay, since the
// overlay test comes only after that branch. With show true it lays out the boxes of a
// fluorescence mode and does nothing under an overlay.
void ShowFluorTraceButtons(TraceBoxes& b, const TraceRun& run, bool show) {
    const DetectionMode m = run.mode;
    if (!show) {
        Show(b, kTraceFluor, false);
        for (int t : {kTraceSampleA, kTraceSourceA, kTraceAbsA}) Show(b, t, true);
        for (int t : {kTraceSampleB, kTraceSourceB, kTraceAbsB, kTraceRatio}) {
            Show(b, t, !IsMode(m, DetectionMode::kSingleUv));
            // Boxes that come into view take their check mark from the switch, so the two agree.
            // In single UV they are hidden and their marks are left alone.
            if (!IsMode(m, DetectionMode::kSingleUv)) b.checked[t] = b.on[t];
        }
        // Hides again what the loops above have just shown, so it must come after them. Ratio
        // needs both channels and goes when either one is disabled.
        if (IsMode(m, DetectionMode::kDualUv) && run.hasRunHeader) {
            if (run.channelADisabled)
                for (int t : {kTraceRatio, kTraceSampleA, kTraceSourceA, kTraceAbsA}) Show(b, t, false);
            if (run.channelBDisabled)
                for (int t : {kTraceRatio, kTraceSampleB, kTraceSourceB, kTraceAbsB}) Show(b, t, false);
        }
        return;
    }
    if (run.overlay) return;
    // Common start for the cases below: Fluor hidden, Sample B shown. Only the mode with two UV
    // channels and fluorescence brings Fluor back.
    Show(b, kTraceFluor, false);
    Show(b, kTraceSampleB, true);
    // Clears the switches as well as hiding the boxes; a hidden trace left on would still count in
    // CountShown and could change the axis choice.
    auto channelAOff = [&] {
        for (int t : {kTraceSampleA, kTraceSourceA, kTraceAbsA}) {
            Off(b, t);
            Show(b, t, false);
        }
    };
    switch (m) {
    case DetectionMode::kDualUvSingleFluorescence:
        Show(b, kTraceFluor, true);
        // With a compared file in the window, the current switch and check mark of Fluor are kept.
        if (!run.comparedFiles) OnChecked(b, kTraceFluor);
        // Channel A's boxes too: a fluorescence-only file before this one hid them.
        for (int t : {kTraceSampleA, kTraceSourceA, kTraceAbsA, kTraceSourceB, kTraceRatio, kTraceAbsB}) Show(b, t, true);
        break;
    case DetectionMode::kUvSingleFluorescence:
    case DetectionMode::kUvDualFluorescence:
        Show(b, kTraceAbsB, false);
        b.checked[kTraceAbsB] = false;
        // Source B carries the second fluorescence channel here, so its box shows only in the mode
        // that has two.
        Show(b, kTraceSourceB, ModeHasTwoFluorescenceChannels(m));
        Show(b, kTraceRatio, false);
        for (int t : {kTraceSampleA, kTraceSourceA, kTraceAbsA}) Show(b, t, true);
        break;
    case DetectionMode::kDualFluorescence:
        OnChecked(b, kTraceSampleB);
        OnChecked(b, kTraceSourceB);
        channelAOff();
        Show(b, kTraceAbsB, false);
        Show(b, kTraceRatio, false);
        Show(b, kTraceSourceB, true);
        break;
    case DetectionMode::kSingleFluorescence:
    case DetectionMode::kFret:
        OnChecked(b, kTraceSampleB);
        channelAOff();
        break;
    default: break;
    }
}

// Layout for dual UV: each enabled channel shows its three boxes with only Abs checked, and Ratio
// is hidden and off.
void ShowDualUVTraceButtons(TraceBoxes& b, const TraceRun& run) {
    if (run.overlay) return;
    // Of what this call sets, only the hidden Fluor box lasts; the code below sets the boxes of
    // both channels and Ratio again.
    ShowFluorTraceButtons(b, run, false);
    const bool enabled[2] = {!run.channelADisabled, !run.channelBDisabled};
    const int channels[2][3] = {{kTraceSampleA, kTraceSourceA, kTraceAbsA}, {kTraceSampleB, kTraceSourceB, kTraceAbsB}};
    for (int c = 0; c < 2; ++c) {
        for (int t : channels[c]) Show(b, t, enabled[c]);
        // Switch and check mark both follow the enabled flag, so a disabled channel is off as well
        // as hidden.
        b.checked[channels[c][2]] = b.on[channels[c][2]] = enabled[c];
    }
    Show(b, kTraceRatio, false);
    Off(b, kTraceRatio);
    for (int t : {kTraceSampleA, kTraceSourceA, kTraceSampleB, kTraceSourceB}) Off(b, t);
}

// Layout for one fluorescence channel without UV: Sample B is the only box left, relabelled for
// the dye, and the only switch on. It takes no TraceRun, so unlike the single and dual UV routines
// it also acts under an overlay.
void ShowFluorOnlyTraceButtons(TraceBoxes& b) {
    for (int t : {kTraceSampleA, kTraceSourceA, kTraceAbsA}) {
        b.checked[t] = false;
        b.visible[t] = false;
    }
    for (int t : {kTraceFluor, kTraceRatio, kTraceSourceB, kTraceAbsB}) b.visible[t] = false;
    for (int t : {kTraceSampleA, kTraceSourceA, kTraceAbsA, kTraceSourceB, kTraceAbsB, kTraceRatio, kTraceFluor})
        b.readout[t] = false;
    b.visible[kTraceSampleB] = true;
    b.readout[kTraceSampleB] = true;
    b.labels[kTraceSampleB] = "Fluor1";
    // Clears every switch first, so Sample B has to be turned on after it.
    b.on.fill(false);
    OnChecked(b, kTraceSampleB);
}

// Picks exactly one routine, or none if no branch matches. The order matters: the one-channel
// fluorescence-only test must precede the general fluorescence test, which would match those modes
// too.
void ApplyModeLayout(TraceBoxes& b, const TraceRun& run) {
    const DetectionMode m = run.mode;
    const DetectionModeTraits& t = ModeTraits(m);
    const bool dualUv = IsMode(m, DetectionMode::kDualUv);
    // Disabled flags turn a dual UV run into a one-channel layout only with a run header. Without
    // one, ShowDualUVTraceButtons applies the flags itself.
    const bool oneChannel = dualUv && run.hasRunHeader && (run.channelADisabled || run.channelBDisabled);
    if (IsMode(m, DetectionMode::kSingleUv) || oneChannel) {
        ShowSingleTraceButtons(b, run);
    } else if (dualUv) {
        ShowDualUVTraceButtons(b, run);
    } else if (t.fluorescenceOnly && !t.twoFluorescence) {
        ShowFluorOnlyTraceButtons(b);
    } else if (t.fluorescence) {  // the rest: 3, 4, 5 and 7
        ShowFluorTraceButtons(b, run, true);
    }
}

// The order counts: the first call sets up visibility, the reset replaces the switches it worked
// from, and the mode's routine comes last so that its boxes stand. The returned YY state is the
// reset's.
YYControls EnterPageLayout(TraceBoxes& b, const TraceRun& run) {
    ShowFluorTraceButtons(b, run, ModeHasFluorescence(run.mode));
    const YYControls yy = ResetTraceSwitches(b, run);
    ApplyModeLayout(b, run);
    return yy;
}

// The flags must already include the click. A raw channel A box only ever shows the controls when
// checked and only ever hides them when unchecked; kUnchanged covers the rest. The absorbance and
// channel B boxes go by the count alone.
YYControls YYControlsAfterClick(int trace, bool checked, const TraceFlags& on, DetectionMode mode) {
    const int count = CountShown(on);
    switch (trace) {
    case kTraceSampleA:
    case kTraceSourceA: {
        const YYAxisTraces p = TracesOnYYAxis(on, mode);
        // sampleB is not listed because it requires a count of 2, which is tested here anyway.
        const bool any = p.absA || p.absB || p.fluor || p.sourceA || p.sourceB || count == 2;
        if (checked) return any ? YYControls::kShow : YYControls::kUnchanged;
        return any ? YYControls::kUnchanged : YYControls::kHide;
    }
    case kTraceAbsA:
    case kTraceSampleB:
    case kTraceSourceB:
    case kTraceAbsB: return count < 2 ? YYControls::kHide : YYControls::kShow;
    default: return YYControls::kUnchanged;
    }
}

// Entries left empty keep the label their box has.
std::array<std::optional<std::string>, kTraceCount> TraceLabels(const TraceLabelRun& run) {
    std::array<std::optional<std::string>, kTraceCount> labels{};
    // With no wavelength for A, channel A's labels use B's: A 0 and B 280 give "Abs 280nm". The
    // ratio label below tests the original A and falls back to "AbsA/AbsB".
    const double a = run.wavelengthA != 0 ? run.wavelengthA : run.wavelengthB;
    // A file that names no wavelength (the older layouts) keeps the channel's name.
    auto named = [](const char* what, double nm, const char* channel) {
        return nm > 0 ? platform::CFormat("%s %.0fnm", what, nm) : std::string(what) + " " + channel;
    };
    labels[kTraceSourceA] = named("Source", a, "A");
    labels[kTraceSampleA] = named("Sample", a, "A");
    labels[kTraceAbsA] = named("Abs", a, "A");
    const DetectionModeTraits& t = ModeTraits(run.mode);
    if (t.twoUv) {
        labels[kTraceSampleB] = named("Sample", run.wavelengthB, "B");
        labels[kTraceSourceB] = named("Source", run.wavelengthB, "B");
        labels[kTraceAbsB] = named("Abs", run.wavelengthB, "B");
        labels[kTraceRatio] = run.wavelengthA > 0 && run.wavelengthB > 0
                                  ? platform::CFormat("%.0fnm/%.0fnm", run.wavelengthA, run.wavelengthB)
                                  : std::string("AbsA/AbsB");
    }
    // A fluorescence channel without a dye named is still named as one (not
    // left with what a file or run before wrote on its box).
    if (t.fluorescence) {
        // Comes after the UV labels, so a dye name replaces a channel B label set there. The
        // fallback applies only when no name is present; a name that is present but empty is used
        // as it is.
        labels[t.ownFluorTrace ? kTraceFluor : kTraceSampleB] = run.fluor1Name.value_or(t.ownFluorTrace ? "Fluor" : "Fluor1");
        if (t.twoFluorescence) labels[kTraceSourceB] = run.fluor2Name.value_or("Fluor2");
    }
    return labels;
}

// Ratio and the own fluorescence trace have fixed slots, the same numbers ReadoutTexts reads them
// from and OverlayQuantityChannel returns. Every other trace uses its own index.
int GraphSlotOfTrace(int trace) {
    if (trace == kTraceFluor) return 7;
    if (trace == kTraceRatio) return 6;
    return trace;
}

// The order of the add calls is the order of the returned strokes, so Fluor, when present, comes
// right after channel A.
std::vector<int> LegendTraces(DetectionMode mode, const TraceFlags& checked, const TraceFlags& hasData, bool dualFluorescence) {
    std::vector<int> traces;
    auto add = [&](int t, bool mayDraw) {
        if (mayDraw && checked[t] && hasData[t]) traces.push_back(t);
    };
    const DetectionModeTraits& m = ModeTraits(mode);
    for (int t : {kTraceSampleA, kTraceSourceA, kTraceAbsA}) add(t, !m.fluorescenceOnly);
    // The own fluorescence stroke does not wait for data.
    if (m.ownFluorTrace && checked[kTraceFluor]) traces.push_back(kTraceFluor);
    add(kTraceSampleB, !IsMode(mode, DetectionMode::kSingleUv));
    // In a fluorescence mode Source B stands for the second dye, so it needs dualFluorescence,
    // unless the mode has an own trace and Source B is raw UV data again.
    add(kTraceSourceB, !m.fluorescence || dualFluorescence || m.ownFluorTrace);
    add(kTraceAbsB, m.twoUv);
    add(kTraceRatio, m.twoUv);
    return traces;
}

// Absorbances get five decimals, so 0.123456 reads "0.12346"; raw and fluorescence values go
// through FormatValueBySize.
std::array<std::optional<std::string>, kTraceCount> ReadoutTexts(const std::array<double, 10>& r,
                                                                  const ReadoutRun& run) {
    std::array<std::optional<std::string>, kTraceCount> texts{};
    const DetectionModeTraits& t = ModeTraits(run.mode);
    const bool fl = t.fluorescence;
    auto od = [](double v) { return platform::CFormat("%.5f", v); };
    if (!t.fluorescenceOnly && run.channelAEnabled) {
        texts[kTraceSampleA] = FormatValueBySize(r[0]);
        texts[kTraceSourceA] = FormatValueBySize(r[1]);
        texts[kTraceAbsA] = od(r[2]);
    }
    if (run.channelBEnabled) {
        texts[kTraceSampleB] = FormatValueBySize(r[3]);
        texts[kTraceAbsB] = od(r[5]);
    }
    texts[kTraceSourceB] = FormatValueBySize(run.runListSlot && t.twoFluorescence ? r[6] : r[4]);
    if (!run.oneChannelDisabled) {
        // The Ratio readout shows ring 4 for dual fluorescence and otherwise the ratio in ring 6.
        // A fluorescence mode without an own trace has no ratio, so its text is kept.
        if (run.dualFluorescence) texts[kTraceRatio] = FormatValueBySize(r[4]);
        else if (!fl || t.ownFluorTrace) texts[kTraceRatio] = od(r[6]);
    }
    if (t.ownFluorTrace) texts[kTraceFluor] = FormatValueBySize(r[7]);
    return texts;
}

// Ratio is tested separately because YYAxisTraces has no member for it. In dual UV a disabled
// channel leaves no ratio to show.
bool YYGroupShown(const TraceFlags& on, DetectionMode mode, bool channelDisabled) {
    const YYAxisTraces p = TracesOnYYAxis(on, mode);
    return p.Any() || (on[kTraceRatio] && !(IsMode(mode, DetectionMode::kDualUv) && channelDisabled));
}

// Fluor or Ratio alone does not bring up the Y group. Abs B counts in fluorescence modes only with
// an own trace or under an overlay.
bool YGroupShown(const TraceFlags& on, DetectionMode mode, bool overlay) {
    const DetectionModeTraits& t = ModeTraits(mode);
    const bool fl = t.fluorescence;
    return on[kTraceAbsA] || on[kTraceSampleA] || on[kTraceSampleB] || on[kTraceSourceA] || on[kTraceSourceB] ||
           (on[kTraceAbsB] && (!fl || t.ownFluorTrace)) || (on[kTraceAbsB] && overlay && fl);
}

namespace {

void Name(std::string& max, std::string& min, const char* name) {
    max = std::string(name) + " Max";
    min = std::string(name) + " Min";
}

}  // namespace

// First gives both axes general captions, then CaptionsByTrace refines them if exactly two traces
// are on. In single UV, Sample A with Source A gives "Raw Data" and "YY-axis", then "Sample A" and
// "Source A"; with a third trace on, the general captions stay.
RangeCaptions AxisRangeCaptions(const RangeCaptions& current, const TraceFlags& on, DetectionMode mode) {
    RangeCaptions c = current;
    const bool fluorOnYY = TracesOnYYAxis(on, mode).fluor;
    const bool rawA = on[kTraceSampleA] || on[kTraceSourceA];
    if (ModeHasFluorescence(mode)) {
        bool named = true;
        if (rawA) {
            Name(c.yMax, c.yMin, "Raw Data");
        } else if (on[kTraceSampleB]) {
            Name(c.yMax, c.yMin, ModeTraits(mode).ownFluorTrace ? "Raw Data" : "Fluor");
        } else if (on[kTraceSourceB] && ModeHasTwoFluorescenceChannels(mode)) {
            Name(c.yMax, c.yMin, "Fluor");
        } else {
            named = false;
        }
        // Once raw or fluorescence data has named the left axis, Abs A can only be on the right.
        // With neither Abs A nor fluorescence there, the right captions are blanked.
        if (named) {
            if (on[kTraceAbsA]) Name(c.yyMax, c.yyMin, "Abs");
            else if (fluorOnYY) Name(c.yyMax, c.yyMin, "Fluor");
            else c.yyMax = c.yyMin = "";
        } else {
            if (on[kTraceAbsA] || on[kTraceAbsB] || on[kTraceRatio]) Name(c.yMax, c.yMin, "Abs");
            Name(c.yyMax, c.yyMin, fluorOnYY ? "Fluor" : "YY-axis");
        }
    } else if (rawA || on[kTraceSampleB] || on[kTraceSourceB]) {
        Name(c.yMax, c.yMin, "Raw Data");
        Name(c.yyMax, c.yyMin, on[kTraceAbsA] || on[kTraceAbsB] ? "Abs" : "YY-axis");
    } else {
        // Both tests may fail; the captions passed in then stay.
        if (on[kTraceAbsA] || on[kTraceAbsB]) Name(c.yMax, c.yMin, "Abs");
        if (on[kTraceRatio]) Name(c.yyMax, c.yyMin, "YY-axis");
    }
    // Must come last: CaptionsByTrace reads the captions set above to tell a fluorescence axis
    // from the others.
    if (CountShown(on) == 2) c = CaptionsByTrace(c, on, mode);
    return c;
}

RangeCaptions CaptionsByTrace(const RangeCaptions& current, const TraceFlags& on, DetectionMode mode) {
    RangeCaptions c = current;
    // The caption text itself is the test, so rewording "Fluor" in AxisRangeCaptions would send
    // fluorescence axes into the trace list below.
    if (c.yMin.find("Fluor") != std::string::npos) {
        Name(c.yMax, c.yMin, "Fluor1");
    } else {
        const std::pair<int, const char*> yOrder[] = {{kTraceSampleA, "Sample A"}, {kTraceSourceA, "Source A"},
                                                      {kTraceSampleB, "Sample B"}, {kTraceSourceB, "Source B"},
                                                      {kTraceAbsA, "Abs A"},       {kTraceAbsB, "Abs B"}};
        // The first shown trace wins, so raw traces come before absorbances: with Sample A and Abs
        // A on, the left axis is "Sample A".
        for (const auto& [trace, name] : yOrder) {
            if (!on[trace]) continue;
            Name(c.yMax, c.yMin, name);
            break;
        }
    }
    if (c.yyMin.find("Fluor") != std::string::npos) {
        Name(c.yyMax, c.yyMin, ModeTraits(mode).ownFluorTrace ? "Fluor" : "Fluor2");
    } else {
        const YYAxisTraces p = TracesOnYYAxis(on, mode);
        // Ratio comes last, used when no other trace is on the right: Abs A with Ratio gives "Abs
        // A" on the left and "AbsA/AbsB" on the right.
        const std::pair<bool, const char*> yyOrder[] = {{p.sourceA, "Source A"}, {p.sampleB, "Sample B"},
                                                        {p.sourceB, "Source B"}, {p.absA, "Abs A"},
                                                        {p.absB, "Abs B"},       {on[kTraceRatio], "AbsA/AbsB"}};
        for (const auto& [holds, name] : yyOrder) {
            if (!holds) continue;
            Name(c.yyMax, c.yyMin, name);
            break;
        }
    }
    return c;
}

// Tests from the richest mode down, and the order of the two files does not matter. Single UV
// beside dual fluorescence gives kUvDualFluorescence.
DetectionMode OverlayUnionMode(DetectionMode a, DetectionMode b) {
    using M = DetectionMode;
    const DetectionModeTraits& ta = ModeTraits(a);
    const DetectionModeTraits& tb = ModeTraits(b);
    const bool fl = ta.fluorescence || tb.fluorescence;
    const bool twoFl = ta.twoFluorescence || tb.twoFluorescence;
    if (ta.twoUv || tb.twoUv) return fl ? M::kDualUvSingleFluorescence : M::kDualUv;
    if (ta.uv || tb.uv) return twoFl ? M::kUvDualFluorescence : fl ? M::kUvSingleFluorescence : M::kSingleUv;
    if (twoFl) return M::kDualFluorescence;
    return IsMode(a, M::kFret) || IsMode(b, M::kFret) ? M::kFret : M::kSingleFluorescence;
}

// The meaning of rows 1 and 2 depends on the mode. Row 1 is Abs B with two UV channels, otherwise
// the first dye. Row 2 is the own fluorescence trace if there is one, then Ratio, then the second
// dye, so a mode with an own trace has no Ratio row.
OverlayQuantity OverlayRowQuantity(DetectionMode panelMode, int row, const TraceFlags& on) {
    using Q = OverlayQuantity;
    const DetectionModeTraits& t = ModeTraits(panelMode);
    switch (row) {
    case 0: return !t.fluorescenceOnly && on[kTraceAbsA] ? Q::kAbsA : Q::kNone;
    case 1:
        if (t.twoUv) return on[kTraceAbsB] ? Q::kAbsB : Q::kNone;
        return t.fluorescence && on[kTraceSampleB] ? Q::kFluor1 : Q::kNone;
    case 2:
        if (t.ownFluorTrace) return on[kTraceFluor] ? Q::kFluor1 : Q::kNone;
        if (t.twoUv) return on[kTraceRatio] ? Q::kRatio : Q::kNone;
        return t.twoFluorescence && on[kTraceSourceB] ? Q::kFluor2 : Q::kNone;
    default: return Q::kNone;
    }
}

// Goes by the file's mode, not the panel's, so two files can feed one row from different channels:
// the first dye is channel 7 in a file with an own fluorescence trace and 3 in other fluorescence
// files.
std::optional<int> OverlayQuantityChannel(OverlayQuantity q, DetectionMode fileMode) {
    const DetectionModeTraits& t = ModeTraits(fileMode);
    switch (q) {
    case OverlayQuantity::kAbsA: return t.uv ? std::optional<int>(2) : std::nullopt;
    case OverlayQuantity::kAbsB: return t.twoUv ? std::optional<int>(5) : std::nullopt;
    case OverlayQuantity::kRatio: return t.twoUv && !t.ownFluorTrace ? std::optional<int>(6) : std::nullopt;
    case OverlayQuantity::kFluor1:
        if (!t.fluorescence) return std::nullopt;
        return t.ownFluorTrace ? 7 : 3;
    case OverlayQuantity::kFluor2: return t.twoFluorescence ? std::optional<int>(4) : std::nullopt;
    default: return std::nullopt;
    }
}
