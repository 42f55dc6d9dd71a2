#include "graphpage/files/data_file_viewer.h"
#include "graphpage/files/run_file_commands.h"

#include <QFileDialog>
#include <QLabel>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "data/buffered_writers.h"
#include "data/data_file_format.h"
#include "data/data_file_maintenance.h"
#include "data/data_set.h"
#include "data/run_header.h"
#include "data/export_file.h"
#include "graph/graph.h"
#include "graphpage/files/compare_window.h"
#include "graphpage/files/data_file_viewer_host.h"
#include "graphpage/graph_page_ids.h"
#include "graphpage/plot/settings_summary.h"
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
#include "instrument/acquisition_session.h"
#include "platform/c_locale.h"
#include "platform/file_dialog_columns.h"
#include "platform/file_dialog_filter.h"
#include "platform/file_system.h"
#include "platform/modal.h"
#include "platform/wait_cursor.h"
#include "shell/big_message_box.h"
#include "shell/detection_modes.h"
#include "shell/file_utils.h"
#include "shell/log_key_press.h"
#include "shell/temp_data_files.h"
#include "shell/user_folders.h"

namespace {

using platform::CFormat;

// The open dialog's filter; the saves use kDataFileDialogFilter.
constexpr const char* kOpenDataFileFilter =
    "CSV Text Files (*.csv)|*.csv|Text Files (*.txt)|*.txt|All Files (*.*)|*.*||";

// Ring numbers of the display (Sample A, Source A, Abs A, Sample B or
// fluorescence 1, Source B or fluorescence 2, Abs B, ratio, event flag).
enum Ring { kSampleA = 0, kSourceA = 1, kAbsA = 2, kSampleB = 3, kSourceB = 4, kAbsB = 5, kRatio = 6, kMark = 9 };

// The values one save gathers, column by column, in sample order.
struct Gathered {
    std::vector<double> time, sampleA, sourceA, absA, sampleB, sourceB, absB, ratio, fluor1, fluor2, positions;
    std::vector<int> marks;
};

// The writer of a detection mode with its columns; false for a mode that has none.
bool WriteByMode(RecordingHost& host, DetectionMode mode, bool timeBased, Gathered g, const std::string& path,
                 RunHeader* header) {
    BufferedData d;
    d.codes = std::move(g.marks);
    d.path = path;
    d.runHeader = header;
    d.positions = std::move(g.positions);
    auto columns = [&](std::initializer_list<std::vector<double>*> list) {
        if (timeBased) d.columns.push_back(std::move(g.time));
        for (std::vector<double>* c : list) d.columns.push_back(std::move(*c));
    };
    switch (mode) {
        case DetectionMode::kSingleUv:
            columns({&g.sampleA, &g.sourceA, &g.absA});
            return timeBased ? SaveBufferedSingleUvByTime(host, std::move(d)) : SaveBufferedSingleUv(host, std::move(d));
        case DetectionMode::kDualUv:
            columns({&g.sampleA, &g.sourceA, &g.sampleB, &g.sourceB, &g.absA, &g.absB, &g.ratio});
            return timeBased ? SaveBufferedDualUvByTime(host, std::move(d)) : SaveBufferedDualUv(host, std::move(d));
        case DetectionMode::kUvSingleFluorescence:
            columns({&g.sampleA, &g.sourceA, &g.fluor1, &g.absA});
            return timeBased ? SaveBufferedUvFluorByTime(host, std::move(d)) : SaveBufferedUvFluor(host, std::move(d));
        case DetectionMode::kUvDualFluorescence:
            columns({&g.sampleA, &g.sourceA, &g.fluor1, &g.fluor2, &g.absA});
            return timeBased ? SaveBufferedUvDualFluorByTime(host, std::move(d))
                             : SaveBufferedUvDualFluor(host, std::move(d));
        case DetectionMode::kDualFluorescence:
            columns({&g.fluor1, &g.fluor2});
            return timeBased ? SaveBufferedDualFluorByTime(host, std::move(d))
                             : SaveBufferedDualFluor(host, std::move(d));
        case DetectionMode::kSingleFluorescence:
        case DetectionMode::kFret:
            columns({&g.fluor1});
            return timeBased ? SaveBufferedFluorByTime(host, std::move(d)) : SaveBufferedFluor(host, std::move(d));
        default: return false;
    }
}

// Which channels a save takes, by detection mode and the run header's
// unused-channel marks (dual UV only).
struct Channels {
    bool a = true, b = true, ratio = true, fluor = false, twoFluor = false;
};
Channels ChannelsFor(DetectionMode mode, const RunHeader* header) {
    Channels c;
    if (IsMode(mode, DetectionMode::kDualUv)) {
        const bool offA = header && header->dontuse_dual_chanA;
        const bool offB = header && header->dontuse_dual_chanB;
        c.a = !offA;
        c.b = !offB;
        c.ratio = !offA && !offB;
    }
    if (ModeIsFluorescenceOnly(mode)) c.a = false;
    c.fluor = ModeTraits(mode).fluorInSampleB;
    c.twoFluor = c.fluor && ModeHasTwoFluorescenceChannels(mode);
    return c;
}

}  // namespace

