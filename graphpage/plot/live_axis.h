#pragma once
// The GRAPH page's live X axis: the visible window of the two window-size
// radios and their edits and spins, the X minimum / maximum edits of a
// paused display, the units of position and time-based runs, the automatic
// choice between the sample and position axes, the grid and fraction-mark
// switches, and the numbers of the live fraction marks. GUI thread, except
// XAxisType (reader threads read it).
#include <atomic>
#include <optional>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "data/em1_settings.h"
#include "data/sample_columns.h"
#include "data/sample_record.h"
#include "graphpage/live_run_readings.h"
#include "shell/x_axis_kind.h"

class CGraph;
class GraphPageWindow;
class LiveDisplayHost;
class LiveDisplay;
class PrefsStore;
class RunState;
struct LiveView;

// What the X window asks of the data markers: the main marker's X (none
// without markers), moving the active marker, and the visible window that
// follows it. The markers' part gives one with SetMarkers.
class XWindowMarkers {
public:
    virtual ~XWindowMarkers() = default;
    virtual std::optional<double> MainMarkerX() const = 0;
    virtual void SetActiveMarkerX(double x) = 0;
    virtual void UpdateVisibleWindow(bool updateMarker, bool shift) = 0;
    // Every marker's x given in the other X unit: the same sample, now
    // read in that unit.
    virtual void ConvertMarkersToAxis(XAxisKind xAxisType) {}
};

class LiveAxis {
public:
    struct Parts {
        GraphPageWindow& window;
        CGraph& graph;
        LiveDisplay& display;
        const LiveRunReadings& liveRun;  // the run list, its counts and the scan's state
        RunState& run;
        PrefsStore& prefs;
        LiveView& view;
        LiveDisplayHost& graphHost;  // the page's answers to the plot and its refreshes
        std::string startDir;
    };
    explicit LiveAxis(Parts parts);

    XAxisKind XAxisType() const { return m_xAxisType; }
    int WindowRadio() const { return m_windowRadio; }
    bool IgnoringWindowEdits() const { return m_ignoreWindowEditChange && m_ignoreWindowCountChange; }
    void IgnoreWindowEdits() { m_ignoreWindowEditChange = m_ignoreWindowCountChange = true; }
    // A stored file shows its own window; the live page's is kept (and is
    // what prefs.cfg keeps) until the file closes and it comes back.
    void KeepLiveWindow();
    void RestoreLiveWindow();
    // A file without positions has no width in mm: the greyed edit is empty,
    // whatever the live page or a file before showed in it.
    void ShowNoWindowMm();

    // The visible X window (mm on the position axis, sample numbers on the
    // time axis) and a way to set it: the graph and its labels follow.
    struct XWindow {
        double min = 0.0;
        double max = 0.0;
    };
    XWindow VisibleXRange() const;
    // False (nothing changed) unless min < max, both finite.
    bool SetVisibleXRange(double min, double max);
    void SetMarkers(XWindowMarkers* markers) { m_markers = markers; }
    XWindowMarkers* Markers() const { return m_markers; }

    // Reads the window-size radios and edits into the X axis type and range.
    void ApplyXAxisWindow(bool updateMarker);
    // The scan setup's window: mm (kept in prefs.cfg) or samples.
    void ApplyXAxisRange(bool byPosition, double range);
    // The window edits and spins (1216 / 1218 mm or ml, 1217 / 1219 samples
    // or HH:MM); up: the spin's up arrow.
    void OnEnChangeWindow1();
    void OnEnChangeWindow2();
    void OnDeltaPosWindow1(bool up);
    void OnDeltaPosWindow2(bool up);
    // The X minimum / maximum of a paused display (1665 / 1666, spins 1667 /
    // 1668) and their RESET (1669).
    void OnEnChangeXMin();
    void OnEnChangeXMax();
    void OnDeltaPosXMin(bool up);
    void OnDeltaPosXMax(bool up);
    void OnBnClickedResetXAxis();
    void ShowXRangeControls();
    // Unit captions and window texts of a time-based or a position run.
    void ShowTimeBasedUnits();
    void ShowPositionBasedUnits();
    // A marker's line in the remove-markers list: on a time-based run's
    // position axis its volume in ml, as its readout title names it.
    std::string MarkerListLine(double x) const;
    // The live time axis's sample time ("%02d:%02d:%02d"), or a file's own.
    std::string FormatSampleTime(int sampleIndex, double samplesPerSecond) const;
    void ShowWindowSizeMm(double width);
    void ShowWindowSizeCount(double samples);
    // 0: the mm radio (position axis), 1: the number radio.
    void OnBnClickedWindowRadio(int radio);
    void OnBnClickedShowGridLines();
    // The grid's state, everywhere it shows: the prefs, the page's box (which
    // Graph Options' box follows) and the plot.
    void SetShowGridLines(bool on);
    void OnBnClickedShowEventMarks();
    // START: the dead volume of the new run shifts the marks.
    void ShowEventMarks();
    // The automatic choice of the axis (the live refresh).
    void SelectLiveXAxisType();
    // The GRAPH page shown again: the samples choose the axis.
    void ResetToTimeAxis();
    // The scan's range: the view and the mm edit.
    void SetScanXRange(double xMin, double xMax);
    void SelectWindowRadio(int radio);
    // The visible window of the time axis: the count edit's text.
    std::string GetWindowSizeText() const;
    // After a run: time axis, automatic scale.
    void ResetLiveAxis();

private:
    void ConnectAxisControls();
    // The axis type and the plot's grid that goes with it.
    void SetXAxisType(XAxisKind kind);
    void ConnectEditControls();
    // The run parameters of a time-based run (null otherwise).
    std::optional<Em1Settings> TimeParams() const;
    std::string EditText(int id) const;
    void SetEditText(int id, const std::string& text);
    // After an X edit or spin: the count edit, captions and the graph.
    void AfterXRangeEdit();
    // The positions (slots 9 and 10) of the live run, else of the loaded or
    // first compared file: a long file's rows are read where they are.
    struct WindowPositions {
        std::vector<SampleRecord> run;
        const SampleColumns* file = nullptr;
        size_t Size() const { return file ? file->size() : run.size(); }
        double At(size_t i, int slot) const { return file ? file->Value(i, slot) : run[i][slot]; }
    };
    WindowPositions PositionsForWindow() const;
    // Samples from xMin to xMax, both ends included; nullopt when an end is missing.
    std::optional<int> CountSamplesInWindow() const;
    std::optional<double> WidthOfSampleWindow() const;

    Parts m_p;
    XWindowMarkers* m_markers = nullptr;
    std::atomic<XAxisKind> m_xAxisType{XAxisKind::kSamples};  // read by the reader threads
    int m_windowRadio = 0;
    bool m_ignoreWindowEditChange = true;
    bool m_ignoreWindowCountChange = true;
    // A window radio chose the live axis: the samples no longer choose it.
    bool m_xAxisChosen = false;
    // The window-size edits' texts of the live page while a file shows its own.
    std::optional<std::pair<std::string, std::string>> m_liveWindowTexts;
};
