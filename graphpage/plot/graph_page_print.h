#pragma once
// PRINT GRAPH, SAVE GRAPH and SAVE WINDOW of the GRAPH page, and what the
// print rendering asks of the page: the print-info record (axis titles, tick
// values, one row per data set shown) and the page's print queries.
#include <functional>
#include <optional>
#include <string>

#include "graph/graph_print_host.h"
#include "graph/print_graph_data.h"

class CTarvolinDlg;
class DataSet;
struct GraphPrintInfo;

class GraphPagePrint : public PrintablePage, public GraphPrintHost {
public:
    explicit GraphPagePrint(CTarvolinDlg& page);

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
    const StandaloneSettings* GetStandaloneSettings() const override;
    bool HasFluorLedSettings() const override;
    const FluorLEDEntry* GetCurrentFluor1Entry() const override;
    const FluorLEDEntry* GetCurrentFluor2Entry() const override;
    double GetDefaultScanDistance() const override;
    bool GetZeroValues(double* six) const override;
    bool GetReadoutValues(SampleRecord& out) const override;
    std::string VersionText() const override;
    DataBundle* GetPrintedMarkerReadout(int i) const override;
    bool HasOverlayDataSet() const override;

private:
    // The overlay's data set, null without an overlay.
    const DataSet* OverlaySet() const;
    // Row 1's offsets and gains from the overlay.
    void FillOverlayAdjustments(GraphPrintInfo& info) const;
    void ConnectButtons();
    CPrintGraphData MakeOperation() const;
    void ShowError(const char* text);

    CTarvolinDlg& m_page;
    CPrintGraphData::PrinterChooser m_printerChooser;
    CPrintGraphData::PathChooser m_pathChooser;
};
