// The GRAPH page's trace boxes in every detection mode: visible boxes,
// default switches, labels, which traces go on the right axis, legend
// strokes, readouts and the range captions.
#include "graphpage/plot/trace_layout.h"
#include "tests/support/mode_number.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Value initialisation clears the whole array first, so a trace left out of the list is expected
// to be off, not ignored, wherever the result is compared as a whole.
TraceFlags Flags(std::initializer_list<int> traces) {
    TraceFlags f{};
    for (int t : traces) f[t] = true;
    return f;
}

// Short names for the trace indexes, which also index the `visible`, `on`, `checked`, `readout`
// and `labels` arrays. A box's meaning depends on the mode: in modes 4 and 5 SB and SrcB carry the
// first and second fluorescence, while mode 7 puts its single fluorescence on Fl and keeps SB and
// SrcB for channel B.
constexpr int SA = kTraceSampleA, SrcA = kTraceSourceA, AbsA = kTraceAbsA, SB = kTraceSampleB,
              SrcB = kTraceSourceB, AbsB = kTraceAbsB, Fl = kTraceFluor, Ratio = kTraceRatio;

// One row of the mode table. `visible` is the set of boxes on the page and `on` the switches set
// by default; in the rows below `on` is always a subset of `visible`.
struct ModeCase {
    const char* name;
    TraceRun run;
    TraceFlags visible;
    TraceFlags on;
};

// Compares the complete flag sets, so an extra box fails a case just as a missing one does. Mode 2
// has three rows because a disabled channel takes both its boxes and its default switch away: with
// channel A off, {AbsA, AbsB} shrinks to {AbsB}.
TEST(TraceLayout, EveryDetectionModeAtThePageEntry) {
    auto run = [](int mode, bool aOff = false, bool bOff = false) {
        TraceRun r;
        r.mode = ModeNumber(mode);
        r.hasRunHeader = true;
        r.channelADisabled = aOff;
        r.channelBDisabled = bOff;
        return r;
    };
    const ModeCase cases[] = {
        {"single UV", run(0), Flags({SA, SrcA, AbsA}), Flags({AbsA})},
        {"fluorescence", run(1), Flags({SB}), Flags({SB})},
        {"fluorescence, one LED", run(6), Flags({SB}), Flags({SB})},
        {"dual UV", run(2), Flags({SA, SrcA, AbsA, SB, SrcB, AbsB}), Flags({AbsA, AbsB})},
        {"dual UV, channel A off", run(2, true), Flags({SB, SrcB, AbsB}), Flags({AbsB})},
        {"dual UV, channel B off", run(2, false, true), Flags({SA, SrcA, AbsA}), Flags({AbsA})},
        {"UV + fluorescence", run(3), Flags({SA, SrcA, AbsA, SB}), Flags({AbsA})},
        {"UV + two fluorescence", run(4), Flags({SA, SrcA, AbsA, SB, SrcB}), Flags({AbsA})},
        {"two fluorescence", run(5), Flags({SB, SrcB}), Flags({SB, SrcB})},
        {"FRET", run(7), Flags({SA, SrcA, AbsA, SB, SrcB, AbsB, Fl, Ratio}), Flags({AbsA, Fl})},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new template for each case, so nothing the previous mode switched on can carry over
        // into this one.
        TraceBoxes boxes = TraceBoxes::Template();
        EnterPageLayout(boxes, c.run);
        EXPECT_EQ(boxes.visible, c.visible);
        EXPECT_EQ(boxes.on, c.on);
        // Both checks run one way only. A box that is checked while its switch is off passes, and
        // so does a visible box without a readout.
        for (int t = 0; t < kTraceCount; ++t) {
            // A switch that is on shows a checked box (the default checks).
            if (c.on[t]) EXPECT_TRUE(boxes.checked[t]) << t;
            // A hidden box hides its readout.
            if (!boxes.visible[t]) EXPECT_FALSE(boxes.readout[t]) << t;
        }
    }
    TraceBoxes fluorOnly = TraceBoxes::Template();
    EnterPageLayout(fluorOnly, run(1));
    EXPECT_EQ(fluorOnly.labels[SB], "Fluor1");
}

