#include "graphpage/files/compare_window.h"

#include <QAbstractButton>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
#include <future>
#include <optional>
#include <utility>

#include "data/data_set.h"
#include "data/export_file.h"
#include "graph/axis_scale_dlg.h"
#include "graph/compare_file_offsets_dlg.h"
#include "graph/data_set_adjustments.h"
#include "graph/graph.h"
#include "graph/y_axis_offsets_dlg.h"
#include "graphpage/files/data_file_viewer.h"
#include "graphpage/graph_page_ids.h"
#include "graphpage/markers/data_markers.h"
#include "graphpage/plot/graph_page_axes.h"
#include "graphpage/plot/graph_page_traces.h"
#include "graphpage/graph_page_widgets.h"
#include "graphpage/graph_page_window.h"
#include "graphpage/plot/live_axis.h"
#include "graphpage/plot/live_display.h"
#include "graphpage/run/live_intake.h"
#include "graphpage/prefs_store.h"
#include "graphpage/run_controls.h"
#include "graphpage/run_state.h"
#include "graphpage/run/scan_control.h"
#include "graphpage/plot/settings_summary.h"
#include "platform/c_locale.h"
#include "platform/modal.h"
#include "platform/wait_cursor.h"
#include "shell/big_message_box.h"
#include "shell/detection_modes.h"
#include "shell/file_utils.h"
#include "shell/log_key_press.h"
#include "shell/window_sizer.h"

namespace {

using platform::CFormat;

// The upper-limit-switch line, which only a live station fills: the file
// list takes the status lines' place.
// The column of adjustment panels on the right: margin to the edge.
constexpr int kPanelMargin = 6;
// The live-run group a compare window has no use for.
// The live run's group beside its run controls (which RunControls steps aside).
constexpr int kLiveRunGroup[] = {kIdShowEventMarks, kIdRecoverDeadVolume, kIdComPortCaption, kIdComPortCombo,
                                 kIdStatusText};
constexpr int kReadoutStatics[] = {kIdSampleAValue, kIdSourceAValue, kIdAbsAValue, kIdSampleBValue,
                                   kIdSourceBValue, kIdAbsBValue,    kIdRatioValue};

// The trace switch a plot type turns on (-1: none).
int TraceOfPlotType(ComparePlotType type) {
    switch (type) {
    case 0: return kTraceSampleA;
    case 1: return kTraceSourceA;
    case 2: return kTraceAbsA;
    case 3: return kTraceSampleB;
    case 4: return kTraceSourceB;
    case 5: return kTraceAbsB;
    case 6: return kTraceRatio;
    default: return -1;
    }
}

}  // namespace

CompareWindow::CompareWindow(CompareHost& page, const LiveDisplayHost& pageGraph, const GraphPageParts& parts,
                             DataMarkers& markers, DataFileViewer& viewer, SettingsSummary& summary)
    : m_page(page), m_parts(parts), m_markers(markers), m_viewer(viewer), m_summary(summary),
      m_panels(PlotPartsOf(parts), markers, pageGraph) {}

CompareWindow::~CompareWindow() = default;

// ---------------------------------------------------------------- small steps

void CompareWindow::ShowControl(int id, bool show) {
    if (QWidget* w = m_parts.window.Control(id)) w->setVisible(show);
}

void CompareWindow::EnableControl(int id, bool on) {
    if (QWidget* w = m_parts.window.Control(id)) w->setEnabled(on);
}

RunControls& CompareWindow::Controls() { return RunControls::Of(m_parts.window); }

void CompareWindow::ShowCompareMessage(const std::string& caption, const std::string& text, unsigned icon) {
    BigMessageBox(caption, text, icon, &m_parts.window, 0);
}

bool CompareWindow::FromExportFile() const {
    const DataSet* first = m_parts.run.DataFile(1);
    return first && first->GetExportFile() != nullptr;
}

// ---------------------------------------------------------------- the main window's entries

