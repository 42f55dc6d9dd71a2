/*
 * Lays a second data file over the one in the plot and later takes it away again. The button
 * handler toggles between the two states, and the existence of m_overlay tells which one holds.
 * Opening saves the x window and the alignment buttons, loads the file, attaches its data set to
 * the run state and puts a panel over the trace controls; removal goes the other way and restores
 * the page from the saved values and the preferences. The run state only borrows the overlay's
 * data set, so that pointer is cleared before the overlay is destroyed. The read-out methods fill
 * the panel's rows from both files at the marker.
 */
#include "graphpage/plot/graph_page_overlay.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QWidget>
#include <utility>

#include "data/data_set.h"
#include "graph/graph.h"
#include "graphpage/graph_page_ids.h"
#include "graphpage/plot/plot_partners.h"
#include "graphpage/plot/graph_page_axes.h"
#include "graphpage/plot/graph_page_traces.h"
#include "graphpage/graph_page_window.h"
#include "graphpage/plot/live_axis.h"
#include "graphpage/plot/live_display.h"
#include "graphpage/plot/overlay_data_set.h"
#include "graphpage/plot/overlay_traces_dlg.h"
#include "graphpage/plot/trace_layout.h"
#include "graphpage/prefs_store.h"
#include "graphpage/run_controls.h"
#include "graphpage/run_state.h"
#include "platform/c_locale.h"
#include "shell/big_message_box.h"
#include "shell/detection_modes.h"
#include "shell/file_utils.h"
#include "shell/log_key_press.h"

namespace {

// The trace constant is used directly as the table index, without a range check, so pass only the
// kTrace constants.
int BoxId(int trace) { return GraphPageTraces::kBoxIds[trace]; }
int ReadoutId(int trace) { return GraphPageTraces::kReadoutIds[trace]; }

}  // namespace

GraphPageOverlay::GraphPageOverlay(GraphPageOverlayHost& page, const GraphPageParts& parts, PlotMarkers& cursors,
                                   PlotOpenedFile& openedFile)
    : m_page(page), m_parts(parts), m_cursors(cursors), m_openedFile(openedFile) {
    // The window is the context object, so Qt drops the connection when the window is destroyed.
    // The lambda captures this, so this object has to be alive whenever a click is delivered.
    if (auto* button = m_parts.window.ControlAs<QPushButton>(kIdOverlayGraph))
        QObject::connect(button, &QPushButton::clicked, &m_parts.window, [this] { OnBnClickedOverlayGraph(); });
}

GraphPageOverlay::~GraphPageOverlay() {
    if (m_panel) delete m_panel.data();
    // Members are destroyed after this body, m_overlay among them, so the run state has to let go
    // of the overlay's data set here.
    m_parts.run.SetOverlayDataSet(nullptr);
}

COverlayTracesDlg* GraphPageOverlay::Panel() const { return m_panel.data(); }

// An empty result means that no panel exists, which a caller can tell apart from any real mode.
std::optional<DetectionMode> GraphPageOverlay::PanelTraceMode() const {
    if (!m_panel) return std::nullopt;
    return m_panel->GetTraceDetectionMode();
}

// An id without a widget on the window is skipped silently, so callers can pass ids without
// testing for them first.
void GraphPageOverlay::ShowControl(int id, bool show) {
    if (QWidget* w = m_parts.window.Control(id)) w->setVisible(show);
}

void GraphPageOverlay::CheckBox(int id, bool checked) {
    // setChecked emits toggled when the state changes but does not emit clicked, so a handler
    // connected to clicked does not run from here.
    if (auto* box = m_parts.window.ControlAs<QAbstractButton>(id)) box->setChecked(checked);
}

void GraphPageOverlay::SetButtonCaption(const char* caption) {
    if (auto* button = m_parts.window.ControlAs<QPushButton>(kIdOverlayGraph)) button->setText(caption);
}

// ---------------------------------------------------------------- the button

