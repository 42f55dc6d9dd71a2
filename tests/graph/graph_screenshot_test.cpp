// A picture of a run with peaks and fraction marks, kept for a look by eye.
#include <gtest/gtest.h>

#include <QDir>

#include <cmath>

#include "tests/graph/graph_test_host.h"

namespace {

// The marks numbered 1, 2, ... as the page hands them.
struct NumberedMarks : GraphTestHost {
    std::vector<double> markPositions;
};

TEST(GraphScreenshot, RunWithPeaksAndFractionMarks) {
    EnsureQtApp();
    NumberedMarks host;
    host.runData = true;
    host.markerCount = 1;
    CGraph graph;
    graph.SetMainWindow(&host);
    graph.resize(1100, 850);
    graph.SetShowGrid(true);
    MarksContent(graph, {0.0, 80.0}, {0.0, 2.0}, {0.0, 4.0});  // the position axis: grid at tenths

    const int n = 8000;
    std::vector<double> x(n), absA(n), absB(n), ratio(n), marks(n, 0.0);
    for (int i = 0; i < n; ++i) {
        x[i] = i * 0.01;
        const double peakA = std::exp(-std::pow((x[i] - 22.0) / 2.0, 2)) * 1.4 +
                             std::exp(-std::pow((x[i] - 51.0) / 3.5, 2)) * 0.8;
        const double peakB = std::exp(-std::pow((x[i] - 30.0) / 2.5, 2)) * 1.1;
        absA[i] = 0.15 + 0.002 * x[i] + peakA;
        absB[i] = 0.10 + peakB;
        ratio[i] = absA[i] / absB[i];
        if (i > 0 && i % 800 == 0) {
            marks[i] = 1.0;
            host.markPositions.push_back(x[i]);
            host.fractions[x[i]] = int(host.markPositions.size());
        }
    }
    graph.SetSeriesData(x.data(), absA.data(), n, 2, kSeriesAbsorbance, 1.0);
    graph.SetSeriesData(x.data(), absB.data(), n, 5, kSeriesAbsorbance, 1.0);
    graph.SetSeriesData(x.data(), ratio.data(), n, 6, kSeriesAbsorbance, 1.0);
    graph.SetSeriesData(x.data(), marks.data(), n, 9, kSeriesFractionMarks, 1.0, MarkLabels(host, x));
    graph.SetCursors(true, {40.0});

    const QImage image = RenderGraph(graph, 1100, 850);
    const QString folder = QString(TEST_OUTPUT_DIR) + "/graph_screenshot";
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(image.save(folder + "/live_run.png"));
    EXPECT_EQ(host.titles.back(), "Cursor: 40.00 mm");
    // Ten marks drawn: each mark's line stands at its position's column.
    for (double pos : host.markPositions) {
        const int px = int(pos / 80.0 * 1100 + 0.5);
        EXPECT_FALSE(IsWhite(image, px, 840)) << pos;
    }
}

}  // namespace
