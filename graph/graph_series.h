#pragma once
// Records of the plot control: one series slot, its event-mark style, the
// axis ranges, the cursor lines and the two drag shapes.
#include <vector>

#include "platform/gdi_style.h"

// A colour as 0x00BBGGRR, the layout the stored settings use.
using GraphColor = platform::ColorRef;

// 0xFFFFFF marks a series that has no colour yet.
inline constexpr GraphColor kNoSeriesColor = 0xFFFFFF;

// The axis a series is drawn against: the left (Y) or the right (YY).
enum class YAxisSide { kLeft, kRight };

enum SeriesKind : int {
    kSeriesRawCounts = 0,
    kSeriesAbsorbance = 1,
    kSeriesFluorescence = 2,
    kSeriesFractionMarks = 3,
};

struct SeriesEventMarks {
    bool enabled = false;
    bool asFractionMarks = false;  // labelled marks rising from the bottom edge
    double markHeight = 0.0;       // share of the plot height
    double xOffset = 0.0;          // mm
    // Fraction 0 is left blank while a live run that starts at a distance
    // records; a stored file shows its "0".
    bool zeroLabelled = true;
};

struct GraphSeries {
    int count = 0;
    std::vector<double> x;  // both empty or both holding at least count values
    std::vector<double> y;
    int kind = kSeriesRawCounts;
    YAxisSide axis = YAxisSide::kLeft;
    GraphColor color = kNoSeriesColor;
    int penWidth = 1;
    double xScale = 1.0;
    double yScale = 1.0;
    int yPixelOffset = 0;
    SeriesEventMarks marks;
    double appliedXOffset = 0.0;  // the marks' x offset the stored x values carry
    // A marks series: each point's fraction label as the page numbers it
    // (>= 0 the number, -1 none, -2 "0" right of its line, -3 "A", -4 "M1").
    std::vector<int> labels;

    bool HasArrays() const { return !y.empty(); }
};

struct AxisRange {
    double min = 0.0;
    double max = 0.0;
    double Span() const { return max - min; }
};

// Client pixels: (x0, y0) where the drag began, (x1, y1) the current point.
struct DragRect {
    int x0 = 0;
    int y0 = 0;
    int x1 = 0;
    int y1 = 0;
};

struct GraphCursors {
    bool show = false;
    std::vector<double> positions;  // data units
};
