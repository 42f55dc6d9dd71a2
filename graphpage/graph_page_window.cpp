/*
 * Turns the window events of the GRAPH page into calls on its owner, which holds the page's state
 * and parts. Menu picks, the close box and Escape go to the owner's widgets object, while
 * navigation requests and detector or core-user queries go to the owner or its run, prefs and
 * hosts. A resize or repaint reaches only those plot, marker and compare parts that already exist.
 * Other code finds the page's controls by id through a small cache kept here.
 */
#include "graphpage/files/compare_window.h"
#include "graphpage/graph_page_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPainter>

#include "graphpage/graph_page_ids.h"
#include "graphpage/markers/data_markers.h"
#include "graphpage/plot/graph_page_axes.h"
#include "graphpage/graph_page_template.h"
#include "graphpage/plot/graph_page_traces.h"
#include "graphpage/run/scan_control.h"
#include "graphpage/graph_page_widgets.h"
#include "graphpage/plot/overlay_adjustment_panels.h"
#include "graphpage/plot/overlay_traces_dlg.h"
#include "graphpage/tarvolin_dlg.h"
#include "shell/control_id.h"

// The widgets object takes this window from the owner and connects its controls, so the window is
// built first. The handlers below therefore look up Widgets() when a signal fires, not here.
GraphPageWindow::GraphPageWindow(CTarvolinDlg& owner, QWidget* parent, QWidget* graph)
    : FSDialog(kGraphPageTemplateId, parent), m_owner(owner) {
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowFlag(Qt::WindowMinMaxButtonsHint, true);
    m_menuBar = BuildGraphPage(*this, graph);
    // Each action carries its command id as data; an id that OnMenuCommand has no case for does
    // nothing.
    connect(m_menuBar, &QMenuBar::triggered, this,
            [this](QAction* action) { m_owner.Widgets().OnMenuCommand(action->data().toInt()); });
    // The search is recursive, so submenus are covered too. The menu rules run at each opening
    // because facts such as recording or paused change between openings.
    for (QMenu* menu : m_menuBar->findChildren<QMenu*>())
        connect(menu, &QMenu::aboutToShow, this, [this, menu] { m_owner.Widgets().OnInitMenuPopup(*menu); });
    if (QWidget* start = Control(kIdStartButton)) start->installEventFilter(this);
}

// Returning true swallows the event before the button sees it. Releases are caught as well as
// presses, since a push button clicks when Space is released.
bool GraphPageWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Control(kIdStartButton) &&
        (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
            // A stray key on the focused button would start or stop a scan:
            // only a click or F1 does.
            return true;
        }
    }
    return FSDialog::eventFilter(watched, event);
}

// A cached widget is used only while it is still a direct child of this window; otherwise the
// search runs again and replaces the entry. A miss is not stored, so a control created later is
// found on the next call.
QWidget* GraphPageWindow::Control(int id) const {
    const auto it = m_controls.find(id);
    if (it != m_controls.end() && it->second && it->second->parentWidget() == this) return it->second;
    QWidget* found = shell::FindControl(this, id);
    if (found) m_controls[id] = found;
    return found;
}

void GraphPageWindow::OnShowWindow(bool show, int status) {
    m_owner.OnGraphPageShow(show);
    FSDialog::OnShowWindow(show, status);
}

// Resizes can arrive before the page's parts are built, hence the null test on each one.
void GraphPageWindow::OnSize(int type, int cx, int cy) {
    FSDialog::OnSize(type, cx, cy);
    if (m_menuBar) m_menuBar->setGeometry(0, 0, cx, m_menuBar->height());
    if (GraphPageTraces* traces = m_owner.TracesIfAny()) traces->PlaceReadouts();
    if (OverlayAdjustmentPanels* panels = m_owner.OverlayPanelsIfAny()) panels->Place(false);
    if (GraphPageOverlay* overlay = m_owner.OverlayIfAny(); overlay && overlay->Panel())
        overlay->Panel()->PlaceOverTraceArea();
    // The tick labels stand around the plot: built again at its new place.
    if (GraphPageAxes* axes = m_owner.AxesIfAny()) {
        axes->RebuildTickLabels();
        axes->RefitEditTexts();
    }
    if (DataMarkers* markers = m_owner.MarkersIfAny()) markers->OnPageResized();
    if (CompareWindow* compare = m_owner.CompareIfAny()) compare->PlacePanels();
}