// A file opened after another shows the boxes of its own mode: what the
// page shows entering that mode, whatever the file before showed.
TEST(TraceLayout, AFileOpenedAfterAnotherShowsItsOwnModesBoxes) {
    // All 64 ordered pairs are tried, including a mode followed by itself.
    const int modes[] = {0, 1, 2, 3, 4, 5, 6, 7};
    for (int before : modes) {
        for (int after : modes) {
            SCOPED_TRACE(std::to_string(before) + " then " + std::to_string(after));
            TraceRun first;
            first.mode = ModeNumber(before);
            TraceRun second;
            second.mode = ModeNumber(after);
            TraceBoxes shown = TraceBoxes::Template();
            EnterPageLayout(shown, first);
            // The path for a later file: the switches are reset first and the mode's layout is
            // applied to the result, without going through EnterPageLayout again. The reference
            // below takes the entry path from a clean template, and the two must agree on boxes
            // and switches. Labels and checks are not compared here.
            ResetTraceSwitches(shown, second);
            ApplyModeLayout(shown, second);
            TraceBoxes fresh = TraceBoxes::Template();
            EnterPageLayout(fresh, second);
            EXPECT_EQ(shown.visible, fresh.visible);
            EXPECT_EQ(shown.on, fresh.on);
        }
    }
}

TEST(TraceLayout, OverlayAndComparedFilesLeaveTheChoiceAlone) {
    TraceRun overlay;
    overlay.mode = DetectionMode::kDualUv;
    overlay.overlay = true;
    TraceBoxes boxes = TraceBoxes::Template();
    // Only SA is on, which differs from the mode 2 default of AbsA and AbsB. If one of the calls
    // below applied the defaults in spite of the overlay, the comparison with `before` would show
    // it.
    boxes.on = Flags({SA});
    const TraceBoxes before = boxes;
    EXPECT_EQ(ResetTraceSwitches(boxes, overlay), YYControls::kUnchanged);
    ShowSingleTraceButtons(boxes, overlay);
    ShowDualUVTraceButtons(boxes, overlay);
    ShowFluorTraceButtons(boxes, overlay, true);
    EXPECT_EQ(boxes.visible, before.visible);
    EXPECT_EQ(boxes.on, before.on);

    // Mode 7 with compared files: the Fluor box shows but is not switched on.
    TraceRun compared;
    // On a plain entry mode 7 switches Fl on, as the mode table above expects. `comparedFiles` is
    // what holds the switch back here, while the box itself still appears.
    compared.mode = DetectionMode::kDualUvSingleFluorescence;
    compared.comparedFiles = true;
    TraceBoxes fret = TraceBoxes::Template();
    ShowFluorTraceButtons(fret, compared, true);
    EXPECT_TRUE(fret.visible[Fl]);
    EXPECT_FALSE(fret.on[Fl]);
}

// The side a trace is drawn on depends on what else is on. In mode 0, AbsA alone stays on the
// left, but with SA on as well it moves to the right. In mode 3, SA without AbsA gives the right
// axis to the fluorescence, and adding AbsA takes it back.
TEST(TraceLayout, WhichTraceGoesOnTheRightAxis) {
    struct Case {
        int mode;
        TraceFlags on;
        bool absA, absB, fluor, sourceA;
    };
    const Case cases[] = {
        {0, Flags({AbsA}), false, false, false, false},
        {0, Flags({SA, AbsA}), true, false, false, false},
        {2, Flags({AbsA, AbsB}), false, true, false, false},
        {3, Flags({SA}), false, false, true, false},
        {3, Flags({SA, AbsA}), true, false, false, false},
        {7, Flags({AbsA, Fl}), false, false, true, false},
        {0, Flags({SA, SrcA}), false, false, false, true},
    };
    for (const Case& c : cases) {
        // All four flags are compared, so a case also fails when a second trace lands on the right
        // axis beside the expected one.
        const YYAxisTraces yy = TracesOnYYAxis(c.on, ModeNumber(c.mode));
        EXPECT_EQ(yy.absA, c.absA) << c.mode;
        EXPECT_EQ(yy.absB, c.absB) << c.mode;
        EXPECT_EQ(yy.fluor, c.fluor) << c.mode;
        EXPECT_EQ(yy.sourceA, c.sourceA) << c.mode;
    }
    // The YY-axis controls after a box click.
    EXPECT_EQ(YYControlsAfterClick(AbsB, true, Flags({AbsA, AbsB}), ModeNumber(2)), YYControls::kShow);
    // The flags passed in are the state after the click, so AbsB is already missing from them
    // here. AbsA alone needs no right axis in mode 2, hence the hide.
    EXPECT_EQ(YYControlsAfterClick(AbsB, false, Flags({AbsA}), ModeNumber(2)), YYControls::kHide);
    EXPECT_EQ(YYControlsAfterClick(SA, true, Flags({SA}), ModeNumber(0)), YYControls::kUnchanged);
    // Switching SA off leaves AbsA by itself, which goes back to the left axis as in the first
    // case of the table, so the right axis controls have nothing to serve.
    EXPECT_EQ(YYControlsAfterClick(SA, false, Flags({AbsA}), ModeNumber(0)), YYControls::kHide);
    EXPECT_EQ(YYControlsAfterClick(Ratio, true, Flags({Ratio, AbsA}), ModeNumber(2)), YYControls::kUnchanged);
    // The ratio counts as a right axis trace in mode 2, yet the click on its box just above leaves
    // the controls unchanged. The two functions answer different questions and must not be derived
    // from each other.
    EXPECT_TRUE(YYGroupShown(Flags({AbsA, Ratio}), ModeNumber(2), false));
    EXPECT_FALSE(YYGroupShown(Flags({Ratio}), ModeNumber(2), true)) << "mode 2 with a channel off shows no ratio axis";
    EXPECT_FALSE(YGroupShown(Flags({AbsB}), ModeNumber(3), false)) << "Abs B of a fluorescence mode is on the right";
    // The same flags as the line before with another mode: in mode 7 Abs B is an absorbance of its
    // own and belongs to the left axis.
    EXPECT_TRUE(YGroupShown(Flags({AbsB}), ModeNumber(7), false));
}

