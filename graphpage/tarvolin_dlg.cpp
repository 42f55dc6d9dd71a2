#include "graphpage/tarvolin_dlg.h"

#include <QDialog>
#include <utility>

#include "graph/graph.h"
#include "graphpage/connection_watch.h"
#include "graphpage/graph_page_template.h"
#include "graphpage/graph_page_widgets.h"
#include "graphpage/live_axis.h"
#include "graphpage/live_display.h"
#include "graphpage/live_intake.h"
#include "graphpage/page_registry.h"
#include "graphpage/scan_control.h"
#include "instrument/acquisition_session.h"
#include "platform/c_locale.h"
#include "platform/file_system.h"
#include "platform/restart.h"
#include "shell/big_message_box.h"
#include "shell/confirm_exit.h"
#include "shell/log_key_press.h"
#include "shell/my_led.h"

CTarvolinDlg::CTarvolinDlg(bool compareWindow, QWidget* parent)
    : m_isCompareWindow(compareWindow), m_startDir(platform::CurrentFolder()),
      m_run(std::make_unique<RunState>(m_startDir)), m_prefs(std::make_unique<PrefsStore>(m_settings)) {
    m_run->SetSessionSource([this] { return m_intake ? m_intake->Session() : nullptr; });

    m_graph = new CGraph;
    m_windowOwner = std::make_unique<GraphPageWindow>(*this, parent, m_graph);
    m_window = m_windowOwner.get();
    m_window->setWindowTitle(QString::fromStdString(platform::CFormat("Nivora version %s", kVersionText)));
    m_graph->SetMainWindow(&m_hosts);
    m_graph->SetHostPage(&m_hosts);
    m_post = std::make_unique<platform::GuiPostGuard>(m_window);

    m_display = std::make_unique<LiveDisplay>(m_hosts, *m_graph);
    m_display->SetWindowSamples(m_prefs->WindowSamples());
    m_intake = std::make_unique<LiveIntake>(m_hosts, m_display.get());
    m_scan = std::make_unique<ScanControl>(m_hosts);
    m_axis = std::make_unique<LiveAxis>(LiveAxis::Parts{*m_window, *m_graph, *m_display, *m_intake, *m_scan, *m_run,
                                                        *m_prefs, m_view, m_hosts, m_startDir});
    m_widgets = std::make_unique<GraphPageWidgets>(*this);
    if (!m_isCompareWindow) m_connection = std::make_unique<ConnectionWatch>(*this);
}

CTarvolinDlg::~CTarvolinDlg() {
    m_modalLoop.End(platform::kIdCancel);
    m_quitting = true;
    // No worker reaches the page from here on (a page built on this one
    // detaches in its own destructor already).
    DetachLiveIntake();
    m_post->Revoke();
    if (m_connection) m_connection->Stop();
    // Pages first: they may call back into the page while they go.
    for (auto& page : m_pages) page.reset();
    m_debugWindows.Close();
    m_axis.reset();
    m_scan.reset();
    m_intake->ClearRunSampleList();
    m_run->SetRunHeader(nullptr);
    m_intake->DestroySession();
    m_intake.reset();
    m_connection.reset();  // after the readers: they report losses to it
    m_run->Clear();
    m_partnerWnd.reset();
    m_display.reset();
    m_widgets.reset();
    m_windowOwner.reset();  // the window deletes the plot control
    // The new process is started by main() once everything here is gone.
    if (m_restartOnExit) platform::RequestRestart();
}

void CTarvolinDlg::EndModal(int result) {
    m_modalLoop.End(result);
    if (m_window) {
        m_ignoreNextShow = false;
        m_window->hide();
    }
}

void CTarvolinDlg::PostQuit() { m_post->Poster().Post([this] { EndModal(platform::kIdOk); }); }

void CTarvolinDlg::OnGraphPageShow(bool shown) {
    if (!shown) return;
    if (m_ignoreNextShow) {
        m_ignoreNextShow = false;
        return;
    }
    m_widgets->SetUpPageFonts();
    // The entry may run dialogs (connection, messages): not inside the show event.
    m_post->Poster().Post([this] { m_pageEntryDone = m_widgets->EnterPage() || m_pageEntryDone; });
}

void CTarvolinDlg::EndRunningPages() {
    if (m_runningModal) m_runningModal->done(platform::kIdCancel);
    for (int code : {PAGE_LED_SETUP, PAGE_PREP, PAGE_AUTO, PAGE_SCAN_SETUP_SAME_RUN}) RetirePage(code);
}

