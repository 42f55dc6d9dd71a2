#pragma once
// What the data markers (DataMarkers) ask of the page they sit on: the
// page's window, graph and parts they read the shown data from, the
// compare view and overlay whose readouts they fill, and the page's answers
// about its traces. GraphPageHosts answers. GUI thread only.
#include <functional>
#include <string>

#include <QString>

class CGraph;
class CWindowSizer;
class DataMarkers;
class DataSet;
class GraphPageOverlay;
class GraphPageTraces;
class GraphPageWindow;
class LiveAxis;
class LiveDisplay;
class LiveIntake;
class OverlayAdjustmentPanels;
class PlotCompareView;
class PrefsStore;
class RunState;
struct LiveView;

class DataMarkersHost {
public:
    virtual ~DataMarkersHost() = default;

    virtual const std::string& StartDir() const = 0;
    // Null once the window has gone.
    virtual GraphPageWindow* PageWindow() = 0;
    virtual CGraph& Graph() = 0;
    virtual RunState& Run() = 0;
    virtual LiveIntake& Intake() = 0;
    virtual LiveView& View() = 0;
    virtual LiveAxis& Axis() = 0;
    virtual LiveDisplay& Display() = 0;
    virtual GraphPageTraces& Traces() = 0;
    virtual PrefsStore& Prefs() = 0;
    virtual PlotCompareView& CompareView() = 0;
    // Null in a page without them.
    virtual GraphPageOverlay* OverlayIfAny() = 0;
    virtual OverlayAdjustmentPanels* OverlayPanelsIfAny() const = 0;
    // Null before the window has one.
    virtual CWindowSizer* WindowSizer() = 0;
    // The markers of this main window's compare window while it is shown
    // (the arrow keys step those); null otherwise.
    virtual DataMarkers* ShownPartnerMarkers() = 0;
    // Runs fn from the event loop; dropped once the page has gone.
    virtual void Post(std::function<void()> fn) = 0;

    virtual bool IsCompareMode() const = 0;
    virtual bool IsTraceShown(int trace) const = 0;
    virtual bool IsDualFluorescence() const = 0;
    virtual bool HasOverlay() const = 0;
    // The overlay's data set when it was read (null otherwise).
    virtual const DataSet* GetOverlayDataSet() const = 0;
    virtual QString FormatSampleTime(int sample) const = 0;
    virtual void UpdateTickLabels() = 0;
};
