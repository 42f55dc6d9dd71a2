// Pixel tests of the plot control on small offscreen images.
#include <gtest/gtest.h>

#include <QDir>
#include <QFontMetrics>

#include <cmath>
#include <limits>
#include <random>
#include <set>

#include "data/export_file_format.h"
#include "platform/gdi_style.h"
#include "tests/graph/graph_test_host.h"
#include "tests/support/qt_app.h"

namespace {

class GraphPaint : public ::testing::Test, QtAppFirst {
protected:
    void SetUp() override { graph.SetMainWindow(&host); }
    void Series(int slot, std::vector<double> x, std::vector<double> y, int kind = 0) {
        graph.SetSeriesData(x.data(), y.data(), int(x.size()), slot, kind, 1.0);
    }
    GraphTestHost host;
    CGraph graph;
};

TEST_F(GraphPaint, NeverFedPaintsWhite) {
    CGraph fresh;
    const QImage image = RenderGraph(fresh, 40, 30);
    EXPECT_EQ(InkInRect(image, image.rect()), 0);
}

// Values picked so the conversions land on halves: the rounding is
// truncation of value + 0.5, toward zero also below 0.
TEST_F(GraphPaint, PointsLandOnTheirPixelsOnBothAxes) {
    PlotContent ratioRight;  // as the page builds it: the ratio on the right
    ratioRight.series[6].axis = YAxisSide::kRight;
    graph.SetContent(ratioRight);
    graph.SetXRange(0.0, 8.0);                   // 32 px per unit on 256 px
    graph.SetYRanges(0.0, 5.0, 0.0, 20.0, false);  // left 20 px/unit, right 5 px/unit
    Series(0, {65.0 / 64, 65.0 / 64}, {1.0, 4.0});        // x -> 32.5 -> 33
    Series(1, {-0.7 / 32, -0.7 / 32}, {1.0, 4.0});        // x -> -0.7 -> 0
    Series(6, {4.0, 4.0}, {2.0, 18.0});                   // on the right axis
    const QImage image = RenderGraph(graph, 256, 100);

    EXPECT_EQ(ColumnExtent(image, 33), std::make_pair(20, 80));
    EXPECT_EQ(ColumnExtent(image, 32), std::make_pair(-1, -1));
    EXPECT_EQ(ColumnExtent(image, 34), std::make_pair(-1, -1));
    EXPECT_EQ(ColumnExtent(image, 0), std::make_pair(20, 80));
    EXPECT_EQ(ColumnExtent(image, 128), std::make_pair(10, 90));
    // Palette colours in order: black, blue, red.
    EXPECT_EQ(image.pixel(33, 50), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(0, 50), qRgb(0, 0, 255));
    EXPECT_EQ(image.pixel(128, 50), qRgb(255, 0, 0));
}

TEST_F(GraphPaint, GridLinesAtTenthsOrFifths) {
    struct Case {
        bool tenths;
        std::vector<int> columns;
    };
    for (const Case& c : {Case{true, {20, 40, 60, 80, 100, 120, 140, 160, 180}},
                          Case{false, {40, 80, 120, 160}}}) {
        graph.SetShowGrid(true);
        // The position axis is divided in tenths, sample numbers in fifths.
        PlotContent content;
        content.xAxis = c.tenths ? XAxisKind::kPosition : XAxisKind::kSamples;
        graph.SetContent(content);
        const QImage image = RenderGraph(graph, 200, 100);
        for (int x = 1; x < 200; ++x) {
            const bool expected = std::count(c.columns.begin(), c.columns.end(), x) > 0;
            // Rows off the horizontal lines: a dotted column shows ink there.
            const int ink = InkInRect(image, QRect(x, 30, 1, 15));
            EXPECT_EQ(ink > 0, expected) << "column " << x << " tenths " << c.tenths;
        }
        for (int y = 1; y < 100; ++y) {
            const int ink = InkInRect(image, QRect(1, y, 15, 1));
            EXPECT_EQ(ink > 0, y == 25 || y == 50 || y == 75) << "row " << y;
        }
    }
}

// Series 9 rising from 0 to 1 on a 200 px plot: 100 px, one mark at x = 3.
TEST_F(GraphPaint, FractionMarkWithItsLabelBox) {
    struct Case {
        int number;
        double deadVolume;
        bool session;
        bool line;
        QRect inkBox;  // where the label must be; empty: no label
    };
    const QRect leftBox(QPoint(47, 184), QPoint(59, 196));
    const QRect rightBox(QPoint(61, 184), QPoint(73, 196));
    const Case cases[] = {
        {3, 0.0, false, true, leftBox},
        {-2, 0.0, false, true, rightBox},
        {-4, 0.0, false, true, QRect(QPoint(43, 184), QPoint(59, 196))},
        {-1, 2.0, false, false, QRect()},  // dead volume set and no fraction: no mark
        {0, 0.0, false, true, leftBox},
        {0, 0.0, true, true, QRect()},  // "0" stays blank during a run with start distance
    };
    for (const Case& c : cases) {
        GraphTestHost h;
        h.fractions[3.0] = c.number;
        h.deadVolume = c.deadVolume;
        h.session = c.session;
        h.startDistance = c.session;
        h.runData = true;
        CGraph g;
        g.SetMainWindow(&h);
        // "0" stays blank during a run with a start distance: the page says so with the marks.
        MarksContent(g, {0.0, 10.0}, {0.0, 5.0}, {0.0, 5.0}, 0.1, 0.0, XAxisKind::kPosition, 0.0, !c.session);
        std::vector<double> x{0, 1, 2, 3, 4, 5}, y{0, 0, 0, 1, 1, 0};
        g.SetSeriesData(x.data(), y.data(), 6, 9, kSeriesFractionMarks, 1.0, MarkLabels(h, x));
        const QImage image = RenderGraph(g, 200, 200);
        SCOPED_TRACE(c.number);
        EXPECT_EQ(ColumnExtent(image, 60),
                  c.line ? std::make_pair(180, 199) : std::make_pair(-1, -1));
        if (c.line) {
            EXPECT_EQ(image.pixel(60, 190), qRgb(1, 0, 0));  // dark pen with run data
        }
        const int left = InkInRect(image, leftBox.adjusted(-4, 0, 0, 0));
        const int right = InkInRect(image, rightBox);
        EXPECT_EQ(left > 0, c.inkBox.isValid() && c.inkBox.left() < 60);
        EXPECT_EQ(right > 0, c.inkBox.isValid() && c.inkBox.left() > 60);
        if (c.number == -4) {
            EXPECT_GT(InkInRect(image, QRect(43, 184, 4, 13)), 0);
        }
    }
}

// A long run seen whole: ten fraction marks to a pixel column, five-digit
// numbers, and a trace that swings through its whole range in every column.
TEST_F(GraphPaint, LongRunSeenWholeDrawsAMarkAColumnAndWholeNumbersOverTheTrace) {
    const int rows = 6000, W = 300, H = 200;
    GraphTestHost h;
    h.runData = true;
    std::vector<double> x(rows), marks(rows), trace(rows);
    for (int j = 0; j < rows; ++j) {
        x[j] = j;
        marks[j] = j % 2;  // a mark at every odd row
        trace[j] = j % 2;
        if (j % 2) h.fractions[double(j)] = 10000 + j / 2;
    }
    CGraph g;
    g.SetMainWindow(&h);
    // Ten pixels of marks lie left of the window, their numbers within reach.
    MarksContent(g, {200.0, rows + 200.0}, {0.0, 1.0}, {0.0, 1.0}, 0.9);
    g.SetSeriesData(x.data(), trace.data(), rows, 0, kSeriesAbsorbance, 1.0);
    g.SetSeriesData(x.data(), marks.data(), rows, 9, kSeriesFractionMarks, 1.0, MarkLabels(h, x));
    const QImage image = RenderGraph(g, W, H);

    const std::vector<CGraph::PaintedMark> drawn = g.PaintedMarks();
    std::set<int> columns;
    std::vector<QRect> labels;
    const QFontMetrics metrics(platform::FontFromPoints("Arial", 8));
    for (const CGraph::PaintedMark& m : drawn) {
        EXPECT_TRUE(columns.insert(m.x).second) << "a second mark on column " << m.x;
        if (m.text.isEmpty()) continue;
        ASSERT_EQ(m.text.size(), 5) << m.text.toStdString();
        EXPECT_GE(m.box.width(), metrics.horizontalAdvance(m.text)) << m.text.toStdString() << " is cut";
        EXPECT_TRUE(m.box.left() >= 0 && m.box.right() <= W) << m.text.toStdString() << " is cut at an edge";
        for (const QRect& other : labels) EXPECT_FALSE(m.box.intersects(other)) << m.text.toStdString();
        labels.push_back(m.box);
        // The number reads on its own ground, over the solid trace.
        int white = 0;
        for (int py = m.box.top(); py <= m.box.bottom(); ++py)
            for (int px = m.box.left(); px <= m.box.right(); ++px) white += image.valid(px, py) && IsWhite(image, px, py);
        EXPECT_GT(white, 0) << m.text.toStdString() << " is lost in the trace";
    }
    EXPECT_GE(columns.size(), size_t(W / 2));
    EXPECT_GE(labels.size(), size_t(5));
    // Away from the numbers the trace fills its columns: the white above
    // is the numbers' ground, not a gap in the trace.
    EXPECT_EQ(ColumnExtent(image, W / 2 + 3), std::make_pair(0, H - 1));
}

// Fraction numbers where the marks stand close. Marks a box's width (12 px)
// apart each show their number left of their line, two-digit ones too; a
// mark closer than that to the one before shows its number right of its
// line when the next mark stands clear of it (a closing mark just after
// the last fraction), else goes without. No number lies over another.
TEST_F(GraphPaint, EveryNumberThatHasRoomBesideItsLineIsDrawn) {
    struct Case {
        const char* what;
        std::vector<int> columns;  // each mark's column on a 400 px plot
        std::vector<int> numbers;
        std::vector<char> side;  // 'L' left of the line, 'R' right of it, '-' no number
    };
    const Case cases[] = {
        {"marks 12 px apart", {40, 52, 64, 76, 88, 100, 112, 124, 136, 148}, {8, 9, 10, 11, 12, 13, 14, 15, 16, 17},
         {'L', 'L', 'L', 'L', 'L', 'L', 'L', 'L', 'L', 'L'}},
        {"a closing mark 4 px after the last", {100, 112, 124, 128}, {4, 5, 6, 7}, {'L', 'L', 'L', 'R'}},
        {"a mark 4 px on, the next 12 px on", {100, 112, 116, 128, 150}, {10, 11, 12, 13, 14},
         {'L', 'L', '-', 'L', 'L'}},
        {"two-digit closing mark 3 px on", {200, 212, 215}, {18, 19, 20}, {'L', 'L', 'R'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GraphTestHost h;
        h.runData = true;
        // One unit a pixel: a mark at x = its column, rising from a 0 row before it.
        std::vector<double> x, y;
        for (size_t k = 0; k < c.columns.size(); ++k) {
            x.push_back(c.columns[k] - 0.5);
            y.push_back(0);
            x.push_back(c.columns[k]);
            y.push_back(1);
            h.fractions[double(c.columns[k])] = c.numbers[k];
        }
        CGraph g;
        g.SetMainWindow(&h);
        MarksContent(g, {0.0, 400.0});
        g.SetSeriesData(x.data(), y.data(), int(x.size()), 9, kSeriesFractionMarks, 1.0, MarkLabels(h, x));
        const QImage image = RenderGraph(g, 400, 200);
        const std::vector<CGraph::PaintedMark> drawn = g.PaintedMarks();
        ASSERT_EQ(drawn.size(), c.columns.size());
        for (size_t k = 0; k < drawn.size(); ++k) {
            const CGraph::PaintedMark& m = drawn[k];
            SCOPED_TRACE(c.numbers[k]);
            EXPECT_EQ(m.x, c.columns[k]);
            EXPECT_EQ(ColumnExtent(image, m.x), std::make_pair(180, 199)) << "its line";
            if (c.side[k] == '-') {
                EXPECT_TRUE(m.text.isEmpty()) << m.text.toStdString();
                continue;
            }
            EXPECT_EQ(m.text.toStdString(), std::to_string(c.numbers[k]));
            if (c.side[k] == 'L') EXPECT_LT(m.box.right(), m.x);
            else EXPECT_GT(m.box.left(), m.x);
            EXPECT_GT(InkInRect(image, m.box), 0) << "its number's pixels";
            for (size_t o = 0; o < k; ++o)
                if (!drawn[o].text.isEmpty()) EXPECT_FALSE(m.box.intersects(drawn[o].box)) << "over " << c.numbers[o];
        }
    }
}

TEST_F(GraphPaint, MarkNeedsARiseOfMoreThanFiftyPixels) {
    MarksContent(graph, {0.0, 10.0});
    std::vector<double> x{0, 1, 2, 3}, y{0, 0, 1, 1};
    graph.SetSeriesData(x.data(), y.data(), 4, 9, kSeriesFractionMarks, 1.0);
    EXPECT_EQ(InkInRect(RenderGraph(graph, 200, 100), QRect(0, 0, 200, 100)), 0);  // 50 px
    EXPECT_GT(InkInRect(RenderGraph(graph, 200, 102), QRect(0, 0, 200, 102)), 0);  // 51 px

    // A positive first value is a mark of its own.
    std::vector<double> x2{0, 1}, y2{1, 1};
    graph.SetSeriesData(x2.data(), y2.data(), 2, 9, kSeriesFractionMarks, 1.0);
    EXPECT_GT(InkInRect(RenderGraph(graph, 200, 100), QRect(0, 0, 3, 100)), 0);
}

TEST_F(GraphPaint, CursorLinesAndTheirTitles) {
    host.markerCount = 1;
    graph.SetPlotReady(true);
    graph.SetXRange(0.0, 10.0);
    graph.SetCursors(true, {2.5});
    QImage image = RenderGraph(graph, 200, 100);
    EXPECT_EQ(ColumnExtent(image, 50), std::make_pair(1, 99));
    EXPECT_EQ(host.titles.back(), "Cursor: 2.50 mm");

    // Sample-number axis: halves round up, whole numbers in the title.
    host.xAxisType = XAxisKind::kSamples;
    graph.SetXRange(0.0, 200.0);
    graph.SetCursors(true, {12.5});
    image = RenderGraph(graph, 200, 100);
    EXPECT_EQ(ColumnExtent(image, 13), std::make_pair(1, 99));
    EXPECT_EQ(host.titles.back(), "Cursor: 13");

    // Outside the range: no line, the title still follows.
    graph.SetCursors(true, {300.0});
    image = RenderGraph(graph, 200, 100);
    EXPECT_EQ(InkInRect(image, image.rect()), 0);
    EXPECT_EQ(host.titles.back(), "Cursor: 300");

    // While recording the page's own markers get no title.
    host.recording = true;
    const size_t before = host.titles.size();
    RenderGraph(graph, 200, 100);
    EXPECT_EQ(host.titles.size(), before);
}

// A marker in move mode: a dotted square of 16 px around the cursor at its row.
TEST_F(GraphPaint, MovingMarkerGetsItsSquare) {
    host.markerCount = 1;
    host.markerMoving = true;
    host.markerRow = 50;
    graph.SetPlotReady(true);
    graph.SetXRange(0.0, 10.0);
    graph.SetCursors(true, {5.0});
    const QImage image = RenderGraph(graph, 200, 100);
    EXPECT_GT(InkInRect(image, QRect(93, 43, 6, 1)), 0);   // top edge, left half
    EXPECT_GT(InkInRect(image, QRect(102, 58, 7, 1)), 0);  // bottom edge, right half
    EXPECT_GT(InkInRect(image, QRect(108, 44, 1, 14)), 0); // right side
    EXPECT_EQ(InkInRect(image, QRect(110, 40, 10, 20)), 0);

    // At the top edge the square loses the sides that would leave the plot.
    host.markerRow = 3;
    const QImage clipped = RenderGraph(graph, 200, 100);
    EXPECT_EQ(InkInRect(clipped, QRect(93, 0, 6, 1)), 0);
    EXPECT_GT(InkInRect(clipped, QRect(93, 11, 6, 1)), 0);  // bottom edge stays
}

TEST_F(GraphPaint, DeadVolumeLineTrailsTheFirstCursor) {
    // A dead volume of 1 mm.
    MarksContent(graph, {0.0, 10.0}, {0.0, 5.0}, {0.0, 5.0}, 0.1, 0.0, XAxisKind::kPosition, -1.0);
    graph.SetCursors(true, {2.5});
    const QImage image = RenderGraph(graph, 200, 100);
    EXPECT_EQ(image.pixel(30, 50), qRgb(0, 255, 0));
    EXPECT_EQ(ColumnExtent(image, 30), std::make_pair(1, 99));
}

TEST_F(GraphPaint, AlignBracketWinsOverZoomBox) {
    graph.SetPlotReady(true);
    graph.BeginZoomRect(10, 10);
    graph.ExtendZoomRect(150, 90);
    QImage image = RenderGraph(graph, 200, 100);
    EXPECT_GT(InkInRect(image, QRect(150, 11, 1, 78)), 0);

    graph.BeginAlignRect(20, 50);
    graph.ExtendAlignRect(80, 50);
    image = RenderGraph(graph, 200, 100);
    EXPECT_EQ(InkInRect(image, QRect(150, 11, 1, 78)), 0);
    EXPECT_EQ(ColumnExtent(image, 20), std::make_pair(30, 70));
    EXPECT_EQ(ColumnExtent(image, 80), std::make_pair(30, 70));
    EXPECT_EQ(image.pixel(50, 50), qRgb(1, 0, 0));
    int x = 0, y = 0;
    EXPECT_TRUE(graph.GetAlignRectStart(x, y));
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(20, 50));
    graph.ClearAlignRect();
    EXPECT_FALSE(graph.GetAlignRectStart(x, y));
}

TEST_F(GraphPaint, ZeroWidthRangesAndMissingValues) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();

    // Both ranges of zero width: the point sits in the middle.
    graph.SetXRange(5.0, 5.0);
    graph.SetYRanges(2.0, 2.0, 2.0, 2.0, false);
    Series(0, {5.0, 5.0}, {2.0, 2.0});
    QImage image = RenderGraph(graph, 200, 100);
    EXPECT_FALSE(IsWhite(image, 100, 50));

    // NaN and infinite values are skipped and break the line.
    graph.SetXRange(0.0, 4.0);
    graph.SetYRanges(0.0, 2.0, 0.0, 2.0, false);
    Series(0, {0, 1, 2, 3, 4}, {1, 1, nan, 1, 1});
    Series(1, {0, 1, 2, 3, 4}, {0.5, inf, 0.5, -inf, 0.5});
    Series(2, {nan, 1, 2, 3, inf}, {1.5, 1.5, 1.5, 1.5, 1.5});
    image = RenderGraph(graph, 200, 100);
    EXPECT_FALSE(IsWhite(image, 25, 50));
    EXPECT_TRUE(IsWhite(image, 100, 50));
    EXPECT_FALSE(IsWhite(image, 175, 50));
    EXPECT_EQ(InkInRect(image, QRect(0, 74, 200, 3)), 0);  // series 1 has no two neighbours
    EXPECT_EQ(InkInRect(image, QRect(0, 24, 49, 3)), 0);   // series 2 from x = 1 to 3 only
    EXPECT_GT(InkInRect(image, QRect(50, 24, 101, 3)), 100);

    // Undefined ranges and log mapping of values without a logarithm.
    graph.SetYRanges(nan, inf, -inf, nan, true);
    Series(3, {0, 1, 2}, {-1.0, 0.0, 1.0});
    image = RenderGraph(graph, 200, 100);
    EXPECT_EQ(image.width(), 200);

    // Nothing to store: an empty series stays empty.
    std::vector<double> none;
    graph.SetSeriesData(none.data(), none.data(), 0, 4, 1, 1.0);
    EXPECT_FALSE(graph.HasSeriesData(4));
}

// A sample without an O.D. holds the missing-value marker: it is a gap like
// NaN, not a drop to -10000, also with a gain on the series and when the
// series is copied with a factor.
TEST_F(GraphPaint, MissingValueMarkerBreaksTheLine) {
    const double missing = export_format::kMissingValue;
    graph.SetXRange(0.0, 4.0);
    graph.SetYRanges(0.0, 2.0, 0.0, 2.0, false);
    Series(0, {0, 1, 2, 3, 4}, {1, 1, missing, 1, 1}, 1);
    graph.SetYScale(1, 2.0);
    Series(1, {0, 1, 2, 3, 4}, {0.25, 0.25, missing + 0.05, 0.25, 0.25}, 1);
    std::vector<double> x{0, 1, 2, 3, 4}, y{0.75, missing, 0.75, 0.75, 0.75};
    graph.SetSeriesData(x.data(), y.data(), 5, 2, 1, 2.0);
    const QImage image = RenderGraph(graph, 200, 100);
    EXPECT_FALSE(IsWhite(image, 25, 50));  // series 0 left of the gap
    EXPECT_FALSE(IsWhite(image, 175, 50));
    // Nothing between x = 1 and x = 3 in series 0 (row 50) and 1 (row 75),
    // and no line falls towards the bottom edge anywhere.
    EXPECT_EQ(InkInRect(image, QRect(51, 0, 98, 23)), 0) << "series 2 lies at 1.5, row 25";
    EXPECT_EQ(InkInRect(image, QRect(51, 27, 98, 73)), 0);
    EXPECT_EQ(InkInRect(image, QRect(0, 90, 200, 10)), 0);
    double px = 0, py = 0;
    ASSERT_TRUE(graph.GetSeriesPoint(0, 2, px, py));
    EXPECT_TRUE(std::isnan(py));
    ASSERT_TRUE(graph.GetSeriesPoint(2, 0, px, py));
    EXPECT_EQ(py, 1.5);  // real values still take the factor
    ASSERT_TRUE(graph.GetSeriesPoint(2, 1, px, py));
    EXPECT_TRUE(std::isnan(py));
    // Series 2 from x = 2 on only.
    EXPECT_EQ(InkInRect(image, QRect(0, 24, 99, 3)), 0);
    EXPECT_GT(InkInRect(image, QRect(101, 24, 99, 3)), 50);
}

// Per-column decimation draws the same picture as every segment.
TEST_F(GraphPaint, DecimationKeepsEveryColumnsExtent) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> noise(-0.05, 0.05);
    std::uniform_int_distribution<int> spike(0, 400);
    const int n = 40000;
    std::vector<double> x(n), y(n);
    for (int i = 0; i < n; ++i) {
        x[i] = i * 0.01;
        y[i] = 1.0 + 0.5 * std::sin(i * 0.002) + noise(random);
        if (spike(random) == 0) y[i] += spike(random) % 2 ? 2.5 : -0.9;
    }
    graph.SetXRange(0.0, n * 0.01);
    graph.SetYRanges(0.0, 4.0, 0.0, 4.0, false);
    graph.SetSeriesData(x.data(), y.data(), n, 0, 1, 1.0);

    graph.SetColumnDecimation(false);
    const QImage full = RenderGraph(graph, 300, 200);
    graph.SetColumnDecimation(true);
    const QImage reduced = RenderGraph(graph, 300, 200);
    int spikes = 0;
    for (int col = 0; col < 300; ++col) {
        const auto a = ColumnExtent(full, col), b = ColumnExtent(reduced, col);
        EXPECT_EQ(a, b) << "column " << col;
        if (a.second - a.first > 40) ++spikes;
    }
    EXPECT_GT(spikes, 10);  // the series really is spiky
}

}  // namespace
