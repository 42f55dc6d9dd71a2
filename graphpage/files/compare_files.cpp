// Add File(s) and Remove File(s) of the compare window: plain compared files
// are rebuilt from the files dialog; the data sets of one export file are
// added to and removed from its document, and the file on disk follows.
// Each remaining file keeps its offsets and gains (the adjustments snapshot,
// keyed by file title).
#include <QListWidget>
#include <QWidget>
#include <algorithm>
#include <optional>

#include "data/data_set.h"
#include "data/export_file.h"
#include "graph/axis_scale_dlg.h"
#include "graph/compare_file_offsets_dlg.h"
#include "graph/data_set_adjustments.h"
#include "graph/graph.h"
#include "graph/y_axis_offsets_dlg.h"
#include "graphpage/files/compare_window.h"
#include "graphpage/run_controls.h"
#include "graphpage/graph_page_ids.h"
#include "graphpage/markers/data_markers.h"
#include "graphpage/plot/graph_page_axes.h"
#include "graphpage/graph_page_window.h"
#include "graphpage/plot/live_axis.h"
#include "graphpage/plot/live_display.h"
#include "graphpage/run_state.h"
#include "graphpage/run/scan_control.h"
#include "platform/c_locale.h"
#include "platform/modal.h"
#include "platform/wait_cursor.h"
#include "shell/big_message_box.h"
#include "shell/file_utils.h"
#include "shell/log_key_press.h"

namespace {

using platform::CFormat;


std::array<const DataSet*, 4> ComparedSets(const RunState& run) {
    return {run.DataFile(1), run.DataFile(2), run.DataFile(3), run.DataFile(4)};
}

}  // namespace

void CompareWindow::RestoreAdjustments(const DataSetAdjustments& snapshot) {
    for (int k = 0; k < 4; ++k) {
        DataSet* set = m_parts.run.DataFile(k + 1);
        if (!set) continue;
        const std::string title = set->GetFileTitle();
        if (title.empty()) continue;
        if (CCompareFileOffsetsDlg* panel = OffsetsPanel()) panel->SetOffset(k, snapshot.GetXOffset(title), 0.0);
        if (CAxisScaleDlg* panel = XScalePanel()) panel->SetScale(k, snapshot.GetXGain(title));
        if (CAxisScaleDlg* panel = YScalePanel()) panel->SetScale(k, snapshot.GetYGain(title));
        const double yOffset = snapshot.GetYOffset(title);
        set->SetYOffset(yOffset);
        if (CYAxisOffsetsDlg* panel = YOffsetsPanel()) panel->SetOffsetText(k, yOffset);
    }
}

void CompareWindow::OnLbnSelchangeFileList() {
    auto* list = m_parts.window.ControlAs<QListWidget>(kIdFileList);
    Controls().Enable(RunControl::kRemoveFiles, list && !list->selectedItems().isEmpty());
}

// ---------------------------------------------------------------- Add File(s)

