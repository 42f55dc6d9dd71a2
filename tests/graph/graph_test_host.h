#pragma once
// A host page for plot-control tests: every answer is a plain field.
#include <QImage>
#include <QPainter>

#include <map>
#include <vector>

#include "graph/graph.h"
#include "shell/detection_modes.h"
#include "tests/support/qt_app.h"

struct GraphTestHost : GraphHost {
    XAxisKind xAxisType = XAxisKind::kPosition;
    bool compareMode = false;
    bool fluorescence = false;
    bool absAOnYY = false;
    DetectionMode detectionMode = DetectionMode::kSingleUv;
    bool recording = false;
    bool session = false;
    bool startDistance = false;
    bool runData = false;
    bool liveView = false;
    double deadVolume = 0.0;
    std::map<double, int> fractions;  // x -> the fraction label a page hands; -1 elsewhere
    int markerCount = 0;
    bool markerMoving = false;
    int markerRow = 0;
    std::vector<QString> titles;
    int readoutUpdates = 0;

    XAxisKind GetXAxisType() const override { return xAxisType; }
    bool IsCompareMode() const override { return compareMode; }
    bool IsFluorescenceMode() const override { return fluorescence; }
    bool IsAbsAOnYYAxis() const override { return absAOnYY; }
    DetectionMode GetDetectionMode() const override { return detectionMode; }
    bool IsRecording() const override { return recording; }
    bool HasSession() const override { return session; }
    bool HasStartDistance() const override { return startDistance; }
    bool HasRunData() const override { return runData; }
    bool IsLiveViewShown() const override { return liveView; }
    double GetDeadVolumeDistance() const override { return deadVolume; }
    int GetDataMarkerCount() const override { return markerCount; }
    bool IsDataMarkerMoving(int) const override { return markerMoving; }
    int GetDataMarkerRow(int) const override { return markerRow; }
    void SetDataMarkerTitle(int, const QString& title) override { titles.push_back(title); }
    void UpdateDataMarkerReadouts() override { ++readoutUpdates; }
};

// The labels a page hands with marks at x: the host's table's, -1 elsewhere.
inline std::vector<int> MarkLabels(const GraphTestHost& h, const std::vector<double>& x) {
    std::vector<int> labels;
    for (double v : x) {
        const auto it = h.fractions.find(v);
        labels.push_back(it == h.fractions.end() ? -1 : it->second);
    }
    return labels;
}

// Hands the graph a content of fraction marks of the given style and
// ranges and no series yet; a test then feeds series as a run's refresh
// does.
inline void MarksContent(CGraph& g, AxisRange x, AxisRange y = {0.0, 5.0}, AxisRange yy = {0.0, 5.0},
                         double markHeight = 0.1, double markXOffset = 0.0,
                         XAxisKind axis = XAxisKind::kPosition, double deadVolumeShift = 0.0,
                         bool zeroLabelled = true) {
    PlotContent c;
    c.xAxis = axis;
    c.x = x;
    c.y = y;
    c.yy = yy;
    c.marks = {true, true, markHeight, markXOffset, zeroLabelled};
    c.deadVolumeShift = deadVolumeShift;
    g.SetContent(c);
}

// Renders the graph as a paint of a window of width x height would.
inline QImage RenderGraph(CGraph& graph, int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::gray);
    QPainter painter(&image);
    graph.Render(painter, width, height);
    return image;
}

inline bool IsWhite(const QImage& image, int x, int y) {
    return image.pixel(x, y) == qRgb(255, 255, 255);
}

// Topmost and bottommost non-white row of a column; {-1, -1} when blank.
inline std::pair<int, int> ColumnExtent(const QImage& image, int x) {
    int top = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        if (IsWhite(image, x, y)) continue;
        if (top < 0) top = y;
        bottom = y;
    }
    return {top, bottom};
}

inline int InkInRect(const QImage& image, const QRect& r) {
    int ink = 0;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            if (image.valid(x, y) && !IsWhite(image, x, y)) ++ink;
        }
    }
    return ink;
}

// Base of fixtures that hold widgets: the application exists before them.
struct QtAppFirst {
    QtAppFirst() { EnsureQtApp(); }
};
