#pragma once
// The GRAPH page's eight trace boxes: their handlers, the default switches
// and layout of each detection mode, their labels, the value readouts at the
// active data marker (RefillDisplayRings) and the coloured legend strokes.
// What each mode shows is graphpage/plot/trace_layout.h; this part applies it to
// the controls. GUI thread.
#include <array>
#include <initializer_list>
#include <optional>
#include <string>

#include "data/sample_record.h"

#include "graphpage/graph_page_ids.h"
#include "graphpage/plot/plot_parts.h"
#include "graphpage/plot/trace_layout.h"

class AdjustmentPanel;
class GraphPageAxes;
class GraphPageOverlay;
class OverlayAdjustmentPanels;
class PlotCompareView;
class QPainter;
class QWidget;

// What the trace boxes ask of the page they sit on, beyond the parts they
// are built with (GraphPageHosts answers). GUI thread only.
class GraphPageTracesHost {
public:
    virtual ~GraphPageTracesHost() = default;

    virtual bool SavePrefs() = 0;
    // The live run's sample at x (by both positions), the newest without x;
    // nothing for an empty or busy run list.
    virtual std::optional<SampleRecord> CopyRunSampleAt(std::optional<double> x) = 0;
    virtual bool IsCompareMode() const = 0;
    virtual bool HasOverlay() const = 0;
    virtual bool IsRecording() const = 0;
    virtual bool IsDeviceReaderRunning() const = 0;
    // The data markers' readouts follow at their next refresh.
    virtual void UpdateDataMarkerReadouts() = 0;
};

class GraphPageTraces {
public:
    // Control ids in TraceSwitch order.
    static constexpr int kBoxIds[kTraceCount] = {kIdSampleA, kIdSourceA, kIdAbsA, kIdSampleB,
                                                 kIdSourceB, kIdAbsB,    kIdFluor, kIdRatio};
    static constexpr int kReadoutIds[kTraceCount] = {kIdSampleAValue, kIdSourceAValue, kIdAbsAValue,  kIdSampleBValue,
                                                     kIdSourceBValue, kIdAbsBValue,    kIdFluorValue, kIdRatioValue};

    // The page's parts the boxes read and drive; the axes are built before.
    struct Parts : PlotParts {
        const std::string& startDir;
        GraphPageAxes& axes;
    };
    GraphPageTraces(GraphPageTracesHost& page, const Parts& parts);
    // The compare view and the overlay with its panels, built after the
    // boxes: set by the page right after, cleared before they go.
    void SetPartners(PlotCompareView* compare, GraphPageOverlay* overlay, OverlayAdjustmentPanels* overlayPanels) {
        m_compare = compare;
        m_overlay = overlay;
        m_overlayPanels = overlayPanels;
    }

    // A box was clicked (its new state is read from the box).
    void OnBnClickedTrace(int trace);
    // The boxes and switches as the page shows them now.
    TraceBoxes Boxes() const;
    // What the layout routines know of the shown data.
    TraceRun CurrentRun() const;

    // The boxes and switches as given (the compare window's layout).
    void ApplyBoxes(const TraceBoxes& boxes) { Apply(boxes); }
    // All switches and boxes off (compare window).
    void ClearTraceSwitches();
    // The defaults of the mode; the user's window size when live.
    void ResetTraceSwitches();
    // The mode's layout routine (page shown, file opened or closed).
    void ApplyModeLayout();
    // The first page entry: prefs' layout, defaults, the mode's layout.
    void EnterPageLayout();
    void UpdateTraceLabels();
    // Places each readout right of its column's box (first show).
    void CreateTraceCheckBoxes();
    // The same after the page laid its controls out again (a resize, the
    // graph narrowed for panels and back).
    void PlaceReadouts();
    // The readouts at the active data marker (the newest sample without one).
    void RefillDisplayRings();
    // Each paint of the page: a stroke in its trace's colour left of each
    // checked box whose trace has data.
    void PaintTraceLegend(QPainter& painter);
    // Compare window: each compared file's colour beside its list row and
    // its panel rows.
    void PaintCompareLegend(QPainter& painter);
    // Overlay: the current and the overlay colour beside rows 0 and 1 of the
    // Y-offset, Y-scale and X-scale panels (all three there).
    void PaintOverlayPanelKeys(QPainter& painter, int currentSeries, int overlaySeries);

private:
    // A short stroke in the colour of row k's series left of row k of each
    // shown panel, for the rows that hold a data set.
    void PaintPanelRowKeys(QPainter& painter, std::initializer_list<const AdjustmentPanel*> panels,
                           const std::array<int, 4>& seriesOfRow);
    void Apply(const TraceBoxes& boxes);
    void ApplyYY(YYControls yy);
    QWidget* Box(int trace) const;
    QWidget* Readout(int trace) const;
    void ShowReadoutTexts(const std::array<double, 10>& slot, bool runListSlot);

    GraphPageTracesHost& m_page;
    const Parts m_parts;
    PlotCompareView* m_compare = nullptr;
    GraphPageOverlay* m_overlay = nullptr;
    OverlayAdjustmentPanels* m_overlayPanels = nullptr;
    bool m_created = false;
};
