// The live display: rings, the once-a-second refresh, the live plots and
// their automatic ranges.
// SampleRecord's member named "slots" must come before any Qt header.
#include "graphpage/plot/live_display.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QElapsedTimer>
#include <QPointer>

#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <set>
#include <map>
#include <thread>

#include "data/data_set.h"
#include "data/export_file_format.h"
#include "graph/graph.h"
#include "graphpage/plot/axis_labels.h"
#include "platform/try_lock_for.h"
#include "tests/support/mode_number.h"
#include "tests/support/qt_app.h"

namespace {

struct TestPage : LiveDisplayHost {
    LiveView view;
    XAxisKind axisType = XAxisKind::kPosition;
    int mode = 2;
    bool traces[8] = {};
    bool runHeader = true;
    const DataSet* loadedFile = nullptr;
    const DataSet* compared[4] = {};
    bool compare = false;
    bool overlay = false;
    bool session = false;
    std::vector<SampleRecord> runList;  // oldest first
    std::mutex runListMutex;
    std::atomic<int> posts{0};
    std::vector<std::string> calls;

    XAxisKind GetXAxisType() const override { return axisType; }
    bool IsCompareMode() const override { return compare; }
    bool IsTraceShown(int t) const override { return traces[t]; }
    DetectionMode GetDetectionMode() const override { return ModeNumber(mode); }
    bool HasRunHeader() const override { return runHeader; }
    const DataSet* GetLoadedFile() const override { return loadedFile; }
    const DataSet* GetComparedFile(int i) const override { return compared[i]; }
    bool HasOverlay() const override { return overlay; }
    bool HasSession() const override { return session; }
    bool CopyNewestRunSamples(int n, std::vector<SampleRecord>& out) override {
        std::unique_lock lock(runListMutex, std::defer_lock);
        if (!platform::TryLockFor(lock, std::chrono::milliseconds(100))) return false;
        const int first = std::max(0, int(runList.size()) - n);
        out.assign(runList.begin() + first, runList.end());
        return true;
    }
    int GetRecordedCount() const override { return int(runList.size()); }
    // The page posts its new-samples message; here the GUI loop of the test
    // picks the request up.
    void PostLiveRefresh() override { ++posts; }
    void UpdateTickLabels() override { calls.push_back("labels"); }
    void DrawOverlayTraces(SeriesTarget&, bool byPosition) override {
        calls.push_back(byPosition ? "overlay-position" : "overlay-time");
    }
};

// A page that puts Abs B on the right-hand axis.
struct AbsBRightPage : TestPage {
    bool IsAbsBOnYYAxis() const override { return true; }
};

SampleRecord Sample(double position, double absA, double absB, int mark = 0) {
    SampleRecord s;
    s[kSlotSampleA] = 1000 + position;
    s[kSlotSourceA] = 2000 + position;
    s[kSlotSampleB] = 3000 + position;
    s[kSlotSourceB] = 4000 + position;
    s[kSlotFluor] = 5000 + position;
    s[kSlotOdA] = absA;
    s[kSlotOdB] = absB;
    s[kSlotRatio] = absB == 0.0 ? RatioNotANumber() : absA / absB;
    s[kSlotPosition] = position;
    s[kSlotPosition2] = position;
    s.mark = mark;
    return s;
}

class LiveDisplayTest : public ::testing::Test {
protected:
    LiveDisplayTest() : app(EnsureQtApp()), display(page, graph, page.view) {
        graph.SetMainWindow(&page);
    }
    QApplication* app;
    TestPage page;
    CGraph graph;
    LiveDisplay display;
};

TEST_F(LiveDisplayTest, RingsTakeTheChannelsOfTheMode) {
    struct Case {
        int mode;
        std::array<bool, 10> written;
    };
    const Case cases[] = {
        {0, {true, true, true, false, false, false, false, false, false, true}},
        {1, {true, true, true, true, false, false, false, false, false, true}},
        {2, {true, true, true, true, true, true, true, false, false, true}},
        {4, {true, true, true, true, true, false, false, false, false, true}},
        {7, {true, true, true, true, true, true, true, true, false, true}},
    };
    for (const Case& c : cases) {
        display.Clear();
        display.AppendSample(Sample(7.0, 0.5, 0.25, 1), ModeNumber(c.mode), false);
        std::array<double, LiveDisplay::kRingCount> slot{};
        ASSERT_TRUE(display.ReadSlot(0, slot));
        for (int r = 0; r < 10; ++r) EXPECT_EQ(slot[r] != 0.0, c.written[r]) << c.mode << " " << r;
    }
    EXPECT_EQ(display.SampleCount(), 1);
    EXPECT_EQ(display.RingIndex(), 1);
}

// Readers queue their samples; the GUI thread takes the queue whole when it
// reads the rings. REFRESH drops what was queued before it, and a queue the
// GUI thread never took keeps its newest ring's worth.
TEST_F(LiveDisplayTest, QueuedSamplesReachTheRingsWhole) {
    display.SetWindowSamples(LiveDisplay::kRingSize);
    for (int i = 1; i <= 3; ++i) display.AppendSample(Sample(i, 0.5, 0.25), DetectionMode::kDualUv, false);
    display.Clear();
    display.AppendSample(Sample(9.0, 0.75, 0.25), DetectionMode::kDualUv, false);
    EXPECT_EQ(display.SampleCount(), 1);
    std::array<double, LiveDisplay::kRingCount> slot{};
    ASSERT_TRUE(display.ReadSlot(0, slot));
    EXPECT_DOUBLE_EQ(slot[0], 1009.0) << "the sample after REFRESH";
    ASSERT_TRUE(display.ReadSlot(1, slot));
    EXPECT_DOUBLE_EQ(slot[0], 0.0) << "nothing queued before REFRESH";

    display.Clear();
    const int extra = 7;
    for (int i = 0; i < LiveDisplay::kRingSize + extra; ++i) {
        SampleRecord s = Sample(0.0, 1.0, 2.0);
        s[kSlotSampleA] = i;
        display.AppendSample(s, DetectionMode::kDualUv, false);
    }
    EXPECT_EQ(display.DroppedSamples(), uint64_t(extra));
    std::array<std::vector<double>, LiveDisplay::kRingCount> rings;
    int ringIndex = -1, count = -1;
    ASSERT_TRUE(display.CopyRings(rings, ringIndex, count, 1000));
    EXPECT_EQ(count, LiveDisplay::kRingSize + extra);
    EXPECT_EQ(ringIndex, extra);
    // Every slot holds its newest sample: the dropped ones were overwritten.
    EXPECT_DOUBLE_EQ(rings[0][0], double(LiveDisplay::kRingSize));
    EXPECT_DOUBLE_EQ(rings[0][extra - 1], double(LiveDisplay::kRingSize + extra - 1));
    EXPECT_DOUBLE_EQ(rings[0][extra], double(extra));
    EXPECT_DOUBLE_EQ(rings[0][LiveDisplay::kRingSize - 1], double(LiveDisplay::kRingSize - 1));
}

TEST_F(LiveDisplayTest, MarkerSlotTakesTheMarkersSample) {
    struct FluorPage : TestPage {
        bool ComputeFluorescence(const SampleRecord& s, double out[6]) const override {
            out[4] = 0.125;
            out[5] = 0.25;
            return true;
        }
    } p;
    p.session = true;
    LiveDisplay d(p, graph, p.view);
    d.SetWindowSamples(LiveDisplay::kRingSize);
    for (int i = 1; i <= 3; ++i) p.runList.push_back(Sample(i, 0.5, 0.25));
    struct Case {
        int mode;
        std::array<double, 10> expected;
    };
    const SampleRecord s = Sample(7.0, 0.5, 0.25);
    const Case cases[] = {
        {2, {1007, 2007, 0.5, 3007, 4007, 0.25, 2.0, 0, 0, 0}},
        {4, {1007, 2007, 0.5, 3007, 0, 0.125, 4007, 0, 0.25, 0}},
    };
    for (const Case& c : cases) {
        d.Clear();
        ASSERT_EQ(d.WriteMarkerSlot(s, ModeNumber(c.mode)), 2);  // the newest of three
        std::array<double, LiveDisplay::kRingCount> slot{};
        ASSERT_TRUE(d.ReadSlot(2, slot));
        for (int r = 0; r < 10; ++r) EXPECT_DOUBLE_EQ(slot[r], c.expected[r]) << c.mode << " " << r;
    }
    p.runList.clear();
    EXPECT_EQ(d.WriteMarkerSlot(s, ModeNumber(2)), LiveDisplay::kRingSize - 1);  // no samples: the last slot
    EXPECT_EQ(d.TimeMarkerSlot(25000.4), 0);
    EXPECT_EQ(d.TimeMarkerSlot(12.5), 13);
    EXPECT_EQ(d.TimeMarkerSlot(-3.0), 0);
}

TEST_F(LiveDisplayTest, FeedAtMostOnceASecond) {
    EXPECT_TRUE(display.FeedDue(5000));   // first feed
    EXPECT_FALSE(display.FeedDue(5999));
    EXPECT_TRUE(display.FeedDue(6000));
    EXPECT_TRUE(display.FeedDue(100));    // the clock went backwards
    EXPECT_FALSE(display.FeedDue(400));
    EXPECT_TRUE(display.FeedDue(1100));
}

// 30,000 samples through 25,000-slot rings: the newest window is shown, read
// from the slot after the newest one onwards.
TEST_F(LiveDisplayTest, TimePlotShowsTheNewestWindow) {
    page.axisType = XAxisKind::kSamples;
    page.traces[0] = true;  // Sample A
    page.traces[7] = true;  // AbsA/AbsB
    display.SetWindowSamples(25000);
    for (int i = 0; i < 30000; ++i) {
        SampleRecord s = Sample(0.0, 1.0, 2.0);
        s[kSlotSampleA] = i;
        display.AppendSample(s, ModeNumber(2), true);
    }
    page.view.xMin = 0;
    page.view.xMax = 1000;
    display.PlotLiveByTime();
    ASSERT_EQ(graph.GetSeriesCount(0), 25000);
    double x = 0, y = 0;
    graph.GetSeriesPoint(0, 0, x, y);
    EXPECT_EQ(x, 5000.0);
    EXPECT_EQ(y, 5000.0);
    graph.GetSeriesPoint(0, 24999, x, y);
    EXPECT_EQ(x, 29999.0);
    EXPECT_EQ(y, 29999.0);
    EXPECT_EQ(graph.GetSeriesCount(6), 24999);  // the ratio trace leaves out the newest
    EXPECT_EQ(graph.GetSeriesCount(9), 25000);
    // No window-size text: the window keeps its width and follows the newest.
    EXPECT_EQ(page.view.xMax, 30000.0);
    EXPECT_EQ(page.view.xMin, 29000.0);
}

// The window of 400 samples a new page starts with: the rings wrap at it.
TEST_F(LiveDisplayTest, TimePlotWrapsAtTheWindowLength) {
    page.axisType = XAxisKind::kSamples;
    page.traces[0] = true;
    for (int i = 0; i < 1000; ++i) {
        SampleRecord s;
        s[kSlotSampleA] = i;
        display.AppendSample(s, ModeNumber(0), true);
    }
    EXPECT_EQ(display.RingIndex(), 200);
    display.PlotLiveByTime();
    ASSERT_EQ(graph.GetSeriesCount(0), 400);
    for (int j : {0, 199, 200, 399}) {
        double x = 0, y = 0;
        graph.GetSeriesPoint(0, j, x, y);
        EXPECT_EQ(x, 600.0 + j);
        EXPECT_EQ(y, 600.0 + j);
    }
}

TEST_F(LiveDisplayTest, TimeWindowFromTheWindowSizeText) {
    struct SizedPage : TestPage {
        std::string text;
        bool timeBased = false;
        std::string GetWindowSizeText() const override { return text; }
        bool IsTimeBasedRun() const override { return timeBased; }
        bool HasRunParameters() const override { return timeBased; }
        int HoursMinutesToSamples(const std::string&) const override { return 3600; }
    } p;
    p.axisType = XAxisKind::kSamples;
    LiveDisplay d(p, graph, p.view);
    for (int i = 0; i < 700; ++i) d.AppendSample(Sample(0, 1, 1), ModeNumber(2), true);
    struct Case {
        std::string text;
        bool timeBased;
        double xMin, xMax;
    };
    const Case cases[] = {
        {"500", false, 200, 700},     // the newest sample at the right edge
        {"1000", false, 0, 1000},     // wider than the run so far
        {"01:00", true, 5, 50},       // HH:MM: the range stays as it was
        {"", false, 655, 700},        // no width: keep the span, follow the newest
    };
    for (const Case& c : cases) {
        p.text = c.text;
        p.timeBased = c.timeBased;
        p.view.xMin = 5;
        p.view.xMax = 50;
        d.PlotLiveByTime();
        EXPECT_EQ(p.view.xMin, c.xMin) << c.text;
        EXPECT_EQ(p.view.xMax, c.xMax) << c.text;
    }
}

// The live marks carry the cells the recording gave their rows, found by
// the rows' positions, on either axis, in the whole content and in the
// once-a-second feed; a mark no row was recorded for has no number.
TEST_F(LiveDisplayTest, LiveMarksReadTheirRecordedCells) {
    struct RecordedPage : TestPage {
        std::map<double, int> recorded{{2.0, 0}, {5.0, 1}, {8.0, 2}, {10.0, -3}};
        int GetRecordedFractionAt(double position) const override {
            const auto it = recorded.find(position);
            return it == recorded.end() ? -1 : it->second;
        }
    };
    struct Case {
        const char* name;
        XAxisKind axis;
        bool whole;  // RedrawGraph's content, else the feed's own plot
    };
    const Case cases[] = {
        {"position, content", XAxisKind::kPosition, true},
        {"position, feed", XAxisKind::kPosition, false},
        {"samples, content", XAxisKind::kSamples, true},
        {"samples, feed", XAxisKind::kSamples, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordedPage p;
        p.axisType = c.axis;
        p.traces[kTraceAbsA] = true;
        p.view.xMin = 0;
        p.view.xMax = 11;
        CGraph g;
        g.SetMainWindow(&p);
        LiveDisplay d(p, g, p.view);
        d.SetWindowSamples(LiveDisplay::kRingSize);
        for (int i = 1; i <= 10; ++i) {
            const bool marked = i == 2 || i == 5 || i == 7 || i == 8 || i == 10;
            const SampleRecord s = Sample(i, 0.1 * i, 0.5, marked ? 1 : 0);
            p.runList.push_back(s);
            d.AppendSample(s, ModeNumber(p.mode), c.axis == XAxisKind::kSamples);
        }
        d.RedrawGraph();
        if (!c.whole) {
            if (c.axis == XAxisKind::kPosition)
                d.PlotLiveByPosition();
            else
                d.PlotLiveByTime();
        }
        QImage image(440, 200, QImage::Format_RGB32);
        QPainter painter(&image);
        g.Render(painter, image.width(), image.height());
        painter.end();
        std::vector<std::string> labels;
        for (const CGraph::PaintedMark& m : g.PaintedMarks())
            labels.push_back(m.text.isEmpty() ? "-" : m.text.toStdString());
        EXPECT_EQ(labels, (std::vector<std::string>{"0", "1", "-", "2", "A"}));
    }
}

TEST_F(LiveDisplayTest, PositionPlotNeedsRunSamples) {
    page.traces[2] = true;
    page.view.xMin = 5;
    page.view.xMax = 9;
    display.PlotLiveByPosition();
    double xMin = 0, xMax = 0, yMin = 0, yMax = 0;
    graph.GetRanges(xMin, xMax, yMin, yMax);
    EXPECT_EQ(xMin, 0.0);  // untouched
    EXPECT_EQ(xMax, 30.0);
    EXPECT_FALSE(graph.HasSeriesData(2));
}

TEST_F(LiveDisplayTest, PositionPlotHandsTracesAndWidensFlatYY) {
    page.traces[2] = true;  // Abs A
    page.traces[5] = true;  // Abs B
    page.traces[7] = true;  // AbsA/AbsB
    page.view.yyMin = page.view.yyMax = 2.0;
    page.view.yAutoScale = true;
    page.view.xMin = 0;
    page.view.xMax = 100;
    for (int i = 1; i <= 10; ++i) page.runList.push_back(Sample(i, 0.1 * i, i == 5 ? 0.0 : 0.5));
    display.PlotLiveByPosition();
    EXPECT_EQ(page.view.yyMin, 0.0);
    EXPECT_EQ(page.view.yyMax, 1.0);
    EXPECT_EQ(graph.GetSeriesCount(2), 10);
    EXPECT_EQ(graph.GetSeriesCount(5), 10);
    EXPECT_EQ(graph.GetSeriesCount(6), 10);
    double x = 0, y = 0;
    graph.GetSeriesPoint(6, 4, x, y);
    EXPECT_TRUE(std::isnan(y));  // Abs B exactly 0
    graph.GetSeriesPoint(6, 9, x, y);
    EXPECT_DOUBLE_EQ(y, 2.0);
    // Y autoscale: exact extremes of Abs A and Abs B, no margin.
    EXPECT_DOUBLE_EQ(page.view.yMin, 0.0);
    EXPECT_DOUBLE_EQ(page.view.yMax, 1.0);
    // A trace switched off empties its slot.
    page.traces[5] = false;
    display.PlotLiveByPosition();
    EXPECT_EQ(graph.GetSeriesCount(5), 0);
}

TEST_F(LiveDisplayTest, AutoScaleYEdgeCases) {
    page.axisType = XAxisKind::kSamples;
    page.traces[2] = true;
    display.SetWindowSamples(25000);
    // Nothing shown in the window: the range in use stays (the search
    // start values are no range).
    page.view.xMin = 0;
    page.view.xMax = 100;
    page.view.yMin = -0.5;
    page.view.yMax = 2.5;
    display.AutoScaleY();
    EXPECT_EQ(page.view.yMin, -0.5);
    EXPECT_EQ(page.view.yMax, 2.5);

    // Sample number 0 never counts; NaN and infinities are left out.
    const double values[] = {50.0, 0.2, std::nan(""), 0.7, INFINITY, 0.4};
    for (double v : values) display.AppendSample(Sample(0, v, 1.0), ModeNumber(2), true);
    display.AutoScaleY();
    EXPECT_DOUBLE_EQ(page.view.yMin, 0.2);
    EXPECT_DOUBLE_EQ(page.view.yMax, 0.7);

    // A window starting below 0 reads no slot before the first: samples
    // 0..2 of the window -3 .. 3.
    page.view.xMin = -3;
    page.traces[7] = true;
    display.AutoScaleYY();
    EXPECT_DOUBLE_EQ(page.view.yyMin, 0.2);
    EXPECT_DOUBLE_EQ(page.view.yyMax, 50.0);
}

// Readings that do not change (before a run, channel B without light) give
// no span: each axis is widened around them as the plot draws it, so its
// five labels differ and a flat trace on the right-hand axis stays in view
// instead of on a 0..1 axis.
TEST_F(LiveDisplayTest, FlatReadingsGetAnAxisAroundThem) {
    AbsBRightPage p;
    LiveDisplay d(p, graph, p.view);
    p.traces[2] = p.traces[5] = true;
    p.view.yAutoScale = p.view.yyAutoScale = true;
    p.view.xMin = 0;
    p.view.xMax = 100;
    for (int i = 1; i <= 10; ++i) p.runList.push_back(Sample(i, -0.025017, -0.126));
    d.PlotLiveByPosition();
    struct Axis {
        const char* name;
        double min, max, value;
    };
    for (const Axis& a : {Axis{"Y", p.view.yMin, p.view.yMax, -0.025017}, Axis{"YY", p.view.yyMin, p.view.yyMax, -0.126}}) {
        EXPECT_LT(a.min, a.value) << a.name;
        EXPECT_GT(a.max, a.value) << a.name;
        const std::vector<std::string> labels = axis_labels::YTickTexts(a.min, a.max, false);
        EXPECT_EQ(std::set<std::string>(labels.begin(), labels.end()).size(), labels.size()) << a.name;
    }
}

TEST_F(LiveDisplayTest, PositionYYTakesTheRatioOnlyInsideTheWindow) {
    AbsBRightPage p;
    LiveDisplay d(p, graph, p.view);
    p.traces[5] = p.traces[7] = true;
    p.view.xMin = 5;
    p.view.xMax = 8;
    for (int i = 1; i <= 10; ++i) p.runList.push_back(Sample(i, 1.0 * i, 0.5));
    d.AutoScaleYY();
    // Ratios 2i for i in 5..8 give 10..16; Abs B 0.5 counts from every sample.
    EXPECT_DOUBLE_EQ(p.view.yyMin, 0.5);
    EXPECT_DOUBLE_EQ(p.view.yyMax, 16.0);
}

// A sample without an O.D. carries the missing-value marker (its ratio too):
// the automatic ranges of both axes pass over it on the position and on the
// time axis, and the position plot hands no point for it.
TEST_F(LiveDisplayTest, AutoScaleLeavesOutMissingValues) {
    const double m = export_format::kMissingValue;
    // Sample 0 (the time axis never reads it for Y) and samples 1..6.
    const double absA[] = {0.3, 0.2, m, 0.7, 0.4, m, 0.3};
    const double absB[] = {0.5, 0.5, 0.5, m, 0.25, 0.5, 0.6};
    struct Case {
        const char* name;
        XAxisKind axisType;
        bool yy;
        double lo, hi;
    };
    const Case cases[] = {
        {"Y by position", XAxisKind::kPosition, false, 0.2, 0.7},
        {"Y by time", XAxisKind::kSamples, false, 0.2, 0.7},
        {"YY ratio by position", XAxisKind::kPosition, true, 0.4, 1.6},
        {"YY ratio by time", XAxisKind::kSamples, true, 0.4, 1.6},
    };
    for (const Case& c : cases) {
        TestPage p;
        LiveDisplay d(p, graph, p.view);
        d.SetWindowSamples(LiveDisplay::kRingSize);
        p.axisType = c.axisType;
        p.traces[kTraceAbsA] = p.traces[kTraceAbsB] = !c.yy;
        p.traces[kTraceRatio] = c.yy;
        p.view.xMin = 0;
        p.view.xMax = 100;
        for (int i = 0; i < 7; ++i) {
            SampleRecord s = Sample(i, absA[i], absB[i]);
            if (absA[i] == m || absB[i] == m) s[kSlotRatio] = m;  // as the session stores it
            if (IsPositionAxis(c.axisType)) {
                if (i > 0) p.runList.push_back(s);
            } else {
                d.AppendSample(s, ModeNumber(2), true);
            }
        }
        if (c.yy) {
            d.AutoScaleYY();
            EXPECT_DOUBLE_EQ(p.view.yyMin, c.lo) << c.name;
            EXPECT_DOUBLE_EQ(p.view.yyMax, c.hi) << c.name;
        } else {
            d.AutoScaleY();
            EXPECT_DOUBLE_EQ(p.view.yMin, c.lo) << c.name;
            EXPECT_DOUBLE_EQ(p.view.yMax, c.hi) << c.name;
        }
    }

    // The position plot: no point where an O.D. is missing, and no ratio
    // computed from the marker.
    page.traces[kTraceAbsA] = page.traces[kTraceAbsB] = page.traces[kTraceRatio] = true;
    page.view.yAutoScale = true;
    page.view.xMin = 0;
    page.view.xMax = 100;
    for (int i = 1; i < 7; ++i) page.runList.push_back(Sample(i, absA[i], absB[i]));
    display.PlotLiveByPosition();
    EXPECT_DOUBLE_EQ(page.view.yMin, 0.2);
    EXPECT_DOUBLE_EQ(page.view.yMax, 0.7);
    struct Point {
        int series, index;
        bool gap;
    };
    for (const Point& pt : {Point{2, 1, true}, Point{2, 0, false}, Point{5, 2, true}, Point{5, 3, false},
                            Point{6, 1, true}, Point{6, 2, true}, Point{6, 4, true}, Point{6, 3, false}}) {
        double x = 0, y = 0;
        ASSERT_TRUE(graph.GetSeriesPoint(pt.series, pt.index, x, y));
        EXPECT_EQ(std::isnan(y), pt.gap) << "series " << pt.series << " point " << pt.index << " y " << y;
    }
}

// A dual-UV data file of four samples at 10.00 .. 10.75 mm.
std::string DualUvFile() { return std::string(FIXTURES_DIR) + "/data/layout01_distance_dual_od.csv"; }

TEST_F(LiveDisplayTest, RedrawPicksTheView) {
    DataSet file(DualUvFile());
    ASSERT_TRUE(file.m_loaded);
    page.traces[kTraceAbsA] = true;
    page.runList.push_back(Sample(3.0, 0.5, 0.5));
    page.runList.push_back(Sample(4.0, 0.6, 0.5));
    struct Case {
        bool compare, file, overlay;
        XAxisKind axis;
        std::vector<std::string> calls;
        std::vector<int> counts;  // of slots 0 and 2
    };
    const Case cases[] = {
        {true, true, true, XAxisKind::kPosition, {"labels"}, {4, 0}},  // compared file 0 in slot 0
        {false, true, true, XAxisKind::kPosition, {"overlay-position", "labels"}, {4, 0}},  // file slot 0 under an overlay
        {false, true, false, XAxisKind::kPosition, {"labels"}, {0, 4}},
        {false, false, false, XAxisKind::kPosition, {}, {0, 2}},
        {false, false, true, XAxisKind::kPosition, {"overlay-position"}, {2, 0}},  // Abs A moves to slot 0
    };
    // Each redraw replaces what the one before showed.
    for (const Case& c : cases) {
        page.calls.clear();
        page.compare = c.compare;
        page.loadedFile = c.file ? &file : nullptr;
        page.compared[0] = c.compare ? &file : nullptr;
        page.overlay = c.overlay;
        page.axisType = c.axis;
        display.RedrawGraph();
        EXPECT_EQ(page.calls, c.calls) << c.compare << c.file << c.overlay;
        EXPECT_EQ(graph.GetSeriesCount(0), c.counts[0]) << c.compare << c.file << c.overlay;
        EXPECT_EQ(graph.GetSeriesCount(2), c.counts[1]) << c.compare << c.file << c.overlay;
    }
}

TEST_F(LiveDisplayTest, FileAndCompareRanges) {
    DataSet file(DualUvFile());
    ASSERT_TRUE(file.m_loaded);
    page.traces[kTraceAbsA] = true;
    page.view.xMin = 0;
    page.view.xMax = 100;
    page.loadedFile = &file;
    page.view.yAutoScale = true;
    display.ApplyAutoScale();
    EXPECT_DOUBLE_EQ(page.view.yMin, 0.221849);
    EXPECT_DOUBLE_EQ(page.view.yMax, 0.346787);
    EXPECT_EQ(graph.GetSeriesCount(2), 4);
    EXPECT_DOUBLE_EQ(display.GetMinShownPosition(), 10.0);
    EXPECT_DOUBLE_EQ(display.GetMaxShownPosition(), 10.75);

    // The compare window: X and Y ranges over every compared file.
    page.loadedFile = nullptr;
    page.compare = true;
    page.compared[0] = &file;
    page.compared[1] = &file;
    display.ComputeCompareXRange();
    EXPECT_DOUBLE_EQ(page.view.xMin, 10.0);
    EXPECT_DOUBLE_EQ(page.view.xMax, 10.75);
    page.view.yMin = page.view.yMax = 0;
    display.AutoScaleY();
    EXPECT_DOUBLE_EQ(page.view.yMin, 0.221849);
    EXPECT_DOUBLE_EQ(page.view.yMax, 0.346787);
    page.traces[kTraceAbsA] = false;
    page.traces[kTraceAbsB] = true;
    display.RedrawGraph();
    EXPECT_EQ(graph.GetSeriesCount(0), 4);
    EXPECT_EQ(graph.GetSeriesCount(1), 4);
    EXPECT_EQ(graph.GetSeriesCount(2), 0);
}

TEST_F(LiveDisplayTest, YUnitsPerPixelOfAFlatGraph) {
    page.view.yMin = 0;
    page.view.yMax = 2;
    graph.resize(100, 0);
    EXPECT_EQ(display.GetYUnitsPerPixel(), 0.0);
    graph.resize(100, 400);
    EXPECT_DOUBLE_EQ(display.GetYUnitsPerPixel(), 0.005);
}

// A run of 8,000 samples with peaks and a fraction mark every 8 mm, plotted
// by position the way the live view draws it; kept as a picture.
TEST_F(LiveDisplayTest, LiveRunScreenshot) {
    // The recording numbered the marks 1, 2, ... in position order.
    struct NumberingPage : TestPage {
        int GetRecordedFractionAt(double position) const override {
            int number = 0;
            for (const SampleRecord& s : runList) {
                if (s.mark > 0) ++number;
                if (s[kSlotPosition] == position) return s.mark > 0 ? number : -1;
            }
            return -1;
        }
        bool HasRunData() const override { return true; }
    } p;
    CGraph g;
    g.SetMainWindow(&p);
    g.resize(1100, 850);
    g.SetShowGrid(true);
    LiveDisplay d(p, g, p.view);
    for (int t : {kTraceAbsA, kTraceAbsB, kTraceRatio}) p.traces[t] = true;
    p.view.xMin = 0;
    p.view.xMax = 80;
    p.view.yAutoScale = true;
    for (int i = 1; i <= 8000; ++i) {
        const double x = i * 0.01;
        const double absA = 0.15 + 1.4 * std::exp(-std::pow((x - 22) / 2.0, 2)) +
                            0.8 * std::exp(-std::pow((x - 51) / 3.5, 2));
        const double absB = 0.3 + 1.1 * std::exp(-std::pow((x - 30) / 2.5, 2));
        p.runList.push_back(Sample(x, absA, absB, i % 800 == 0 ? 1 : 0));
    }
    d.SetWindowSamples(LiveDisplay::kRingSize);
    d.RedrawGraph();  // the position axis: grid at tenths, numbered marks
    EXPECT_EQ(g.GetSeriesCount(2), 8000);
    EXPECT_EQ(g.GetSeriesCount(9), 8000);
    EXPECT_NEAR(p.view.yMax, 1.55, 0.01);

    QImage image(1100, 850, QImage::Format_RGB32);
    QPainter painter(&image);
    g.Render(painter, image.width(), image.height());
    painter.end();
    const QString folder = QString(TEST_OUTPUT_DIR) + "/live_display_screenshot";
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_TRUE(image.save(folder + "/live_run.png"));
    EXPECT_NE(image.pixel(int(8.0 / 80 * 1100 + 0.5), 845), qRgb(255, 255, 255));  // first mark
}

// A reader thread appends at about 2 kHz for 2.5 s while the GUI thread runs
// its event loop: the refreshes reach the GUI thread at most once a second
// and each plots a consistent copy of the rings.
TEST_F(LiveDisplayTest, ReaderFeedsTheGraphAtMostOnceASecond) {
    page.axisType = XAxisKind::kSamples;
    page.traces[2] = true;
    display.SetWindowSamples(25000);
    std::atomic<bool> done{false};
    std::thread reader([&] {
        QElapsedTimer timer;
        timer.start();
        int i = 0;
        while (timer.elapsed() < 2500) {
            SampleRecord s = Sample(0, 0.001 * (i % 1000), 1.0);
            display.AppendSample(s, ModeNumber(2), true);
            if (++i % 20 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        done = true;
    });
    QElapsedTimer guard;
    guard.start();
    int handled = 0;
    while (!done && guard.elapsed() < 10000) {
        if (page.posts.load() > handled) {
            ++handled;
            display.OnLiveRefresh();
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    reader.join();
    EXPECT_GE(page.posts.load(), 2);
    EXPECT_LE(page.posts.load(), 3);
    EXPECT_GT(graph.GetSeriesCount(2), 0);
    EXPECT_EQ(display.DroppedSamples(), 0u);
}

}  // namespace
