// Storage, colours, axis choice and locking of the plot control.
#include <gtest/gtest.h>

#include <thread>

#include "tests/graph/graph_test_host.h"
#include "tests/support/mode_number.h"
#include "tests/support/qt_app.h"

namespace {

class GraphSeriesTest : public ::testing::Test, QtAppFirst {
protected:
    void SetUp() override { graph.SetMainWindow(&host); }
    void Series(int slot, std::vector<double> x, std::vector<double> y, int kind = 0) {
        graph.SetSeriesData(x.data(), y.data(), int(x.size()), slot, kind, 1.0);
    }
    double StoredY(int slot, int j) {
        double x = 0, y = 0;
        EXPECT_TRUE(graph.GetSeriesPoint(slot, j, x, y));
        return y;
    }
    double StoredX(int slot, int j) {
        double x = 0, y = 0;
        EXPECT_TRUE(graph.GetSeriesPoint(slot, j, x, y));
        return x;
    }
    GraphTestHost host;
    CGraph graph;
};

TEST_F(GraphSeriesTest, WithoutMainWindowOnlyTheKindIsKept) {
    EnsureQtApp();
    CGraph lone;
    std::vector<double> x{1, 2}, y{3, 4};
    lone.SetSeriesData(x.data(), y.data(), 2, 3, kSeriesFluorescence, 1.0);
    EXPECT_EQ(lone.GetSeriesKind(3), kSeriesFluorescence);
    EXPECT_FALSE(lone.HasSeriesData(3));
    EXPECT_FALSE(lone.IsPlotReady());
}

TEST_F(GraphSeriesTest, FactorAndLogMapping) {
    PlotContent ratioRight;
    ratioRight.series[6].axis = YAxisSide::kRight;
    graph.SetContent(ratioRight);
    graph.SetYRanges(0.01, 1.0, 0.1, 10.0, true);
    Series(0, {0, 1, 2}, {0.01, 100.0, -1.0});
    EXPECT_DOUBLE_EQ(StoredY(0, 0), 0.01);  // the minimum stays at the bottom edge
    EXPECT_DOUBLE_EQ(StoredY(0, 1), 1.0);   // four decades up reach the top
    EXPECT_TRUE(std::isnan(StoredY(0, 2)));
    Series(6, {0, 1}, {0.1, 1000.0});       // a series on the right maps on the right range
    EXPECT_DOUBLE_EQ(StoredY(6, 0), 0.1);
    EXPECT_DOUBLE_EQ(StoredY(6, 1), 10.0);

    graph.SetYRanges(0, 5, 0, 5, false);
    std::vector<double> x{0, 1}, y{1, 2};
    graph.SetSeriesData(x.data(), y.data(), 2, 1, 1, 2.5);
    EXPECT_DOUBLE_EQ(StoredY(1, 1), 5.0);
}

TEST_F(GraphSeriesTest, MarkOffsetOnlyOnPositionAxisWithHeight) {
    struct Case {
        XAxisKind axisType;
        double height;
        double expectedX;
    };
    for (const Case& c : {Case{XAxisKind::kPosition, 0.1, 13.0}, Case{XAxisKind::kSamples, 0.1, 10.0},
                          Case{XAxisKind::kPosition, 0.0, 10.0}}) {
        host.xAxisType = c.axisType;
        MarksContent(graph, {0.0, 30.0}, {0.0, 5.0}, {0.0, 5.0}, c.height, 3.0, c.axisType);
        Series(9, {10.0, 11.0}, {0.0, 1.0}, kSeriesFractionMarks);
        EXPECT_DOUBLE_EQ(StoredX(9, 0), c.expectedX);
    }
}

TEST_F(GraphSeriesTest, CountChangesAndClearing) {
    Series(2, {0, 1, 2}, {1, 2, 3});
    EXPECT_EQ(graph.GetSeriesCount(2), 3);
    Series(2, {0, 1}, {1, 2});
    EXPECT_EQ(graph.GetSeriesCount(2), 2);
    graph.ResetSeriesCount(2);
    EXPECT_EQ(graph.GetSeriesCount(2), 0);
    EXPECT_TRUE(graph.HasSeriesData(2));  // arrays kept
    graph.SetContent(PlotContent{});  // a content without it
    EXPECT_FALSE(graph.HasSeriesData(2));
    Series(3, {0, 1}, {1, 2});
    graph.SetContent(PlotContent{});
    EXPECT_FALSE(graph.HasSeriesData(3));
}

TEST_F(GraphSeriesTest, PaletteColoursInOrderAndReused) {
    // One origin drawn again without slots 2 and 5.
    auto content = [](std::vector<int> shown) {
        PlotContent c;
        c.origin = "run";
        const std::vector<double> x{0, 1}, y{1, 2};
        for (int s : shown) c.SetSeriesData(x.data(), y.data(), 2, s, 0, 1.0);
        return c;
    };
    graph.SetContent(content({0, 1, 2, 3, 4, 5, 6, 7, 8}));
    for (int i = 0; i < 9; ++i) EXPECT_EQ(graph.GetSeriesColor(i), graph.GetPaletteColor(i)) << i;
    EXPECT_EQ(graph.GetSeriesColor(9), 0x000000u);
    EXPECT_EQ(graph.FindFreeColor(), 0x000000u);  // all in use

    graph.SetContent(content({0, 1, 3, 4, 6, 7, 8}));
    EXPECT_EQ(graph.GetSeriesColor(2), kNoSeriesColor);
    EXPECT_EQ(graph.GetSeriesColor(3), graph.GetPaletteColor(3));  // kept
    EXPECT_FALSE(graph.IsColorInUse(0x0000FF));
    EXPECT_EQ(graph.FindFreeColor(), 0x0000FFu);  // first free one in palette order
    Series(5, {0, 1}, {1, 2});
    EXPECT_EQ(graph.GetSeriesColor(5), 0x0000FFu);
    EXPECT_GT(host.readoutUpdates, 0);

    // A compare window sets its own colours.
    GraphTestHost compare;
    compare.compareMode = true;
    CGraph g;
    g.SetMainWindow(&compare);
    std::vector<double> x{0, 1}, y{1, 2};
    g.SetSeriesData(x.data(), y.data(), 2, 0, 0, 1.0);
    EXPECT_EQ(g.GetSeriesColor(0), kNoSeriesColor);
}

// Cleared slots give their colours back at once: a trace that moves to
// another slot and back (the overlay's layout and the plain one) takes the
// colour it would take on an empty graph, whatever slots held colours.
TEST_F(GraphSeriesTest, ClearedSlotsFreeTheirColoursForTheNextData) {
    struct Case {
        const char* what;
        std::vector<int> before;  // slots drawn, in this order
        std::vector<int> between;  // drawn again before the next content
        bool sameOrigin;          // the next content shows the same thing
        int next;
    } cases[] = {
        {"another origin, the trace back in its slot", {3, 0}, {2}, false, 2},
        {"the same origin, a lower slot next", {3, 5}, {}, true, 1},
        {"the same origin, after a mixed redraw", {3, 0}, {2}, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlotContent first;
        first.origin = "first";
        graph.SetContent(first);
        for (int s : c.before) Series(s, {0, 1}, {1, 2});
        for (int s : c.between) Series(s, {0, 1}, {1, 2});
        PlotContent next;
        next.origin = c.sameOrigin ? "first" : "next";
        graph.SetContent(next);
        Series(c.next, {0, 1}, {1, 2});
        EXPECT_EQ(graph.GetSeriesColor(c.next), graph.GetPaletteColor(0));
        for (int s = 0; s < 9; ++s)
            if (s != c.next) EXPECT_EQ(graph.GetSeriesColor(s), kNoSeriesColor) << s;
    }

    // A compare window's own colours stay with its slots.
    GraphTestHost compare;
    compare.compareMode = true;
    CGraph g;
    g.SetMainWindow(&compare);
    PlotContent own;
    own.origin = "compare";
    own.series[0].color = 0x0000FF;
    std::vector<double> x{0, 1}, y{1, 2};
    own.SetSeriesData(x.data(), y.data(), 2, 0, 0, 1.0);
    g.SetContent(own);
    PlotContent none = own;
    none.series[0] = PlotSeriesContent{};
    none.series[0].color = 0x0000FF;
    g.SetContent(none);
    g.SetSeriesData(x.data(), y.data(), 2, 0, 0, 1.0);
    EXPECT_EQ(g.GetSeriesColor(0), 0x0000FFu);
}

TEST_F(GraphSeriesTest, YOffsetInPixelsOfTheSpan) {
    graph.resize(100, 200);
    graph.SetSeriesYOffset(1, 0.5);  // host default span 5
    EXPECT_EQ(graph.GetSeriesYPixelOffset(1), -20);
    struct ZeroSpan : GraphTestHost {
        void GetAxisRanges(AxisRange& y, AxisRange& yy) const override { y = {1, 1}; yy = y; }
    } flat;
    graph.SetMainWindow(&flat);
    graph.SetSeriesYOffset(1, 0.5);
    EXPECT_EQ(graph.GetSeriesYPixelOffset(1), 0);
}

// Each series stands on the axis its content names, whatever the page
// answers while the plot paints: the same content draws the same picture,
// on the screen and in print.
TEST_F(GraphSeriesTest, EachSeriesIsDrawnOnTheAxisItsContentNames) {
    struct Case {
        const char* what;
        YAxisSide axis;
        bool hostSaysAbsAOnYY;
        int row;  // the pixel row y = 1 lands on, in a 101-pixel plot
    };
    // Left 0..2: y = 1 halfway up; right 0..4: a quarter up.
    const Case cases[] = {
        {"left", YAxisSide::kLeft, false, 50},
        {"left, the page moving Abs A right meanwhile", YAxisSide::kLeft, true, 50},
        {"right", YAxisSide::kRight, false, 76},
        {"right, the page answering Abs A right too", YAxisSide::kRight, true, 76},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GraphTestHost h;
        CGraph g;
        g.SetMainWindow(&h);
        PlotContent content;
        content.x = {0.0, 10.0};
        content.y = {0.0, 2.0};
        content.yy = {0.0, 4.0};
        std::vector<double> x{0, 10}, y{1, 1};
        content.SetSeriesData(x.data(), y.data(), 2, 2, kSeriesAbsorbance, 1.0);
        content.series[2].axis = c.axis;
        g.SetContent(content);
        h.absAOnYY = c.hostSaysAbsAOnYY;
        EXPECT_EQ(g.UsesLeftAxis(2), c.axis == YAxisSide::kLeft);
        const QImage image = RenderGraph(g, 101, 101);
        const auto [top, bottom] = ColumnExtent(image, 50);
        EXPECT_LE(top, c.row);
        EXPECT_GE(bottom, c.row);
        EXPECT_LT(bottom - top, 3);
    }
}

TEST_F(GraphSeriesTest, PenWidthIndexBeyondNineIgnored) {
    graph.SetPenWidth(10, 7);  // must not write past the slots
    graph.SetPenWidth(0, 3);
    Series(0, {0, 30}, {2.5, 2.5});
    const QImage image = RenderGraph(graph, 100, 100);
    EXPECT_EQ(ColumnExtent(image, 50), std::make_pair(49, 51));
}

// A paint holds the mutex: an update from a reader thread meanwhile is dropped.
TEST_F(GraphSeriesTest, UpdateDuringPaintIsDropped) {
    struct PaintingHost : GraphTestHost {
        CGraph* graph = nullptr;
        // Asked while the mark is painted.
        double GetDeadVolumeDistance() const override {
            std::thread reader([this] {
                std::vector<double> x(5, 1.0), y(5, 1.0);
                graph->SetSeriesData(x.data(), y.data(), 5, 0, 0, 1.0);
            });
            reader.join();
            return 0.0;
        }
    } h;
    CGraph g;
    h.graph = &g;
    g.SetMainWindow(&h);
    MarksContent(g, {0.0, 30.0});
    std::vector<double> x{0, 1}, y{1, 2};
    g.SetSeriesData(x.data(), y.data(), 2, 0, 0, 1.0);
    std::vector<double> mx{0}, my{1};
    g.SetSeriesData(mx.data(), my.data(), 1, 9, kSeriesFractionMarks, 1.0);
    RenderGraph(g, 100, 100);
    EXPECT_EQ(g.GetSeriesCount(0), 2);
    // Outside a paint the same update goes through.
    std::thread reader([&] {
        std::vector<double> rx(5, 1.0), ry(5, 1.0);
        g.SetSeriesData(rx.data(), ry.data(), 5, 0, 0, 1.0);
    });
    reader.join();
    EXPECT_EQ(g.GetSeriesCount(0), 5);
    QCoreApplication::processEvents();  // colour notices queued by the reader
}

TEST_F(GraphSeriesTest, HitTestFindsDrawnSeries) {
    graph.resize(100, 100);
    graph.SetXRange(0, 10);
    graph.SetYRanges(0, 10, 0, 10, false);
    Series(2, {0, 10}, {5, 5});
    Series(8, {0, 10}, {2, 2});
    EXPECT_EQ(graph.HitTestSeries(50, 51), 2);
    EXPECT_EQ(graph.HitTestSeries(50, 80), -1);  // series 8 is never hit
    EXPECT_EQ(graph.HitTestSeries(50, 20), -1);                 // white
}

}  // namespace
