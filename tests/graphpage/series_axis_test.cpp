// The axis each series of the page's plot is drawn against, as the page
// decides it when it builds the content.
#include <gtest/gtest.h>

#include "graph/graph.h"
#include "graph/plot_content.h"
#include "graphpage/plot/live_display.h"
#include "graphpage/plot/series_axis.h"
#include "tests/support/mode_number.h"
#include "tests/support/qt_app.h"

namespace {

struct AxisPage : LiveDisplayHost {
    bool fluorescence = false;
    bool dualFluorescence = false;
    bool absAOnYY = false;
    bool absBOnYY = false;
    bool fluorOnYY = false;
    bool compareMode = false;
    bool compareFiles = false;
    int shown = -1;  // the one trace switch on
    DetectionMode mode = DetectionMode::kSingleUv;

    bool IsFluorescenceMode() const override { return fluorescence; }
    bool IsDualFluorescence() const override { return dualFluorescence; }
    bool IsAbsAOnYYAxis() const override { return absAOnYY; }
    bool IsAbsBOnYYAxis() const override { return absBOnYY; }
    bool IsFluorOnYYAxis() const override { return fluorOnYY; }
    bool IsCompareMode() const override { return compareMode; }
    bool HasCompareFiles() const override { return compareFiles; }
    bool IsTraceShown(int trace) const override { return trace == shown; }
    DetectionMode GetDetectionMode() const override { return mode; }
    bool HasRunHeader() const override { return true; }
    bool CopyNewestRunSamples(int, std::vector<SampleRecord>& out) override {
        out.clear();
        return true;
    }
    int GetRecordedCount() const override { return 0; }
    void PostLiveRefresh() override {}
};

TEST(SeriesAxis, BySeriesKindModeAndOverlay) {
    struct Case {
        bool fluorescence;
        bool absAOnYY;
        int mode;
        bool overlay;
        int series;
        int kind;
        bool left;
    };
    const Case cases[] = {
        {false, false, 2, false, 0, 0, true},   {false, false, 2, false, 6, 1, false},
        {false, true, 2, false, 2, 1, false},   {false, false, 2, true, 5, 1, false},
        {false, false, 2, true, 1, 1, true},    {true, false, 7, false, 6, 2, false},
        {true, false, 3, false, 5, 1, false},   {true, false, 7, false, 5, 1, true},
        {true, false, 3, false, 3, 2, true},    {true, true, 3, true, 0, 1, false},
        {false, false, 0, false, 9, 3, false},  {true, false, 3, false, 9, 3, false},
    };
    for (const Case& c : cases) {
        AxisPage page;
        page.fluorescence = c.fluorescence;
        page.absAOnYY = c.absAOnYY;
        page.mode = ModeNumber(c.mode);
        EXPECT_EQ(SeriesAxisOf(page, c.overlay, c.series, c.kind) == YAxisSide::kLeft, c.left)
            << "series " << c.series << " mode " << c.mode << " overlay " << c.overlay;
    }
}

// The compare window's graph: its one compared channel decides the axis of
// every series, the AbsA/AbsB or Fluor channel the right-hand one.
TEST(SeriesAxis, CompareWindowFollowsItsComparedChannel) {
    struct Case {
        int shown;
        bool fluorescence;
        bool left;
    };
    for (const Case& c : {Case{kTraceFluor, false, false}, Case{kTraceRatio, true, false}, Case{kTraceFluor, true, false},
                          Case{kTraceAbsA, false, true}, Case{kTraceAbsB, true, true}}) {
        AxisPage page;
        page.compareMode = page.compareFiles = true;
        page.shown = c.shown;
        page.fluorescence = c.fluorescence;
        page.mode = c.fluorescence ? ModeNumber(7) : ModeNumber(2);
        for (int s = 0; s < 4; ++s)
            EXPECT_EQ(SeriesAxisOf(page, false, s, kSeriesAbsorbance) == YAxisSide::kLeft, c.left)
                << "channel " << c.shown << " series " << s;
    }
}

// The content carries each series' axis, set as it is built; the plot then
// draws it there even after the page's switches moved on, until the next
// content.
TEST(SeriesAxis, TheContentCarriesTheAxisTheSwitchesGave) {
    EnsureQtApp();
    AxisPage page;
    page.mode = DetectionMode::kDualUv;
    page.shown = kTraceAbsB;
    LiveView view;
    CGraph graph;
    graph.SetMainWindow(&page);
    LiveDisplay display(page, graph, view);
    for (bool right : {false, true, false}) {
        page.absBOnYY = right;
        const PlotContent content = display.BuildContent();
        EXPECT_EQ(content.series[5].axis, right ? YAxisSide::kRight : YAxisSide::kLeft);
        EXPECT_EQ(content.series[6].axis, YAxisSide::kRight);  // the ratio's place
        graph.SetContent(content);
        page.absBOnYY = !right;  // the page changes; the plot holds its value
        EXPECT_EQ(graph.UsesLeftAxis(5), !right);
    }
}

}  // namespace