void GraphPageOverlay::OnBnClickedOverlayGraph() {
    const std::string& startDir = m_parts.startDir;
    LogKeyPress(startDir, "Overlay Graph button clicked on GRAPH page.\n");
    if (!m_overlay) {
        if (const std::optional<std::string> path = m_openedFile.AskOpenDataFile()) {
            // A missing, unreadable or empty file is refused before anything changes.
            if (GetFileLength(*path) == 0) {
                BigMessageBox("Error",
                              platform::CFormat("Error, file: %s does not exist or could not be opened.", path->c_str()),
                              MB_ICONSTOP, &m_parts.window, 0);
                return;
            }
            // The folder is recorded only after the length check, so a refused file leaves it as
            // it was.
            m_openedFile.SetDataFileFolder(*path);
            OpenOverlay(*path);
            LogKeyPress(startDir, platform::CFormat("Opening overlay file: %s.\n", path->c_str()));
        }
    } else {
        LogKeyPress(startDir, "Removing overlay mode.\n");
        RemoveOverlay();
        // The opened file's own ranges again, not the ones widened for the overlay.
        if (m_parts.run.DataFile(0)) {
            // m_xWindowBefore was filled when the first overlay opened. With a window of 0 to 10
            // at that time and 0 to 14 now, the view goes back to 0 to 10. Without an opened file
            // the present window stays.
            m_parts.view.xMin = m_xWindowBefore.first;
            m_parts.view.xMax = m_xWindowBefore.second;
            m_parts.display.RefreshAxesAndScale();
        }
        // The page's alignment buttons as they were before the overlay came.
        ShowControl(kIdAutoAlign, m_alignButtonsBefore);
        ShowControl(kIdResetAlignment, m_alignButtonsBefore);
        m_parts.window.update();
    }
    // Reached after opening, after removing and also when the file dialog was cancelled; only the
    // refused file returns earlier.
    ClosingSteps();
}

// Turns the event marks on again, in the view and in their check box, after ShowOverlayTracesPanel
// switched both off. The flag is set before the redraw so that the redraw already sees it.
void GraphPageOverlay::ClosingSteps() {
    m_parts.view.hideEventMarks = false;
    CheckBox(kIdShowEventMarks, true);
    m_parts.display.RedrawGraph();
    m_parts.window.repaint();
    m_page.RefillDisplayRings();
    m_parts.graph.RedrawAll();
    m_page.UpdateAxisRangeCaptions(true);
}

// ---------------------------------------------------------------- opening

void GraphPageOverlay::OpenOverlay(const std::string& path) {
    // Saved only when no overlay is open. If one overlay replaces another, the page already
    // carries the first one's changes, and saving again would lose the state that removal has to
    // bring back.
    if (!m_overlay) {
        if (QWidget* align = m_parts.window.Control(kIdAutoAlign)) m_alignButtonsBefore = align->isVisible();
        m_xWindowBefore = {m_parts.view.xMin, m_parts.view.xMax};
    }
    // The order matters: the run state drops its pointer, then the old overlay is destroyed, then
    // the new one is built and attached. Resetting first would leave the run state pointing at a
    // destroyed overlay's data.
    m_parts.run.SetOverlayDataSet(nullptr);
    m_overlay.reset();
    m_overlay = std::make_unique<OverlayDataSet>(path, m_parts, &m_page);
    m_parts.run.SetOverlayDataSet(m_overlay->GetDataSet());
    // Comes after the data set is attached, because the redraw and the auto scaling inside it have
    // to run with the new overlay in place.
    ShowOverlayTracesPanel();
    // The active marker stays where it is: the overlay opens under it.
    if (m_panels.open) m_panels.open(m_parts.run.DataFile(0) != nullptr);
    ShowControl(kIdAutoAlign, true);
    ShowControl(kIdResetAlignment, true);
    m_parts.window.update();
}

