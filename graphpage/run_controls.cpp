/*
 * Holds a record of each run control's state beside the widgets and writes both together, so the
 * record stays right even where a widget is not found. Two copies of the record serve as return
 * points: one for a START that does not lead to a run, one for the time a file view is open. A
 * copy must be taken before the controls are changed: Keep before PutBack, and BeginFileView
 * before StepAside and EndFileView.
 */
#include "graphpage/run_controls.h"

#include <QAbstractButton>
#include <QLabel>
#include <QWidget>
#include <initializer_list>
#include <vector>

#include "graphpage/graph_page_ids.h"
#include "shell/control_id.h"

namespace {

constexpr const char* kObjectName = "RunControls";

// One control may stand for several widgets, and the constructor reads the starting state from the
// first id alone. A new enumerator needs a case here, or it has no widget; it must also go before
// kXRange, from which kRunControlCount is derived.
std::vector<int> IdsOf(RunControl control) {
    switch (control) {
        case RunControl::kStart: return {kIdStartButton};
        case RunControl::kRefresh: return {kIdRefreshButton};
        case RunControl::kPause: return {kIdPauseButton};
        case RunControl::kUpperLimit: return {kIdUpperLimitButton};
        case RunControl::kFracAdv: return {kIdFracAdvButton};
        case RunControl::kAnotherRun: return {kIdAnotherRunButton};
        case RunControl::kFocus: return {kIdFocusButton};
        case RunControl::kReset: return {kIdResetButton};
        case RunControl::kSaveGraphData: return {kIdSaveGraphData};
        case RunControl::kZero: return {kIdZeroButton};
        case RunControl::kScanSetup: return {kIdGoToScanSetup};
        case RunControl::kLedPage: return {kIdGoToLedPage};
        case RunControl::kUserPage: return {kIdGoToUserPage};
        case RunControl::kCalibrate: return {kIdCalibrate};
        case RunControl::kSaveAsPreset: return {kIdSaveAsPreset};
        case RunControl::kAddFiles: return {kIdAddFiles};
        case RunControl::kRemoveFiles: return {kIdRemoveFiles};
        case RunControl::kOverlay: return {kIdOverlayGraph};
        case RunControl::kUpperLimitSwitchText: return {kIdUpperLimitSwitchText};
        case RunControl::kPositionText: return {kIdPositionText};
        case RunControl::kXRange:
            return {kIdXMinCaption, kIdXMaxCaption, kIdXMin, kIdXMax, kIdXMinSpin, kIdXMaxSpin, kIdResetXAxis};
    }
    return {};
}

// The controls START keeps and puts back, shown and enabled.
constexpr RunControl kKeptByStart[] = {
    RunControl::kAddFiles,   RunControl::kCalibrate,     RunControl::kFracAdv,     RunControl::kLedPage,
    RunControl::kUpperLimit, RunControl::kUserPage,      RunControl::kAnotherRun,  RunControl::kPause,
    RunControl::kStart,      RunControl::kRefresh,       RunControl::kRemoveFiles, RunControl::kSaveAsPreset,
    RunControl::kScanSetup,  RunControl::kZero,          RunControl::kOverlay,     RunControl::kSaveGraphData};

// An opened data file has no use for the live run's buttons: these are
// hidden, the rest of its run buttons disabled.
constexpr RunControl kHiddenForFile[] = {RunControl::kAnotherRun, RunControl::kPause, RunControl::kStart,
                                         RunControl::kSaveGraphData, RunControl::kPositionText};
// Controls in both lists, such as kStart, end up hidden and disabled, so showing one again does
// not make it usable. Those only in this list, such as kRefresh, stay in view but greyed.
constexpr RunControl kDisabledForFile[] = {RunControl::kUserPage, RunControl::kLedPage,    RunControl::kScanSetup,
                                           RunControl::kAnotherRun, RunControl::kPause,   RunControl::kRefresh,
                                           RunControl::kUpperLimit, RunControl::kStart,   RunControl::kCalibrate,
                                           RunControl::kZero};
// Compared files: the live run's group goes.
constexpr RunControl kHiddenForCompare[] = {
    RunControl::kPositionText, RunControl::kScanSetup, RunControl::kAnotherRun,   RunControl::kLedPage,
    RunControl::kUserPage,     RunControl::kPause,     RunControl::kRefresh,      RunControl::kStart,
    RunControl::kCalibrate,    RunControl::kZero,      RunControl::kUpperLimit,   RunControl::kFracAdv,
    RunControl::kSaveGraphData, RunControl::kSaveAsPreset, RunControl::kUpperLimitSwitchText};

}  // namespace

