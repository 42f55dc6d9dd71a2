#pragma once
// The GRAPH page's live X axis: the visible window of the two window-size
// radios, the automatic choice between the sample and position axes, the
// grid and fraction-mark switches, and the numbers of the live fraction
// marks. GUI thread, except XAxisType (reader threads read it).
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "data/sample_record.h"

class CGraph;
class GraphHost;
class GraphPageWindow;
class LiveDisplay;
class LiveIntake;
class PrefsStore;
class RunState;
class ScanControl;
struct LiveView;

class LiveAxis {
public:
    struct Parts {
        GraphPageWindow& window;
        CGraph& graph;
        LiveDisplay& display;
        LiveIntake& intake;
        ScanControl& scan;
        RunState& run;
        PrefsStore& prefs;
        LiveView& view;
        GraphHost& graphHost;  // the page's answers to the plot's marks
        std::string startDir;
    };
    explicit LiveAxis(Parts parts);

    // 1 position axis, 0 time or samples.
    int XAxisType() const { return m_xAxisType; }
    int WindowRadio() const { return m_windowRadio; }
    bool IgnoringWindowEdits() const { return m_ignoreWindowEditChange && m_ignoreWindowCountChange; }
    void IgnoreWindowEdits() { m_ignoreWindowEditChange = m_ignoreWindowCountChange = true; }

    // Reads the window-size radios and edits into the X axis type and range.
    void ApplyXAxisWindow(bool updateMarker);
    void ShowWindowSizeMm(double width);
    void ShowWindowSizeCount(double samples);
    // 0: the mm radio (position axis), 1: the number radio.
    void OnBnClickedWindowRadio(int radio);
    void OnBnClickedShowGridLines();
    void OnBnClickedShowEventMarks();
    // The fraction marks of series 9 as the switch and the dead volume stand.
    void ApplyEventMarks();
    // START: the dead volume of the new run shifts the marks.
    void ShowEventMarks();
    // The automatic choice of the axis (the live refresh).
    void SelectLiveXAxisType();
    // The GRAPH page shown again: the samples choose the axis.
    void ResetToTimeAxis();
    // The fraction number of the mark nearest to x (live run or opened file).
    int GetFractionNumberAt(int series, double x, bool fromOverlay);
    // New samples arrived: the copy of the run list is stale.
    void InvalidateFractionCache() { m_fractionCacheValid = false; }
    // The scan's range: the view and the mm edit.
    void SetScanXRange(double xMin, double xMax);
    void SelectWindowRadio(int radio);
    // The visible window of the time axis: the count edit's text.
    std::string GetWindowSizeText() const;
    // After a run: time axis, automatic scale.
    void ResetLiveAxis();

private:
    void ConnectAxisControls();

    Parts m_p;
    std::atomic<int> m_xAxisType{0};  // read by the reader threads
    int m_windowRadio = 0;
    bool m_ignoreWindowEditChange = true;
    bool m_ignoreWindowCountChange = true;
    // A window radio chose the live axis: the samples no longer choose it.
    bool m_xAxisChosen = false;
    // The run list as the fraction numbers last read it.
    std::vector<SampleRecord> m_fractionRunList;
    uint32_t m_fractionCacheTime = 0;
    bool m_fractionCacheValid = false;
};