CompareWindow::ReadFiles CompareWindow::LoadFiles(const CGraphMultiDataSetsDlg& dialog) const {
    // The files are read side by side (each data set is built on its own
    // thread and touches nothing shared); the GUI thread reads the first.
    const int n = std::min(dialog.m_fileCount, 4);
    std::vector<std::future<std::unique_ptr<DataSet>>> reads;
    for (int k = 1; k < n; ++k)
        reads.push_back(std::async(std::launch::async, [path = dialog.m_fileNames[static_cast<size_t>(k)],
                                                        offset = dialog.m_xOffsets[static_cast<size_t>(k)]] {
            return std::make_unique<DataSet>(path, offset);
        }));
    std::vector<std::unique_ptr<DataSet>> all;
    if (n > 0) all.push_back(std::make_unique<DataSet>(dialog.m_fileNames[0], dialog.m_xOffsets[0]));
    for (auto& read : reads) all.push_back(read.get());
    ReadFiles out;
    for (int k = 0; k < static_cast<int>(all.size()); ++k) {
        std::unique_ptr<DataSet>& set = all[static_cast<size_t>(k)];
        // An export file is no single scan: it cannot be one of the compared files.
        if (!set->m_loaded || set->GetExportFile() != nullptr) {
            out.failed.push_back(k + 1);
            continue;
        }
        const auto to = static_cast<size_t>(out.files.count++);
        const auto from = static_cast<size_t>(k);
        out.files.names[to] = dialog.m_fileNames[from];
        out.colors[to] = dialog.m_colors[from];
        out.yOffsets[to] = dialog.m_yOffsets[from];
        out.yGains[to] = dialog.m_yGains[from];
        out.sets.push_back(std::move(set));
    }
    // A file left out gives its colour to the end, as a removed one does.
    for (size_t to = static_cast<size_t>(out.files.count), k = 0; k < out.failed.size() && to < 4; ++k, ++to)
        out.colors[to] = dialog.m_colors[static_cast<size_t>(out.failed[k] - 1)];
    return out;
}

void CompareWindow::TellUnreadableFiles(const CGraphMultiDataSetsDlg& dialog, const std::vector<int>& failed) {
    for (int number : failed) {
        const std::string& path = dialog.m_fileNames[static_cast<size_t>(number - 1)];
        ShowCompareMessage("Error", CFormat("Error, unable to open data file #%d (%s).", number, path.c_str()),
                           MB_ICONERROR);
    }
}

void CompareWindow::ShowNoComparedFiles() {
    // The compared files are gone until the next successful Add File(s):
    // no trace, readout or panel may still show them.
    DeletePanels();
    m_compareFileCount = 0;
    m_markers.ClearMarkerReadouts();
    m_parts.display.RedrawGraph();
    if (auto* list = m_parts.window.ControlAs<QListWidget>(kIdFileList)) {
        list->clear();
        list->show();
    }
    Controls().Enable(RunControl::kAddFiles, true);
    Controls().Enable(RunControl::kRemoveFiles, false);
    // No file, no settings to show.
    ShowControl(kIdSettingsSummary, false);
    ShowControl(kIdAutoAlign, false);
    ShowControl(kIdResetAlignment, false);
    m_parts.window.update();
}

CompareWindow& CompareWindow::NewCompareWindow(bool maximized) {
    CompareWindow& compare = m_page.OpenPartnerWindow();
    // The page entry of a compare window runs here, before the set-up, not
    // later from the event loop (it would undo the set-up's controls).
    compare.m_page.SetIgnoreNextShow(true);
    if (maximized)
        compare.m_parts.window.showMaximized();
    else
        compare.m_parts.window.show();
    compare.m_page.EnterPage();
    return compare;
}

