// What a marker's readout says by detection mode, trace switches and the
// overlay panels, the line of a compared data set, and the value statics.
#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <string>

#include "graph/data_marker_readout.h"
#include "graphpage/markers/marker_readout_lines.h"
#include "tests/support/mode_number.h"

namespace {

class NoPage : public ReadoutHost {
public:
    QWidget* ReadoutPage() override { return nullptr; }
    QRect GraphRectInPage() const override { return {}; }
    bool IsTimeBasedRun() const override { return false; }
    int ReadoutSizeIndex() const override { return 0; }
    void RefreshMarkerReadouts() override {}
    void RepaintMarkerReadouts() override {}
    int FindReadoutColumn(int) const override { return 0; }
    bool IsReadoutColumnFree(int) const override { return true; }
};

// Each slot holds base plus its own index, so a value in a readout line tells which slot and which
// sample it came from: with bases 100 and 200, 106 is slot 6 of the current sample and 206 the
// same slot of the overlay.
SampleRecord Sample(double base) {
    SampleRecord s;
    for (int i = 0; i < kSampleSlotCount; ++i) s[i] = base + i;
    return s;
}

// Turns on just the listed traces for one detection mode. The panel, overlay, dual-fluorescence
// and colour facts keep their defaults, and a test sets those it needs on the returned copy.
ReadoutLineFacts Facts(int mode, std::initializer_list<int> on) {
    ReadoutLineFacts f;
    f.mode = ModeNumber(mode);
    for (int t : on) f.shown[size_t(t)] = true;
    return f;
}

// slot -> "name=value"
std::map<int, std::string> Lines(const DataBundle& b) {
    // Slots that are absent or not valid are left out, so comparing whole maps also catches a line
    // too many. The value is cut to an int, which loses nothing here because the samples hold
    // whole numbers.
    std::map<int, std::string> out;
    for (int i = 0; i < DataBundle::kSlotCount; ++i)
        if (const DataBundleSlot* s = b.GetSlot(i); s && s->valid)
            out[i] = s->name + std::to_string(int(s->value));
    return out;
}

}  // namespace

TEST(MarkerReadoutLines, LinesByModeSwitchesAndPanels) {
    NoPage page;
    const SampleRecord cur = Sample(100), over = Sample(200);
    struct Case {
        const char* what;
        ReadoutLineFacts facts;
        std::map<int, std::string> lines;
    };
    // Same mode and switches as the first case, with just the panel flag added. The expected lines
    // then drop Sample A, and Abs A moves from slot 2 to the pair in slots 0 and 1.
    ReadoutLineFacts pa = Facts(0, {kTraceSampleA, kTraceAbsA});
    pa.overlayOffsetsPanel = true;
    ReadoutLineFacts dualFl = Facts(4, {kTraceSourceB});
    dualFl.dualFluorescence = true;
    ReadoutLineFacts pt = Facts(2, {kTraceAbsB, kTraceRatio});
    pt.overlayTracesPanel = true;
    const Case cases[] = {
        {"mode 0 Sample A and Abs A", Facts(0, {kTraceSampleA, kTraceAbsA}),
         {{0, "Sample A: 100"}, {2, "Abs A: 106"}}},
        {"the same with the overlay's X-offset panel", pa, {{0, "CURRENT Abs A: 106"}, {1, "OVERLAY Abs A: 206"}}},
        {"mode 3 Sample B is fluorescence 1", Facts(3, {kTraceSampleB}), {{3, "Fluor 1: 102"}}},
        {"mode 4 Source B is fluorescence 2", dualFl, {{4, "Fluor 2: 103"}}},
        {"mode 2 every trace", Facts(2, {0, 1, 2, 3, 4, 5, 6, 7}),
         {{0, "Sample A: 100"}, {1, "Source A: 101"}, {2, "Abs A: 106"}, {3, "Sample B: 102"},
          {4, "Source B: 103"}, {5, "Abs B: 107"}, {6, "AbsA/AbsB: 108"}}},
        {"mode 7 Fluor and AbsA/AbsB", Facts(7, {kTraceFluor, kTraceRatio}),
         {{6, "AbsA/AbsB: 108"}, {7, "Fluor: 104"}}},
        {"mode 0 has no ratio line", Facts(0, {kTraceRatio}), {}},
        {"mode 2 with the CURRENT/OVERLAY panel", pt,
         {{2, "CURRENT Abs B: 107"}, {3, "OVERLAY Abs B: 207"}, {4, "CURRENT AbsA/AbsB: 108"},
          {5, "OVERLAY AbsA/AbsB: 208"}}},
    };
    for (const Case& c : cases) {
        // Slot 9 is filled beforehand, and no expected map has a key 9. The fill therefore has to
        // remove what an earlier fill left behind as well as write its own lines.
        DataBundle b(page);
        b.SetSlotName("stale: ", 9);
        b.SetSlotValue(1, 9);
        FillReadoutLines(b, &cur, &over, c.facts);
        EXPECT_EQ(Lines(b), c.lines) << c.what;
    }
}