void CompareWindow::OnBnClickedAddFiles() {
    LogKeyPress(m_parts.startDir, "Add File(s) button clicked on GRAPH page.\n");
    RunState& run = m_parts.run;
    const bool fromExport = FromExportFile();
    const DataSetAdjustments snapshot(ComparedSets(run));
    CGraphMultiDataSetsDlg dialog(m_parts.startDir, true, *this);
    bool failed = false;
    // From the dialog's OK on, the files are read, built and drawn again,
    // their adjustments put back: all under the wait cursor.
    std::optional<platform::WaitCursor> busy;
    if (platform::RunModal(dialog) == QDialog::Accepted) {
        busy.emplace();
        auto* list = m_parts.window.ControlAs<QListWidget>(kIdFileList);
        const int rows = list ? list->count() : 0;
        std::vector<std::unique_ptr<DataSet>> sets;
        CompareFileSet files;
        std::array<GraphColor, 4> colors = dialog.m_colors;
        bool ok = true;
        if (fromExport) {
            // The export file's own data sets stay; new paths join its
            // document (each file read, its rows matched to the document's).
            platform::WaitCursor wait;
            if (!dialog.m_fileNames[2].empty() && rows < 3) AddFileToExport(dialog.m_fileNames[2]);
            if (!dialog.m_fileNames[3].empty() && rows < 4) AddFileToExport(dialog.m_fileNames[3]);
            files.count = m_compareFileCount;
            files.names = m_compareFileNames;
        } else {
            ReadFiles read;
            {
                platform::WaitCursor wait;
                read = LoadFiles(dialog);
            }
            // A file that cannot be read is left out alone, with its message;
            // the others are compared.
            TellUnreadableFiles(dialog, read.failed);
            CloseCompareFiles();
            if (read.files.count == 0) {
                ok = false;
                failed = true;
                ShowNoComparedFiles();
            } else {
                sets = std::move(read.sets);
                for (size_t k = 0; k < sets.size(); ++k) {
                    sets[k]->SetYOffset(read.yOffsets[k]);
                    sets[k]->SetYGain(read.yGains[k]);
                }
                files = read.files;
                colors = read.colors;
            }
        }
        if (ok) {
            platform::WaitCursor wait;
            DeletePanels();
            LiveView& view = m_parts.view;
            const double xMin = view.xMin, xMax = view.xMax;
            const std::optional<double> markerX = m_markers.MainMarkerX();
            // From an export file `sets` is empty: its data sets stay where they are.
            SetUpCompareWindow(dialog.m_plotType, std::move(sets), files, colors);
            view.xMin = xMin;
            view.xMax = xMax;
            if (markerX) m_markers.SetActiveMarkerX(*markerX);
            m_parts.display.RedrawGraph();
            m_markers.UpdateVisibleWindow(true, true);
            m_parts.axes.UpdateAxisRangeCaptions(true);
            Controls().Enable(RunControl::kAddFiles, m_compareFileCount < 4);
        }
    }
    RestoreAdjustments(snapshot);
    if (!failed) {
        ShowControl(kIdAutoAlign, true);
        ShowControl(kIdResetAlignment, true);
        m_parts.window.update();
        if (busy) m_parts.window.repaint();
    }
}

void CompareWindow::AddFileToExport(const std::string& path) {
    RunState& run = m_parts.run;
    DataSet* first = run.DataFile(1);
    ExportFile* document = first ? first->GetExportFile() : nullptr;
    if (!document) return;
    if (!document->AddDataFile(path)) {
        BigMessageBox("", CFormat("Error, could not add file %s to export file: %s.", path.c_str(),
                                  document->GetFilePath().c_str()),
                      MB_ICONEXCLAMATION, &m_parts.window, 0);
        return;
    }
    for (int index = 2; index <= 3; ++index) {
        if (run.DataFile(index + 1)) continue;
        auto set = std::make_unique<DataSet>(document, index);
        set->ReloadFromExport(document, index);
        m_compareFileNames[static_cast<size_t>(index)] = path;
        ++m_compareFileCount;
        run.SetDataFile(index + 1, std::move(set));
        break;
    }
}

// ---------------------------------------------------------------- Remove File(s)

void CompareWindow::OnBnClickedRemoveFiles() {
    LogKeyPress(m_parts.startDir, "Remove File(s) button clicked on GRAPH page.\n");
    auto* list = m_parts.window.ControlAs<QListWidget>(kIdFileList);
    if (!list) return;
    std::vector<int> rows;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->isSelected()) rows.push_back(i);
    if (rows.empty()) return;
    const int n = list->count();
    // Each file keeps its colour: the colours move down with the files, a
    // removed file's colour goes to the end.
    std::array<GraphColor, 4> colors{};
    colors = m_fileColors;
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        if (*it >= 0 && *it < 4) std::rotate(colors.begin() + *it, colors.begin() + *it + 1, colors.end());
    // The files that stay are built and drawn again (a box on the way is
    // answered with the arrow).
    platform::WaitCursor wait;
    if (FromExportFile()) {
        if (n - static_cast<int>(rows.size()) < 2) {
            BigMessageBox("", "Error, cannot have fewer than 2 files in an Exported Data Set.", MB_ICONEXCLAMATION,
                          &m_parts.window, 0);
            return;
        }
        if (!RemoveFromExport(rows)) return;
    } else {
        RemovePlainFiles(rows);
    }
    m_fileColors = colors;
    AfterRemoval();
}