void CompareWindow::OnCompareDataSets() {
    LogKeyPress(m_parts.startDir, "File|Compare Data Sets menu item clicked on GRAPH page.\n");
    RunState& run = m_parts.run;
    GraphPageWindow* window = &m_parts.window;
    // The page hides behind the compare window; its close gives the run's
    // controls back as they are now.
    const bool began = !run.DataFile(0) && window->isVisible() && run.HasSession();
    if (began) Controls().BeginFileView();
    CGraphMultiDataSetsDlg dialog(m_parts.startDir, false, *this);
    bool shown = false;
    if (platform::RunModal(dialog) == QDialog::Accepted) shown = ShowComparison(dialog);
    Controls().Show(RunControl::kFocus, true);
    Controls().Show(RunControl::kReset, true);
    window->update();
    // Without a compare window the page shows what it showed before.
    if (!shown && began && !m_page.HasPartnerWindow()) Controls().EndFileView(run.HasSession());
}

bool CompareWindow::ShowComparison(const CGraphMultiDataSetsDlg& dialog) {
    RunState& run = m_parts.run;
    ReadFiles read;
    {
        // Reading large files takes a while: the user sees the program busy.
        platform::WaitCursor wait;
        read = LoadFiles(dialog);
    }
    // A file that cannot be read is left out alone; with fewer than two
    // left there is nothing to compare and the page stays as it was.
    TellUnreadableFiles(dialog, read.failed);
    if (read.files.count < 2) return false;
    m_markers.RefreshDataMarkers();
    EnableControl(kIdXAxisTypeCombo, true);
    if (run.DataFile(0)) m_viewer.OnCloseDataFile();
    // The old compare window goes before the new one comes.
    m_page.ClosePartnerWindow();
    std::vector<std::unique_ptr<DataSet>> sets = std::move(read.sets);
    platform::WaitCursor wait;
    const CompareFileSet& files = read.files;
    const bool timeBased = sets.front()->IsTimeBased();
    CompareWindow& compare = NewCompareWindow(true);
    compare.SetUpCompareWindow(dialog.m_plotType, std::move(sets), files, read.colors);
    compare.m_parts.traces.UpdateTraceLabels();
    // The main window waits hidden; its next show is no page entry.
    m_page.SetIgnoreNextShow(true);
    m_parts.window.hide();
    if (const int size = m_page.WindowSizeIndex(); size != 0) compare.m_page.SetWindowSize(size);
    if (timeBased) compare.m_parts.axis.ShowTimeBasedUnits();
    compare.PlacePanels();
    // Drawn now, still under the wait cursor, not by a later paint without it.
    compare.m_parts.window.repaint();
    for (int id : kReadoutStatics)
        if (QWidget* w = compare.m_parts.window.Control(id)) w->hide();
    return true;
}

bool CompareWindow::BuildExportDataSets(std::unique_ptr<DataSet> first, std::vector<std::unique_ptr<DataSet>>& out,
                                        CompareFileSet& files) const {
    out.clear();
    // Each data set is built from the document's rows: long for long runs.
    std::optional<platform::WaitCursor> busy(std::in_place);
    ExportFile* document = first->GetExportFile();
    const int n = std::min(document->GetDataSetCount(), 4);
    // Reading back what the document holds writes nothing.
    document->EnableWriting(false);
    // The data set that read the file holds no samples yet: its rows (with
    // their distances) come from the document like the others'.
    first->ReloadFromExport(document, 0);
    first->SetYOffset(document->GetYOffset(0));
    first->SetYGain(document->GetYGain(0));
    first->ApplyXOffset(document->GetSampleOffset(0), false, 0.0);
    if (document->IsTimeBased()) first->LoadEm1SettingsFromExport(document, 0);
    files.count = n;
    files.names = {};
    files.names[0] = document->GetDataSetName(0);
    out.push_back(std::move(first));
    for (int i = 1; i < n; ++i) {
        auto set = std::make_unique<DataSet>(document, i);
        set->ApplyXOffset(document->GetSampleOffset(i), false, 0.0);
        if (document->IsTimeBased()) set->LoadEm1SettingsFromExport(document, i);
        files.names[static_cast<size_t>(i)] = document->GetDataSetName(i);
        const bool ok = set->m_loaded;
        out.push_back(std::move(set));
        if (!ok) {
            document->EnableWriting(true);
            const std::string name = files.names[static_cast<size_t>(i)];
            // The document's owner (data set 0) goes last.
            while (out.size() > 1) out.pop_back();
            out.clear();
            busy.reset();
            BigMessageBox("Error", CFormat("Error, unable to open data file %s", name.c_str()), MB_ICONERROR,
                          &m_parts.window, 0);
            return false;
        }
    }
    document->EnableWriting(true);
    return n >= 1;
}

