// The printed graph page: its inch layout at any resolution, the series
// and fraction marks in target dots, the image formats chosen by name, the
// image write through the atomic replace, and the settings summary's
// three columns.
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graph/graph.h"
#include "graph/graph_print_host.h"
#include "graph/graph_print_info.h"
#include "graph/print_frame.h"
#include "graph/print_graph_data.h"
#include "graph/settings_static.h"
#include "platform/file_system.h"
#include "platform/text_file.h"
#include "tests/graph/graph_test_host.h"
#include "tests/support/scratch_dir.h"

namespace {

struct Geometry {
    bool landscape;
    int dpi;
    int controlW, controlH;
    int W, H, L, T;
};

}  // namespace

TEST(GraphPrint, PageGeometryFollowsTheInchLayoutAtAnyResolution) {
    EnsureQtApp();
    const Geometry cases[] = {
        // Portrait at 300 dpi, a control 1.3 times as wide as high: 5 inches
        // wide, 2 inches from the left, 3.5 from the top.
        {false, 300, 520, 400, 1500, 1153, 600, 1050},
        // Landscape at 100 dpi (a saved image): 9.5 inches, corner (75, 120).
        {true, 100, 463, 286, 950, 586, 75, 120},
        // Landscape at 600 dpi.
        {true, 600, 463, 286, 5700, 3520, 450, 720},
    };
    for (const Geometry& g : cases) {
        SCOPED_TRACE(g.dpi);
        GraphPrintInfo info;
        info.landscape = g.landscape;
        info.dpi = g.dpi;
        const PrintFrame f = PrintFrame::Make(info, g.controlW, g.controlH);
        EXPECT_NEAR(f.W, g.W, 1);
        EXPECT_NEAR(f.H, g.H, 1);
        EXPECT_EQ(f.L, g.L);
        EXPECT_EQ(f.T, g.T);
        EXPECT_EQ(f.R, f.L + f.W);
        EXPECT_EQ(f.B, f.T + f.H);
        EXPECT_EQ(f.c, int(0.2 * g.dpi));
    }
    // 100 dpi keeps 8 point text as the screen has it; 300 dpi scales it by S.
    GraphPrintInfo at100, at300;
    at100.landscape = at300.landscape = true;
    at100.dpi = 100;
    at300.dpi = 300;
    const PrintFrame small = PrintFrame::Make(at100, 950, 600);
    const PrintFrame large = PrintFrame::Make(at300, 950, 600);
    EXPECT_EQ(small.textFont.pixelSize(), 11);
    EXPECT_NEAR(large.textFont.pixelSize(), 11 * large.S, 2);
    EXPECT_GT(large.boldFont.pixelSize(), large.textFont.pixelSize());
}

TEST(GraphPrint, DrawsTheSeriesFrameAndMarksInTargetDots) {
    EnsureQtApp();
    GraphTestHost host;
    CGraph graph;
    graph.SetMainWindow(&host);
    graph.resize(463, 286);
    PlotContent content;
    content.x = {0.0, 40.0};
    content.y = content.yy = {0.0, 1.0};
    // A rising line across the plot, in series 2's colour.
    const double x[] = {0.0, 40.0}, y[] = {0.0, 1.0};
    content.SetSeriesData(x, y, 2, 2, kSeriesAbsorbance, 1.0);
    content.series[2].color = 0x0000FF;
    // Fraction marks: a mark at x 10 and x 20.
    const double mx[] = {0.0, 10.0, 10.5, 20.0}, my[] = {0.0, 1.0, 0.0, 1.0};
    content.SetSeriesData(mx, my, 4, CGraph::kMarksSeries, kSeriesFractionMarks, 1.0);
    content.SetFractionLabels(CGraph::kMarksSeries, {-1, 1, -1, 2});
    content.marks = {true, true, 0.1, 0.0};
    content.series[CGraph::kMarksSeries].color = 0x00FF00;
    graph.SetContent(content);
    graph.SetPlotReady(true);

    QImage image(1100, 850, QImage::Format_RGB32);
    image.fill(Qt::white);
    GraphPrintInfo info;
    info.landscape = true;
    info.dpi = 100;
    {
        QPainter painter(&image);
        graph.DrawGraphToDC(painter, info, nullptr);
    }
    const PrintFrame f = PrintFrame::Make(info, 463, 286);
    // The frame two dots outside the plot, black.
    EXPECT_EQ(image.pixelColor(f.L - 2, (f.T + f.B) / 2), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(f.R + 2, (f.T + f.B) / 2), QColor(Qt::black));
    // The line passes through the plot's middle in red.
    bool red = false;
    for (int dy = -3; dy <= 3; ++dy)
        red = red || image.pixelColor((f.L + f.R) / 2, (f.T + f.B) / 2 + dy) == QColor(Qt::red);
    EXPECT_TRUE(red);
    // Each fraction mark is a tick rising from the bottom at its x.
    for (double mark : {10.0, 20.0}) {
        const int px = int(mark / 40.0 * f.W + 0.5) + f.L;
        EXPECT_EQ(image.pixelColor(px, f.B - 3), QColor(Qt::green)) << mark;
    }
    // Without a page nothing but the plot and the empty table: the top right
    // corner of the page stays white.
    EXPECT_EQ(image.pixelColor(1097, 2), QColor(Qt::white));
}