void GraphPageOverlay::ShowOverlayTracesPanel() {
    GraphPageWindow* window = &m_parts.window;
    // An existing panel is reused when one overlay replaces another; RemoveOverlay deletes it and
    // clears the pointer, so the next opening builds a new one.
    if (!m_panel) m_panel = new COverlayTracesDlg(m_parts, m_cursors, &m_page, this, window);
    ShowControl(kIdCurrentFileName, false);
    m_cursors.ClearMarkerReadouts();
    m_panel->PlaceOverTraceArea();
    m_panel->show();
    m_panel->raise();
    m_panel->SetCurrentFileName(QString::fromStdString(m_openedFile.CurrentFileName()));

    for (int t : {kTraceSampleA, kTraceSampleB, kTraceSourceA, kTraceSourceB}) CheckBox(BoxId(t), false);
    m_parts.view.hideEventMarks = true;
    CheckBox(kIdShowEventMarks, false);

    // Exactly one of the two boxes ends up checked. Both preferred gives A, only B preferred gives
    // B, and neither gives A. The preferences themselves are not changed, so RemoveOverlay can
    // read them back.
    const bool absA = m_parts.prefs.ShowTrace(kTraceAbsA), absB = m_parts.prefs.ShowTrace(kTraceAbsB);
    CheckBox(BoxId(kTraceAbsA), absA || !absB);
    CheckBox(BoxId(kTraceAbsB), !absA && absB);

    // The run controls the overlay covers come back with its removal.
    RunControls& controls = RunControls::Of(m_parts.window);
    // Only controls shown at this moment are noted, so removal does not bring up one that was
    // hidden anyway. The list is added to, not cleared, which keeps the entries of an overlay that
    // is being replaced.
    for (RunControl c : {RunControl::kPositionText, RunControl::kUpperLimitSwitchText, RunControl::kRefresh,
                         RunControl::kZero, RunControl::kCalibrate})
        if (controls.State(c).shown) m_hiddenRunControls.push_back(c);
    for (int id : {BoxId(kTraceAbsA), BoxId(kTraceAbsB)}) ShowControl(id, false);
    for (RunControl c : {RunControl::kPositionText, RunControl::kUpperLimitSwitchText, RunControl::kZero,
                         RunControl::kCalibrate})
        controls.Show(c, false);
    if (m_page.IsRecording()) controls.Show(RunControl::kRefresh, false);
    for (int t : {kTraceSampleA, kTraceSampleB, kTraceSourceA, kTraceSourceB, kTraceRatio, kTraceFluor})
        ShowControl(BoxId(t), false);
    for (int t : {kTraceAbsB, kTraceAbsA, kTraceSampleA, kTraceSampleB, kTraceSourceA, kTraceSourceB, kTraceRatio,
                  kTraceFluor})
        ShowControl(ReadoutId(t), false);

    // The plot shows the overlay with what it lies over, and nothing else;
    // the automatic ranges follow the axes its series stand on.
    m_parts.display.RedrawGraph();
    // The first redraw puts the overlay's series in place, the scaling then works on them, and the
    // second redraw is needed only if a range was recomputed.
    if (m_parts.view.yAutoScale) m_parts.display.AutoScaleY();
    if (m_parts.view.yyAutoScale) m_parts.display.AutoScaleYY();
    if (m_parts.view.yAutoScale || m_parts.view.yyAutoScale) m_parts.display.RedrawGraph();
    SetButtonCaption("Remove Overlay");

    const PrefsStore& prefs = m_parts.prefs;
    const DetectionMode mode = m_page.GetDetectionMode();
    // With single fluorescence the YY controls follow the sample B trace alone; with two
    // fluorescence channels either sample B or source B is enough. Other modes leave the YY
    // controls as they are.
    if (IsMode(mode, DetectionMode::kUvSingleFluorescence)) {
        prefs.ShowTrace(kTraceSampleB) ? m_parts.axes.ShowYYAxisControls() : m_parts.axes.HideYYAxisControls();
    } else if (ModeHasTwoFluorescenceChannels(mode)) {
        prefs.ShowTrace(kTraceSampleB) || prefs.ShowTrace(kTraceSourceB) ? m_parts.axes.ShowYYAxisControls()
                                                                          : m_parts.axes.HideYYAxisControls();
    }
    window->update();
}

// ---------------------------------------------------------------- removing

