#include "graphpage/tarvolin_dlg.h"

#include <QDialog>
#include <QPushButton>
#include <utility>
#include <vector>

#include "graph/graph.h"
#include "graphpage/files/compare_window.h"
#include "graphpage/graph_page_ids.h"
#include "graphpage/graph_page_parts.h"
#include "graphpage/run_controls.h"
#include "graphpage/run/connection_watch.h"
#include "graphpage/files/data_file_viewer.h"
#include "graphpage/files/preset_commands.h"
#include "graphpage/markers/data_markers.h"
#include "graphpage/plot/graph_options_dlg.h"
#include "graphpage/plot/graph_page_axes.h"
#include "graphpage/plot/graph_page_print.h"
#include "graphpage/plot/settings_summary.h"
#include "graphpage/graph_page_input.h"
#include "graphpage/plot/graph_page_overlay.h"
#include "graphpage/graph_page_template.h"
#include "graphpage/plot/graph_page_traces.h"
#include "graphpage/graph_page_widgets.h"
#include "graphpage/plot/live_axis.h"
#include "graphpage/plot/live_display.h"
#include "graphpage/run/live_intake.h"
#include "graphpage/run/run_readings.h"
#include "graphpage/main_window_page_context.h"
#include "graphpage/main_window_switcher_host.h"
#include "pages/navigation_table.h"
#include "graphpage/plot/overlay_adjustment_panels.h"
#include "pages/page_registry.h"
#include "graphpage/run/scan_control.h"
#include "graphpage/run/zero_routines.h"
#include "instrument/acquisition_session.h"
#include "platform/c_locale.h"
#include "platform/file_system.h"
#include "platform/restart.h"
#include "shell/big_message_box.h"
#include "shell/confirm_exit.h"
#include "shell/log_key_press.h"
#include "shell/my_led.h"
#include "shell/nav_buttons.h"

namespace {
// Every GRAPH page alive (a compare window is one too), for OfWindow.
std::vector<CTarvolinDlg*>& LivePages() {
    static std::vector<CTarvolinDlg*> pages;
    return pages;
}
}  // namespace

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
    // An empty page shows its plot area and grid before any data arrive.
    m_graph->SetPlotReady(true);
    m_post = std::make_unique<platform::GuiPostGuard>(m_window);

    m_display = std::make_unique<LiveDisplay>(m_hosts, *m_graph, m_view);
    m_display->SetWindowSamples(m_prefs->WindowSamples());
    m_intake = std::make_unique<LiveIntake>(m_hosts, m_display.get());
    m_scan = std::make_unique<ScanControl>(m_hosts, ScanParts{m_startDir, *m_run, *m_intake, m_window, m_graph});
    m_runReadings = std::make_unique<RunReadings>(*m_intake, *m_scan);
    m_axis = std::make_unique<LiveAxis>(LiveAxis::Parts{*m_window, *m_graph, *m_display, *m_runReadings, *m_run,
                                                        *m_prefs, m_view, m_hosts, m_startDir});
    const PlotParts plot{*m_window, *m_graph, *m_run, m_view, *m_prefs, *m_axis, *m_display};
    m_axes = std::make_unique<GraphPageAxes>(m_hosts, plot);
    m_traces = std::make_unique<GraphPageTraces>(m_hosts, GraphPageTraces::Parts{plot, m_startDir, *m_axes});
    m_widgets = std::make_unique<GraphPageWidgets>(*this);
    m_parts.reset(new GraphPageParts{m_startDir, *m_window, *m_graph, *m_run, *m_prefs, m_view, *m_display,
                                     *m_intake, *m_axis, *m_axes, *m_traces});
    const GraphPageParts& parts = *m_parts;
    m_summary = std::make_unique<SettingsSummary>(*m_window, *m_run);
    m_markers = std::make_unique<DataMarkers>(m_hosts, parts);
    m_axis->SetMarkers(m_markers.get());
    m_viewer = std::make_unique<DataFileViewer>(m_hosts, parts, *m_summary);
    // A file opened or closed: the main marker alone stays, naming no file sample.
    m_viewer->SetDataMarkersReset([this] {
        m_markers->SetActiveMarkerFileNode(-1, -1);
        m_markers->RemoveSecondaryMarkers();
        m_markers->ClearReadoutTitles();
    });
    m_compare = std::make_unique<CompareWindow>(m_hosts, m_hosts, parts, *m_markers, *m_viewer, *m_summary);
    // Built after the markers and the viewer, which reach it.
    m_markers->SetComparePanels(&m_compare->Panels());
    m_viewer->SetCompare(*m_compare);
    m_overlay = std::make_unique<GraphPageOverlay>(m_hosts, parts, *m_markers, *m_viewer);
    m_overlayPanels = std::make_unique<OverlayAdjustmentPanels>(plot, *m_axes, *m_markers, m_hosts, *m_overlay);
    m_overlay->SetAdjustmentPanels(m_overlayPanels->Seam());
    m_markers->SetOverlay(m_overlay.get(), m_overlayPanels.get());
    m_traces->SetPartners(m_compare.get(), m_overlay.get(), m_overlayPanels.get());
    if (auto* options = m_window->ControlAs<QPushButton>(kIdGraphOptions))
        QObject::connect(options, &QPushButton::clicked, m_window, [this] { OnBnClickedGraphOptions(); });
    m_presets = std::make_unique<PresetCommands>(m_hosts, parts, *m_viewer, *m_overlay, m_settings);
    if (auto* preset = m_window->ControlAs<QPushButton>(kIdSaveAsPreset))
        QObject::connect(preset, &QPushButton::clicked, m_window, [this] { m_presets->OnBnClickedSaveAsPreset(); });
    m_zero = std::make_unique<ZeroRoutines>(m_hosts,
                                            ZeroRoutines::Parts{m_startDir, *m_run, *m_intake, *m_scan, m_window});
    m_print = std::make_unique<GraphPagePrint>(m_hosts, parts, *m_summary, *m_overlay, *m_markers);
    m_input = std::make_unique<GraphPageInput>(*this);
    if (auto* zero = m_window->ControlAs<QPushButton>(kIdZeroButton))
        QObject::connect(zero, &QPushButton::clicked, m_window, [this] { OnBnClickedZero(); });
    m_switcherHost = std::make_unique<MainWindowSwitcherHost>(*this);
    m_switcher = std::make_unique<PageSwitcher>(*m_switcherHost, m_post->Poster());
    m_pageContext = std::make_unique<MainWindowPageContext>(*this, *m_switcher);
    m_pageContext->Context().zero = m_zero.get();
    m_zero->SetSwitcher(m_switcher.get());
    m_switcher->SetPageContext(&m_pageContext->Context());
    m_routines.SetPageContext(&m_pageContext->Context());
    m_presets->SetPageContext(&m_pageContext->Context());
    if (!m_isCompareWindow)
        m_connection = std::make_unique<ConnectionWatch>(
            m_hosts, ConnectionWatch::Parts{*m_run, *m_prefs, *m_intake, *m_scan, m_window});
    LivePages().push_back(this);
}