TEST(MarkerReadoutLines, MissingSamplesLeaveTheirLinesOut) {
    NoPage page;
    const SampleRecord over = Sample(200);
    ReadoutLineFacts pa = Facts(0, {kTraceSampleA, kTraceAbsA});
    pa.overlayOffsetsPanel = true;
    DataBundle b(page);
    // The overlay line stays in slot 1 when the current sample is missing; it does not move up to
    // slot 0.
    FillReadoutLines(b, nullptr, &over, pa);
    EXPECT_EQ(Lines(b), (std::map<int, std::string>{{1, "OVERLAY Abs A: 206"}}));
    // Outside every data set: an empty readout.
    FillReadoutLines(b, nullptr, nullptr, pa);
    EXPECT_TRUE(Lines(b).empty());
    // The bundle is reused on purpose: slot 1 held the overlay line after the fill before, and now
    // has to be gone altogether, not just marked invalid.
    EXPECT_EQ(b.GetSlot(1), nullptr);
}

TEST(MarkerReadoutLines, StrokeColoursFollowTheSeries) {
    NoPage page;
    const SampleRecord cur = Sample(100), over = Sample(200);
    ReadoutLineFacts f = Facts(0, {kTraceAbsA, kTraceSampleA});
    // Series k gets colour 0x10 + k, so a stroke colour names its series: 0x12 is series 2 and
    // 0x13 is series 3. Series 0, used by Sample A, then loses its colour to test the black
    // fallback.
    for (int k = 0; k < 10; ++k) f.seriesColors[size_t(k)] = GraphColor(0x10 + k);
    f.seriesColors[0] = kNoSeriesColor;
    DataBundle b(page);
    FillReadoutLines(b, &cur, &over, f);
    EXPECT_EQ(b.GetSlot(0)->color, 0u) << "a series without a colour leaves the stroke black";
    EXPECT_EQ(b.GetSlot(2)->color, 0x12u);
    f.overlayShown = true;
    f.overlayOffsetsPanel = true;
    FillReadoutLines(b, &cur, &over, f);
    EXPECT_EQ(b.GetSlot(1)->color, 0x13u) << "OVERLAY Abs A takes series 3";
}

// A compared data set gets at most one line, so the order of the rules matters when several traces
// are on. Abs A wins over Sample A, and in mode 0 the ratio switch is passed over, which lets
// Sample A answer.
TEST(MarkerReadoutLines, CompareLineTakesTheFirstRuleThatApplies) {
    const SampleRecord s = Sample(100);
    struct Case {
        int mode;
        bool fl;
        std::initializer_list<int> on;
        const char* name;
        double value;
        bool raw;
    };
    const Case cases[] = {
        {0, false, {kTraceAbsA, kTraceSampleA}, "run1, Abs A: ", 106.5, false},
        {2, false, {kTraceRatio}, "run1, AbsA/AbsB: ", 108.5, false},
        {0, false, {kTraceRatio, kTraceSampleA}, "run1, Sample A: ", 100.5, true},
        {7, true, {kTraceAbsB}, "run1, Abs B: ", 107.5, false},
        {3, true, {kTraceSampleB}, "run1, Fluor 1: ", 102.5, true},
        {4, true, {kTraceSourceB}, "run1, Fluor 2: ", 103.5, false},
        {2, false, {kTraceSourceB}, "run1, Source B: ", 103.5, true},
    };
    for (const Case& c : cases) {
        std::array<bool, kTraceCount> shown{};
        for (int t : c.on) shown[size_t(t)] = true;
        // The last argument is an offset added to the slot's value: Abs A reads 106 from the
        // sample and comes out as 106.5.
        auto line = MakeCompareReadoutLine("run1", ModeNumber(c.mode), c.fl, shown, s, 0.5);
        ASSERT_TRUE(line) << c.name;
        EXPECT_EQ(line->name, c.name);
        EXPECT_DOUBLE_EQ(line->value, c.value) << c.name;
        EXPECT_EQ(line->raw, c.raw) << c.name;
    }
    // With just the Fluor trace on in mode 2 no rule applies, and the result is empty instead of a
    // line with a default value.
    std::array<bool, kTraceCount> onlyFluor{};
    onlyFluor[kTraceFluor] = true;
    EXPECT_FALSE(MakeCompareReadoutLine("run1", ModeNumber(2), false, onlyFluor, s, 0.0));
}
