#pragma once
// What the live display asks of the GRAPH page. The page's graph queries
// (GraphHost) come with it, so one object answers both.
#include <string>
#include <vector>

#include "data/sample_record.h"
#include "graph/graph_host.h"

// The page's axis and display state that the live plots read and write.
struct LiveView {
    double xMin = 0.0;
    double xMax = 30.0;
    double yMin = 0.0;
    double yMax = 5.0;
    double yyMin = 0.0;
    double yyMax = 5.0;
    bool xAutoScale = false;
    bool yAutoScale = false;
    bool yyAutoScale = false;
    bool logScale = false;
    bool hideEventMarks = false;
    bool paused = false;
    bool zoomSaved = false;  // a FOCUS zoom holds the X range
};

class LiveDisplayHost : public GraphHost {
public:
    virtual LiveView& View() = 0;

    virtual bool HasRunHeader() const = 0;
    virtual bool HasLoadedFile() const { return false; }
    // Channel A / B not used (run-header flags, DetectionMode 2 only).
    virtual bool IsChannelADisabled() const { return false; }
    virtual bool IsChannelBDisabled() const { return false; }
    virtual bool IsOneDualChannelDisabled() const { return false; }
    virtual bool IsFluorescenceTraceShown() const { return false; }
    virtual bool HasEventMarkerData() const { return false; }
    // Fluorescence of a live sample: outputs 4 and 5 are the two computed
    // values. False without a session.
    virtual bool ComputeFluorescence(const SampleRecord& sample, double out[6]) const {
        return false;
    }
    // The newest n samples of the run list, oldest first (the last one is
    // the top). Taken under the run-list lock with a time-out; false when
    // the lock was busy.
    virtual bool CopyNewestRunSamples(int n, std::vector<SampleRecord>& out) = 0;
    virtual int GetRecordedCount() const = 0;
    // Text of the window-size count edit and its "HH:MM" reading.
    virtual std::string GetWindowSizeText() const { return {}; }
    virtual int HoursMinutesToSamples(const std::string& text) const { return 0; }

    // Called from reader threads: queue LiveDisplay::OnLiveRefresh on the GUI
    // thread (the page's new-samples message).
    virtual void PostLiveRefresh() = 0;

    // Page work the plots hand back.
    virtual void UpdatePositionSpeedLine() {}
    virtual void UpdateVisibleWindow() {}
    virtual void RequestAxisLabelUpdate() {}
    virtual void ShowYRangeEdits() {}
    virtual void ShowYYRangeEdits() {}
    virtual void RefillDisplayRings() {}
    virtual void PlotDataFile() {}
    virtual void PlotCompareFiles() {}
    virtual void DrawOverlayTraces(bool byPosition) {}
    // Ranges of the compare window or the loaded file.
    virtual void AutoScaleYFromFiles() {}
    virtual void AutoScaleYYFromFiles() {}
    // Widens min..max by the overlay's values.
    virtual void MergeOverlayYRange(double& min, double& max, bool logScale, bool byPosition) {}
    virtual void MergeOverlayYYRange(double& min, double& max, bool logScale, bool byPosition) {}
};