// The print draws each series on the axis its content names, as the screen
// does: a flat line at 1 lies halfway up on a left axis of 0..2 and a
// quarter up on a right axis of 0..4.
TEST(GraphPrint, EachSeriesIsPrintedOnTheAxisItsContentNames) {
    EnsureQtApp();
    for (YAxisSide side : {YAxisSide::kLeft, YAxisSide::kRight}) {
        GraphTestHost host;
        CGraph graph;
        graph.SetMainWindow(&host);
        graph.resize(463, 286);
        PlotContent content;
        content.x = {0.0, 40.0};
        content.y = {0.0, 2.0};
        content.yy = {0.0, 4.0};
        const double x[] = {0.0, 40.0}, y[] = {1.0, 1.0};
        content.SetSeriesData(x, y, 2, 2, kSeriesAbsorbance, 1.0);
        content.series[2].color = 0x0000FF;
        content.series[2].axis = side;
        graph.SetContent(content);

        QImage image(1100, 850, QImage::Format_RGB32);
        image.fill(Qt::white);
        GraphPrintInfo info;
        info.landscape = true;
        info.dpi = 100;
        {
            QPainter painter(&image);
            graph.DrawGraphToDC(painter, info, nullptr);
        }
        const PrintFrame f = PrintFrame::Make(info, 463, 286);
        auto redNear = [&](double share) {
            const int row = f.B - int(share * (f.B - f.T) + 0.5);
            bool red = false;
            for (int dy = -3; dy <= 3; ++dy) red = red || image.pixelColor((f.L + f.R) / 2, row + dy) == QColor(Qt::red);
            return red;
        };
        EXPECT_EQ(redNear(0.5), side == YAxisSide::kLeft);
        EXPECT_EQ(redNear(0.25), side == YAxisSide::kRight);
    }
}

TEST(GraphPrint, ImageFormatComesFromTheNamesLastThreeCharacters) {
    const std::pair<const char*, const char*> cases[] = {
        {"a.png", "PNG"}, {"a.PNG", "PNG"}, {"a.tif", "TIFF"}, {"a.TIF", "TIFF"}, {"a.tiff", "TIFF"},
        {"a.TIFF", "TIFF"}, {"a.bmp", "BMP"}, {"a.jpg", "BMP"}, {"a", "BMP"}, {"", "BMP"},
    };
    for (const auto& [name, format] : cases) EXPECT_STREQ(CPrintGraphData::ImageFormatForPath(name), format) << name;
}

TEST(GraphPrint, ImagesReadBackAndAFailedWriteKeepsTheEarlierPicture) {
    EnsureQtApp();
    const std::string dir = TestScratchDir();
    QImage image(1100, 850, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (const char* name : {"g.bmp", "g.png", "g.tif", "g.jpg"}) {
        const std::string path = platform::JoinPath(dir, name);
        ASSERT_TRUE(CPrintGraphData::WriteImage(image, path)) << name;
        const QImage back(QString::fromStdString(path));
        EXPECT_EQ(back.size(), QSize(1100, 850)) << name;
    }
    // "g.jpg" holds BMP data.
    std::string bytes;
    ASSERT_TRUE(platform::ReadFileBytes(platform::JoinPath(dir, "g.jpg"), bytes));
    EXPECT_EQ(bytes.substr(0, 2), "BM");

    // A disk that fills during the write leaves the earlier picture whole.
    const std::string kept = platform::JoinPath(dir, "g.png");
    std::string before;
    ASSERT_TRUE(platform::ReadFileBytes(kept, before));
    QImage other(1100, 850, QImage::Format_RGB32);
    other.fill(Qt::black);
    platform::SetAtomicReplaceFailureForTest(100);
    EXPECT_FALSE(CPrintGraphData::WriteImage(other, kept));
    platform::SetAtomicReplaceFailureForTest(-1);
    std::string after;
    ASSERT_TRUE(platform::ReadFileBytes(kept, after));
    EXPECT_EQ(after, before);
    // A folder that does not exist: nothing written.
    EXPECT_FALSE(CPrintGraphData::WriteImage(image, platform::JoinPath(dir, "no/such/folder/g.png")));
}

TEST(SettingsStatic, SplitsTheLinesIntoThreeColumns) {
    EnsureQtApp();
    struct Case {
        int lines;
        size_t left, middle, right;
    } cases[] = {{7, 2, 2, 3}, {2, 0, 0, 2}, {0, 0, 0, 0}, {16, 5, 5, 6}, {3, 1, 1, 1}};
    for (const Case& c : cases) {
        CSettingsStatic panel;
        std::vector<std::string> lines;
        for (int i = 0; i < c.lines; ++i) lines.push_back("line " + std::to_string(i));
        panel.SetSummaryLines(lines);
        EXPECT_EQ(panel.Column(0).size(), c.left) << c.lines;
        EXPECT_EQ(panel.Column(1).size(), c.middle) << c.lines;
        EXPECT_EQ(panel.Column(2).size(), c.right) << c.lines;
        if (c.lines > 0) {
            EXPECT_EQ(panel.Column(2).back(), lines.back());
        }
    }
}
