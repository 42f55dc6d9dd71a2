// What the plot shows is handed over whole: nothing of the content before
// survives unless the new one holds it.
#include <gtest/gtest.h>

#include <functional>

#include "graph/plot_content.h"
#include "tests/graph/graph_test_host.h"
#include "tests/support/qt_app.h"

namespace {

constexpr int kW = 200;
constexpr int kH = 100;

// A trace from (0, lo) to (10, hi) in slot `slot`.
void Trace(PlotContent& c, int slot, double lo, double hi, int kind = kSeriesAbsorbance) {
    const std::vector<double> x{0.0, 10.0}, y{lo, hi};
    c.SetSeriesData(x.data(), y.data(), 2, slot, kind, 1.0);
}

PlotContent Base(const char* origin, XAxisKind axis = XAxisKind::kPosition) {
    PlotContent c;
    c.origin = origin;
    c.xAxis = axis;
    c.x = {0.0, 10.0};
    c.y = {0.0, 5.0};
    c.yy = {0.0, 5.0};
    return c;
}

// A file's content: two traces, marks, a cursor, on the position axis.
PlotContent Busy(const char* origin) {
    PlotContent c = Base(origin);
    Trace(c, 2, 1.0, 4.0);
    Trace(c, 5, 0.5, 2.0);
    const std::vector<double> mx{0.0, 3.0, 3.0, 7.0}, my{0.0, 0.0, 1.0, 0.0};
    c.SetSeriesData(mx.data(), my.data(), 4, PlotContent::kMarksSeries, kSeriesFractionMarks, 1.0);
    c.marks = {true, true, 0.1, 0.0};
    c.deadVolumeShift = -2.0;
    c.cursors = {true, {6.0}};
    return c;
}

QImage Shown(const std::vector<PlotContent>& contents, GraphTestHost& host) {
    CGraph graph;
    graph.SetMainWindow(&host);
    graph.SetShowGrid(true);
    for (const PlotContent& c : contents) graph.SetContent(c);
    return RenderGraph(graph, kW, kH);
}

class PlotContentTest : public ::testing::Test, QtAppFirst {
protected:
    GraphTestHost host;
};

// After any content, the next one of another origin shows what a fresh plot
// shows for it alone: traces, colours, marks, cursors, grid and dead-volume
// line of the one before are gone.
TEST_F(PlotContentTest, AContentOfAnotherOriginShowsWhatAFreshPlotShows) {
    struct Case {
        const char* name;
        std::function<PlotContent()> last;
    } cases[] = {
        {"one trace of the two, in the second slot",
         [] {
             PlotContent c = Base("b");
             Trace(c, 5, 0.5, 2.0);
             return c;
         }},
        {"the same traces without marks or cursors, on the sample axis",
         [] {
             PlotContent c = Base("b", XAxisKind::kSamples);
             Trace(c, 2, 1.0, 4.0);
             Trace(c, 5, 0.5, 2.0);
             return c;
         }},
        {"nothing at all", [] { return Base("b"); }},
        {"another slot on the right-hand axis",
         [] {
             PlotContent c = Base("b");
             c.yy = {0.0, 20.0};
             Trace(c, 6, 2.0, 18.0);
             return c;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage fresh = Shown({c.last()}, host);
        const QImage after = Shown({Busy("a"), c.last()}, host);
        EXPECT_EQ(after, fresh);
        EXPECT_NE(Shown({Busy("a")}, host), fresh);
    }
}

// The same origin drawn again (a trace switched off and on) keeps each
// trace's colour; a hidden one waits for it.
TEST_F(PlotContentTest, TheSameOriginKeepsEachTracesColour) {
    CGraph graph;
    graph.SetMainWindow(&host);
    PlotContent first = Base("a");
    Trace(first, 2, 1.0, 4.0);
    Trace(first, 5, 0.5, 2.0);
    graph.SetContent(first);
    const GraphColor absB = graph.GetSeriesColor(5);
    ASSERT_NE(absB, kNoSeriesColor);

    PlotContent hidden = Base("a");
    hidden.HideSeries(2);
    Trace(hidden, 5, 0.5, 2.0);
    graph.SetContent(hidden);
    const QImage picture = RenderGraph(graph, kW, kH);
    const QRgb absA = platform::ToQColor(graph.GetSeriesColor(2)).rgb();
    int absAInk = 0, absBInk = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            absAInk += picture.pixel(x, y) == absA;
            absBInk += picture.pixel(x, y) == platform::ToQColor(absB).rgb();
        }
    EXPECT_EQ(absAInk, 0) << "a hidden trace is not drawn";
    EXPECT_GT(absBInk, 100);
    graph.SetContent(first);
    EXPECT_EQ(graph.GetSeriesColor(5), absB);

    // Another origin: colours as on a fresh plot, in slot order.
    PlotContent other = Base("b");
    Trace(other, 5, 0.5, 2.0);
    graph.SetContent(other);
    EXPECT_EQ(graph.GetSeriesColor(5), graph.GetPaletteColor(0));
    EXPECT_FALSE(graph.HasSeriesData(2));
}

}  // namespace