void CompareWindow::OpenExportInCompareWindow(std::unique_ptr<DataSet> opened) {
    if (!opened || !opened->GetExportFile()) return;
    // Every change of an export compare rewrites its file: a write that
    // fails is told, not lost in silence.
    ExportFile::SetWriteFailureNotifier([window = QPointer<QWidget>(&m_parts.window)](const std::string& text) {
        BigMessageBox("Error", text, MB_ICONERROR, window.data(), 0);
    });
    EnableControl(kIdXAxisTypeCombo, true);
    if (auto* status = m_parts.window.ControlAs<QLabel>(kIdStatusText)) status->clear();
    if (m_parts.intake.Session() == nullptr) m_parts.intake.ClearRunSampleList();
    m_markers.SetActiveMarkerFileNode(-1, -1);
    m_page.ClosePartnerWindow();
    std::vector<std::unique_ptr<DataSet>> sets;
    CompareFileSet files;
    if (!BuildExportDataSets(std::move(opened), sets, files)) {
        m_compareFileCount = 0;
        Controls().Show(RunControl::kFocus, true);
        Controls().Show(RunControl::kReset, true);
        return;
    }
    // Setting up the window draws every data set.
    platform::WaitCursor busy;
    const DetectionMode detectionMode = sets.front()->GetDetectionMode();
    CompareWindow& compare = NewCompareWindow(false);
    compare.SetUpCompareWindow(2, std::move(sets), files, kExportColors);
    compare.m_parts.traces.UpdateTraceLabels();
    // The export's own Y range: the main window's would clip its peaks.
    LiveView& theirs = compare.m_parts.view;
    theirs.yAutoScale = m_parts.view.yAutoScale;
    if (!compare.m_parts.run.HasEventMarkerData()) {
        theirs.yMin = 999999999.9;
        theirs.yMax = -999999999.9;
        compare.m_parts.display.ComputeCompareYRange();
    }
    if (!ModeHasTwoFluorescenceChannels(detectionMode)) {
        if (QWidget* sourceB = compare.m_parts.window.Control(GraphPageTraces::kBoxIds[kTraceSourceB]))
            sourceB->hide();
    }
    compare.m_parts.axes.UpdateAutoScaleControls();
    compare.m_parts.display.RedrawGraph();
    // Beside the main window, which stays visible: in its own size (the
    // page framework maximizes every page at its first show).
    compare.m_parts.window.showNormal();
    compare.m_parts.window.move(400, 200);
    compare.m_parts.window.raise();
    compare.m_parts.window.activateWindow();
    // The captions of the export's axis: volume and hours for a time-based one.
    if (compare.m_parts.run.TimeBased()) compare.m_parts.axis.ShowTimeBasedUnits();
    else compare.m_parts.axis.ShowPositionBasedUnits();
    compare.PlacePanels();
    // Drawn now, still under the wait cursor, not by a later paint without it.
    compare.m_parts.window.repaint();
}

// ---------------------------------------------------------------- the compare view