void CompareWindow::RemovePlainFiles(const std::vector<int>& rows) {
    RunState& run = m_parts.run;
    const DataSetAdjustments snapshot(ComparedSets(run));
    DeletePanels();
    auto* list = m_parts.window.ControlAs<QListWidget>(kIdFileList);
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        const int i = *it;
        run.SetDataFile(i + 1, nullptr);
        m_compareFileNames[static_cast<size_t>(i)].clear();
        if (list && i < list->count()) delete list->takeItem(i);
        // The new first data set becomes the reference; the restore by file
        // title below puts each file's own adjustments back.
        if (i == 0)
            if (DataSet* next = run.DataFile(2)) {
                const double x0 = next->GetXOffset(), y0 = next->GetYOffset();
                next->SetXOffset(0.0);
                next->SetYOffset(0.0);
                for (int k = 3; k <= 4; ++k)
                    if (DataSet* later = run.DataFile(k)) {
                        later->SetXOffset(later->GetXOffset() - x0);
                        later->SetYOffset(later->GetYOffset() - y0);
                    }
            }
        for (int k = i; k < 3; ++k) {
            run.SetDataFile(k + 1, run.TakeDataFile(k + 2));
            m_compareFileNames[static_cast<size_t>(k)] = std::move(m_compareFileNames[static_cast<size_t>(k + 1)]);
            m_compareFileNames[static_cast<size_t>(k + 1)].clear();
        }
        m_compareFileCount = std::max(0, m_compareFileCount - 1);
    }
    BuildPanels();
    RestoreAdjustments(snapshot);
}

bool CompareWindow::RemoveFromExport(const std::vector<int>& rows) {
    RunState& run = m_parts.run;
    const std::string path = run.DataFile(1)->GetExportFile()->GetFilePath();
    // The document is read again from its file and changed there first: the
    // window changes only once the file holds the change, so a file that
    // cannot be read or written leaves both as they were.
    auto fresh = std::make_unique<DataSet>(path);
    ExportFile* document = fresh->m_loaded ? fresh->GetExportFile() : nullptr;
    if (!document) {
        BigMessageBox("Error",
                      CFormat("Error, unable to read the export file %s again; no data set was removed.", path.c_str()),
                      MB_ICONERROR, &m_parts.window, 0);
        return false;
    }
    document->SuspendUpdates();
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        const int i = *it;
        if (i >= document->GetDataSetCount()) continue;
        document->RemoveDataSet(i);
        // The new first data set is the reference; the others keep their distance to it.
        if (i == 0 && document->GetDataSetCount() > 0) {
            const int x0 = document->GetSampleOffset(0);
            const double y0 = document->GetYOffset(0);
            document->SetSampleOffset(0, 0);
            document->SetYOffset(0.0, 0);
            for (int k = 1; k < document->GetDataSetCount(); ++k) {
                document->SetSampleOffset(document->GetSampleOffset(k) - x0, k);
                document->SetYOffset(document->GetYOffset(k) - y0, k);
            }
        }
    }
    if (!document->ResumeUpdates()) {
        // A failed write has told its reason already.
        if (document->GetWriteError().empty())
            BigMessageBox("Error",
                          CFormat("Error, unable to write the export file %s; no data set was removed.", path.c_str()),
                          MB_ICONERROR, &m_parts.window, 0);
        // Nothing reached the file; the changed copy goes without writing.
        document->EnableWriting(false);
        return false;
    }
    // The file holds the change: the window's data sets are rebuilt from it.
    std::vector<std::unique_ptr<DataSet>> sets;
    CompareFileSet files;
    if (!BuildExportDataSets(std::move(fresh), sets, files)) return false;
    DeletePanels();
    for (int k = 4; k >= 1; --k) run.SetDataFile(k, nullptr);
    for (int k = 0; k < 4; ++k)
        run.SetDataFile(k + 1, k < static_cast<int>(sets.size()) ? std::move(sets[static_cast<size_t>(k)]) : nullptr);
    m_compareFileCount = files.count;
    m_compareFileNames = files.names;
    FillFileList();
    BuildPanels();
    return true;
}

void CompareWindow::AfterRemoval() {
    RunState& run = m_parts.run;
    Controls().Enable(RunControl::kAddFiles, m_compareFileCount < 4);
    PlacePanels();
    SetValueHeader(true);
    m_parts.display.RedrawGraph();
    int remaining = 0;
    for (int k = 1; k <= 4; ++k) remaining += run.DataFile(k) ? 1 : 0;
    if (remaining < 2) {
        ShowControl(kIdAutoAlign, false);
        ShowControl(kIdResetAlignment, false);
    }
    m_markers.UpdateVisibleWindow(true, true);
    Controls().Enable(RunControl::kRemoveFiles, false);
    Controls().Show(RunControl::kFocus, true);
    Controls().Show(RunControl::kReset, true);
    if (QWidget* yAuto = m_parts.window.Control(kIdYAutoScale)) yAuto->setFocus();
    // The files that stay are drawn now, under the wait cursor.
    m_parts.window.repaint();
    m_parts.window.update();
}