// Runs the whole layout at the current size: a restored window of 1024 x 738 passes exactly those
// numbers, and nothing is resized.
void GraphPageWindow::LayOutAgain() { OnSize(isMaximized() ? kSizeMaximized : kSizeRestored, width(), height()); }

// The legend goes on after the base class has painted, so it is not covered, and two painters are
// never active on the window at once.
void GraphPageWindow::paintEvent(QPaintEvent* event) {
    FSDialog::paintEvent(event);
    if (GraphPageTraces* traces = m_owner.TracesIfAny()) {
        QPainter painter(this);
        traces->PaintTraceLegend(painter);
    }
}

// A spontaneous hide comes from the window system, such as minimizing; the page then still counts
// as shown.
void GraphPageWindow::hideEvent(QHideEvent* event) {
    FSDialog::hideEvent(event);
    if (!event->spontaneous()) m_owner.OnGraphPageShow(false);
}

// Ignoring the event keeps the window open when the user answers No to the exit question.
void GraphPageWindow::closeEvent(QCloseEvent* event) {
    // The owner asks, stops the readers and ends the page's run itself.
    event->ignore();
    m_owner.Widgets().OnClose();
}

// Enter does not close the page.
void GraphPageWindow::accept() {}

// Escape would end the page without the exit question: it asks like the
// close box does.
void GraphPageWindow::reject() { m_owner.Widgets().OnClose(); }

void GraphPageWindow::OnNavAuto() { m_owner.OnNavAuto(); }
void GraphPageWindow::OnNavDrop() { m_owner.OnNavDrop(); }
void GraphPageWindow::OnNavPostRun() { m_owner.OnNavPostRun(); }
void GraphPageWindow::OnNavPreRun() { m_owner.OnNavPreRun(); }
void GraphPageWindow::OnNavRa() { m_owner.OnNavRa(); }
void GraphPageWindow::OnNavRinse() { m_owner.OnNavRinse(); }
void GraphPageWindow::OnNavShutdown() { m_owner.OnNavShutdown(); }
void GraphPageWindow::OnNavStart() { m_owner.OnNavStart(); }
void GraphPageWindow::OnNavUser() { m_owner.OnNavUser(); }
void GraphPageWindow::OnNavSaveSettings() { m_owner.OnNavSaveSettings(); }
void GraphPageWindow::OnBnClickedGoToLedPage() { m_owner.OnBnClickedGoToLedPage(); }
void GraphPageWindow::OnBnClickedGoToUserPage() { m_owner.OnBnClickedGoToUserPage(); }
void GraphPageWindow::OnBnClickedGoToScanSetup() { m_owner.OnBnClickedGoToScanSetup(); }
void GraphPageWindow::OpenZeroCalibration() { m_owner.OpenZeroCalibration(); }

bool GraphPageWindow::HasDetector() { return m_owner.Run().DetectorDevice() != nullptr; }
bool GraphPageWindow::IsDetectorStreaming() { return m_owner.Run().IsDetectorStreaming(); }
void GraphPageWindow::SetStatusLamps(bool on) { m_owner.Hosts().SetStatusLamps(on); }
bool GraphPageWindow::IsCoreUser() { return m_owner.Prefs().CoreUser(); }
void GraphPageWindow::SetCoreUserFlag(bool on) { m_owner.Prefs().SetCoreUser(on); }
// Gives an empty string when the run has no user name.
std::string GraphPageWindow::RunHeaderUserName() { return m_owner.Run().RunUserName().value_or(std::string()); }
void GraphPageWindow::SetCoreUser(const std::string& userName, bool flag) { m_owner.Prefs().SetCoreUser(flag); }
void GraphPageWindow::SnapshotZeroPageIfVisible() {}
// The page's input filter (graphpage/graph_page_input.h) has seen every key
// addressed to the page or its controls, the navigation bar's included.
bool GraphPageWindow::FilterGraphPageKey(QKeyEvent*) { return false; }