void CompareWindow::SelectCompareTrace(ComparePlotType plotType) {
    m_markers.RefreshDataMarkers();
    m_page.SetCompareMode(true);
    GraphPageTraces& traces = m_parts.traces;
    traces.ClearTraceSwitches();
    const bool ratio = m_parts.run.HasEventMarkerData();
    m_parts.prefs.SetShowTrace(kTraceRatio, ratio);
    if (auto* box = m_parts.window.ControlAs<QAbstractButton>(GraphPageTraces::kBoxIds[kTraceRatio]))
        box->setChecked(false);
    if (auto* marks = m_parts.window.ControlAs<QAbstractButton>(kIdShowEventMarks)) marks->setChecked(false);
    m_parts.view.hideEventMarks = true;
    Controls().Show(RunControl::kOverlay, false);
    const int trace = TraceOfPlotType(plotType);
    if (trace >= 0) {
        m_parts.prefs.SetShowTrace(trace, true);
        if (auto* box = m_parts.window.ControlAs<QAbstractButton>(GraphPageTraces::kBoxIds[trace]))
            box->setChecked(true);
    }
    Controls().Show(RunControl::kFocus, true);
    Controls().Show(RunControl::kReset, true);
    m_parts.window.update();
}

void CompareWindow::FillFileList() {
    auto* list = m_parts.window.ControlAs<QListWidget>(kIdFileList);
    if (!list) return;
    list->clear();
    for (int k = 0; k < 4; ++k) {
        const DataSet* set = m_parts.run.DataFile(k + 1);
        if (!set) continue;
        list->addItem(QString::fromStdString(CFormat("%s, %d samples",
                                                     ShortenPath(m_compareFileNames[static_cast<size_t>(k)]).c_str(),
                                                     set->GetSampleCount())));
    }
}

