#include "graphpage/run/run_buttons.h"

#include <QWidget>

#include "graphpage/graph_page_ids.h"
#include "graphpage/run/scan_host.h"
#include "shell/control_id.h"


PageRunButtons::PageRunButtons(ScanHost& host, QWidget* window)
    : m_host(host), m_window(window), m_controls(window ? &RunControls::Of(*window) : nullptr) {}

QWidget* PageRunButtons::Control(int id) const { return shell::FindControl(m_window, id); }

void PageRunButtons::Show(RunControl control, bool show) {
    if (m_controls) m_controls->Show(control, show);
}

void PageRunButtons::Enable(RunControl control, bool enable) {
    if (m_controls) m_controls->Enable(control, enable);
}

void PageRunButtons::SetText(RunControl control, const std::string& text) {
    if (m_controls) m_controls->SetText(control, text);
}

void PageRunButtons::ShowNavBar(bool show) { m_host.ShowNavBar(show); }

bool PageRunButtons::IsShown(RunControl control) const { return m_controls && m_controls->State(control).shown; }

void PageRunButtons::Repaint() {
    if (m_window) m_window->update();
}

void PageRunButtons::SaveStates() {
    if (m_controls) m_controls->Keep();
    m_savedNavBar = m_host.IsNavBarVisible();
}

void PageRunButtons::RestoreStates() {
    if (m_controls) m_controls->PutBack();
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