DataFileViewer::DataFileViewer(DataFileViewerHost& page, const GraphPageParts& parts, SettingsSummary& summary)
    : m_page(page), m_parts(parts), m_summary(summary) {}

// ---------------------------------------------------------------- folders and dialogs

std::string DataFileViewer::OpenFolder() const {
    // A dialog shown in a folder that is gone (a user without a folder yet,
    // a moved data folder) starts nowhere useful: the next one that exists.
    auto usable = [](const std::string& folder) { return !folder.empty() && platform::FolderExists(folder); };
    if (m_dataFileChosen && usable(m_dataFileFolder)) return m_dataFileFolder;
    if (const std::optional<std::string> user = m_parts.run.RunUserName(); user && !user->empty())
        if (const std::string folder = GetUserFolder(m_parts.startDir, *user); usable(folder)) return folder;
    if (usable(m_parts.prefs.LastDataFolder())) return m_parts.prefs.LastDataFolder();
    return m_parts.startDir;
}

std::string DataFileViewer::SaveFolder() const {
    std::string folder = m_parts.prefs.LastDataFolder();
    if (folder.empty())
        if (const std::optional<std::string> user = m_parts.run.RunUserName(); user && !user->empty())
            folder = GetUserFolder(m_parts.startDir, *user);
    return folder.empty() ? m_parts.startDir : folder;
}