void CompareWindow::SetUpCompareWindow(ComparePlotType plotType, std::vector<std::unique_ptr<DataSet>> dataSets,
                                       const CompareFileSet& files, const std::array<GraphColor, 4>& colors) {
    RunState& run = m_parts.run;
    LiveView& view = m_parts.view;
    SelectCompareTrace(plotType);
    m_compareFileCount = files.count;
    m_compareFileNames = files.names;
    if (!dataSets.empty())
        for (int k = 0; k < 4; ++k) {
            std::unique_ptr<DataSet> set =
                k < static_cast<int>(dataSets.size()) ? std::move(dataSets[static_cast<size_t>(k)]) : nullptr;
            run.SetDataFile(k + 1, std::move(set));
        }
    m_fileColors = colors;

    const DetectionMode mode = run.DetectionMode();
    GraphPageTraces& traces = m_parts.traces;
    TraceBoxes boxes = traces.Boxes();
    const TraceRun traceRun = traces.CurrentRun();
    if (ModeTraits(mode).fluorInSampleB) {
        ShowFluorTraceButtons(boxes, traceRun, true);
        boxes.on[kTraceSourceB] = boxes.checked[kTraceSourceB] = false;
    } else {
        ShowFluorTraceButtons(boxes, traceRun, false);
    }

    // The X range first: the Y ranges are taken over it.
    int largest = 0;
    double largestPosition = 0.0;
    bool allByPosition = true;
    for (int k = 1; k <= 4; ++k) {
        const DataSet* set = run.DataFile(k);
        if (!set) continue;
        largest = std::max(largest, set->GetSampleCount());
        double lo = 0.0, hi = 0.0;
        set->GetPositionRange(lo, hi);
        largestPosition = std::max(largestPosition, hi);
        allByPosition = allByPosition && set->HasPositionAxis();
    }
    LiveAxis& axis = m_parts.axis;
    axis.IgnoreWindowEdits();
    if (view.xAutoScale) {
        m_parts.display.ComputeCompareXRange();
    } else {
        view.xMin = 0.0;
        view.xMax = largest;
        axis.ShowWindowSizeCount(largest);
        axis.ShowWindowSizeMm(largestPosition);
        m_markers.SetActiveMarkerX(largest - 1);
    }
    if (run.HasEventMarkerData()) {
        view.yMin = 0.0;
        view.yyMin = 0.0;
        view.yyMax = 1.0;
        view.yMax = 0.0;
        for (int k = 1; k <= 4; ++k) {
            const DataSet* set = run.DataFile(k);
            if (set && set->GetEm1Settings()) view.yMax = std::max(view.yMax, set->GetAufs());
        }
    } else {
        if (view.yAutoScale) {
            view.yMin = 999999999.9;
            view.yMax = -999999999.9;
            m_parts.display.ComputeCompareYRange();
        }
        if (view.yyAutoScale) {
            view.yyMin = 999999999.9;
            view.yyMax = -999999999.9;
            m_parts.display.ComputeCompareYYRange();
        }
    }

    FillFileList();
    m_parts.window.setWindowTitle("Compare Data Sets");
    for (int id : kLiveRunGroup) ShowControl(id, false);
    Controls().StepAside(FileView::kCompare);
    ShowControl(kIdFileList, true);
    Controls().Show(RunControl::kAddFiles, true);
    Controls().Show(RunControl::kRemoveFiles, true);
    Controls().Enable(RunControl::kAddFiles, m_compareFileCount < 4);
    Controls().Enable(RunControl::kRemoveFiles, false);
    BuildPanels();

    // The trace boxes by the detection mode.
    boxes = traces.Boxes();
    if (IsMode(mode, DetectionMode::kSingleUv)) {
        ShowSingleTraceButtons(boxes, traceRun);
    } else if (IsMode(mode, DetectionMode::kDualUv)) {
        ShowDualUVTraceButtons(boxes, traceRun);
        // One channel at a time is compared, and the A/B ratio is one of them.
        if (!traceRun.channelADisabled && !traceRun.channelBDisabled) boxes.visible[kTraceRatio] = true;
        boxes.on[kTraceAbsB] = boxes.checked[kTraceAbsB] = false;
        boxes.on[kTraceRatio] = boxes.checked[kTraceRatio] = false;
        const DataSet* first = run.DataFile(1);
        if (first && first->GetRunHeader() && first->GetRunHeader()->dontuse_dual_chanA) {
            boxes.on[kTraceAbsA] = boxes.checked[kTraceAbsA] = false;
            boxes.on[kTraceAbsB] = boxes.checked[kTraceAbsB] = true;
        }
    } else if (ModeTraits(mode).ownFluorTrace) {
        // Both UV channels, their ratio and the fluorescence trace.
        ShowFluorTraceButtons(boxes, traceRun, false);
        ShowFluorTraceButtons(boxes, traceRun, true);
        boxes.on[kTraceAbsA] = boxes.checked[kTraceAbsA] = true;
    } else if (IsAnyMode(mode, {DetectionMode::kSingleFluorescence, DetectionMode::kFret})) {
        ShowFluorOnlyTraceButtons(boxes);
    } else {
        ShowFluorTraceButtons(boxes, traceRun, true);
    }
    if (ModeHasTwoFluorescenceChannels(mode)) boxes.on[kTraceSourceB] = boxes.checked[kTraceSourceB] = false;
    // Compared files of an export document: its rows hold absorbance (and
    // fluorescence), never raw counts.
    if (FromExportFile()) {
        boxes.visible[kTraceSampleA] = boxes.visible[kTraceSourceA] = false;
        if (!ModeHasFluorescence(mode)) boxes.visible[kTraceSampleB] = false;
        if (IsMode(mode, DetectionMode::kSingleUv)) boxes.visible[kTraceSourceB] = false;
    }
    if (ModeHasFluorescence(mode)) boxes.on[kTraceSourceB] = boxes.checked[kTraceSourceB] = false;
    // The layout routines choose defaults of a live run; a compare shows one trace.
    int shown = -1;
    const bool eventData = run.HasEventMarkerData();
    for (int t = 0; t < kTraceCount; ++t)
        if (boxes.on[t] && !(eventData && t == kTraceRatio)) {
            if (shown < 0) shown = t;
            else boxes.on[t] = boxes.checked[t] = false;
        }
    for (int t = 0; t < kTraceCount; ++t) boxes.readout[t] = false;
    traces.ApplyBoxes(boxes);
    SetValueHeader(false);
    if (shown >= 0) {
        // The panels' titles name the compared channel's unit.
        if (CYAxisOffsetsDlg* offsets = YOffsetsPanel())
            offsets->SetTitle(shown == kTraceAbsA || shown == kTraceAbsB, shown == kTraceRatio);
        if (CAxisScaleDlg* scale = YScalePanel()) scale->UpdateTitle();
    }

    // The X axis: position when every compared file has one.
    axis.IgnoreWindowEdits();
    if (allByPosition) {
        double lo = 999999999.9, hi = -999999999.9;
        for (int k = 1; k <= 4; ++k)
            if (const DataSet* set = run.DataFile(k)) {
                double a = 0.0, b = 0.0;
                set->GetPositionRange(a, b);
                lo = std::min(lo, a);
                hi = std::max(hi, b);
            }
        axis.ShowWindowSizeMm(hi - lo);
        view.xMin = lo;
        axis.SelectWindowRadio(0);
    } else {
        view.xMin = 0.0;
        axis.ShowWindowSizeCount(largest);
        axis.SelectWindowRadio(1);
    }
    m_markers.UpdateVisibleWindow(true, true);
    m_parts.axes.UpdateAxisRangeCaptions(true);
    m_parts.display.RefreshAxesAndScale();

    ShowControl(kIdCurrentFileName, false);
    ShowControl(kIdAutoAlign, true);
    ShowControl(kIdResetAlignment, true);
    Controls().Show(RunControl::kFocus, true);
    Controls().Show(RunControl::kReset, true);
    for (int id : kReadoutStatics) ShowControl(id, false);
    // The first compared file's settings.
    m_summary.UpdateSettingsSummary();
    ShowControl(kIdCurrentFileName, false);
    m_parts.window.update();
}

