/*
 * Stores a data set's channels in the plot value's series slots, where an index outside 0 to 9 is
 * silently ignored.
 */
#include "graph/plot_content.h"

void PlotContent::SetSeriesData(const double* x, const double* y, int count, int series, int kind,
                                double yFactor) {
    if (!Valid(series)) return;
    PlotSeriesContent& s = this->series[size_t(series)];
    s.kind = kind;
    s.hidden = false;
    // Labels belong to the old points, so SetFractionLabels has to run after this call; scales,
    // offset, axis and colour stay as they were.
    s.labels.clear();
    if (count <= 0 || !x || !y) {
        s.x.clear();
        s.y.clear();
        return;
    }
    s.x.assign(x, x + count);
    s.y.assign(y, y + count);
    // The factor is worked into the copied y values, unlike yScale, which is only stored.
    if (yFactor != 1.0) {
        for (double& v : s.y) v *= yFactor;
    }
}

void PlotContent::SetSeriesYOffset(int series, double offset) {
    if (Valid(series)) this->series[size_t(series)].yOffset = offset;
}

void PlotContent::SetXScale(int series, double factor) {
    if (Valid(series)) this->series[size_t(series)].xScale = factor;
}

void PlotContent::SetYScale(int series, double factor) {
    if (Valid(series)) this->series[size_t(series)].yScale = factor;
}

void PlotContent::HideSeries(int series) {
    if (Valid(series)) this->series[size_t(series)].hidden = true;
}

void PlotContent::SetFractionLabels(int series, std::vector<int> labels) {
    if (Valid(series)) this->series[size_t(series)].labels = std::move(labels);
}
