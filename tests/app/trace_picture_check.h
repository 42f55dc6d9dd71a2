#pragma once
// Where a trace of the GRAPH page's plot stands in its picture: every stored
// point of a series, mapped onto the axis the test names, must lie inside
// the plot, and the graph's own picture must show the series' colour there.
// The sample record (a member named "slots") before any Qt header.
#include "graphpage/plot/live_display_host.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "graph/graph.h"
#include "platform/gdi_style.h"

// Series s of graph, read against yMin..yMax (the axis it belongs on) over
// the view's X range. Returns the number of points checked.
// minShown: the share of the points the picture must show in the series'
// colour (where traces cross, a later one covers an earlier one's pixels).
// A point under a fraction number is not looked for: the numbers are drawn
// last, on their own ground, over the traces.
inline int ExpectTraceInsidePlot(CGraph& graph, int s, const LiveView& view, double yMin, double yMax,
                                 const std::string& what, double minShown = 0.9) {
    const QImage picture = graph.grab().toImage();
    std::vector<QRect> numbers;
    for (const CGraph::PaintedMark& m : graph.PaintedMarks())
        if (!m.text.isEmpty()) numbers.push_back(m.box);
    const int W = graph.width(), H = graph.height();
    const GraphColor color = graph.GetSeriesColor(s);
    // A flat range is drawn widened, as the graph widens it.
    const AxisRange range = CGraph::DrawableRange(AxisRange{yMin, yMax});
    yMin = range.min;
    yMax = range.max;
    auto colorNear = [&](int px, int py) {
        for (int x = px - 2; x <= px + 2; ++x)
            for (int y = py - 2; y <= py + 2; ++y) {
                if (!picture.valid(x, y)) continue;
                const QRgb rgb = picture.pixel(x, y);
                if (platform::Rgb(qRed(rgb), qGreen(rgb), qBlue(rgb)) == color) return true;
            }
        return false;
    };
    int checked = 0, outside = 0, seen = 0;
    for (int j = 0; j < graph.GetSeriesCount(s); ++j) {
        double x = 0, y = 0;
        if (!graph.GetSeriesPoint(s, j, x, y) || !std::isfinite(y)) continue;
        const double fx = (x * graph.GetXScale(s) - view.xMin) / (view.xMax - view.xMin) * W;
        if (fx < 2 || fx > W - 2) continue;
        const double fy = (y * graph.GetYScale(s) - yMin) / (yMax - yMin) * H;
        const int px = int(fx + 0.5);
        const int py = H - int(fy + 0.5) + graph.GetSeriesYPixelOffset(s);
        ++checked;
        if (py < 0 || py > H) {
            if (++outside <= 3) ADD_FAILURE() << what << ": point " << j << " (" << x << ", " << y << ") at row " << py
                                              << " outside 0.." << H;
            continue;
        }
        if (std::any_of(numbers.begin(), numbers.end(), [&](const QRect& r) { return r.contains(px, py); })) {
            --checked;
            continue;
        }
        if (colorNear(px, py)) ++seen;
    }
    EXPECT_EQ(outside, 0) << what;
    EXPECT_GE(seen, checked * minShown) << what << ": the picture shows " << seen << " of " << checked << " points";
    return checked;
}