// TraceLabels returns an optional text per trace. An empty one means that the mode has no name to
// give that box, which is different from an empty label.
TEST(TraceLayout, LabelsFromWavelengthsAndFluorescenceEntries) {
    TraceLabelRun dual;
    dual.mode = DetectionMode::kDualUv;
    dual.wavelengthA = 260;
    dual.wavelengthB = 280;
    auto labels = TraceLabels(dual);
    EXPECT_EQ(labels[SA], "Sample 260nm");
    EXPECT_EQ(labels[SrcA], "Source 260nm");
    EXPECT_EQ(labels[AbsB], "Abs 280nm");
    EXPECT_EQ(labels[Ratio], "260nm/280nm");

    // The copy keeps wavelength B at 280, and that is the value channel A falls back on when its
    // own is 0.
    TraceLabelRun noA = dual;
    noA.mode = DetectionMode::kSingleUv;
    noA.wavelengthA = 0;
    labels = TraceLabels(noA);
    EXPECT_EQ(labels[AbsA], "Abs 280nm") << "wavelength A of 0 labels channel A with B's";
    EXPECT_FALSE(labels[AbsB].has_value());

    // No wavelength at all (an older file): the channel's name, never "0nm".
    TraceLabelRun none;
    none.mode = DetectionMode::kSingleUv;
    labels = TraceLabels(none);
    EXPECT_EQ(labels[AbsA], "Abs A");
    EXPECT_EQ(labels[SA], "Sample A");
    none.mode = DetectionMode::kDualUv;
    // Only A has a wavelength now. Abs B falls back to its channel name, and the ratio falls back
    // as a whole: it reads "AbsA/AbsB" and never mixes 260nm with a channel name.
    none.wavelengthA = 260;
    labels = TraceLabels(none);
    EXPECT_EQ(labels[AbsB], "Abs B");
    EXPECT_EQ(labels[Ratio], "AbsA/AbsB");

    // One run is reused with only the mode changed, so the same two names move between boxes: SB
    // and SrcB in mode 4, Fl in mode 7, SB alone in mode 3. The second name stays set throughout,
    // which shows that the mode decides how many names are used.
    TraceLabelRun fl;
    fl.mode = DetectionMode::kUvDualFluorescence;
    fl.fluor1Name = "Dye One";
    fl.fluor2Name = "Dye Two";
    labels = TraceLabels(fl);
    EXPECT_EQ(labels[SB], "Dye One");
    EXPECT_EQ(labels[SrcB], "Dye Two");
    fl.mode = DetectionMode::kDualUvSingleFluorescence;
    labels = TraceLabels(fl);
    EXPECT_EQ(labels[Fl], "Dye One") << "mode 7's fluorescence is its one channel";
    fl.mode = DetectionMode::kUvSingleFluorescence;
    labels = TraceLabels(fl);
    EXPECT_EQ(labels[SB], "Dye One");
    EXPECT_FALSE(labels[SrcB].has_value()) << "one channel names one trace";
    // A channel without a dye named is named as a fluorescence channel all
    // the same, never left with what a file before wrote on its box.
    fl.fluor1Name.reset();
    fl.fluor2Name.reset();
    // The fallback names differ by mode: a lone fluorescence on SB is still numbered "Fluor1", but
    // mode 7's box is plain "Fluor".
    const struct {
        DetectionMode mode;
        int trace;
        const char* label;
    } unnamed[] = {{DetectionMode::kUvSingleFluorescence, SB, "Fluor1"},
                   {DetectionMode::kUvDualFluorescence, SrcB, "Fluor2"},
                   {DetectionMode::kDualUvSingleFluorescence, Fl, "Fluor"}};
    for (const auto& u : unnamed) {
        fl.mode = u.mode;
        labels = TraceLabels(fl);
        EXPECT_EQ(labels[u.trace], u.label) << StoredMode(u.mode);
    }
}