void CompareWindow::CloseCompareFiles() {
    m_page.SetCompareMode(false);
    for (int k = 1; k <= 4; ++k) m_parts.run.SetDataFile(k, nullptr);
    for (std::string& name : m_compareFileNames) name.clear();
    if (auto* status = m_parts.window.ControlAs<QLabel>(kIdStatusText)) status->clear();
    ShowControl(kIdFileList, false);
    Controls().Show(RunControl::kFocus, true);
    Controls().Show(RunControl::kReset, true);
    m_parts.window.update();
}

void CompareWindow::SetValueHeader(bool eventHeader) {
    CCompareFileOffsetsDlg* panel = OffsetsPanel();
    if (!panel) return;
    const DetectionMode mode = m_parts.run.DetectionMode();
    auto on = [&](int t) { return m_parts.prefs.ShowTrace(t); };
    std::string text;
    if (on(kTraceAbsA)) text = eventHeader && m_parts.run.HasEventMarkerData() ? "Abs" : "Abs A";
    else if (on(kTraceRatio)) text = "AbsA/AbsB";
    else if (on(kTraceAbsB)) text = "Abs B";
    else if (on(kTraceSampleA)) text = "Sample A";
    else if (on(kTraceSampleB)) text = !eventHeader && ModeHasFluorescence(mode) ? "Fluor 1" : "Sample B";
    else if (on(kTraceSourceA)) text = "Source A";
    else if (on(kTraceSourceB)) text = !eventHeader && ModeHasTwoFluorescenceChannels(mode) ? "Fluor 2" : "Source B";
    if (!text.empty()) panel->SetValueHeader(text);
}