void CTarvolinDlg::DetachLiveIntake() {
    // A reader stuck in a device call is left holding its own share of the session.
    if (m_intake) m_intake->Detach(m_readerStopWaitMs);
}

void CTarvolinDlg::OnLedSetup() {
    LogKeyPress(m_startDir, "Setup | LED Setup menu item clicked on GRAPH page.\n");
    if (!m_run->ControllerDriver()) return;
    PageFactory factory = FindPage(PAGE_LED_SETUP);
    if (!factory.create) {
        BigMessageBox("Error", "Error, the LED Setup page is not available.", MB_ICONSTOP, m_window, 0);
        return;
    }
    // From the menu the page opens over the GRAPH page, which stays up.
    auto& slot = m_pages[PAGE_LED_SETUP];
    if (!slot) slot = factory.create(*this, PAGE_LED_SETUP);
    if (slot) slot->show();
}

void CTarvolinDlg::PostPageMessage(int message) {
    m_post->Poster().Post([this, message] {
        switch (message) {
        case UWM_SHOW_NEXT_PAGE: OnShowNextPageMsg(); break;
        case UWM_OPEN_LED_SETUP:
            m_nextPage = PAGE_LED_SETUP;
            ShowNextPage();
            break;
        case UWM_ZERO_CAL_CLOSED: RetirePage(PAGE_ZERO); break;
        case UWM_SHOW_MODE_PAGE: OnShowModePage(); break;
        case UWM_SHOW_QUEUED_ERROR: m_hosts.OnShowQueuedError(); break;
        case UWM_STATUS_LAMP_CHANGED: m_window->update(); break;
        case UWM_START_STOP_SCAN: m_widgets->OnStartStopScan(); break;
        case UWM_RETURN_TO_UPPER_LIMIT: m_scan->OnReturnToUpperLimit(); break;
        case UWM_RUN_END: m_scan->OnRunEnd(); break;
        default: break;
        }
    });
}

void CTarvolinDlg::OnShowModePage() {
    // The MODE page over the GRAPH page: no hiding, the display keeps going.
    PageFactory factory = FindPage(PAGE_MODE);
    auto& slot = m_pages[PAGE_MODE];
    slot.reset();
    if (!factory.create) return;
    slot = factory.create(*this, PAGE_MODE);
    if (slot) platform::RunModal(*slot);
}

// ---------------------------------------------------------------- page switcher

QDialog* CTarvolinDlg::PageObject(int pageCode) const {
    if (pageCode < 0 || pageCode >= kPageCodeCount) return nullptr;
    return m_pages[static_cast<size_t>(pageCode)].get();
}

void CTarvolinDlg::SetDisplaySuspended(bool suspended) {
    QDialog* zero = PageObject(PAGE_ZERO);
    m_displaySuspended = (zero && zero->isVisible()) ? false : suspended;
    m_intake->SetDisplaySuspended(m_displaySuspended);
}

void CTarvolinDlg::HidePage(ShowKind kind) {
    if (kind == ShowKind::kNone) return;
    if (kind == ShowKind::kHideSuspend) SetDisplaySuspended(true);
    if (kind == ShowKind::kHideZeroRule) {
        QDialog* zero = PageObject(PAGE_ZERO);
        m_displaySuspended = !(zero && zero->isVisible());
        m_intake->SetDisplaySuspended(m_displaySuspended);
    }
    if (m_window->isVisible()) {
        m_ignoreNextShow = true;
        m_window->hide();
        m_ignoreNextShow = false;
    }
}

void CTarvolinDlg::ReturnToGraphPage(const std::string& message) {
    if (!message.empty()) BigMessageBox("Error", message, MB_ICONSTOP, m_window, 0);
    m_nextPage = PAGE_GRAPH;
    ShowGraphPage();
}

void CTarvolinDlg::ShowNextPage() {
    // Queued: the switch runs from the event loop after the caller (often a
    // page's own handler) has returned, so no page goes while it works.
    if (m_switchQueued) return;
    m_switchQueued = true;
    m_post->Poster().Post([this] {
        m_switchQueued = false;
        SwitchPage();
    });
}

