#pragma once
// What the plot shows, as one value: the X axis kind, the axis ranges, each
// series with its data, kind, axis, colour, scales and visibility, the style of
// the fraction marks and their labels, the cursors. The page builds it from the
// file, the run or the overlay and hands it to the plot whole
// (CGraph::SetContent), which replaces everything shown before: a series the
// value lacks is gone.
#include <array>
#include <string>
#include <vector>

#include "data/series_target.h"
#include "graph/graph_series.h"
#include "shell/x_axis_kind.h"

struct PlotSeriesContent {
    std::vector<double> x;  // both empty (no series) or of one length
    std::vector<double> y;
    int kind = kSeriesRawCounts;
    // Decided by the page as it builds the content: the plot and its print
    // draw the series against it and ask nothing more.
    YAxisSide axis = YAxisSide::kLeft;
    // kNoSeriesColor: the plot's first free palette colour.
    GraphColor color = kNoSeriesColor;
    // Hidden: not drawn; a series the same origin showed keeps its colour
    // for when it is shown again. A series neither given nor hidden is gone.
    bool hidden = false;
    double xScale = 1.0;
    double yScale = 1.0;
    double yOffset = 0.0;  // in the units of the series' axis
    // The marks series: one fraction label a point, as GraphSeries::labels.
    std::vector<int> labels;

    bool HasData() const { return !hidden && !y.empty(); }
};

class PlotContent : public SeriesTarget {
public:
    static constexpr int kSeriesCount = 10;
    static constexpr int kMarksSeries = 9;

    // What is shown: a file's path, the live run, the compared files. The
    // colours of a series shown again under the same origin stay; under
    // another origin every series takes its colour as on a fresh plot.
    std::string origin;
    XAxisKind xAxis = XAxisKind::kPosition;
    AxisRange x{0.0, 30.0};
    AxisRange y{0.0, 5.0};
    AxisRange yy{0.0, 5.0};
    bool logScale = false;
    bool overlayShown = false;
    std::array<PlotSeriesContent, kSeriesCount> series;
    // The marks series' style; enabled also turns on the dead-volume line.
    SeriesEventMarks marks;
    // Added to the first cursor for the dead-volume line (minus that volume's mm).
    double deadVolumeShift = 0.0;
    GraphCursors cursors;

    // SeriesTarget: a data set draws its channels into the value.
    void SetSeriesData(const double* x, const double* y, int count, int series, int kind,
                       double yFactor) override;
    void SetSeriesYOffset(int series, double offset) override;
    void SetXScale(int series, double factor) override;
    void SetYScale(int series, double factor) override;
    // Not drawn now; shown again by the next data.
    void HideSeries(int series) override;
    // The fraction labels of the series' points, after its data.
    void SetFractionLabels(int series, std::vector<int> labels);

private:
    static bool Valid(int series) { return series >= 0 && series < kSeriesCount; }
};