void CompareWindow::ApplyTraceChoice(int trace, bool checked) {
    const DetectionMode mode = m_parts.run.DetectionMode();
    const bool fluorescence = ModeHasFluorescence(mode);
    if (CCompareFileOffsetsDlg* panel = OffsetsPanel(); panel && checked) {
        std::string text;
        switch (trace) {
        case kTraceSampleA: text = "Sample A"; break;
        case kTraceSourceA: text = "Source A"; break;
        case kTraceAbsA: text = "Abs A"; break;
        case kTraceSampleB: text = "Sample B"; break;
        case kTraceSourceB: text = ModeHasTwoFluorescenceChannels(mode) ? "Fluor 2" : "Source B"; break;
        case kTraceAbsB: text = fluorescence ? "Fluorescence" : "Abs B"; break;
        case kTraceRatio: text = m_parts.run.IsDualFluorescence() ? "Fluorescence" : "AbsA/AbsB"; break;
        case kTraceFluor: text = "Fluor"; break;
        default: break;
        }
        if (!text.empty()) panel->SetValueHeader(text);
    }
    if (CAxisScaleDlg* scale = YScalePanel()) scale->UpdateTitle();
    if (CYAxisOffsetsDlg* offsets = YOffsetsPanel()) {
        const bool od = (trace == kTraceAbsA && checked) || trace == kTraceAbsB;
        offsets->SetTitle(od, trace == kTraceRatio);
    }
}

void CompareWindow::ClearTraceTitles() {
    if (CYAxisOffsetsDlg* offsets = YOffsetsPanel()) offsets->SetTitle(false, false);
}

// ---------------------------------------------------------------- panels

void CompareWindow::BuildPanels() {
    PageAdjustmentPanels::DataSets sets{};
    for (int k = 0; k < 4; ++k) sets[static_cast<size_t>(k)] = m_parts.run.DataFile(k + 1);
    m_panels.Build(sets, false, &sets);
    PlacePanels();
}

void CompareWindow::PlacePanels() {
    GraphPageWindow* window = &m_parts.window;
    // One column at the right edge, where the live-run buttons stood: the X
    // offsets (with the values at the marker), the Y offsets, the X and the
    // Y scales, from the top down.
    const int top = window->MenuBar() ? window->MenuBar()->geometry().bottom() + 4 : 4;
    m_panels.FitColumn();
    m_panels.PlaceColumn(window->width() - kPanelMargin, top);
}

// ---------------------------------------------------------------- the dialog's questions

QWidget* CompareWindow::DialogParent() { return &m_parts.window; }
GraphColor CompareWindow::PaletteColor(int index) const { return m_parts.graph.GetPaletteColor(index); }

std::string CompareWindow::CompareFileName(int i) const {
    return i >= 0 && i < 4 ? m_compareFileNames[static_cast<size_t>(i)] : std::string();
}

const DataSet* CompareWindow::ComparedDataSet(int i) const {
    return i >= 0 && i < 4 ? m_parts.run.DataFile(i + 1) : nullptr;
}

std::string CompareWindow::ChooserFolder() const { return m_viewer.ChooserFolder(); }
void CompareWindow::NoteDataFileChosen() { m_viewer.NoteDataFileChosen(); }
void CompareWindow::SetDataFileFolder(const std::string& path) { m_viewer.SetDataFileFolder(path); }

void CompareWindow::SaveLastDataFolder(const std::string& path) {
    m_parts.prefs.SetLastDataFolder(GetFolderPart(path));
    m_page.SavePrefs();
}

// ---------------------------------------------------------------- closing the compare window

bool CompareWindow::CloseCompareWindow() {
    if (!m_page.IsCompareWindow()) return false;
    CompareWindow* theirs = m_page.MainWindowCompare();
    // The compared files go and the main window draws its own again.
    platform::WaitCursor busy;
    if (theirs) {
        theirs->m_compareFileCount = m_compareFileCount;
        theirs->m_compareFileNames = m_compareFileNames;
    }
    DeletePanels();
    // The compared files go with the view: left in this window they would
    // still answer the main window's questions about compared files.
    CloseCompareFiles();
    m_parts.window.hide();
    if (theirs) {
        theirs->m_parts.window.showMaximized();
        theirs->Controls().EndFileView(theirs->m_parts.run.HasSession());
        theirs->m_parts.window.update();
    }
    return true;
}
