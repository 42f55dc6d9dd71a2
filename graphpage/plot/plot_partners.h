#pragma once
// What the plot drives of the rooms above it: the data markers (markers
// room), the opened file and the compare view (files room). Those rooms
// implement these, so the plot reaches them without including them.
// GUI thread only.
#include <optional>
#include <string>

#include "data/sample_record.h"

class DataBundle;
class PageAdjustmentPanels;

// The page's data markers (DataMarkers).
class PlotMarkers {
public:
    virtual double GetActiveMarkerX() const = 0;
    // The sample a marker at x reads; rowX, when given, gets its row's X.
    virtual std::optional<SampleRecord> CurrentSampleAt(double x, double* rowX = nullptr) = 0;
    // The readout box of marker i, or null.
    virtual DataBundle* MarkerReadout(int i) const = 0;
    virtual void ClearMarkerReadouts() = 0;
    // The graph moved or changed size.
    virtual void OnPageResized() = 0;
    virtual void KeepActiveMarkerInView(bool updateText) = 0;
    virtual void UpdateVisibleWindow(bool updateText, bool snapToData) = 0;
    virtual void RefillDisplayRings() = 0;
    virtual void StepActiveDataMarker(bool left) = 0;

protected:
    ~PlotMarkers() = default;
};

// The page's opened data file (DataFileViewer), as the overlay uses it.
class PlotOpenedFile {
public:
    // The data-file chooser; nothing when the user cancelled.
    virtual std::optional<std::string> AskOpenDataFile() = 0;
    virtual void SetDataFileFolder(const std::string& path) = 0;
    virtual const std::string& CurrentFileName() const = 0;
    virtual void ShowCurrentFileName() = 0;

protected:
    ~PlotOpenedFile() = default;
};

// The compare view (CompareWindow), as the trace boxes and the markers see it.
class PlotCompareView {
public:
    // Its four adjustment panels.
    virtual const PageAdjustmentPanels& Panels() const = 0;
    // A trace box was clicked: the compared channel follows.
    virtual void ApplyTraceChoice(int trace, bool checked) = 0;
    virtual void ClearTraceTitles() = 0;

protected:
    ~PlotCompareView() = default;
};
