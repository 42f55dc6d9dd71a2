#pragma once
// What the live display asks of the GRAPH page. The page's graph queries
// (GraphHost) come with it, so one object answers both.
#include <string>
#include <vector>

#include "data/sample_record.h"

class DataSet;
class SeriesTarget;
#include "graph/graph_host.h"
#include "graphpage/live_view.h"
#include "shell/detection_modes.h"

class LiveDisplayHost : public GraphHost {
public:
    virtual bool HasRunHeader() const = 0;
    // A FOCUS zoom ends as the top RESET ends it (nothing without one).
    virtual void EndFocusZoom() {}
    // The opened data file; the compared files 0..3 (compare window); the
    // overlay's data set. Null when there is none.
    virtual const DataSet* GetLoadedFile() const { return nullptr; }
    virtual const DataSet* GetComparedFile(int index) const { return nullptr; }
    virtual const DataSet* GetOverlayDataSet() const { return nullptr; }
    // Channel A / B not used (run-header flags, DetectionMode 2 only).
    virtual bool IsChannelADisabled() const { return false; }
    virtual bool IsChannelBDisabled() const { return false; }
    virtual bool IsOneDualChannelDisabled() const { return false; }
    virtual bool IsFluorescenceTraceShown() const { return false; }
    // Traces the switches put on the right-hand axis (Abs A is the graph's).
    virtual bool IsAbsBOnYYAxis() const { return false; }
    virtual bool IsFluorOnYYAxis() const { return false; }
    virtual bool IsSourceAOnYYAxis() const { return false; }
    virtual bool IsSourceBOnYYAxis() const { return false; }
    virtual bool IsSampleBOnYYAxis() const { return false; }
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
    // The fraction cell the recording gave its row at this piston position,
    // as the saved file will hold it (a number, -3 "A"); -1 none. A live
    // mark is labelled with it.
    virtual int GetRecordedFractionAt(double position) const { return -1; }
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
    // The range edits' captions, values (writeValues) and the Y / YY groups.
    virtual void UpdateAxisRangeCaptions(bool writeValues) {}
    // The auto-scale boxes and the range controls they enable.
    virtual void UpdateAutoScaleControls() {}
    // The tick labels of both axes (time or position, then Y).
    virtual void UpdateTickLabels() {}
    // The overlay's traces into target (its slots 3..5).
    virtual void DrawOverlayTraces(SeriesTarget& target, bool byPosition) {}
    // The data markers' x positions, as cursor lines.
    virtual GraphCursors GetCursors() const { return {}; }
    // The colour of compared file index (compare window).
    virtual GraphColor ComparedFileColor(int index) const { return kNoSeriesColor; }
    // Widens min..max by the overlay's values.
    virtual void MergeOverlayYRange(double& min, double& max, bool logScale, bool byPosition) {}
    virtual void MergeOverlayYYRange(double& min, double& max, bool logScale, bool byPosition) {}
};