// The cast is dynamic_cast because the class carries no Q_OBJECT macro, which qobject_cast needs.
RunControls& RunControls::Of(QWidget& window) {
    for (QObject* child : window.children())
        if (auto* own = dynamic_cast<RunControls*>(child)) return *own;
    // The window becomes the parent and deletes the object, so the reference is good as long as
    // the window lives.
    return *new RunControls(window);
}

RunControls::RunControls(QWidget& window) : QObject(&window), m_window(window) {
    setObjectName(kObjectName);
    for (size_t i = 0; i < kRunControlCount; ++i) {
        const std::vector<int> ids = IdsOf(static_cast<RunControl>(i));
        QWidget* w = ids.empty() ? nullptr : shell::FindControl(&m_window, ids.front());
        // A control without a widget keeps the default record: hidden, disabled, no text.
        if (!w) continue;
        RunControlState& s = m_states[i];
        // isHidden is asked rather than isVisible, which is false for every control while the
        // window itself is not yet shown.
        s.shown = !w->isHidden();
        s.enabled = w->isEnabled();
        if (auto* button = qobject_cast<QAbstractButton*>(w)) s.text = button->text().toStdString();
        else if (auto* label = qobject_cast<QLabel*>(w)) s.text = label->text().toStdString();
    }
    // A PutBack without an earlier Keep thus returns to the states found here.
    m_kept = m_states;
}

// Every widget of the control gets the same state; for kXRange that is seven widgets.
void RunControls::Apply(RunControl control) {
    const RunControlState& s = m_states[Index(control)];
    for (int id : IdsOf(control)) {
        QWidget* w = shell::FindControl(&m_window, id);
        if (!w) continue;
        w->setVisible(s.shown);
        w->setEnabled(s.enabled);
    }
}

void RunControls::Show(RunControl control, bool show) {
    m_states[Index(control)].shown = show;
    for (int id : IdsOf(control))
        if (QWidget* w = shell::FindControl(&m_window, id)) w->setVisible(show);
}

void RunControls::Enable(RunControl control, bool enable) {
    m_states[Index(control)].enabled = enable;
    for (int id : IdsOf(control))
        if (QWidget* w = shell::FindControl(&m_window, id)) w->setEnabled(enable);
}

void RunControls::SetText(RunControl control, const std::string& text) {
    m_states[Index(control)].text = text;
    for (int id : IdsOf(control)) {
        QWidget* w = shell::FindControl(&m_window, id);
        // A widget that was not found needs no check of its own, since qobject_cast of null gives
        // null and both branches are skipped.
        if (auto* button = qobject_cast<QAbstractButton*>(w)) button->setText(QString::fromStdString(text));
        else if (auto* label = qobject_cast<QLabel*>(w)) label->setText(QString::fromStdString(text));
    }
}

void RunControls::Keep() { m_kept = m_states; }

void RunControls::PutBack() {
    for (RunControl c : kKeptByStart) {
        // The fields are copied one by one to leave the text out: a caption set since Keep stays.
        m_states[Index(c)].shown = m_kept[Index(c)].shown;
        m_states[Index(c)].enabled = m_kept[Index(c)].enabled;
        Apply(c);
    }
}

void RunControls::BeginFileView() {
    // Only the first call takes the copy. When a second view opens over the first, the record
    // already shows the controls stepped aside, and copying it again would lose the run's states.
    if (!m_beforeFileView) m_beforeFileView = m_states;
}

// Show and Enable change the record as well as the widgets, so the run's states survive only in
// the copy from BeginFileView.
void RunControls::StepAside(FileView view) {
    if (view == FileView::kStoredFile) {
        for (RunControl c : kHiddenForFile) Show(c, false);
        for (RunControl c : kDisabledForFile) Enable(c, false);
    } else {
        for (RunControl c : kHiddenForCompare) Show(c, false);
    }
}

void RunControls::EndFileView(bool giveBack) {
    if (giveBack) {
        if (m_beforeFileView) {
            for (RunControl c : kKeptByStart) {
                m_states[Index(c)] = (*m_beforeFileView)[Index(c)];
                Apply(c);
            }
        } else {
            // With no copy to return to, the controls a stored file disables are enabled again,
            // and what is shown or hidden stays as it is.
            for (RunControl c : kDisabledForFile) Enable(c, true);
        }
    }
    // Dropped on both paths, so that InFileView turns false and the next view takes a fresh copy.
    m_beforeFileView.reset();
}