void GraphPageOverlay::RemoveOverlay() {
    // The panel was built with a pointer to this object and goes first; the run state then lets go
    // of the data set before m_overlay is destroyed.
    if (m_panel) delete m_panel.data();
    m_panel = nullptr;
    m_parts.run.SetOverlayDataSet(nullptr);
    m_overlay.reset();
    if (m_panels.close) m_panels.close();
    if (DataSet* file = m_parts.run.DataFile(0)) file->ResetAdjustments();
    m_cursors.ClearMarkerReadouts();

    // Taken from the run state, not from the page's GetDetectionMode, since the panel that could
    // have set the shown mode has just been deleted.
    const DetectionMode mode = m_parts.run.DetectionMode();
    if (!ModeIsFluorescenceOnly(mode)) {
        for (int t : {kTraceAbsA, kTraceAbsB, kTraceSampleA, kTraceSourceA, kTraceSourceB}) ShowControl(BoxId(t), true);
        for (int t : {kTraceAbsA, kTraceAbsB, kTraceSampleA, kTraceSampleB, kTraceSourceA, kTraceSourceB})
            ShowControl(ReadoutId(t), true);
    }
    ShowControl(BoxId(kTraceSampleB), true);
    // Runs after the broad showing above, so what the layout decides for the mode is not
    // overwritten by it.
    m_parts.traces.ApplyModeLayout();
    for (int t : {kTraceAbsA, kTraceAbsB, kTraceRatio, kTraceFluor}) CheckBox(BoxId(t), m_parts.prefs.ShowTrace(t));
    SetButtonCaption("Overlay Graph");
    ShowControl(kIdCurrentFileName, true);
    m_openedFile.ShowCurrentFileName();
    // A run started under the overlay keeps its own controls: START hid the
    // others and its end brings them back.
    const bool recording = m_page.IsRecording();
    // The exchange empties the member while the loop walks the old list, so the next overlay
    // starts with a fresh one. With position text, zero and calibrate noted, an idle page gets all
    // three back, but during a recording only the position text returns.
    for (RunControl c : std::exchange(m_hiddenRunControls, {}))
        if (!recording || c == RunControl::kPositionText) RunControls::Of(m_parts.window).Show(c, true);

    m_parts.display.RedrawGraph();
    m_page.RefillDisplayRings();
    m_parts.traces.ResetTraceSwitches();
    m_parts.window.update();
}

// An absent path and an empty one both mean no overlay. In that case the alignment buttons are
// hidden outright, whatever state was saved when the overlay opened.
void GraphPageOverlay::ApplyPresetOverlay(const std::optional<std::string>& path) {
    if (path && !path->empty()) {
        OpenOverlay(*path);
        return;
    }
    if (m_overlay) RemoveOverlay();
    ShowControl(kIdAutoAlign, false);
    ShowControl(kIdResetAlignment, false);
    m_parts.window.update();
}

void GraphPageOverlay::AfterTraceChange() {
    // The callback is optional; when none is set, nothing happens.
    if (m_panels.tracesChanged) m_panels.tracesChanged();
}

// ---------------------------------------------------------------- read-outs

