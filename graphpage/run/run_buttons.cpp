#include "graphpage/run/run_buttons.h"

#include <QAbstractButton>
#include <QLabel>
#include <QWidget>
#include <initializer_list>
#include <iterator>

#include "graphpage/graph_page_ids.h"
#include "graphpage/run/scan_host.h"
#include "shell/control_id.h"

namespace {

constexpr std::initializer_list<int> kXRangeIds = {kIdXMinCaption, kIdXMaxCaption, kIdXMin,      kIdXMax,
                                                   kIdXMinSpin,    kIdXMaxSpin,    kIdResetXAxis};

int IdOf(RunControl control) {
    switch (control) {
        case RunControl::kStart: return kIdStartButton;
        case RunControl::kRefresh: return kIdRefreshButton;
        case RunControl::kPause: return kIdPauseButton;
        case RunControl::kUpperLimit: return kIdUpperLimitButton;
        case RunControl::kFracAdv: return kIdFracAdvButton;
        case RunControl::kAnotherRun: return kIdAnotherRunButton;
        case RunControl::kFocus: return kIdFocusButton;
        case RunControl::kReset: return kIdResetButton;
        case RunControl::kSaveGraphData: return kIdSaveGraphData;
        case RunControl::kZero: return kIdZeroButton;
        case RunControl::kScanSetup: return kIdGoToScanSetup;
        case RunControl::kLedPage: return kIdGoToLedPage;
        case RunControl::kUserPage: return kIdGoToUserPage;
        case RunControl::kCalibrate: return kIdCalibrate;
        case RunControl::kSaveAsPreset: return kIdSaveAsPreset;
        case RunControl::kAddFiles: return kIdAddFiles;
        case RunControl::kRemoveFiles: return kIdRemoveFiles;
        case RunControl::kOverlay: return kIdOverlayGraph;
        case RunControl::kUpperLimitSwitchText: return kIdUpperLimitSwitchText;
        case RunControl::kPositionText: return kIdPositionText;
        case RunControl::kXRange: break;
    }
    return 0;
}

// The controls whose states SaveStates keeps.
constexpr int kSavedIds[] = {kIdAddFiles,         kIdCalibrate,   kIdFracAdvButton, kIdGoToLedPage,
                             kIdUpperLimitButton, kIdGoToUserPage, kIdAnotherRunButton, kIdPauseButton,
                             kIdStartButton,      kIdRefreshButton, kIdRemoveFiles,     kIdSaveAsPreset,
                             kIdGoToScanSetup,    kIdZeroButton,   kIdOverlayGraph,     kIdSaveGraphData};

}  // namespace

PageRunButtons::PageRunButtons(ScanHost& host, QWidget* window) : m_host(host), m_window(window) {
    static_assert(std::size(kSavedIds) == kSavedCount);
    // Shown and enabled until a START saves them.
    m_saved.fill(kShownBit | kEnabledBit);
}

QWidget* PageRunButtons::Control(int id) const { return shell::FindControl(m_window, id); }

void PageRunButtons::Show(RunControl control, bool show) {
    if (control == RunControl::kXRange) {
        for (int id : kXRangeIds)
            if (QWidget* w = Control(id)) w->setVisible(show);
        return;
    }
    if (QWidget* w = Control(IdOf(control))) w->setVisible(show);
}

void PageRunButtons::Enable(RunControl control, bool enable) {
    if (QWidget* w = Control(IdOf(control))) w->setEnabled(enable);
}

void PageRunButtons::SetText(RunControl control, const std::string& text) {
    QWidget* w = Control(IdOf(control));
    if (auto* button = qobject_cast<QAbstractButton*>(w))
        button->setText(QString::fromStdString(text));
    else if (auto* label = qobject_cast<QLabel*>(w))
        label->setText(QString::fromStdString(text));
}

void PageRunButtons::ShowNavBar(bool show) { m_host.ShowNavBar(show); }

void PageRunButtons::Repaint() {
    if (m_window) m_window->update();
}

void PageRunButtons::SaveStates() {
    for (size_t i = 0; i < kSavedCount; ++i) {
        QWidget* w = Control(kSavedIds[i]);
        m_saved[i] = w ? (w->isHidden() ? 0 : kShownBit) | (w->isEnabled() ? kEnabledBit : 0) : 0;
    }
    m_savedNavBar = m_host.IsNavBarVisible();
}

void PageRunButtons::RestoreStates() {
    for (size_t i = 0; i < kSavedCount; ++i) {
        if (QWidget* w = Control(kSavedIds[i])) {
            w->setVisible((m_saved[i] & kShownBit) != 0);
            w->setEnabled((m_saved[i] & kEnabledBit) != 0);
        }
    }
    m_host.ShowNavBar(m_savedNavBar);
    Repaint();
}

void PageRunButtons::SetStartButtonTall(bool tall) {
    QWidget* start = Control(kIdStartButton);
    QWidget* upper = Control(kIdUpperLimitButton);
    if (start && upper) start->setGeometry(start->x(), start->y(), start->width(), (tall ? 2 : 1) * upper->height());
}

void PageRunButtons::PlacePauseForEndedRun() {
    // Its own row of the column, between ZERO and REFRESH: every row below
    // ANOTHER RUN? belongs to a button of its own (FRAC ADV among them).
    PlacePauseForNextRun();
}

void PageRunButtons::PlacePauseForNextRun() {
    QWidget* pause = Control(kIdPauseButton);
    QWidget* refresh = Control(kIdRefreshButton);
    QWidget* upper = Control(kIdUpperLimitButton);
    // One row above REFRESH, right edges aligned; a row is REFRESH to GO TO UPPER LIMIT.
    if (pause && refresh && upper)
        pause->move(refresh->x() + refresh->width() - pause->width(), refresh->y() - (upper->y() - refresh->y()));
}