void CTarvolinDlg::SwitchPage() {
    if (m_runningModal) {
        // A modal page asked for another page: it ends first, and its end
        // takes the switch. Modal pages never nest.
        m_switchAfterModal = true;
        m_runningModal->done(platform::kIdCancel);
        return;
    }
    if (m_quitting) {
        PostQuit();
        return;
    }
    const int code = m_nextPage;
    if (code < 0 || code >= kPageCodeCount) return;
    if (code == PAGE_GRAPH) {
        ShowGraphPage();
        return;
    }
    if (m_pageNesting >= kMaxPageNesting) {
        ReturnToGraphPage("Error, too many pages were opened one inside another.");
        return;
    }
    PageFactory factory = FindPage(code);
    if (!factory.create) {
        ReturnToGraphPage(platform::CFormat("Error, the %s page is not available.", PageName(code)));
        return;
    }
    const bool needsController = code == PAGE_LED_SETUP || code == PAGE_CALIBRATE || code == PAGE_SCAN_SETUP ||
                                 code == PAGE_SCAN_SETUP_SAME_RUN || code == PAGE_SCAN_SETUP_FROM_GRAPH;
    if (needsController && !m_run->ControllerDriver()) {
        ReturnToGraphPage(platform::CFormat("Error, the %s page needs a connected fractionator.", PageName(code)));
        return;
    }
    const bool needsRunHeader = code == PAGE_START || code == PAGE_RINSE || code == PAGE_DROP || code == PAGE_RA ||
                                code == PAGE_INITIAL_PREP;
    if (needsRunHeader && !m_run->RunHeaderNow()) {
        ReturnToGraphPage(platform::CFormat("Error, choose a user before opening the %s page.", PageName(code)));
        return;
    }

    ShowKind kind = ShowKind::kHideSuspend;
    if (code == PAGE_MODE || code == PAGE_USER || code == PAGE_LED_SETUP) kind = ShowKind::kHideZeroRule;
    if (code == PAGE_ZERO || code == PAGE_STERILIZE) kind = ShowKind::kNone;
    if (code == PAGE_SCAN_SETUP) m_run->SetTopOfTubeDistance(0.0);
    HidePage(kind);
    if (code >= PAGE_RINSE && code <= PAGE_SHUTDOWN)
        for (int old : {PAGE_RINSE, PAGE_PRE_RUN, PAGE_POST_RUN}) RetirePage(old);

    auto& slot = m_pages[static_cast<size_t>(code)];
    RetirePage(code);
    slot = factory.create(*this, code);
    if (!slot) {
        ReturnToGraphPage(platform::CFormat("Error, the %s page could not be opened.", PageName(code)));
        return;
    }
    if (factory.kind == PageFactory::Kind::kModeless) {
        slot->show();
        return;
    }
    ++m_pageNesting;
    m_maxPageNesting = std::max(m_maxPageNesting, m_pageNesting);
    m_runningModal = slot.get();
    platform::RunModal(*slot);
    m_runningModal = nullptr;
    --m_pageNesting;
    const bool asked = std::exchange(m_switchAfterModal, false);
    if (code == PAGE_MODE) {
        m_displaySuspended = false;
        m_intake->SetDisplaySuspended(false);
    }
    // MODE and USER end the chain unless they asked for a page: their own
    // buttons start the next switch.
    if ((code == PAGE_MODE || code == PAGE_USER) && !asked) return;
    if (m_quitting) {
        PostQuit();
        return;
    }
    // A page that left its own code behind would reopen itself for ever.
    if (m_nextPage == code) m_nextPage = PAGE_GRAPH;
    ShowNextPage();
}

void CTarvolinDlg::RetirePage(int pageCode) {
    // Deleted once control is back in the event loop: a page may still be
    // inside one of its handlers (a message box's nested loop) now.
    if (QDialog* page = m_pages[static_cast<size_t>(pageCode)].release()) {
        page->hide();
        page->deleteLater();
    }
}

void CTarvolinDlg::ShowGraphPage() {
    if (m_resetBeforeNextStart) {
        m_ignoreNextShow = m_pageEntryDone;
        m_window->show();
        m_ignoreNextShow = false;
        if (QWidget* pause = m_window->Control(1016)) pause->hide();
        m_window->update();
        return;
    }
    SetDisplaySuspended(true);
    m_axis->ResetToTimeAxis();
    m_axis->ApplyXAxisWindow(true);
    // A show caused by the switcher does not run the page entry again.
    m_ignoreNextShow = m_pageEntryDone;
    m_window->show();
    m_ignoreNextShow = false;
    if (m_run->ControllerDriver()) {
        if (auto* pause = m_window->ControlAs<QWidget>(1016)) pause->setProperty("text", "PAUSE (F3)");
        m_intake->SetSetupMenuRequest();
        m_paused = false;
        m_intake->SetPaused(false);
        StartDeviceReaderThread();
    }
    SetDisplaySuspended(false);
    // What REFRESH clears: rings, run list, last samples, the plot.
    m_scan->Refresh();
    m_display->Clear();
    m_axis->SelectWindowRadio(1);
    m_window->update();
}