TEST(TraceLayout, LegendStrokesAndReadouts) {
    // With every trace switched on and holding data, the mode alone decides what the legend lists.
    // The expected vectors also fix the order of the strokes.
    const TraceFlags all = Flags({SA, SrcA, AbsA, SB, SrcB, AbsB, Fl, Ratio});
    EXPECT_EQ(LegendTraces(ModeNumber(0), all, all, false), (std::vector<int>{SA, SrcA, AbsA, SrcB}));
    EXPECT_EQ(LegendTraces(ModeNumber(1), all, all, false), (std::vector<int>{SB}));
    EXPECT_EQ(LegendTraces(ModeNumber(2), all, all, false), (std::vector<int>{SA, SrcA, AbsA, SB, SrcB, AbsB, Ratio}));
    EXPECT_EQ(LegendTraces(ModeNumber(7), all, Flags({}), false), (std::vector<int>{Fl})) << "Fluor is drawn without data";
    // The second argument holds the switches and the third the traces with data: a trace that has
    // data but is switched off gets no stroke.
    EXPECT_EQ(LegendTraces(ModeNumber(2), Flags({AbsA}), all, false), (std::vector<int>{AbsA}));
    EXPECT_EQ(GraphSlotOfTrace(Fl), 7);
    EXPECT_EQ(GraphSlotOfTrace(Ratio), 6);

    // The values sit in graph slots: 0 is sample A, 2 Abs A, 3 sample B, 4 source B, 6 the ratio
    // and 7 the fluorescence. Distinct numbers make a reading taken from the wrong slot visible.
    const std::array<double, 10> slot = {123456, 234567, 0.5, 345678, 456789, 0.25, 2.0, 12.5, 0, 0};
    ReadoutRun single;
    // Intensities are written with one decimal, absorbance and ratio with five. Fl has no text
    // although its slot holds 12.5, because this run has no such channel.
    auto texts = ReadoutTexts(slot, single);
    EXPECT_EQ(texts[SA], "123456.0");
    EXPECT_EQ(texts[AbsA], "0.50000");
    EXPECT_EQ(texts[Ratio], "2.00000");
    EXPECT_FALSE(texts[Fl].has_value());
    ReadoutRun fluor;
    fluor.mode = DetectionMode::kDualFluorescence;
    fluor.dualFluorescence = true;
    // With two fluorescence channels the Ratio readout is taken from slot 4 instead of 6, and it
    // changes to the one-decimal intensity format with it.
    texts = ReadoutTexts(slot, fluor);
    EXPECT_FALSE(texts[SA].has_value()) << "no channel A in a fluorescence-only mode";
    EXPECT_EQ(texts[SB], "345678.0");
    EXPECT_EQ(texts[Ratio], "456789.0") << "the second fluorescence reading";
}

TEST(TraceLayout, RangeCaptionsFollowTheShownTraces) {
    // The captions already on the page are an input, since a pair can be rewritten, kept or
    // blanked. AbsA alone in mode 0 keeps the right pair as it was, while the fluorescence-only
    // modes 1 and 5 blank it.
    const RangeCaptions start{"Y-axis Maximum", "Y-axis Minimum", "YY-axis Maximum", "YY-axis Minimum"};
    EXPECT_EQ(AxisRangeCaptions(start, Flags({SA, AbsA}), ModeNumber(0)),
              (RangeCaptions{"Sample A Max", "Sample A Min", "Abs A Max", "Abs A Min"}));
    EXPECT_EQ(AxisRangeCaptions(start, Flags({AbsA}), ModeNumber(0)),
              (RangeCaptions{"Abs Max", "Abs Min", "YY-axis Maximum", "YY-axis Minimum"}));
    EXPECT_EQ(AxisRangeCaptions(start, Flags({AbsA, Fl}), ModeNumber(7)),
              (RangeCaptions{"Abs A Max", "Abs A Min", "Fluor Max", "Fluor Min"}));
    EXPECT_EQ(AxisRangeCaptions(start, Flags({SB}), ModeNumber(1)),
              (RangeCaptions{"Fluor Max", "Fluor Min", "", ""}));
    EXPECT_EQ(AxisRangeCaptions(start, Flags({SB, SrcB}), ModeNumber(5)),
              (RangeCaptions{"Fluor1 Max", "Fluor1 Min", "", ""}));
    EXPECT_EQ(AxisRangeCaptions(start, Flags({}), ModeNumber(-1)), start) << "nothing shown: the captions stay";
}

}  // namespace
