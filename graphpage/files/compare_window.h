#pragma once
// The Compare Data Sets view of a main-window instance: the main window's
// entries (File | Compare Data Sets, the viewer start without instruments,
// an export file from File | Open), the set-up of the compare window, its
// Add File(s) / Remove File(s), the four adjustment panels, and the hand-back
// of the compared file names when the compare window closes. Every page
// (main or compare window) owns one; the main window's keeps the names
// compared last.
// GUI thread only.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "graph/graph_multi_data_sets_dlg.h"
#include "graph/graph_series.h"
#include "graphpage/files/compare_host.h"
#include "graphpage/graph_page_parts.h"
#include "graphpage/plot/page_adjustment_panels.h"
#include "graphpage/plot/plot_partners.h"

class RunControls;
class CAxisScaleDlg;
class CCompareFileOffsetsDlg;
class CYAxisOffsetsDlg;
class DataFileViewer;
class DataMarkers;
class DataSet;
class DataSetAdjustments;
class QWidget;
class SettingsSummary;

// Which trace switch is the one trace shown for every compared data set:
// 0 Sample A, 1 Source A, 2 Abs A, 3 Sample B (fluorescence 1), 4 Source B,
// 5 Abs B, 6 AbsA/AbsB; any other value none.
using ComparePlotType = int;

// The file names handed to the compare window.
struct CompareFileSet {
    int count = 0;
    std::array<std::string, 4> names;
};

class CompareWindow : public MultiDataSetsHost, public PlotCompareView {
public:
    // The colours of an export file's data sets: red, blue, black, green.
    static constexpr std::array<GraphColor, 4> kExportColors = {0x0000FF, 0xFF0000, 0x000000, 0x00FF00};

    // pageGraph: the page's answers about its traces and axes, for the panels.
    CompareWindow(CompareHost& page, const LiveDisplayHost& pageGraph, const GraphPageParts& parts,
                  DataMarkers& markers, DataFileViewer& viewer, SettingsSummary& summary);
    ~CompareWindow() override;
    CompareWindow(const CompareWindow&) = delete;
    CompareWindow& operator=(const CompareWindow&) = delete;

    // ---- the main window's entries
    void OnCompareDataSets();
    // What OK of the files dialog starts: the files read, the compare
    // window built, set up and shown, this window hidden. False (with the
    // message) when a file could not be read; nothing is left built then.
    bool ShowComparison(const CGraphMultiDataSetsDlg& dialog);
    // D: the opened file, which turned out to hold an export document.
    void OpenExportInCompareWindow(std::unique_ptr<DataSet> opened);
    // The main window stored its control states before an export file opened here.

    // ---- the compare window
    // Takes the data sets (none: the compared ones stay) and the names.
    void SetUpCompareWindow(ComparePlotType plotType, std::vector<std::unique_ptr<DataSet>> dataSets,
                            const CompareFileSet& files, const std::array<GraphColor, 4>& colors);
    void SelectCompareTrace(ComparePlotType plotType);
    void CloseCompareFiles();
    void OnBnClickedAddFiles();
    void OnBnClickedRemoveFiles();
    void OnLbnSelchangeFileList();
    // A trace box of the compare window was clicked: the Value header and the
    // panel titles follow the one channel now compared (checked) or none.
    void ApplyTraceChoice(int trace, bool checked) override;
    // The Y-offset panel's title for no shown channel.
    void ClearTraceTitles() override;
    // The compare window's close box: the names go back to the main window,
    // which shows again. False when this is no compare window.
    bool CloseCompareWindow();
    // The panels back in their places (after a resize or a change of files).
    void PlacePanels();

    int CompareFileCountValue() const { return m_compareFileCount; }
    void SetFileColors(const std::array<GraphColor, 4>& colors) { m_fileColors = colors; }
    // The colour compared file index is drawn in.
    GraphColor FileColor(int index) const {
        return index >= 0 && index < 4 ? m_fileColors[size_t(index)] : kNoSeriesColor;
    }
    const std::array<std::string, 4>& CompareFileNames() const { return m_compareFileNames; }
    bool FromExportFile() const;
    const PageAdjustmentPanels& Panels() const override { return m_panels; }
    CCompareFileOffsetsDlg* OffsetsPanel() const { return m_panels.XOffsets(); }
    CYAxisOffsetsDlg* YOffsetsPanel() const { return m_panels.YOffsets(); }
    CAxisScaleDlg* XScalePanel() const { return m_panels.XScale(); }
    CAxisScaleDlg* YScalePanel() const { return m_panels.YScale(); }
    void DeletePanels() { m_panels.Delete(); }

    // ---- MultiDataSetsHost
    QWidget* DialogParent() override;
    GraphColor PaletteColor(int index) const override;
    int CompareFileCount() const override { return m_compareFileCount; }
    std::string CompareFileName(int i) const override;
    const DataSet* ComparedDataSet(int i) const override;
    void SetCompareFileCount(int count) override { m_compareFileCount = count; }
    std::string ChooserFolder() const override;
    void NoteDataFileChosen() override;
    void SetDataFileFolder(const std::string& path) override;
    void SaveLastDataFolder(const std::string& path) override;

private:
    // The chosen files that could be read, in the dialog's order, each with
    // its name, colour and adjustments; the 1-based numbers of the others.
    struct ReadFiles {
        std::vector<std::unique_ptr<DataSet>> sets;
        CompareFileSet files;
        std::array<GraphColor, 4> colors{};
        std::array<double, 4> yOffsets{};
        std::array<double, 4> yGains{1.0, 1.0, 1.0, 1.0};
        std::vector<int> failed;
    };
    // Data sets of the chosen paths with the dialog's X offsets.
    ReadFiles LoadFiles(const CGraphMultiDataSetsDlg& dialog) const;
    // One message for each file that could not be read: it alone is left out.
    void TellUnreadableFiles(const CGraphMultiDataSetsDlg& dialog, const std::vector<int>& failed);
    // After a failed Add File(s): an empty compare window.
    void ShowNoComparedFiles();
    // The data sets of the document that `first` (data set 0, read from the
    // export file) holds; false (with the message) when one cannot be read.
    bool BuildExportDataSets(std::unique_ptr<DataSet> first, std::vector<std::unique_ptr<DataSet>>& out,
                             CompareFileSet& files) const;
    // A new compare window, shown without its page entry, then entered: its
    // own compare view, set up from here.
    CompareWindow& NewCompareWindow(bool maximized);
    void ShowControl(int id, bool show);
    void EnableControl(int id, bool on);
    RunControls& Controls();
    void FillFileList();
    void BuildPanels();
    void SetValueHeader(bool eventHeader);
    void RestoreAdjustments(const DataSetAdjustments& snapshot);
    void AddFileToExport(const std::string& path);
    bool RemoveFromExport(const std::vector<int>& rows);
    void RemovePlainFiles(const std::vector<int>& rows);
    void AfterRemoval();
    void ShowCompareMessage(const std::string& caption, const std::string& text, unsigned icon);

    CompareHost& m_page;
    const GraphPageParts m_parts;
    DataMarkers& m_markers;
    DataFileViewer& m_viewer;
    SettingsSummary& m_summary;
    int m_compareFileCount = 0;
    std::array<GraphColor, 4> m_fileColors{kNoSeriesColor, kNoSeriesColor, kNoSeriesColor, kNoSeriesColor};
    std::array<std::string, 4> m_compareFileNames;
    PageAdjustmentPanels m_panels;  // children of the page window
    // The main window stored its control states for the compare view.
};