void GraphPageOverlay::ShowSampleReadouts(const SampleRecord* sample, double x) {
    if (!m_panel || !m_overlay) return;
    const GraphPageOverlayHost& hosts = m_page;
    const DetectionMode m = hosts.GetDetectionMode();
    // The overlay is searched at the current sample's own position, so both columns describe the
    // same place. With the marker at 5.00 and the sample at 4.98, the search uses 4.98; without a
    // sample it uses x.
    const NodeRef node = m_overlay->FindNearestSample(sample ? (*sample)[kSlotPosition] : x);
    auto text = [](const char* fmt, double v) { return QString::fromStdString(platform::CFormat(fmt, v)); };
    if (OverlayAcrossModes(m_parts.run.DataFile(0), m_overlay->GetDataSet())) {
        // Each file's value of a row from its own column; none where it has no such column.
        const DetectionMode own = ShownModeOfFile(m_parts.run.DataFile(0));
        for (int row = 0; row < 3; ++row) {
            const OverlayQuantity q = OverlayRowQuantity(m, row, m_parts.prefs.ShowTraces());
            const bool absorbance = q == OverlayQuantity::kAbsA || q == OverlayQuantity::kAbsB;
            // The same quantity can sit in different channels of the two files, so each lookup
            // uses that file's own mode. An empty result leads to a blank field below instead of a
            // number from an unrelated column.
            const std::optional<int> mine = OverlayQuantityChannel(q, own);
            const std::optional<int> theirs = OverlayQuantityChannel(q, m_overlay->GetDetectionMode());
            const QString current =
                sample && mine ? text(absorbance ? "%.5f" : "%.3f", (*sample)[SlotOfChannel(*mine)]) : QString();
            const std::optional<double> other =
                node && theirs ? std::optional<double>(node->sample[SlotOfChannel(*theirs)]) : std::nullopt;
            // The setters' names stand for panel rows here: the row may carry any quantity that
            // OverlayRowQuantity chose for it.
            if (row == 0) {
                m_panel->SetCurrentAbsAText(current);
                other ? m_panel->SetOverlayAbsA(*other) : m_panel->ClearOverlayAbsA();
            } else if (row == 1) {
                m_panel->SetCurrentAbsBText(current);
                other ? m_panel->SetOverlayAbsB(*other) : m_panel->ClearOverlayAbsB();
            } else {
                m_panel->SetCurrentRatioText(current);
                other ? m_panel->SetOverlayRatio(*other) : m_panel->ClearOverlayRatio();
            }
        }
        return;
    }

    m_panel->SetCurrentAbsAText(sample ? text("%.6f", (*sample)[kSlotOdA]) : QString());
    if (node) m_panel->SetOverlayAbsA(node->sample[kSlotOdA]);
    else m_panel->ClearOverlayAbsA();

    // From here both files share one column layout. The second row shows the sample B slot with
    // three decimals if the mode keeps fluorescence there, otherwise the B absorbance with five.
    const bool fluorRow = ModeTraits(m).fluorInSampleB;
    if (fluorRow) {
        if (sample) m_panel->SetCurrentAbsBText(text("%.3f", (*sample)[kSlotSampleB]));
        if (node) m_panel->SetOverlayAbsB(node->sample[kSlotSampleB]);
    } else {
        if (sample) m_panel->SetCurrentAbsBText(text("%.5f", (*sample)[kSlotOdB]));
        if (node && ModeHasTwoUvChannels(m)) m_panel->SetOverlayAbsB(node->sample[kSlotOdB]);
    }
    // The third row depends on the mode: source B for dual fluorescence, or the fluorescence or
    // ratio slot for two UV channels with neither disabled. In other cases it is not written.
    if (hosts.IsDualFluorescence()) {
        if (sample) m_panel->SetCurrentRatioText(text("%.3f", (*sample)[kSlotSourceB]));
        if (node) m_panel->SetOverlayRatio(node->sample[kSlotSourceB]);
    } else if (ModeHasTwoUvChannels(m) && !hosts.IsOneDualChannelDisabled()) {
        if (sample)
            m_panel->SetCurrentRatioText(ModeTraits(m).ownFluorTrace ? text("%.3f", (*sample)[kSlotFluor])
                                                : text("%.5f", (*sample)[kSlotRatio]));
        // Chosen by the overlay file's own mode, while the current value above follows the shown
        // mode.
        if (node)
            m_panel->SetOverlayRatio(ModeTraits(m_overlay->GetDetectionMode()).ownFluorTrace ? node->sample[kSlotFluor]
                                                                        : node->sample[kSlotRatio]);
    }
}

void GraphPageOverlay::RefreshPanelReadouts() {
    if (!m_panel || !m_overlay) return;
    const double x = m_cursors.GetActiveMarkerX();
    // The local optional owns the record, so the pointer passed on is valid for the whole call.
    // Without a sample a null pointer goes along with x, and the overlay's value can still be
    // found.
    const std::optional<SampleRecord> sample = m_cursors.CurrentSampleAt(x);
    ShowSampleReadouts(sample ? &*sample : nullptr, x);
}