CTarvolinDlg* CTarvolinDlg::OfWindow(const AppMainWindow* window) {
    for (CTarvolinDlg* page : LivePages())
        if (static_cast<const AppMainWindow*>(page) == window) return page;
    return nullptr;
}

CTarvolinDlg::~CTarvolinDlg() {
    std::erase(LivePages(), this);
    m_modalLoop.End(platform::kIdCancel);
    m_quitting = true;
    // No worker reaches the page from here on (a page built on this one
    // detaches in its own destructor already).
    DetachLiveIntake();
    m_post->Revoke();
    if (m_connection) m_connection->Stop();
    // Pages first: they may call back into the page while they go.
    m_switcher->ClosePages();
    m_zero->SetSwitcher(nullptr);
    m_routines.SetPageContext(nullptr);
    m_presets->SetPageContext(nullptr);
    m_debugWindows.Close();
    // The compare window and its panels go before the data sets they show.
    m_partnerWnd.reset();
    if (m_compare) m_compare->CloseCompareFiles();
    m_markers->SetComparePanels(nullptr);
    m_traces->SetPartners(nullptr, m_overlay.get(), m_overlayPanels.get());
    // The input's alignment panels reach the compare view.
    m_input.reset();
    m_compare.reset();
    m_axis->SetMarkers(nullptr);
    if (m_graphOptionsDlg) delete m_graphOptionsDlg.data();
    // The overlay's panels go before the data sets they adjust.
    m_markers->SetOverlay(nullptr, nullptr);
    m_traces->SetPartners(nullptr, nullptr, nullptr);
    m_overlayPanels.reset();
    m_overlay.reset();
    m_markers.reset();
    m_traces.reset();
    m_axes.reset();
    m_axis.reset();
    m_runReadings.reset();
    m_scan.reset();
    m_intake->ClearRunSampleList();
    m_run->SetRunHeader(nullptr);
    m_intake->DestroySession();
    m_intake.reset();
    m_connection.reset();  // after the readers: they report losses to it
    m_run->Clear();
    m_partnerWnd.reset();
    m_display.reset();
    m_presets.reset();
    m_viewer.reset();
    // The window's sizer goes with the widgets.
    m_print->SetWindowSizer(nullptr);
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

void CTarvolinDlg::OnGraphPageShow(bool shown) {
    if (!shown) return;
    if (m_ignoreNextShow) {
        m_ignoreNextShow = false;
        return;
    }
    m_widgets->SetUpPageFonts();
    // The page shows the ranges it draws with and the caption of its X axis
    // from its first paint, before the entry loads the preferences.
    m_widgets->ShowPageAxes();
    // The entry may run dialogs (connection, messages): not inside the show event.
    m_post->Poster().Post([this] { m_pageEntryDone = m_widgets->EnterPage() || m_pageEntryDone; });
}

void CTarvolinDlg::EndRunningPages() {
    m_switcher->EndRunningModalPage();
    for (int code : {PAGE_LED_SETUP, PAGE_PREP, PAGE_AUTO, PAGE_SCAN_SETUP_SAME_RUN}) m_switcher->RetirePage(code);
}

void CTarvolinDlg::DetachLiveIntake() {
    // A reader stuck in a device call is left holding its own share of the session.
    if (m_intake) m_intake->Detach(m_readerStopWaitMs);
}

void CTarvolinDlg::OnLedSetup() {
    LogKeyPress(m_startDir, "Setup | LED Setup menu item clicked on GRAPH page.\n");
    if (!m_run->ControllerDriver()) return;
    // From the menu the page opens over the GRAPH page, which stays up.
    if (!m_switcher->ShowOverGraphPage(PAGE_LED_SETUP))
        BigMessageBox("Error", "Error, the LED Setup page is not available.", MB_ICONSTOP, m_window, 0);
}

void CTarvolinDlg::PostPageMessage(int message) {
    // A run end belongs to the run on when a reader posted it.
    const std::optional<uint64_t> run =
        message == UWM_RUN_END && m_scan ? std::optional<uint64_t>(m_scan->RunNumber()) : std::nullopt;
    m_post->Poster().Post([this, message, run] {
        switch (message) {
        case UWM_SHOW_NEXT_PAGE: OnShowNextPageMsg(); break;
        case UWM_OPEN_LED_SETUP: m_switcher->RequestPage(PAGE_LED_SETUP); break;
        case UWM_ZERO_CAL_CLOSED: m_switcher->RetirePage(PAGE_ZERO); break;
        case UWM_SHOW_MODE_PAGE: OnShowModePage(); break;
        case UWM_SHOW_QUEUED_ERROR: m_hosts.OnShowQueuedError(); break;
        case UWM_STATUS_LAMP_CHANGED: m_window->update(); break;
        case UWM_START_STOP_SCAN: m_widgets->OnStartStopScan(); break;
        case UWM_RETURN_TO_UPPER_LIMIT: m_scan->OnReturnToUpperLimit(); break;
        case UWM_RUN_END: m_scan->OnRunEnd(run); break;
        case UWM_COMPARE_DATA_SETS: m_compare->OnCompareDataSets(); break;
        case UWM_OPEN_DATA_FILE_AS_PRESET: m_presets->OnOpenDataFileAsPreset(); break;
        default: break;
        }
    });
}

// The MODE page over the GRAPH page: no hiding, the display keeps going.
void CTarvolinDlg::OnShowModePage() { m_switcher->RunOverGraphPage(PAGE_MODE); }

// ---------------------------------------------------------------- page switcher

PageContext& CTarvolinDlg::Pages() { return m_pageContext->Context(); }

void CTarvolinDlg::SetDisplaySuspended(bool suspended) {
    // An open zero page that is not closing keeps the display live.
    m_displaySuspended = (m_zero && m_zero->KeepsDisplayLive()) ? false : suspended;
    m_intake->SetDisplaySuspended(m_displaySuspended);
}

void CTarvolinDlg::ShowGraphPage() {
    if (m_resetBeforeNextStart) {
        m_ignoreNextShow = m_pageEntryDone;
        m_window->show();
        m_ignoreNextShow = false;
        // The run's controls as its end left them: RESUME TRACE among them.
        m_window->update();
        return;
    }
    SetDisplaySuspended(true);
    m_axis->ResetToTimeAxis();
    m_axis->ApplyXAxisWindow(true);
    m_traces->ResetTraceSwitches();
    m_traces->ApplyModeLayout();
    m_traces->UpdateTraceLabels();
    m_widgets->ShowPageAxes();
    // A show caused by the switcher does not run the page entry again.
    m_ignoreNextShow = m_pageEntryDone;
    m_window->show();
    m_ignoreNextShow = false;
    if (m_run->ControllerDriver()) {
        RunControls::Of(*m_window).SetText(RunControl::kPause, "PAUSE (F3)");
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
    m_summary->UpdateSettingsSummary();
    m_window->update();
}

void CTarvolinDlg::PostShowNextPage() { PostPageMessage(UWM_SHOW_NEXT_PAGE); }

void CTarvolinDlg::OnShowNextPageMsg() {
    // The ticker posts this message itself: it stops before pages switch.
    m_intake->StopTicker();
    ShowNextPage();
}

void CTarvolinDlg::OnNavAuto() { m_switcher->Navigate(PAGE_GRAPH, CNavButtons::kAuto); }
void CTarvolinDlg::OnNavDrop() { m_switcher->Navigate(PAGE_GRAPH, CNavButtons::kDrop); }
void CTarvolinDlg::OnNavPostRun() { m_switcher->Navigate(PAGE_GRAPH, CNavButtons::kPostRun); }
void CTarvolinDlg::OnNavPreRun() { m_switcher->Navigate(PAGE_GRAPH, CNavButtons::kPreRun); }
void CTarvolinDlg::OnNavRa() { m_switcher->Navigate(PAGE_GRAPH, CNavButtons::kRa); }
void CTarvolinDlg::OnNavRinse() { m_switcher->Navigate(PAGE_GRAPH, CNavButtons::kRinse); }
void CTarvolinDlg::OnNavShutdown() { m_switcher->Navigate(PAGE_GRAPH, CNavButtons::kShutdown); }
void CTarvolinDlg::OnNavStart() { m_switcher->Navigate(PAGE_GRAPH, CNavButtons::kStart); }
void CTarvolinDlg::OnNavUser() { m_switcher->Navigate(PAGE_GRAPH, CNavButtons::kUser); }
void CTarvolinDlg::OnBnClickedGoToLedPage() { m_switcher->Navigate(PAGE_GRAPH, CNavButtons::kLed); }
void CTarvolinDlg::OnBnClickedGoToUserPage() { m_switcher->Navigate(PAGE_GRAPH, CNavButtons::kMode); }
void CTarvolinDlg::OnBnClickedCalibrate() { m_switcher->Navigate(PAGE_GRAPH, kIdGraphCalibrateButton); }
void CTarvolinDlg::OnBnClickedGoToScanSetup() { m_switcher->Navigate(PAGE_GRAPH, CNavButtons::kScan); }
void CTarvolinDlg::OnBnClickedGraphOptions() {
    LogKeyPress(m_startDir, "Graph Options button clicked on GRAPH page.\n");
    if (!m_graphOptionsDlg) m_graphOptionsDlg = new CGraphOptionsDlg(m_hosts, PlotPartsOf(*m_parts), *m_markers);
    m_graphOptionsDlg->show();
    m_graphOptionsDlg->raise();
}

CGraphOptionsDlg* CTarvolinDlg::GraphOptionsDlg() const { return m_graphOptionsDlg.data(); }

void CTarvolinDlg::OnOpenDataFile() { m_viewer->OnOpenDataFile(); }
void CTarvolinDlg::OnCloseDataFile() { m_viewer->OnCloseDataFile(); }
void CTarvolinDlg::OnSaveBufferedData() { m_viewer->OnSaveBufferedData(); }
void CTarvolinDlg::OnSaveGraphDataAs() { m_viewer->OnSaveGraphDataAs(); }
void CTarvolinDlg::OnBnClickedSaveGraphData() { m_viewer->OnBnClickedSaveGraphData(); }
void CTarvolinDlg::OpenZeroCalibration() { m_zero->OpenZeroCalibration(); }
void CTarvolinDlg::OnBnClickedZero() { m_zero->OnBnClickedZero(); }
bool CTarvolinDlg::ZeroOD(int argument, bool skipPrompt) { return m_zero->ZeroOD(argument, skipPrompt); }
bool CTarvolinDlg::ZeroFluorescence(int argument, bool skipPrompt) { return m_zero->ZeroFluorescence(argument, skipPrompt); }
void CTarvolinDlg::OnNavSaveSettings() {
    LogKeyPress(m_startDir, "Save settings button clicked on GRAPH page.\n");
    if (SavePrefs()) BigMessageBox("Settings saved", "Settings saved.", MB_ICONINFORMATION, m_window, 0);
}

bool CTarvolinDlg::StartDeviceReaderThread() {
    if (m_quitting) return false;
    return m_intake->StartDeviceReaderThread();
}

void CTarvolinDlg::SetPartnerWindow(std::unique_ptr<CTarvolinDlg> partner) {
    // Readers leave the old partner's state before it goes.
    m_run->SetPartner(nullptr);
    m_partnerWnd = std::move(partner);
    if (m_partnerWnd) m_partnerWnd->m_mainPage = this;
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
            m_window->LayOutAgain();
            m_scan->ShowScanButtons();
            m_switcher->SetNextPage(PAGE_GRAPH);
            ShowGraphPage();
        }
        return;
    }
    m_switcher->RequestPage(pageCode);
}
