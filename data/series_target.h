#pragma once
// What a data set needs of a plot to draw one of its series. The plot control
// implements it (data/ never includes the graph folder); tests record the calls.
class SeriesTarget {
public:
    virtual ~SeriesTarget() = default;
    // Copies count values of both arrays into series `series` of kind `kind`
    // (0 raw counts, 1 absorbance, 2 fluorescence, 3 event marks), y times
    // yFactor. The arrays are not kept.
    virtual void SetSeriesData(const double* x, const double* y, int count, int series, int kind,
                               double yFactor) = 0;
    // Vertical offset of a series in O.D.
    virtual void SetSeriesYOffset(int series, double offset) = 0;
    virtual void SetXScale(int series, double factor) = 0;
    virtual void SetYScale(int series, double factor) = 0;
    // The series is not drawn until its next data.
    virtual void HideSeries(int series) {}
};
