#pragma once
// PRINT GRAPH, SAVE GRAPH and SAVE WINDOW of the GRAPH page, and what the
// print rendering asks of the page: the print-info record (axis titles, tick
// values, one row per data set shown) and the page's print queries.
#include <functional>
#include <optional>
#include <string>

#include "graph/graph_print_host.h"
#include "graph/print_graph_data.h"
#include "graphpage/graph_page_parts.h"
#include "shell/x_axis_kind.h"

class CWindowSizer;
class DataSet;
class GraphPageAxes;
class GraphPageOverlay;
class GraphPageWindow;
class PlotMarkers;
class PrefsStore;
class RunState;
class SettingsSummary;
struct GraphPrintInfo;

// What the print commands and the print-info record ask of the page beyond
// the parts they are built with (GraphPageHosts answers). GUI thread only.
class GraphPagePrintHost {
public:
    virtual ~GraphPagePrintHost() = default;

    virtual std::string VersionText() = 0;
    // The markers of this main window's compare window (null when there are
    // none yet).
    virtual PlotMarkers* PartnerMarkersIfAny() = 0;
    virtual bool HasPartnerWindow() const = 0;
    // The live run's file name as the page shows it.
    virtual std::string GetCurrentFileName() = 0;

    virtual bool IsCompareMode() const = 0;
    virtual bool HasCompareFiles() const = 0;
    virtual XAxisKind GetXAxisType() const = 0;
    virtual bool IsTraceShown(int trace) const = 0;
    virtual bool IsAbsAOnYYAxis() const = 0;
    virtual bool IsAbsBOnYYAxis() const = 0;
    virtual bool IsFluorOnYYAxis() const = 0;
};

class GraphPagePrint : public PrintablePage, public GraphPrintHost {
public:
    // markers: the page's own data markers.
    GraphPagePrint(GraphPagePrintHost& page, const GraphPageParts& parts, SettingsSummary& summary,
                   const GraphPageOverlay& overlay, PlotMarkers& markers);
    // The window's sizer, made at the first page entry: set by the page's
    // widgets right after; until then a print finds the page at its own size.
    void SetWindowSizer(CWindowSizer* sizer) { m_sizer = sizer; }

    // ---- page commands (each logs its line first)
    void OnBnClickedPrintGraph();
    void OnPrintGraph();
    void PrintGraphCommand();
    void OnBnClickedSaveGraph();
    void OnSaveGraphImage();
    void OnBnClickedSaveWindow();

    // The printer and path choices the commands use; the system's dialogs
    // unless replaced (a PDF printer in place of the print dialog).
    void SetPrinterChooser(CPrintGraphData::PrinterChooser chooser) { m_printerChooser = std::move(chooser); }
    void SetPathChooser(CPrintGraphData::PathChooser chooser) { m_pathChooser = std::move(chooser); }

    // ---- PrintablePage
    void FillGraphPrintInfo(GraphPrintInfo& info) override;
    CGraph& PrintedGraph() override;
    GraphPrintHost* PrintHost() override { return this; }
    QWidget* PrintParent() override;
    int GetWindowSizeIndex() const override;
    void SetWindowSizeIndex(int index) override;

    // ---- GraphPrintHost
    bool GetRunSettingsInfo(RunSettingsInfo& out) override;
    const RunHeader* GetRunHeader() const override;
    std::optional<LedTimingSettings> GetPrintLedTiming() const override;
    int GetPrintSensitivity(const LedTimingSettings& timing) const override;
    bool IsStoredFileShown() const override;
    bool PrintsOnlyHeldSettings() const override;
    const StandaloneSettings* GetStandaloneSettings() const override;
    bool HasFluorLedSettings() const override;
    const FluorLEDEntry* GetCurrentFluor1Entry() const override;
    const FluorLEDEntry* GetCurrentFluor2Entry() const override;
    double GetDefaultScanDistance() const override;
    bool GetZeroValues(double* six) const override;
    bool GetReadoutValues(SampleRecord& out) const override;
    std::string VersionText() const override;
    std::optional<DetectionMode> GetSettingsDetectionMode() const override;
    DataBundle* GetPrintedMarkerReadout(int i) const override;
    bool HasOverlayDataSet() const override;
    bool IsOverlayAcrossModes() const override;

private:
    // The overlay's data set, null without an overlay.
    const DataSet* OverlaySet() const;
    // Row 1's offsets and gains from the overlay.
    void FillOverlayAdjustments(GraphPrintInfo& info) const;
    void ConnectButtons();
    CPrintGraphData MakeOperation() const;
    void ShowError(const char* text);

    GraphPagePrintHost& m_page;
    const GraphPageParts m_parts;
    SettingsSummary& m_summary;
    const GraphPageOverlay& m_overlay;
    PlotMarkers& m_markers;
    CWindowSizer* m_sizer = nullptr;
    CPrintGraphData::PrinterChooser m_printerChooser;
    CPrintGraphData::PathChooser m_pathChooser;
};
