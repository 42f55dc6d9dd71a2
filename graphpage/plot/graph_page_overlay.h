#pragma once
// The GRAPH page's overlay: the "Overlay Graph" / "Remove Overlay" button,
// opening an overlay file over the live or opened data, the CURRENT/OVERLAY
// panel that stands in for the trace boxes meanwhile, and removing it all
// again. The adjustment panels beside an overlay are another part's: it
// hands its opener and closer in through SetAdjustmentPanels. GUI thread.
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "graphpage/graph_page_parts.h"
#include "graphpage/plot/overlay_data_set.h"
#include "shell/detection_modes.h"

enum class RunControl;
class CGraph;
class COverlayTracesDlg;
class GraphPageAxes;
class GraphPageTraces;
class GraphPageWindow;
class LiveDisplay;
class PlotMarkers;
class PlotOpenedFile;
struct SampleRecord;

// What the overlay, its data set and its CURRENT/OVERLAY panel ask of the
// page beyond the parts they are built with (GraphPageHosts answers). GUI
// thread only.
class GraphPageOverlayHost : public OverlayDataSetHost {
public:
    // The readouts at the active marker; the range edits' captions and
    // values (writeValues) and the Y / YY groups.
    virtual void RefillDisplayRings() = 0;
    virtual void UpdateAxisRangeCaptions(bool writeValues) = 0;

    virtual bool IsRecording() const = 0;
    virtual bool IsDualFluorescence() const = 0;
    virtual bool IsOneDualChannelDisabled() const = 0;
};

class GraphPageOverlay {
public:
    // cursors: the page's data markers; openedFile: its file viewer.
    GraphPageOverlay(GraphPageOverlayHost& page, const GraphPageParts& parts, PlotMarkers& cursors,
                     PlotOpenedFile& openedFile);
    ~GraphPageOverlay();
    GraphPageOverlay(const GraphPageOverlay&) = delete;
    GraphPageOverlay& operator=(const GraphPageOverlay&) = delete;

    bool HasOverlay() const { return m_overlay != nullptr; }
    OverlayDataSet* Data() const { return m_overlay.get(); }
    COverlayTracesDlg* Panel() const;
    // While the panel has a window: its trace mode (-1 before it chose one).
    std::optional<DetectionMode> PanelTraceMode() const;

    // The button and the page's toggle message.
    void OnBnClickedOverlayGraph();
    void OnToggleOverlayMsg() { OnBnClickedOverlayGraph(); }
    // Replaces any overlay by the file at path (the button, a preset run).
    void OpenOverlay(const std::string& path);
    void ShowOverlayTracesPanel();
    void RemoveOverlay();
    // A preset run's overlay file: opened when it names one, else any
    // overlay goes and the alignment buttons with it.
    void ApplyPresetOverlay(const std::optional<std::string>& path);

    // The adjustment panels (X offset; with an opened file also Y offset,
    // Y gain and X gain): opened after the overlay, closed with it.
    struct AdjustmentPanels {
        std::function<void(bool withOpenedFile)> open;
        std::function<void()> close;
        // A row of the CURRENT/OVERLAY panel changed its trace.
        std::function<void()> tracesChanged;
    };
    void SetAdjustmentPanels(AdjustmentPanels panels) { m_panels = std::move(panels); }
    void AfterTraceChange();

    // The panel's read-outs for the sample at the main marker (x without
    // one): CURRENT from the sample, OVERLAY from the overlay's nearest.
    void ShowSampleReadouts(const SampleRecord* sample, double x);
    // The same at the main marker.
    void RefreshPanelReadouts();

private:
    void ShowControl(int id, bool show);
    void CheckBox(int id, bool checked);
    void SetButtonCaption(const char* caption);
    void ClosingSteps();

    GraphPageOverlayHost& m_page;
    const GraphPageParts m_parts;
    PlotMarkers& m_cursors;
    PlotOpenedFile& m_openedFile;
    std::unique_ptr<OverlayDataSet> m_overlay;
    QPointer<COverlayTracesDlg> m_panel;
    std::vector<RunControl> m_hiddenRunControls;  // shown before the overlay hid them
    bool m_alignButtonsBefore = false;     // AUTO-ALIGN shown before the overlay came
    std::pair<double, double> m_xWindowBefore{0.0, 0.0};  // the X window the overlay widened
    AdjustmentPanels m_panels;
};