void CTarvolinDlg::PostShowNextPage() { PostPageMessage(UWM_SHOW_NEXT_PAGE); }

void CTarvolinDlg::OnShowNextPageMsg() {
    // The ticker posts this message itself: it stops before pages switch.
    m_intake->StopTicker();
    ShowNextPage();
}

void CTarvolinDlg::Navigate(const char* logText, bool unpause, int pageCode) {
    LogKeyPress(m_startDir, logText);
    if (unpause) {
        m_paused = false;
        m_intake->SetPaused(false);
    }
    m_nextPage = pageCode;
    ShowNextPage();
}

void CTarvolinDlg::OnNavAuto() { Navigate("AUTO button clicked on GRAPH page.\n", true, PAGE_AUTO); }
void CTarvolinDlg::OnNavDrop() { Navigate("DROP button clicked on GRAPH page.\n", true, PAGE_DROP); }
void CTarvolinDlg::OnNavPostRun() { Navigate("POST RUN button clicked on GRAPH page.\n", true, PAGE_POST_RUN); }
void CTarvolinDlg::OnNavPreRun() { Navigate("PRE RUN button clicked on GRAPH page.\n", true, PAGE_PRE_RUN); }
void CTarvolinDlg::OnNavRa() { Navigate("RA button clicked on GRAPH page.\n", true, PAGE_RA); }
void CTarvolinDlg::OnNavRinse() { Navigate("RINSE button clicked on GRAPH page.\n", true, PAGE_RINSE); }
void CTarvolinDlg::OnNavShutdown() { Navigate("SHUTDOWN button clicked on GRAPH page.\n", true, PAGE_SHUTDOWN); }
void CTarvolinDlg::OnNavStart() { Navigate("START button clicked on GRAPH page.\n", true, PAGE_START); }
void CTarvolinDlg::OnNavUser() { Navigate("USER button clicked on GRAPH page.\n", true, PAGE_USER); }
void CTarvolinDlg::OnBnClickedGoToLedPage() {
    Navigate("GO TO LED Page button clicked on GRAPH page.\n", false, PAGE_LED_SETUP);
}
void CTarvolinDlg::OnBnClickedGoToUserPage() {
    Navigate("GO TO USER Page button clicked on GRAPH page.\n", false, PAGE_MODE);
}
void CTarvolinDlg::OnBnClickedCalibrate() {
    Navigate("Calibrate button clicked on GRAPH page.\n", false, PAGE_CALIBRATE);
}
void CTarvolinDlg::OnBnClickedGoToScanSetup() {
    LogKeyPress(m_startDir, "GO TO SCAN SETUP button clicked on GRAPH page.\n");
    m_widgets->OnScanSetup();
}
void CTarvolinDlg::OpenZeroCalibration() {
    m_nextPage = PAGE_ZERO;
    ShowNextPage();
}
void CTarvolinDlg::OnNavSaveSettings() {
    LogKeyPress(m_startDir, "Save settings button clicked on GRAPH page.\n");
    if (SavePrefs()) BigMessageBox("Settings saved", "Settings saved.", MB_ICONINFORMATION, m_window, 0);
}


// ---------------------------------------------------------------- queued errors

bool CTarvolinDlg::StartDeviceReaderThread() {
    if (m_quitting) return false;
    return m_intake->StartDeviceReaderThread();
}

void CTarvolinDlg::SetPartnerWindow(std::unique_ptr<CTarvolinDlg> partner) {
    m_partnerWnd = std::move(partner);
    m_run->SetPartner(m_partnerWnd ? &m_partnerWnd->Run() : nullptr);
}

void CTarvolinDlg::SetPaused(bool paused) {
    m_paused = paused;
    m_intake->SetPaused(paused);
}

void CTarvolinDlg::ShowPage(int pageCode) {
    if (pageCode == PAGE_POST_RUN && !FindPage(PAGE_POST_RUN).create) {
        // The save question stands in for the POST-RUN page; then the page
        // goes back to its live state, as that page's GRAPH answer does.
        m_widgets->AskSaveRecordedRun();
        if (!m_quitting) {
            // The run buttons back where the page has them, ready for the next START.
            m_window->ScaleControls();
            m_scan->ShowScanButtons();
            m_nextPage = PAGE_GRAPH;
            ShowGraphPage();
        }
        return;
    }
    m_nextPage = pageCode;
    ShowNextPage();
}