std::optional<std::string> DataFileViewer::AskPath(bool save, const std::string& title, const std::string& folder,
                                                   const char* filter) {
    QFileDialog dialog(&m_parts.window, QString::fromStdString(title), QString::fromStdString(folder));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    platform::ShowFileColumnsWhole(dialog);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setNameFilter(platform::ToQtFileDialogFilter(filter));
    dialog.setDefaultSuffix("csv");
    if (platform::RunModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().front().toStdString();
}

std::optional<std::string> DataFileViewer::PromptDataFileName() {
    const std::string folder = RunSaveFolder(m_parts.prefs, m_parts.run, m_parts.startDir);
    if (m_parts.prefs.LastDataFolder().empty()) m_parts.prefs.SetLastDataFolder(folder);
    QFileDialog dialog(&m_parts.window, QString(), QString::fromStdString(folder));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    platform::ShowFileColumnsWhole(dialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(platform::ToQtFileDialogFilter(kOpenDataFileFilter));
    dialog.setDefaultSuffix("csv");
    if (!m_currentFileName.empty()) dialog.selectFile(QString::fromStdString(m_currentFileName));
    if (platform::RunModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().front().toStdString();
}

// ---------------------------------------------------------------- small page steps

void DataFileViewer::ShowControl(int id, bool show) {
    if (QWidget* w = m_parts.window.Control(id)) w->setVisible(show);
}

void DataFileViewer::SetStatusText(const std::string& text) {
    if (auto* label = m_parts.window.ControlAs<QLabel>(kIdStatusText))
        label->setText(QString::fromStdString(text));
}

RunControls& DataFileViewer::Controls() { return RunControls::Of(m_parts.window); }

void DataFileViewer::ResetDataMarkers() {
    if (m_resetDataMarkers) m_resetDataMarkers();
}

void DataFileViewer::SetDataFileFolder(const std::string& path) { m_dataFileFolder = GetFolderPart(path); }

void DataFileViewer::SetCurrentFileName(const std::string& name) {
    m_currentFileName = name;
    m_currentIsFile = false;
    if (name.empty())
        ShowControl(kIdCurrentFileName, false);
    else
        ShowCurrentFileName();
}

void DataFileViewer::SetSavedFileName(const std::string& name) {
    SetCurrentFileName(name);
    m_currentIsFile = true;
}

void DataFileViewer::OnLiveRunStarted() {
    // A run records under its own name, the one PRE-RUN gave it (an identical
    // run keeps it): CURRENT, the status line, the save proposal and the
    // file's experiment name all name it, not a file saved or opened before.
    const RunHeader* header = m_parts.run.LiveRunHeader();
    SetCurrentFileName(header ? header->experimentName.value_or("") : std::string());
}

void DataFileViewer::ShowCurrentFileName() {
    // Under an overlay its panel names CURRENT: the static stays hidden.
    if (m_page.ShowCurrentNameOnOverlayPanel(m_currentFileName)) return;
    auto* label = m_parts.window.ControlAs<QLabel>(kIdCurrentFileName);
    if (!label) return;
    const size_t slash = m_currentFileName.find_last_of("\\/");
    const std::string name = slash == std::string::npos ? m_currentFileName : m_currentFileName.substr(slash + 1);
    if (name.empty()) {
        label->hide();
        return;
    }
    label->setText(QString::fromStdString("    CURRENT\n" + name));
    label->show();
}

// ---------------------------------------------------------------- open and close

void DataFileViewer::OnOpenDataFile() {
    LogKeyPress(m_parts.startDir, "Clicked File | Open Data File on GRAPH page.\n");
    const std::optional<std::string> path = AskOpenDataFilePath(std::string());
    if (!path) {
        // Cancel: the page's layout for what it shows now.
        ApplyShownDataLayout();
        Controls().Show(RunControl::kFocus, true);
        Controls().Show(RunControl::kReset, true);
        m_parts.window.update();
        return;
    }
    OpenDataFile(*path);
}

void DataFileViewer::ApplyShownDataLayout() {
    GraphPageTraces& traces = m_parts.traces;
    traces.ResetTraceSwitches();
    traces.ApplyModeLayout();
    traces.UpdateTraceLabels();
}

std::optional<std::string> DataFileViewer::AskOpenDataFile() {
    std::optional<std::string> path = AskOpenDataFilePath(std::string());
    if (path) m_dataFileChosen = true;
    return path;
}

std::optional<std::string> DataFileViewer::AskOpenDataFilePath(const std::string& title) {
    return AskPath(false, title, OpenFolder(), kOpenDataFileFilter);
}

bool DataFileViewer::OpenDataFile(const std::string& path) {
    LogKeyPress(m_parts.startDir, CFormat("Chose to open file: %s on GRAPH page.\n", path.c_str()));
    m_dataFileChosen = true;
    m_dataFileFolder = GetFolderPart(path);
    RunState& run = m_parts.run;
    // The controls as the run left them (SAVE GRAPH DATA among them), kept
    // before resuming the display hides some: Close Data File brings them back.
    if (!run.DataFile(0) && m_parts.window.isVisible() && run.HasSession()) Controls().BeginFileView();
    m_page.RemoveOverlay();
    if (m_page.IsPaused()) m_page.OnPauseResume();
    ResetDataMarkers();
    // The file shown so far goes before the next one is read.
    const bool fileShown = run.DataFile(0) != nullptr;
    if (fileShown) {
        run.SetDataFile(0, nullptr);
        SetStatusText(std::string());
    }

    // The compared files and their window go before the next file is read.
    m_page.ClosePartnerWindow();

    // Reading and drawing a long run takes a while: the wait cursor says so
    // until the page shows it (or the message says why not).
    std::optional<platform::WaitCursor> busy(std::in_place);
    auto file = std::make_unique<DataSet>(path);
    if (file->m_loaded && file->GetExportFile() != nullptr) {
        // An export file opens in a Compare Data Sets window; this page
        // shows the live side again (a file shown before parked it).
        busy.reset();
        if (fileShown || (!m_parts.intake.Session() && m_parts.intake.HasParkedSession())) ResumeLiveSide();
        // The compare window's close gives the kept states back.
        m_compare->OpenExportInCompareWindow(std::move(file));
        return true;
    }
    if (!file->m_loaded) {
        busy.reset();
        BigMessageBox("Error", CFormat("Error, unable to open file: %s", path.c_str()), MB_ICONQUESTION,
                      &m_parts.window, 0);
        Controls().Show(RunControl::kFocus, true);
        Controls().Show(RunControl::kReset, true);
        // Nothing is shown now: a parked session goes back to work.
        if (fileShown || (!m_parts.intake.Session() && m_parts.intake.HasParkedSession())) ResumeLiveSide();
        Controls().EndFileView(run.HasSession());
        m_parts.window.update();
        return false;
    }
    // A data file's message tells only what the user must know of its rows
    // (skipped, not numbers, fraction numbers out of range, an early end).
    const std::string skipped =
        file->GetSkippedRowCount() > 0 || file->GetNotNumberRowCount() > 0 || file->EndedEarly() ||
                (!file->GetExportFile() && !file->GetReadMessage().empty())
            ? file->GetReadMessage()
            : std::string();

    StopLiveSide();
    run.SetDataFile(0, std::move(file));
    ShowOpenedFile(*run.DataFile(0));
    busy.reset();
    if (!skipped.empty()) BigMessageBox("Warning", skipped, MB_ICONEXCLAMATION, &m_parts.window, 0);
    return true;
}

void DataFileViewer::StopLiveSide() {
    LiveIntake& intake = m_parts.intake;
    if (intake.Session()) {
        if (m_parts.window.isVisible()) Controls().BeginFileView();
        // The readers park the session (with its recording) as they end; a
        // reader that does not end within its wait parks it when it does.
        intake.SetParkSession(true);
        if (intake.StopReaderThreads(m_page.ReaderStopWaitMs())) intake.ParkSession();
    }
    Controls().StepAside(FileView::kStoredFile);
}

void DataFileViewer::ShowOpenedFile(const DataSet& file) {
    GraphPageWindow& window = m_parts.window;
    LiveAxis& axis = m_parts.axis;
    LiveView& view = m_parts.view;
    if (QWidget* combo = window.Control(kIdXAxisTypeCombo)) combo->setEnabled(true);

    // The file's own channels: boxes, default switches and labels by its
    // detection mode, before its ranges and traces are worked out from them.
    // Its range captions are named from it alone, not from the file before.
    m_parts.axes.ResetAxisRangeCaptions();
    ApplyShownDataLayout();

    const bool byPosition = file.HasPositionAxis();
    for (int id : {kIdWindowMm, kIdWindowMmSpin, kIdRadioPosition})
        if (QWidget* w = window.Control(id)) w->setEnabled(byPosition);
    const int count = file.GetSampleCount();
    double lo = 0.0, hi = 0.0;
    if (byPosition || m_parts.run.HasEventMarkerData()) {
        file.GetPositionRange(lo, hi);
    } else {
        lo = file.GetXOffset();
        hi = count + lo;
    }
    axis.KeepLiveWindow();
    axis.IgnoreWindowEdits();
    if (byPosition) axis.ShowWindowSizeMm(hi - lo);
    else axis.ShowNoWindowMm();
    axis.ShowWindowSizeCount(byPosition ? count : hi - lo);
    view.xMin = lo;
    view.xMax = hi;
    if (m_parts.run.HasEventMarkerData()) {
        view.yMin = 0.0;
        view.yMax = file.GetAufs();
        view.yyMin = 0.0;
        view.yyMax = 1.0;
    }
    ResetDataMarkers();
    // The main marker starts on the file's last sample, whatever it read before.
    if (XWindowMarkers* markers = axis.Markers())
        markers->SetActiveMarkerX(byPosition || m_parts.run.HasEventMarkerData() ? hi : std::max(lo, hi - 1));
    // Selecting the radio applies the window: the file is scaled and drawn.
    axis.SelectWindowRadio(byPosition ? 0 : 1);
    // Units, range captions and tick labels of the file's axis.
    m_page.ShowPageAxes();
    m_parts.display.RefreshAxesAndScale();
    // The file's mark column drawn as numbered fraction marks.
    if (!m_parts.view.hideEventMarks) axis.ShowEventMarks();

    SetStatusText(std::string());
    window.setWindowTitle(QString::fromStdString(CFormat("Nivora, version %s", m_page.VersionText().c_str())));
    m_currentFileName = file.GetFileTitle();
    m_currentIsFile = true;
    if (m_currentFileName.empty())
        ShowControl(kIdCurrentFileName, false);
    else
        ShowCurrentFileName();
    m_parts.prefs.SetLastDataFolder(GetFolderPart(file.GetFilePath()));
    m_page.SavePrefs();
    Controls().Show(RunControl::kFocus, true);
    Controls().Show(RunControl::kReset, true);
    m_summary.ShowFileSummary(file);
    window.update();
}

void DataFileViewer::OnCloseDataFile() {
    LogKeyPress(m_parts.startDir, "Clicked File | Close Data File menu item on GRAPH page.\n");
    if (m_page.IsCompareWindow()) {
        // Closing the compared files closes their window, once the menu is done.
        QTimer::singleShot(0, &m_parts.window, [window = &m_parts.window] { window->close(); });
        return;
    }
    if (m_page.IsCompareMode()) return;
    m_page.RemoveOverlay();
    RunState& run = m_parts.run;
    if (auto session = m_parts.intake.Session()) {
        if (session->IsRecording()) {
            // A cancelled prompt saves nothing and the recording goes on.
            if (const std::optional<std::string> path = PromptDataFileName())
                if (m_page.SaveRecordedRun(*path)) {
                    m_currentFileName = StripExtension(GetFileNamePart(*path));
                    m_currentIsFile = true;
                    m_parts.prefs.SetLastDataFolder(GetFolderPart(*path));
                    m_parts.prefs.SetRunFolder(GetFolderPart(*path));
                    m_page.SavePrefs();
                }
        } else if (run.DataFile(0)) {
            run.SetDataFile(0, nullptr);
            ResetDataMarkers();
            SetStatusText(std::string());
            m_parts.axis.RestoreLiveWindow();
            m_parts.axis.SelectWindowRadio(1);
        }
        ApplyShownDataLayout();
        m_page.ShowPageAxes();
        ShowControl(kIdCurrentFileName, false);
        Controls().Show(RunControl::kFocus, true);
        Controls().Show(RunControl::kReset, true);
        Controls().EndFileView(true);
        m_summary.UpdateSettingsSummary();
        m_parts.window.update();
        return;
    }
    if (run.DataFile(0)) {
        run.SetDataFile(0, nullptr);
        ResetDataMarkers();
    }
    ResumeLiveSide();
    m_summary.UpdateSettingsSummary();
}

void DataFileViewer::ResumeLiveSide() {
    LiveIntake& intake = m_parts.intake;
    intake.SetParkSession(false);
    intake.RestoreParkedSession();
    const bool live = intake.Session() != nullptr;
    if (live && !m_page.IsQuitting() && !intake.IsDeviceReaderRunning()) m_page.StartDeviceReaderThread();
    m_page.ShowScanButtons();
    Controls().EndFileView(live);
    SetStatusText(std::string());
    // The live run's layout, labels, units and window again.
    ApplyShownDataLayout();
    m_parts.axis.RestoreLiveWindow();
    m_parts.axis.SelectWindowRadio(1);
    m_page.ShowPageAxes();
    m_currentFileName.clear();
    ShowControl(kIdCurrentFileName, false);
    Controls().Show(RunControl::kFocus, true);
    Controls().Show(RunControl::kReset, true);
    m_parts.window.setWindowTitle(
        QString::fromStdString(CFormat("Nivora version %s", m_page.VersionText().c_str())));
    m_parts.display.RedrawGraph();
    m_parts.window.update();
}

// ---------------------------------------------------------------- saves

void DataFileViewer::ShowSaveError() {
    BigMessageBox("Error", "Error saving buffered data.", MB_ICONSTOP, &m_parts.window, 0);
}

void DataFileViewer::OnSaveBufferedData() {
    LogKeyPress(m_parts.startDir, "File | Save Buffered Data menu item clicked on GRAPH page.\n");
    if (!m_parts.intake.Session()) return;
    const std::optional<std::string> path =
        AskPath(true, "Save Buffered Data As...", SaveFolder(), kDataFileDialogFilter);
    if (path) SaveBufferedData(*path, 0, m_parts.display.WindowSamples());
}

void DataFileViewer::OnBnClickedSaveGraphData() {
    LogKeyPress(m_parts.startDir, "SAVE GRAPH DATA button clicked on GRAPH page.\n");
    if (!m_parts.intake.Session()) {
        BigMessageBox("Error", "Used for recording live sample data only.", MB_ICONSTOP, &m_parts.window, 0);
        return;
    }
    const std::optional<std::string> path = AskPath(true, "Save Screen Data As...", SaveFolder(), kDataFileDialogFilter);
    if (!path) return;
    const LiveView& view = m_parts.view;
    if (!IsPositionAxis(m_parts.axis.XAxisType()))
        SaveBufferedData(*path, static_cast<int>(std::trunc(view.xMin)), static_cast<int>(std::trunc(view.xMax)));
    else
        SaveGraphData(*path, view.xMin, view.xMax);
}

bool DataFileViewer::SaveBufferedData(const std::string& path, int first, int last) {
    auto session = m_parts.intake.Session();
    if (!session) return false;
    RunState& run = m_parts.run;
    const DetectionMode mode = run.DetectionMode();
    const bool timeBased = run.TimeBased();
    const std::optional<Em1Settings> params = run.RunParameters();
    RunHeader* header = run.LiveRunHeader();
    const Channels ch = ChannelsFor(mode, header);

    std::array<std::vector<double>, LiveDisplay::kRingCount> rings;
    int ringIndex = 0, sampleCount = 0;
    // Busy rings: nothing is written and the samples stay where they are.
    if (!m_parts.display.CopyRings(rings, ringIndex, sampleCount, kGatherLockWaitMs)) {
        ShowSaveError();
        return false;
    }
    Gathered g;
    const int n = std::min(sampleCount, m_parts.display.WindowSamples());
    int marked = 0;
    for (int i = 0; i < n; ++i) {
        const int p = ringIndex - n + i;
        if (p < first || p > last || p < 0 || p >= LiveDisplay::kRingSize) continue;
        auto ring = [&](int r) { return rings[static_cast<size_t>(r)][static_cast<size_t>(p)]; };
        if (timeBased && params && params->samples_per_sec != 0.0) g.time.push_back(p / params->samples_per_sec);
        if (ch.a && !ModeTraits(mode).ownFluorTrace) {
            g.absA.push_back(ring(kAbsA));
            g.sampleA.push_back(ring(kSampleA));
            g.sourceA.push_back(ring(kSourceA));
        }
        g.marks.push_back(ring(kMark) > 0 ? ++marked : 0);
        if (IsMode(mode, DetectionMode::kDualUv)) {
            if (ch.b) {
                g.sampleB.push_back(ring(kSampleB));
                g.sourceB.push_back(ring(kSourceB));
                g.absB.push_back(ring(kAbsB));
            }
            if (ch.ratio) g.ratio.push_back(ring(kRatio));
        }
        if (ch.fluor) {
            g.fluor1.push_back(ring(kSampleB));
            if (ch.twoFluor) g.fluor2.push_back(ring(kSourceB));
        }
    }
    if (!WriteByMode(*session, mode, timeBased, std::move(g), path, header)) {
        ShowSaveError();
        return false;
    }
    return true;
}

bool DataFileViewer::SaveGraphData(const std::string& path, double xFrom, double xTo) {
    auto session = m_parts.intake.Session();
    if (!session) return false;
    RunState& run = m_parts.run;
    const DetectionMode mode = run.DetectionMode();
    RunHeader* header = run.LiveRunHeader();
    const Channels ch = ChannelsFor(mode, header);
    std::vector<SampleRecord> list;
    // A busy list: nothing is written and the samples stay where they are.
    if (!m_parts.intake.RunList().CopyAll(list, kGatherLockWaitMs)) {
        ShowSaveError();
        return false;
    }
    Gathered g;
    for (const SampleRecord& s : list) {
        const double x = s[kSlotPosition];
        if (x < xFrom || x > xTo) continue;
        g.positions.push_back(x);
        if (ch.a && !ModeTraits(mode).ownFluorTrace) {
            g.absA.push_back(s[kSlotOdA]);
            g.sampleA.push_back(s[kSlotSampleA]);
            g.sourceA.push_back(s[kSlotSourceA]);
        }
        // A marked sample holds the number its row was recorded with.
        const int recorded = s.IsMarked() ? m_parts.run.RecordedFractionAt(x) : -1;
        g.marks.push_back(recorded == -1 ? 0 : recorded);
        if (IsMode(mode, DetectionMode::kDualUv)) {
            if (ch.b) {
                g.sampleB.push_back(s[kSlotSampleB]);
                g.sourceB.push_back(s[kSlotSourceB]);
                g.absB.push_back(s[kSlotOdB]);
            }
            if (ch.ratio) g.ratio.push_back(s[kSlotRatio]);
        }
        if (ch.fluor) {
            g.fluor1.push_back(s[kSlotSampleB]);
            if (ch.twoFluor) g.fluor2.push_back(s[kSlotSourceB]);
        }
    }
    if (ModeTraits(mode).ownFluorTrace) return false;  // no writer, and nothing said
    if (!WriteByMode(*session, mode, false, std::move(g), path, header)) {
        ShowSaveError();
        return false;
    }
    return true;
}

void DataFileViewer::OnSaveGraphDataAs() {
    LogKeyPress(m_parts.startDir, "Save Graph Data As menu item clicked on GRAPH page.\n");
    MaintenanceUi ui;
    ui.show = [this](const std::string& caption, const std::string& text, unsigned icon) {
        BigMessageBox(caption, text, icon, &m_parts.window, 0);
    };
    ui.askSavePath = [this](const std::string& folder, const std::string& title) {
        return AskPath(true, title, folder, kDataFileDialogFilter);
    };
    const RotorVolumes rotor = m_parts.run.GetRotorVolumes();
    const RotorVolumeConstants volumes = {rotor[0], rotor[1], rotor[2]};
    const std::string folder = SaveFolder();
    std::string saved;
    bool ok = false;
    auto session = m_parts.intake.Session();
    if (session && session->IsRecording()) {
        ok = SaveGraphDataFromTempFile(&session->GetRecording(), folder, m_parts.startDir, saved, volumes, ui);
    } else {
        const std::string newest = GetNewestTempFilePath(m_parts.startDir);
        if (newest.empty()) return;
        ok = SaveTempFileAsDataFile(newest, folder, "Save Graph Data As", false, saved, false, false, volumes, ui);
    }
    if (ok) {
        m_parts.prefs.SetLastDataFolder(GetFolderPart(saved));
        m_page.SavePrefs();
    }
}
