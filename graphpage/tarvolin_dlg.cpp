#include "graphpage/tarvolin_dlg.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <utility>

#include "data/data_file_format.h"
#include "data/data_file_maintenance.h"
#include "data/export_file.h"
#include "graph/graph.h"
#include "graphpage/connection_watch.h"
#include "graphpage/graph_page_template.h"
#include "graphpage/graph_page_window.h"
#include "graphpage/live_display.h"
#include "graphpage/live_intake.h"
#include "graphpage/main_window_page_context.h"
#include "graphpage/main_window_switcher_host.h"
#include "graphpage/navigation_table.h"
#include "graphpage/page_registry.h"
#include "graphpage/scan_control.h"
#include "instrument/acquisition_session.h"
#include "instrument/event_marker.h"
#include "instrument/pelko_device.h"
#include "instrument/vek_device.h"
#include "instrument_dialogs/connect_dlg.h"
#include "instrument_dialogs/debug_dialog.h"
#include "instrument_dialogs/reset_frac_power_dlg.h"
#include "instrument_dialogs/select_debug_dlg.h"
#include "instrument_dialogs/select_ftdi_dlg.h"
#include "instrument_dialogs/serport_trouble_shooting_dlg.h"
#include "platform/c_locale.h"
#include "platform/file_dialog_filter.h"
#include "platform/file_system.h"
#include "platform/ftdi_link.h"
#include "platform/restart.h"
#include "platform/text_file.h"
#include "shell/about_dlg.h"
#include "shell/big_message_box.h"
#include "shell/confirm_exit.h"
#include "shell/detection_modes.h"
#include "shell/file_utils.h"
#include "shell/filedata.h"
#include "shell/log_key_press.h"
#include "shell/logical_font_height.h"
#include "shell/my_led.h"
#include "shell/nav_buttons.h"
#include "shell/temp_data_files.h"
#include "shell/user_folders.h"
#include "shell/window_sizer.h"

namespace {

// The visible-window edits beside the X-axis radios: mm and samples.
constexpr int kIdWindowMmEdit = 1216;
constexpr int kIdWindowCountEdit = 1217;

bool IsFluorescence(int mode) { return mode == 1 || (mode >= 3 && mode <= 7); }
bool IsFluorescenceOnly(int mode) { return mode == 1 || mode == 5 || mode == 6; }
bool HasTwoFluorescenceChannels(int mode) { return mode == 4 || mode == 5; }
}  // namespace

// ---------------------------------------------------------------- lifecycle

CTarvolinDlg::CTarvolinDlg(bool compareWindow, QWidget* parent)
    : m_isCompareWindow(compareWindow), m_startDir(platform::CurrentFolder()) {
    // Ranges start at zero with automatic scales, as the page is first built.
    m_view.xMin = m_view.xMax = m_view.yMin = m_view.yMax = m_view.yyMin = m_view.yyMax = 0.0;
    m_view.xAutoScale = m_view.yAutoScale = m_view.yyAutoScale = true;

    m_graph = new CGraph;
    m_windowOwner = std::make_unique<GraphPageWindow>(*this, parent, m_graph);
    m_window = m_windowOwner.get();
    m_window->setWindowTitle(QString::fromStdString(platform::CFormat("Nivora version %s", m_versionText.c_str())));
    m_graph->SetMainWindow(this);
    m_graph->SetHostPage(this);
    m_post = std::make_unique<platform::GuiPostGuard>(m_window);
    m_switcherHost = std::make_unique<MainWindowSwitcherHost>(*this);
    m_switcher = std::make_unique<PageSwitcher>(*m_switcherHost, m_post->Poster());
    m_pageContext = std::make_unique<MainWindowPageContext>(*this, *m_switcher);
    m_switcher->SetPageContext(&m_pageContext->Context());

    m_display = std::make_unique<LiveDisplay>(*this, *m_graph);
    m_display->SetWindowSamples(m_windowSamples);
    m_intake = std::make_unique<LiveIntake>(*this, m_display.get());
    m_scan = std::make_unique<ScanControl>(*this);
    ConnectRunButtons();
    ConnectTraceSwitches();
    ConnectAxisControls();
    if (!m_isCompareWindow) m_connection = std::make_unique<ConnectionWatch>(*this);

    m_fluorLedSettings = std::make_unique<FluorLEDSettings>(m_startDir);
    LoadRotorVolumes(m_startDir, m_rotorTable, m_rotorVolumes, m_maxDist);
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
    m_switcher->ClosePages();
    CloseDebugWindows();
    m_scan.reset();
    m_intake->ClearRunSampleList();
    {
        std::lock_guard<std::recursive_mutex> lock(m_dataMutex);
        m_runHeader.reset();
    }
    m_intake->DestroySession();
    m_intake.reset();
    m_connection.reset();  // after the readers: they report losses to it
    {
        std::lock_guard<std::recursive_mutex> lock(m_dataMutex);
        for (auto& file : m_dataFiles) file.reset();
        m_standaloneSettings.reset();
    }
    m_partnerWnd.reset();
    m_display.reset();
    m_windowSizer.reset();
    m_windowOwner.reset();  // the window deletes the plot control
    m_rotorTable.reset();
    m_fluorLedSettings.reset();
    // The new process is started by main() once everything here is gone.
    if (m_restartOnExit) platform::RequestRestart();
}

QWidget* CTarvolinDlg::Window() { return m_window; }

void CTarvolinDlg::SetComPorts(int controllerPort, int detectorPort) {
    m_comPorts[0] = controllerPort;
    m_comPorts[1] = detectorPort;
    m_comPortsSet = true;
}

int CTarvolinDlg::RunModal() { return m_modalLoop.Run(*m_window); }

void CTarvolinDlg::EndModal(int result) {
    m_modalLoop.End(result);
    if (m_window) {
        m_ignoreNextShow = false;
        m_window->hide();
    }
}

void CTarvolinDlg::PostQuit() {
    m_post->Poster().Post([this] { EndModal(platform::kIdOk); });
}

// ---------------------------------------------------------------- window events

void CTarvolinDlg::OnGraphPageShow(bool shown) {
    if (!shown) return;
    if (m_ignoreNextShow) {
        m_ignoreNextShow = false;
        return;
    }
    // Before the page framework records its controls' fonts for rescaling.
    SetUpPageFonts();
    // The entry may run dialogs (connection, messages): not inside the show
    // event itself.
    m_post->Poster().Post([this] { RunPageEntry(); });
}

void CTarvolinDlg::RunPageEntry() {
    if (m_quitting) return;
    m_window->setWindowTitle(QString::fromStdString(platform::CFormat("Nivora version %s", m_versionText.c_str())));
    for (int id : {1019, 1212, 1222})
        if (auto* label = m_window->ControlAs<QLabel>(id)) label->clear();
    // The X-range controls belong to a paused display only.
    // The X-axis type combo never holds items.
    for (int id : {1663, 1664, 1665, 1666, 1667, 1668, 1669, 1021})
        if (QWidget* w = m_window->Control(id)) w->hide();
    m_ignoreWindowEditChange = m_ignoreWindowCountChange = true;
    bool portsFound = false;
    if (!m_isCompareWindow) portsFound = FillComPortList();
    LoadPrefs();
    for (int id : {1111, 1112, 1113, 1024})
        if (QWidget* w = m_window->Control(id)) w->hide();

    if (!m_intake->IsDeviceReaderRunning() && (m_comPorts[0] >= 1 || m_comPorts[1] >= 1) && portsFound) {
        ConnectDevices(true);
        ApplyUserDetectionMode();
        ApplyEventMarks();
        StartDeviceReaderThread();
    } else if (m_comPorts[0] < 1 && !m_isCompareWindow) {
        auto* combo = m_window->ControlAs<QComboBox>(1000);
        if (!combo || combo->count() == 0)
            BigMessageBox("No COM Ports", "No serial COM ports available!", MB_ICONEXCLAMATION, m_window, 0);
        else if (combo->isVisible())
            BigMessageBox("Choose COM Port", "Please choose a serial COM port.", MB_ICONEXCLAMATION, m_window, 0);
    }
    // Small screens get the medium or the small window size.
    if (!m_windowSizer) m_windowSizer = std::make_unique<CWindowSizer>(m_window);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QSize size = screen->geometry().size();
        if (size.width() < 1024 || size.height() < 738) m_windowSizer->SetSize(2);
        else if (size.width() < 1089 || size.height() < 768) m_windowSizer->SetSize(1);
    }
    UpdateNavigationBar();
    if (auto* recover = m_window->ControlAs<QCheckBox>(1133)) {
        if (TimeBasedNow()) {
            recover->hide();
            recover->setChecked(false);
        } else {
            recover->setChecked(m_recoverDeadVolume);
        }
    }
    m_pageEntryDone = true;
}

// Once per page: FRAC ADV in a bold font of twice its height with its
// tooltip, and the eight value read-outs in bold 18.
void CTarvolinDlg::SetUpPageFonts() {
    if (m_pageFontsSet) return;
    m_pageFontsSet = true;
    if (QWidget* fracAdv = m_window->Control(kIdFracAdvButton)) {
        QFont font = shell::WithLogicalHeight(fracAdv->font(), 2 * shell::LogicalHeight(fracAdv->font()));
        font.setWeight(static_cast<QFont::Weight>(800));
        fracAdv->setFont(font);
        fracAdv->setToolTip("Fraction Advance: You can click and move this button around on the screen.");
    }
    QWidget* model = m_window->Control(1145);
    if (!model) return;
    QFont large = shell::WithLogicalHeight(model->font(), 18);
    large.setWeight(static_cast<QFont::Weight>(800));
    for (int id : {1143, 1144, 1145, 1149, 1146, 1147, 1148, 1152})
        if (QWidget* readout = m_window->Control(id)) readout->setFont(large);
}

void CTarvolinDlg::ApplyUserDetectionMode() {
    std::optional<std::string> user = GetRunUserName();
    if (!user) return;
    int mode;
    double led1 = 0.0, led2 = 0.0;
    {
        filedata settings(::GetUserSettingsPath(m_startDir, *user));
        mode = settings.GetInt("[user_settings]", "wavelength_type") - 1;
        led1 = settings.GetDouble("[user_settings]", "wavelength_chan_a");
        led2 = settings.GetDouble("[user_settings]", "wavelength_chan_b");
    }
    // Mode 7 needs the detector's newer firmware.
    instrument::PelkoDevice* detector = GetDetectorDevice();
    if (mode == 7 && detector && !detector->IsNewFirmware()) mode = 0;
    std::lock_guard<std::recursive_mutex> lock(m_dataMutex);
    if (!m_runHeader) return;
    m_runHeader->wavelength_type = mode;
    // A header without UV wavelengths takes the user's LEDs, 0 or missing
    // read as 260 and 280 nm as the user's mode settings do: the calibration
    // already treats them so, and the data file names them. Channel B is UV
    // only in the dual OD modes (elsewhere its wavelength picks the mapping).
    auto known = [](double nm) { return std::isfinite(nm) && nm > 0.0; };
    if (!ModeIsFluorescenceOnly(mode) && !known(m_runHeader->wavelength_a))
        m_runHeader->wavelength_a = known(led1) ? led1 : 260.0;
    if ((mode == 2 || mode == 7) && !known(m_runHeader->wavelength_b))
        m_runHeader->wavelength_b = known(led2) ? led2 : 280.0;
}

void CTarvolinDlg::UpdateNavigationBar() {
    if (!HasSession()) {
        if (CNavButtons* bar = m_window->NavButtons()) {
            m_window->SetNavButtons(nullptr);
            delete bar;
        }
        return;
    }
    if (m_window->NavButtons()) return;
    // The bar's LED, MODE and SCAN buttons stand in for these.
    for (int id : {1022, 1023, 1018})
        if (QWidget* w = m_window->Control(id)) w->hide();
    auto* bar = new CNavButtons(CNavButtons::kGraphIndex, m_window);
    if (m_window->height() < 1000) m_window->AddFixedSizeControl(bar);
    bar->show();
    m_window->update();
}

void CTarvolinDlg::OnClose() {
    if (m_compareMode && m_isCompareWindow) {
        EndModal(platform::kIdOk);
        return;
    }
    if (!m_quitting && !ConfirmClose()) return;
    CloseNow();
}

bool CTarvolinDlg::ConfirmClose() {
    auto session = m_intake->Session();
    if (!session || !session->IsRecording() || !m_scan->IsRunInProgress()) return ConfirmExit();
    const std::string text = platform::CFormat(
        "Are you sure you wish to exit? The run in progress is stopped. Its data so far are kept in %s; File | "
        "Rescue Lost Data saves them as a data file.",
        session->GetTempFilePath().c_str());
    return BigMessageBox("Exit?", text, MB_YESNO, m_window, 0) == platform::kIdYes;
}

void CTarvolinDlg::CloseNow() {
    m_quitting = true;
    m_intake->SetQuitting(true);
    // A run stops as STOP stops it, but the piston stays where it is.
    m_scan->EndRunForExit();
    m_switcher->EndRunningModalPage();
    for (int code : {PAGE_LED_SETUP, PAGE_PREP, PAGE_AUTO, PAGE_SCAN_SETUP_SAME_RUN}) m_switcher->RetirePage(code);
    // Bounded: each reader is waited for at most 10 s while the GUI pumps. A
    // reader stuck in a device call is left running with its own share of
    // the session, so closing cannot spin for ever.
    if (!m_intake->StopReaderThreads(m_readerStopWaitMs)) {
        BigMessageBox("Error",
                      "Error, the device reader did not stop in time. The program closes; the instrument link "
                      "is released when the reader ends.",
                      MB_ICONSTOP, m_window, 5000);
    }
    // The temp file is closed and kept for Rescue Lost Data.
    if (auto session = m_intake->Session(); session && session->IsRecording()) session->EndRecording();
    m_intake->DestroySession();
    DetachLiveIntake();
    EndModal(platform::kIdOk);
}

void CTarvolinDlg::DetachLiveIntake() {
    // Threads stop before anything they touch goes; a reader stuck in a
    // device call is left holding its own share of the session and run list.
    if (m_intake) m_intake->Detach(m_readerStopWaitMs);
}

void CTarvolinDlg::OnMenuCommand(int commandId) {
    switch (commandId) {
    case ID_HELP_ABOUT:
        LogKeyPress(m_startDir, "Help | About Nivora menu item clicked on GRAPH page.\n");
        OnAbout();
        break;
    case ID_FILE_EXIT: OnExit(); break;
    case ID_SETUP_SCAN_SETUP: OnScanSetup(); break;
    case ID_SETUP_LED_SETUP: OnLedSetup(); break;
    case ID_FILE_RESCUE_LOST_DATA: OnRescueLostData(); break;
    default: break;
    }
}

void CTarvolinDlg::CloseDebugWindows() {
    for (auto& window : m_cmdDebugDlgs) window.reset();
    m_debugSession.reset();
}

void CTarvolinDlg::OpenDebugWindows() {
    std::shared_ptr<instrument::AcquisitionSession> session = GetSession();
    instrument::VekDevice* vek = session ? session->GetVekDevice() : nullptr;
    int port = 0;
    if (!vek) {
        instrument::CSelectFTDIDlg chooser(m_window);
        if (platform::RunModal(chooser) != platform::kIdOk || chooser.ChosenComPort() <= 0) return;
        port = chooser.ChosenComPort();
        session.reset();
    }
    instrument::CSelectDebugDlg select(m_window);
    if (platform::RunModal(select) != platform::kIdOk) return;
    CloseDebugWindows();
    const int choice = select.Chosen();
    std::unique_ptr<instrument::CDebugDialog> window =
        instrument::CSelectDebugDlg::CreateWindow(choice, port, vek, nullptr);
    if (!window) return;
    window->show();
    m_cmdDebugDlgs[static_cast<size_t>(choice)] = std::move(window);
    m_debugSession = std::move(session);
}

void CTarvolinDlg::OnLedSetup() {
    LogKeyPress(m_startDir, "Setup | LED Setup menu item clicked on GRAPH page.\n");
    if (!GetControllerDriver()) return;
    // From the menu the page opens over the GRAPH page, which stays up.
    if (!m_switcher->ShowOverGraphPage(PAGE_LED_SETUP))
        BigMessageBox("Error", "Error, the LED Setup page is not available.", MB_ICONSTOP, m_window, 0);
}

void CTarvolinDlg::PostPageMessage(int message) {
    m_post->Poster().Post([this, message] {
        switch (message) {
        case UWM_SHOW_NEXT_PAGE: OnShowNextPageMsg(); break;
        case UWM_OPEN_LED_SETUP: m_switcher->RequestPage(PAGE_LED_SETUP); break;
        case UWM_ZERO_CAL_CLOSED: m_switcher->RetirePage(PAGE_ZERO); break;
        case UWM_SHOW_MODE_PAGE: OnShowModePage(); break;
        case UWM_SHOW_QUEUED_ERROR: OnShowQueuedError(); break;
        case UWM_STATUS_LAMP_CHANGED: m_window->update(); break;
        case UWM_START_STOP_SCAN: OnStartStopScan(); break;
        case UWM_RETURN_TO_UPPER_LIMIT: OnReturnToUpperLimit(); break;
        case UWM_RUN_END: m_scan->OnRunEnd(); break;
        default: break;
        }
    });
}

// The MODE page over the GRAPH page: no hiding, the display keeps going.
void CTarvolinDlg::OnShowModePage() { m_switcher->RunOverGraphPage(PAGE_MODE); }

void CTarvolinDlg::OnExit() {
    LogKeyPress(m_startDir, "File | Exit menu item clicked on GRAPH page.\n");
    OnClose();
}

// Item states of an opening popup, by command id, in the order of their rules:
// a later rule overrides an earlier one.
void CTarvolinDlg::OnInitMenuPopup(QMenu& menu) {
    ApplyMenuRules(menu);
    DisableUnbuiltCommands(menu);
}

void CTarvolinDlg::ApplyMenuRules(QMenu& menu) {
    auto enable = [&](int id, bool on) {
        for (QAction* action : menu.actions())
            if (action->data().toInt() == id) action->setEnabled(on);
    };
    auto setText = [&](int id, const char* text) {
        for (QAction* action : menu.actions())
            if (action->data().toInt() == id) action->setText(text);
    };
    const bool session = HasSession();
    const bool recording = IsRecording();
    const bool opened = GetLoadedFile() != nullptr;
    const bool tempCsv = TempFolderHasCsvFiles(m_startDir);
    if (!session) {
        for (int id : {ID_FILE_CLOSE_DATA_FILE, ID_SETUP_SCAN_SETUP, ID_FILE_EXPORT_DATA_SETS,
                       ID_FILE_SAVE_BUFFERED_DATA, ID_FILE_SAVE_GRAPH_DATA_AS, ID_SAVE_RECORDING})
            enable(id, false);
        enable(ID_FILE_RESCUE_LOST_DATA, tempCsv);
        if (!opened && !m_compareMode) return;
        enable(ID_FILE_EXPORT_DATA_SETS, true);
    } else {
        enable(ID_SETUP_SCAN_SETUP, GetControllerDriver() != nullptr);
    }
    if (opened) {
        enable(ID_SAVE_RECORDING, false);
        enable(ID_FILE_CLOSE_DATA_FILE, true);
        enable(ID_SETUP_LED_SETUP, false);
        setText(ID_FILE_CLOSE_DATA_FILE, m_compareMode ? "Close Files" : "Close File");
        return;
    }
    bool compareRules = true;
    if (FirstCompared()) {
        compareRules = m_compareMode;
        if (m_compareMode) {
            enable(ID_FILE_CLOSE_DATA_FILE, true);
            setText(ID_FILE_CLOSE_DATA_FILE, "Close Compare Data Sets");
        }
    } else if (session) {
        for (int id : {ID_FILE_OPEN_DATA_FILE, ID_FILE_COMPARE_DATA_SETS, ID_SETUP_SCAN_SETUP, ID_SETUP_LED_SETUP})
            enable(id, !recording);
        enable(ID_FILE_CLOSE_DATA_FILE, recording);
    }
    if (compareRules && m_compareMode)
        for (int id : {ID_SETUP_LED_SETUP, ID_FILE_OPEN_DATA_FILE, ID_FILE_COMPARE_DATA_SETS, ID_SETUP_SCAN_SETUP})
            enable(id, false);
    enable(ID_FILE_EXPORT_DATA_SETS, CountLoadedDataSets() >= 2);
    const CMyLED* lamp = m_window->StatusLamp();
    if (!lamp || !lamp->isVisible()) enable(ID_SETUP_LED_SETUP, false);
    if (recording) {
        enable(ID_FILE_SAVE_BUFFERED_DATA, false);
        enable(ID_FILE_RESCUE_LOST_DATA, false);
        enable(ID_FILE_SAVE_GRAPH_DATA_AS, m_paused);
    } else {
        enable(ID_FILE_SAVE_BUFFERED_DATA, m_display->SampleCount() >= 1);
        enable(ID_FILE_RESCUE_LOST_DATA, tempCsv);
        enable(ID_FILE_SAVE_GRAPH_DATA_AS, false);
    }
}

void CTarvolinDlg::DisableUnbuiltCommands(QMenu& menu) const {
    // Commands whose windows and jobs this program does not have yet.
    static constexpr int kUnbuilt[] = {ID_SAVE_RECORDING,        ID_FILE_CLOSE_DATA_FILE,    ID_FILE_OPEN_DATA_FILE,
                                       ID_FILE_COMPARE_DATA_SETS, ID_FILE_EXPORT_DATA_SETS,   ID_FILE_PRINT_GRAPH,
                                       ID_FILE_SAVE_GRAPH_IMAGE,  ID_GRAPH_DATA_MARKERS,      ID_GRAPH_WINDOW_SIZE,
                                       ID_FILE_SAVE_BUFFERED_DATA, ID_FILE_SAVE_GRAPH_DATA_AS};
    std::vector<int> off(std::begin(kUnbuilt), std::end(kUnbuilt));
    if (!FindPage(PAGE_LED_SETUP).create) off.push_back(ID_SETUP_LED_SETUP);
    if (!FindPage(PAGE_SCAN_SETUP_FROM_GRAPH).create) off.push_back(ID_SETUP_SCAN_SETUP);
    for (QAction* action : menu.actions())
        if (std::find(off.begin(), off.end(), action->data().toInt()) != off.end()) action->setEnabled(false);
}

int CTarvolinDlg::CountLoadedDataSets() const {
    std::lock_guard<std::recursive_mutex> lock(m_dataMutex);
    if (!m_compareMode) return m_dataFiles[0] ? 1 : 0;  // no overlay is built
    return static_cast<int>(std::count_if(m_dataFiles.begin() + 1, m_dataFiles.end(),
                                          [](const std::unique_ptr<DataSet>& d) { return d != nullptr; }));
}

void CTarvolinDlg::OnAbout() {
    CAboutDlg about(m_versionText, m_window);
    platform::RunModal(about);
}

// ---------------------------------------------------------------- page switcher

PageContext& CTarvolinDlg::Pages() { return m_pageContext->Context(); }

void CTarvolinDlg::SetDisplaySuspended(bool suspended) {
    QDialog* zero = PageObject(PAGE_ZERO);
    m_displaySuspended = (zero && zero->isVisible()) ? false : suspended;
    m_intake->SetDisplaySuspended(m_displaySuspended);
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
    m_xAxisType = 0;
    m_xAxisChosen = false;
    ApplyXAxisWindow(true);
    // A show caused by the switcher does not run the page entry again.
    m_ignoreNextShow = m_pageEntryDone;
    m_window->show();
    m_ignoreNextShow = false;
    if (GetControllerDriver()) {
        if (auto* pause = m_window->ControlAs<QWidget>(1016)) pause->setProperty("text", "PAUSE (F3)");
        m_vekToSetupRequested = true;
        m_intake->SetSetupMenuRequest();
        m_paused = false;
        m_intake->SetPaused(false);
        StartDeviceReaderThread();
    }
    SetDisplaySuspended(false);
    // What REFRESH clears: rings, run list, last samples, the plot.
    m_scan->Refresh();
    m_display->Clear();
    SelectWindowRadio(1);
    m_window->update();
}

void CTarvolinDlg::ShowScanSetupPage() { m_switcher->RequestPage(PAGE_SCAN_SETUP_FROM_GRAPH); }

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
void CTarvolinDlg::OpenZeroCalibration() { m_switcher->Navigate(PAGE_GRAPH, CNavButtons::kZero); }
void CTarvolinDlg::OnNavSaveSettings() {
    LogKeyPress(m_startDir, "Save settings button clicked on GRAPH page.\n");
    if (SavePrefs()) BigMessageBox("Settings saved", "Settings saved.", MB_ICONINFORMATION, m_window, 0);
}

// ---------------------------------------------------------------- settings files

RunHeader* CTarvolinDlg::LiveRunHeader() {
    std::lock_guard<std::recursive_mutex> lock(m_dataMutex);
    return m_runHeader.get();
}

bool CTarvolinDlg::LoadPrefs() {
    PrefsState& s = m_prefs;
    s.comPorts = {m_comPorts[0], m_comPorts[1]};
    s.comPortsFixed = m_comPortsSet;
    s.portList.clear();
    auto* combo = m_window->ControlAs<QComboBox>(1000);
    if (combo)
        for (int i = 0; i < combo->count(); ++i) s.portList.push_back(combo->itemText(i).toStdString());
    s.portSelection = combo ? combo->currentIndex() : -1;
    if (!m_settingsLoader.LoadPrefs(s)) return false;
    m_baudRate = s.baudRate;
    m_interByteDelay = s.interByteDelay;
    m_meniscusLoss = s.meniscusLoss;
    m_comPorts[0] = s.comPorts[0];
    m_comPorts[1] = s.comPorts[1];
    if (combo) {
        if (s.portSelection >= 0 && s.portSelection < combo->count()) combo->setCurrentIndex(s.portSelection);
        combo->setVisible(!s.portListHidden);
    }
    for (size_t i = 0; i < 6; ++i) m_showTrace[i] = s.showTrace[i];
    m_showTrace[kTraceRatio] = s.showTrace[6];
    ShowTraceSwitches();
    m_view.xMin = s.xMin;
    m_view.xMax = s.xMax;
    m_view.yMin = s.yMin;
    m_view.yMax = s.yMax;
    m_view.yyMin = s.yyMin;
    m_view.yyMax = s.yyMax;
    m_view.xAutoScale = s.xAutoScale;
    m_view.yAutoScale = s.yAutoScale;
    m_view.yyAutoScale = s.yyAutoScale;
    m_view.logScale = s.logScale;
    m_showGridLines = s.showGrid;
    m_graph->SetShowGrid(m_showGridLines);
    if (auto* grid = m_window->ControlAs<QCheckBox>(1213)) grid->setChecked(m_showGridLines);
    if (auto* marks = m_window->ControlAs<QCheckBox>(1132)) marks->setChecked(!m_view.hideEventMarks);
    // The two visible-window edits: mm on the position axis, samples on the time axis.
    if (auto* mm = m_window->ControlAs<QLineEdit>(kIdWindowMmEdit); mm && s.windowSizeMm > 0)
        mm->setText(QString::fromStdString(platform::CFormat("%g", s.windowSizeMm)));
    if (auto* count = m_window->ControlAs<QLineEdit>(kIdWindowCountEdit); count && s.windowSizeCount > 0)
        count->setText(QString::number(s.windowSizeCount));
    if (s.windowSamples > 0) {
        m_windowSamples = s.windowSamples;
        m_display->SetWindowSamples(m_windowSamples);
    }
    m_dualUvOnly = s.dualUvOnly;
    m_dualUvAlternating = s.dualUvAlternating;
    m_lastDataFolder = s.lastDataFolder;
    m_coreUser = s.coreUser;
    return true;
}

bool CTarvolinDlg::SavePrefs() {
    PrefsState& s = m_prefs;
    for (size_t i = 0; i < 6; ++i) s.showTrace[i] = m_showTrace[i];
    s.showTrace[6] = m_showTrace[kTraceRatio];
    s.xMin = m_view.xMin;
    s.xMax = m_view.xMax;
    s.yMin = m_view.yMin;
    s.yMax = m_view.yMax;
    s.yyMin = m_view.yyMin;
    s.yyMax = m_view.yyMax;
    s.xAutoScale = m_view.xAutoScale;
    s.yAutoScale = m_view.yAutoScale;
    s.yyAutoScale = m_view.yyAutoScale;
    s.logScale = m_view.logScale;
    s.showGrid = m_showGridLines;
    s.windowSamples = m_windowSamples;
    s.comPorts = {m_comPorts[0], m_comPorts[1]};
    s.lastDataFolder = m_lastDataFolder;
    return m_settingsLoader.SavePrefs(s);
}

// ---------------------------------------------------------------- queued errors

void CTarvolinDlg::QueueErrorMessage(const std::string& text) {
    // A lost link is told once, by the connection watch.
    if (m_connection && m_connection->TakeLossReport(text)) return;
    {
        std::lock_guard<std::mutex> lock(m_errorMutex);
        // A worker repeating a failure not shown yet is shown once; the same
        // failure after it was shown is news again.
        auto same = std::find(m_errorQueue.begin(), m_errorQueue.end(), text);
        if (same != m_errorQueue.end()) {
            const auto index = same - m_errorQueue.begin();
            if (!m_errorShown[static_cast<size_t>(index)]) return;
            m_errorQueue.erase(same);
            m_errorShown.erase(m_errorShown.begin() + index);
        }
        m_errorQueue.push_back(text);
        m_errorShown.push_back(false);
        while (m_errorQueue.size() > kMaxQueuedErrors) {
            m_errorQueue.pop_front();
            m_errorShown.pop_front();
        }
    }
    m_post->Poster().Post([this] { OnShowQueuedError(); });
}

int CTarvolinDlg::OnShowQueuedError() {
    std::string text;
    {
        std::lock_guard<std::mutex> lock(m_errorMutex);
        for (size_t i = m_errorQueue.size(); i-- > 0;) {
            if (!m_errorShown[i]) {
                m_errorShown[i] = true;
                text = m_errorQueue[i];
                break;
            }
        }
    }
    if (text.empty()) return 1;
    BigMessageBox("Error", text, MB_ICONSTOP, m_window, 0);
    return 0;
}

std::vector<std::string> CTarvolinDlg::QueuedErrors() const {
    std::lock_guard<std::mutex> lock(m_errorMutex);
    return {m_errorQueue.begin(), m_errorQueue.end()};
}

// ---------------------------------------------------------------- ports, reader, connection

bool CTarvolinDlg::StartDeviceReaderThread() {
    if (m_quitting) return false;
    return m_intake->StartDeviceReaderThread();
}

bool CTarvolinDlg::FillComPortList() {
    auto* combo = m_window->ControlAs<QComboBox>(1000);
    // TRY AGAIN on the troubleshooting sheet searches again: a station
    // plugged in meanwhile is found.
    for (;;) {
        m_foundComPorts.fill(0);
        std::vector<platform::FtdiDeviceInfo> devices = platform::ListFtdiDevices();
        if (combo) combo->clear();
        size_t n = 0;
        for (const auto& device : devices) {
            if (device.comNumber <= 0 || n >= m_foundComPorts.size()) continue;
            m_foundComPorts[n++] = device.comNumber;
            if (combo) combo->addItem(QString::fromStdString(platform::CFormat("COM%d", device.comNumber)));
        }
        if (n > 0) {
            if (combo) SelectComPort(m_comPorts[0]);
            return true;
        }
        instrument::CSerportTroubleShootingDlg sheet(m_window);
        if (platform::RunModal(sheet) != platform::kIdOk) return false;
    }
}

void CTarvolinDlg::SelectComPort(int comNumber) {
    auto* combo = m_window->ControlAs<QComboBox>(1000);
    if (!combo) return;
    int index = combo->findText(QString::fromStdString(platform::CFormat("COM%d", comNumber)));
    if (index >= 0) combo->setCurrentIndex(index);
}

int CTarvolinDlg::SelectNextComPort() {
    auto* combo = m_window->ControlAs<QComboBox>(1000);
    if (!combo || combo->currentIndex() < 0) return 0;
    if (combo->currentIndex() + 1 >= combo->count()) return m_comPorts[0];
    combo->setCurrentIndex(combo->currentIndex() + 1);
    int number = 0;
    if (platform::CScan(combo->currentText().toStdString().c_str(), "COM%d", &number) != 1) return 0;
    m_comPorts[0] = number;
    return number;
}

void CTarvolinDlg::OnCbnSelchangeComPort() {
    bool hadSession = HasSession();
    m_intake->StopReaderThreads();
    auto* combo = m_window->ControlAs<QComboBox>(1000);
    if (!combo || combo->currentIndex() < 0) return;
    int number = 0;
    if (platform::CScan(combo->currentText().toStdString().c_str(), "COM%d", &number) == 1) m_comPorts[0] = number;
    for (int id : {int(kIdRefreshButton), 1024, int(kIdStartButton), 1014, int(kIdPauseButton)})
        if (QWidget* w = m_window->Control(id)) w->setEnabled(true);
    SavePrefs();
    if (hadSession) ConnectDevices(false);
    if (!m_quitting) StartDeviceReaderThread();
}

void CTarvolinDlg::ConnectDevices(bool first) {
    if (m_quitting) return;
    m_intake->StopReaderThreads();
    if (m_intake->RestoreParkedSession()) return;
    instrument::CConnectDlg dialog(m_startDir, m_comPorts[0], m_baudRate, m_interByteDelay, m_comPorts[1], *this);
    platform::RunModal(dialog);
    if (dialog.RestartRequest()) {
        m_restartOnExit = true;
        m_quitting = true;
        PostQuit();
        return;
    }
    auto session = GetSession();
    if (session || !dialog.UserName().empty()) {
        // A connected page always has a live run header: the detector's
        // channels are mapped through it from the first reading on.
        std::lock_guard<std::recursive_mutex> lock(m_dataMutex);
        if (!m_runHeader) m_runHeader = std::make_unique<RunHeader>();
        if (!dialog.UserName().empty()) m_runHeader->userName = dialog.UserName();
    }
    // A new connection measures with the user's calibration, or the default
    // one: without it every absorbance would read 0.
    if (session && !session->GetCalibration()) LoadUserCalibration(dialog.UserName());
}

void CTarvolinDlg::LoadUserCalibration(const std::string& userName) {
    m_settingsLoader.LoadUserCalibration(userName);
}

QWidget* CTarvolinDlg::MainWindowWidget() { return m_window; }

std::shared_ptr<instrument::AcquisitionSession> CTarvolinDlg::GetSession() { return m_intake->Session(); }

void CTarvolinDlg::BuildSession(int comNumber, int baud, bool buildController,
                                std::unique_ptr<platform::FtdiLink> converter, int detectorCom) {
    m_intake->BuildSession(m_startDir, comNumber, baud, buildController, std::move(converter), m_testMode,
                           m_interByteDelay, detectorCom);
}

void CTarvolinDlg::DeleteSession() {
    CloseDebugWindows();
    m_intake->DestroySession();
}

bool CTarvolinDlg::StopReaderThreads() { return m_intake->StopReaderThreads(m_readerStopWaitMs); }

// ---------------------------------------------------------------- data held

void CTarvolinDlg::SetRunHeader(std::unique_ptr<RunHeader> header) {
    std::lock_guard<std::recursive_mutex> lock(m_dataMutex);
    m_runHeader = std::move(header);
}

void CTarvolinDlg::SetDataFile(int slot, std::unique_ptr<DataSet> dataSet) {
    if (slot < 0 || slot >= 5) return;
    std::lock_guard<std::recursive_mutex> lock(m_dataMutex);
    m_dataFiles[static_cast<size_t>(slot)] = std::move(dataSet);
}

DataSet* CTarvolinDlg::DataFile(int slot) const {
    if (slot < 0 || slot >= 5) return nullptr;
    std::lock_guard<std::recursive_mutex> lock(m_dataMutex);
    return m_dataFiles[static_cast<size_t>(slot)].get();
}

void CTarvolinDlg::SetPartnerWindow(std::unique_ptr<CTarvolinDlg> partner) { m_partnerWnd = std::move(partner); }

const DataSet* CTarvolinDlg::FirstCompared() const { return m_dataFiles[1].get(); }

const DataSet* CTarvolinDlg::PartnerFirstCompared() const {
    return m_partnerWnd ? m_partnerWnd->m_dataFiles[1].get() : nullptr;
}

// ---------------------------------------------------------------- queries

bool CTarvolinDlg::HasSession() const { return m_intake && m_intake->Session() != nullptr; }

instrument::VekDevice* CTarvolinDlg::GetControllerDriver() const {
    auto session = m_intake ? m_intake->Session() : nullptr;
    return session ? session->GetVekDevice() : nullptr;
}

instrument::PelkoDevice* CTarvolinDlg::GetDetectorDevice() const {
    instrument::VekDevice* vek = GetControllerDriver();
    return vek ? vek->GetDetector() : nullptr;
}

bool CTarvolinDlg::SessionHasDetector() const { return GetDetectorDevice() != nullptr; }

bool CTarvolinDlg::IsDetectorStreaming() const {
    instrument::PelkoDevice* detector = GetDetectorDevice();
    return detector && detector->IsStreaming();
}

int CTarvolinDlg::DetectionModeNow() const {
    std::lock_guard<std::recursive_mutex> lock(m_dataMutex);
    if (const DataSet* opened = m_dataFiles[0].get()) {
        if (const RunHeader* header = opened->GetRunHeader()) return header->wavelength_type;
        return opened->GetDetectionMode();
    }
    if (const DataSet* compared = FirstCompared()) {
        if (const RunHeader* header = compared->GetRunHeader()) return header->wavelength_type;
        if (const ExportFile* document = compared->GetExportFile()) return document->GetDetectionMode();
    }
    if (m_runHeader) return m_runHeader->wavelength_type;
    return 0;
}

int CTarvolinDlg::GetDetectionMode() { return DetectionModeNow(); }
int CTarvolinDlg::GetDetectionMode() const { return DetectionModeNow(); }

const RunHeader* CTarvolinDlg::RunHeaderNow() const {
    std::lock_guard<std::recursive_mutex> lock(m_dataMutex);
    if (HasSession()) return m_runHeader.get();
    if (const DataSet* opened = m_dataFiles[0].get()) return opened->GetRunHeader();
    if (const DataSet* partner = PartnerFirstCompared()) return partner->GetRunHeader();
    if (const DataSet* compared = FirstCompared()) return compared->GetRunHeader();
    return nullptr;
}

const RunHeader* CTarvolinDlg::GetRunHeader() { return RunHeaderNow(); }

std::optional<RunHeader> CTarvolinDlg::RunHeaderSnapshot() {
    std::lock_guard<std::recursive_mutex> lock(m_dataMutex);
    const RunHeader* header = RunHeaderNow();
    return header ? std::optional<RunHeader>(*header) : std::nullopt;
}

void CTarvolinDlg::StoreRunHeader(const RunHeader& header) {
    std::lock_guard<std::recursive_mutex> lock(m_dataMutex);
    if (m_runHeader) *m_runHeader = header;
}

bool CTarvolinDlg::HasRunHeader() const { return RunHeaderNow() != nullptr; }

std::optional<Em1Settings> CTarvolinDlg::GetRunParameters() {
    std::lock_guard<std::recursive_mutex> lock(m_dataMutex);
    if (auto session = m_intake->Session()) {
        instrument::EventMarker* marker = session->GetEventMarker();
        if (!marker) return std::nullopt;
        return marker->Settings();
    }
    const Em1Settings* settings = nullptr;
    if (const DataSet* opened = m_dataFiles[0].get()) settings = opened->GetEm1Settings();
    else if (const DataSet* partner = PartnerFirstCompared()) settings = partner->GetEm1Settings();
    else if (const DataSet* compared = FirstCompared()) settings = compared->GetEm1Settings();
    if (!settings) return std::nullopt;
    return *settings;
}

std::optional<Em1Settings> CTarvolinDlg::GetFileRunParameters() {
    std::lock_guard<std::recursive_mutex> lock(m_dataMutex);
    const Em1Settings* settings = nullptr;
    if (const DataSet* opened = m_dataFiles[0].get()) settings = opened->GetEm1Settings();
    else if (const DataSet* partner = PartnerFirstCompared()) settings = partner->GetEm1Settings();
    else if (const DataSet* compared = FirstCompared()) settings = compared->GetEm1Settings();
    if (!settings) return std::nullopt;
    return *settings;
}

bool CTarvolinDlg::HasRunParameters() const {
    return const_cast<CTarvolinDlg*>(this)->GetRunParameters().has_value();
}

const StandaloneSettings* CTarvolinDlg::GetStandaloneSettings() {
    std::lock_guard<std::recursive_mutex> lock(m_dataMutex);
    if (HasSession()) return m_standaloneSettings.get();
    if (const DataSet* opened = m_dataFiles[0].get()) return opened->GetStandaloneSettings();
    if (const DataSet* compared = FirstCompared()) return compared->GetStandaloneSettings();
    if (const DataSet* partner = PartnerFirstCompared()) return partner->GetStandaloneSettings();
    return nullptr;
}

double CTarvolinDlg::DeadVolumeDistanceNow() const {
    // Without the data lock: the marker asks the page for the run header
    // through the intake's relay, which readers enter before this lock.
    if (auto session = m_intake ? m_intake->Session() : nullptr) {
        instrument::EventMarker* marker = session->GetEventMarker();
        return marker ? marker->GetDeadVolumeDistance() : 0.0;
    }
    std::lock_guard<std::recursive_mutex> lock(m_dataMutex);
    if (const DataSet* opened = m_dataFiles[0].get()) return opened->GetDeadVolumeDistance();
    if (const DataSet* compared = FirstCompared()) return compared->GetDeadVolumeDistance();
    if (m_partnerWnd && PartnerFirstCompared()) return m_partnerWnd->DeadVolumeDistanceNow();
    return 0.0;
}

double CTarvolinDlg::GetDeadVolumeDistance() const { return DeadVolumeDistanceNow(); }

bool CTarvolinDlg::GetZeroValues(double* values) {
    if (!values) return false;
    const int mode = DetectionModeNow();
    bool aUnused = false, bUnused = false;
    if (mode == 2) {
        if (const RunHeader* header = RunHeaderNow()) {
            aUnused = header->dontuse_dual_chanA;
            bUnused = header->dontuse_dual_chanB;
        }
    }
    if (auto session = m_intake->Session()) {
        if (std::optional<CalibrationConstants> cal = session->GetCalibration()) {
            if (!aUnused) {
                values[0] = (*cal)[CalibrationConstants::kSampleAZero];
                values[1] = (*cal)[CalibrationConstants::kSourceAZero];
            }
            if (mode == 2 && !bUnused) {
                values[2] = (*cal)[CalibrationConstants::kSampleBZero];
                values[3] = (*cal)[CalibrationConstants::kSourceBZero];
            }
        }
        if (IsFluorescence(mode)) {
            values[4] = session->GetFluorescenceZero(1);
            if (HasTwoFluorescenceChannels(mode)) values[5] = session->GetFluorescenceZero(2);
        }
        return true;
    }
    std::lock_guard<std::recursive_mutex> lock(m_dataMutex);
    const DataSet* source = m_dataFiles[0] ? m_dataFiles[0].get() : PartnerFirstCompared();
    if (!source) return false;
    const std::array<double, 6>& zeros = source->GetZeros();
    std::copy(zeros.begin(), zeros.end(), values);
    return true;
}

double CTarvolinDlg::GetDefaultScanDistance() {
    const RunHeader* header = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(m_dataMutex);
        header = m_runHeader ? m_runHeader.get()
                 : m_dataFiles[0] ? m_dataFiles[0]->GetRunHeader()
                 : FirstCompared() ? FirstCompared()->GetRunHeader()
                                   : nullptr;
    }
    if (!header || !m_rotorTable) return m_maxDist;
    return m_maxDist - GetRotorTopOfTubeDistance(m_rotorTable.get(), header->manufacturer.value_or(""),
                                                 header->model.value_or(""));
}

bool CTarvolinDlg::TimeBasedNow() const {
    std::lock_guard<std::recursive_mutex> lock(m_dataMutex);
    // A data set without a position axis is a time-based scan.
    if (const DataSet* opened = m_dataFiles[0].get()) return !opened->HasPositionAxis();
    if (const DataSet* compared = FirstCompared()) return !compared->HasPositionAxis();
    if (const DataSet* partner = PartnerFirstCompared()) return !partner->HasPositionAxis();
    instrument::VekDevice* vek = GetControllerDriver();
    return vek && vek->GetDetector() && !vek->IsOpen();
}

bool CTarvolinDlg::IsTimeBasedRun() { return TimeBasedNow(); }
bool CTarvolinDlg::IsTimeBasedRun() const { return TimeBasedNow(); }

bool CTarvolinDlg::IsRecording() const {
    auto session = m_intake ? m_intake->Session() : nullptr;
    return session && session->IsRecording();
}

bool CTarvolinDlg::HasRunData() const {
    return IsRecording() || const_cast<LiveIntake&>(*m_intake).RunList().Size() >= 2;
}

bool CTarvolinDlg::HasStartDistance() const {
    std::lock_guard<std::recursive_mutex> lock(m_dataMutex);
    if (auto session = m_intake->Session()) {
        instrument::EventMarker* marker = session->GetEventMarker();
        return marker && marker->Settings().start_dist > 0.0;
    }
    const Em1Settings* settings = nullptr;
    if (m_dataFiles[0]) {
        settings = m_dataFiles[0]->GetEm1Settings();
    } else if (FirstCompared()) {
        settings = FirstCompared()->GetEm1Settings();
    }
    return settings && settings->start_dist > 0.0;
}

bool CTarvolinDlg::HasEventMarkerData() const {
    std::lock_guard<std::recursive_mutex> lock(m_dataMutex);
    if (auto session = m_intake->Session()) return session->GetEventMarker() != nullptr;
    if (m_dataFiles[0]) return m_dataFiles[0]->IsAbsorbanceEventFile();
    if (FirstCompared()) return FirstCompared()->IsAbsorbanceEventFile();
    if (PartnerFirstCompared()) return PartnerFirstCompared()->IsAbsorbanceEventFile();
    return false;
}

bool CTarvolinDlg::IsFluorescenceMode() const { return IsFluorescence(DetectionModeNow()); }

bool CTarvolinDlg::IsDualFluorescence() const {
    std::lock_guard<std::recursive_mutex> lock(m_dataMutex);
    if (m_runHeader && HasSession()) return HasTwoFluorescenceChannels(m_runHeader->wavelength_type);
    if (m_dataFiles[0]) return m_dataFiles[0]->HasTwoFluorescenceChannels();
    const CTarvolinDlg* source = m_partnerWnd ? m_partnerWnd.get() : this;
    for (int i = 1; i <= 4; ++i)
        if (source->m_dataFiles[i] && source->m_dataFiles[i]->HasTwoFluorescenceChannels()) return true;
    return false;
}

bool CTarvolinDlg::IsFluorescenceTraceShown() const {
    const int m = DetectionModeNow();
    const auto& s = m_showTrace;
    if (m == 1 || m == 3 || m == 6) return s[3];
    if (m == 7) return s[6];
    if (m == 4 || m == 5) return s[3] || s[4];
    return false;
}

bool CTarvolinDlg::IsOneDualChannelDisabled() const {
    std::lock_guard<std::recursive_mutex> lock(m_dataMutex);
    return m_runHeader && DetectionModeNow() == 2 && (m_runHeader->dontuse_dual_chanA || m_runHeader->dontuse_dual_chanB);
}

bool CTarvolinDlg::HasCompareFiles() const {
    return FirstCompared() != nullptr;
}

bool CTarvolinDlg::IsLedSetupPageOpen() {
    QDialog* led = PageObject(PAGE_LED_SETUP);
    return led != nullptr;
}

bool CTarvolinDlg::IsLiveViewShown() { return static_cast<const CTarvolinDlg*>(this)->IsLiveViewShown(); }

bool CTarvolinDlg::IsLiveViewShown() const {
    std::lock_guard<std::recursive_mutex> lock(m_dataMutex);
    return !m_dataFiles[0] && m_window && m_window->isVisible() && HasSession();
}

bool CTarvolinDlg::IsReadoutColumnFree(int column) const { return column >= 0 && column <= 3; }

int CTarvolinDlg::CountShown() const {
    return static_cast<int>(std::count(m_showTrace.begin(), m_showTrace.end(), true));
}

bool CTarvolinDlg::IsTraceShown(int trace) const {
    return trace >= 0 && trace < 8 && m_showTrace[static_cast<size_t>(trace)];
}

void CTarvolinDlg::GetAxisRanges(AxisRange& y, AxisRange& yy) const {
    y = {m_view.yMin, m_view.yMax};
    yy = {m_view.yyMin, m_view.yyMax};
}

bool CTarvolinDlg::IsAbsAOnYYAxis() const {
    const int m = DetectionModeNow();
    const auto& s = m_showTrace;
    return !IsFluorescenceOnly(m) && m != 7 && s[2] && (s[0] || s[1] || s[3] || s[4] || s[6]);
}

bool CTarvolinDlg::IsAbsBOnYYAxis() const {
    const int m = DetectionModeNow();
    const auto& s = m_showTrace;
    if (!(m == 2 || m == 7) || !s[5]) return false;
    return s[0] || s[1] || s[3] || s[4] || (CountShown() == 2 && !(s[6] && m == 7));
}

bool CTarvolinDlg::IsSampleBOnYYAxis() const {
    const auto& s = m_showTrace;
    return !IsFluorescence(DetectionModeNow()) && !s[2] && !s[5] && CountShown() == 2 && (s[0] || s[1]);
}

bool CTarvolinDlg::IsSourceAOnYYAxis() const {
    const auto& s = m_showTrace;
    return !IsFluorescence(DetectionModeNow()) && !s[2] && !s[5] && s[1] && (s[0] || s[3]);
}

bool CTarvolinDlg::IsSourceBOnYYAxis() const {
    const auto& s = m_showTrace;
    return !IsFluorescence(DetectionModeNow()) && !s[2] && !s[5] && s[4] && (s[0] || s[3]);
}

bool CTarvolinDlg::IsFluorOnYYAxis() const {
    const int m = DetectionModeNow();
    const auto& s = m_showTrace;
    return ((m == 3 || m == 4) && !s[2] && (s[0] || s[1])) || (m == 7 && s[6]);
}

const DataSet* CTarvolinDlg::GetLoadedFile() const { return m_dataFiles[0].get(); }

const DataSet* CTarvolinDlg::GetComparedFile(int index) const {
    return index >= 0 && index < 4 ? m_dataFiles[static_cast<size_t>(index) + 1].get() : nullptr;
}

GraphHost* CTarvolinDlg::GetPartner() const {
    return m_partnerWnd && m_partnerWnd->m_window ? m_partnerWnd.get() : nullptr;
}

bool CTarvolinDlg::CopyNewestRunSamples(int n, std::vector<SampleRecord>& out) {
    return m_intake->RunList().CopyNewest(n, out);
}

int CTarvolinDlg::GetRecordedCount() const { return m_intake ? m_intake->RecordedCount() : 0; }

bool CTarvolinDlg::IsDeviceReaderRunning() const { return m_intake && m_intake->IsDeviceReaderRunning(); }

bool CTarvolinDlg::IsDeviceReaderStopRequested() { return m_intake->IsDeviceReaderStopRequested(); }

platform::TimedMutex* CTarvolinDlg::GetSessionMutex() {
    auto session = m_intake->Session();
    return session ? &session->SessionMutex() : nullptr;
}

bool CTarvolinDlg::GetChannelMapSwitches(instrument::ChannelMapSwitches& out) {
    std::lock_guard<std::recursive_mutex> lock(m_dataMutex);
    const RunHeader* header = RunHeaderNow();
    if (!header) return false;
    out = instrument::ChannelMapSwitchesOf(*header);
    return true;
}

std::optional<std::string> CTarvolinDlg::GetRunUserName() {
    std::lock_guard<std::recursive_mutex> lock(m_dataMutex);
    const RunHeader* header = RunHeaderNow();
    if (!header || !header->userName || header->userName->empty()) return std::nullopt;
    return header->userName;
}

std::string CTarvolinDlg::RunHeaderUserName() { return GetRunUserName().value_or(std::string()); }

void CTarvolinDlg::SetCoreUser(const std::string& userName, bool flag) { m_coreUser = flag; }

std::string CTarvolinDlg::GetUserSettingsPath(const std::string& user) {
    return ::GetUserSettingsPath(m_startDir, user);
}

std::string CTarvolinDlg::GetLastUserFolder() { return ::GetLastUserFolder(m_startDir); }

bool CTarvolinDlg::TakeUserActivity() {
    bool was = m_userActivity;
    m_userActivity = false;
    return was;
}

void CTarvolinDlg::SetStatusLamps(bool on) {
    m_post->Poster().Post([this, on] {
        if (CMyLED* lamp = m_window->StatusLamp()) lamp->SetState(on);
        m_window->update();
        // Every open page with a lamp follows; the pages repaint themselves.
        for (int code = 0; code < kPageCodeCount; ++code) {
            auto* fullScreen = dynamic_cast<FSDialog*>(m_switcher->PageObject(code));
            CMyLED* lamp = fullScreen ? fullScreen->StatusLamp() : nullptr;
            if (lamp && lamp->GetState() != on) {
                lamp->SetState(on);
                fullScreen->update();
            }
        }
    });
}

HeaderBlockContext CTarvolinDlg::GetPageHeaderContext() {
    HeaderBlockContext context;
    context.softwareVersion = m_versionText;
    context.detectionMode = DetectionModeNow();
    context.timeBased = TimeBasedNow();
    context.rotorTable = m_rotorTable.get();
    return context;
}

void CTarvolinDlg::ShowMessage(const std::string& caption, const std::string& text, unsigned icon) {
    if (platform::IsGuiThread()) {
        BigMessageBox(caption, text, icon, m_window, 0);
        return;
    }
    // Workers do not wait for the user: the text goes to the error queue.
    QueueErrorMessage(text);
}

bool CTarvolinDlg::HasPageWindow() { return m_window != nullptr; }

std::string CTarvolinDlg::GetCurrentFileName() { return m_currentFileName; }

bool CTarvolinDlg::IsZeroCalibrationPageVisible() { return false; }

void CTarvolinDlg::PostLiveRefresh() {
    m_post->Poster().Post([this] { OnNewSamples(); });
}

void CTarvolinDlg::OnNewSamples() {
    m_fractionCacheValid = false;
    m_display->OnLiveRefresh();
    SelectLiveXAxisType();
}

void CTarvolinDlg::UpdatePositionSpeedLine() {
    // While the scan waits on the controller it shows the position itself.
    if (m_scan && !m_scan->IsBusy()) m_scan->UpdatePositionDisplay();
}

void CTarvolinDlg::PostRunEnd() { PostPageMessage(UWM_RUN_END); }

void CTarvolinDlg::SetStatusText(const std::string& text) {
    m_post->Poster().Post([this, text] {
        m_statusText = text;
        if (auto* label = m_window->ControlAs<QLabel>(1019)) label->setText(QString::fromStdString(text));
    });
}

void CTarvolinDlg::SetLatestSample(const SampleRecord& sample) { m_latestSample = sample; }

void CTarvolinDlg::CopyStandaloneSettings(const StandaloneSettings& source) {
    std::lock_guard<std::recursive_mutex> lock(m_dataMutex);
    if (m_standaloneSettings) m_standaloneSettings->CopyFrom(source);
    else m_standaloneSettings = std::make_unique<StandaloneSettings>(source);
}

// ---------------------------------------------------------------- scan run

namespace {

// The eight trace boxes, in TraceSwitch order.
constexpr int kTraceBoxIds[kTraceCount] = {1006, 1007, 1008, 1009, 1010, 1011, 1029, 1017};

}  // namespace

// A box switches its trace on or off; the choice is kept in prefs.cfg.
void CTarvolinDlg::ConnectTraceSwitches() {
    for (int trace = 0; trace < kTraceCount; ++trace) {
        auto* box = m_window->ControlAs<QCheckBox>(kTraceBoxIds[trace]);
        if (!box) continue;
        QObject::connect(box, &QCheckBox::clicked, m_window, [this, trace](bool checked) {
            m_showTrace[static_cast<size_t>(trace)] = checked;
            m_display->ApplyAutoScale();
            SavePrefs();
            m_display->RedrawGraph();
        });
    }
}

void CTarvolinDlg::ShowTraceSwitches() {
    for (int trace = 0; trace < kTraceCount; ++trace)
        if (auto* box = m_window->ControlAs<QCheckBox>(kTraceBoxIds[trace]))
            box->setChecked(m_showTrace[static_cast<size_t>(trace)]);
}

void CTarvolinDlg::ConnectRunButtons() {
    struct Button {
        int id;
        void (CTarvolinDlg::*handler)();
    };
    const Button buttons[] = {
        {kIdStartButton, &CTarvolinDlg::OnStartStopScan}, {kIdUpperLimitButton, &CTarvolinDlg::OnGoToUpperLimit},
        {kIdPauseButton, &CTarvolinDlg::OnPauseResume},   {kIdRefreshButton, &CTarvolinDlg::OnRefresh},
        {kIdFracAdvButton, &CTarvolinDlg::OnBnClickedFracAdv},
        {kIdAnotherRunButton, &CTarvolinDlg::OnBnClickedAnotherRun},
    };
    for (const Button& b : buttons) {
        auto* button = m_window->ControlAs<QPushButton>(b.id);
        if (!button) continue;
        auto handler = b.handler;
        QObject::connect(button, &QPushButton::clicked, m_window, [this, handler] { (this->*handler)(); });
    }
    if (auto* recover = m_window->ControlAs<QCheckBox>(kIdRecoverDeadVolume))
        QObject::connect(recover, &QCheckBox::clicked, m_window,
                         [this](bool checked) { OnBnClickedRecoverDeadVolume(checked); });
}

namespace {

// The first rotor of the loaded table, found by asking the table itself
// which names of its file's lines it knows (the table keeps no list).
std::optional<std::pair<std::string, std::string>> FirstRotorOfTable(const RotorTable& table,
                                                                     const std::string& startDir) {
    std::string text;
    if (!platform::ReadTextFile(platform::ResolvePath(platform::JoinPath(startDir, "Text Files/rotors.txt")), text))
        return std::nullopt;
    std::string block;
    size_t begin = 0;
    while (begin < text.size()) {
        size_t end = text.find('\n', begin);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(begin, end - begin);
        begin = end + 1;
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.pop_back();
        if (line.empty()) continue;
        // Longest name first: a model name may hold blanks.
        for (size_t cut = line.size(); !block.empty() && block != kRotorVolumesBlock && cut != std::string::npos;
             cut = cut == 0 ? std::string::npos : line.rfind(' ', cut - 1)) {
            if (cut > 0 && table.HasRow(block, line.substr(0, cut))) return std::make_pair(block, line.substr(0, cut));
        }
        block = line;
    }
    return std::nullopt;
}

}  // namespace

void CTarvolinDlg::PrepareRunHeader() {
    if (!HasSession()) return;
    const bool scanSetupBuilt = static_cast<bool>(FindPage(PAGE_SCAN_SETUP).create);
    {
        std::lock_guard<std::recursive_mutex> lock(m_dataMutex);
        if (!m_runHeader) m_runHeader = std::make_unique<RunHeader>();
        // The scan setup page names the rotor; until it exists a header
        // without one takes the table's first rotor.
        if (m_rotorTable && (!m_runHeader->manufacturer || !m_runHeader->model)) {
            if (auto rotor = FirstRotorOfTable(*m_rotorTable, m_startDir)) {
                m_runHeader->manufacturer = rotor->first;
                m_runHeader->model = rotor->second;
                m_runHeader->manufacturer_index = 0;
                m_runHeader->rotormodel_index = 0;
                m_runHeader->volume_per_mm = m_rotorTable->Row(rotor->first, rotor->second)[1];
            }
        }
    }
    // What scan setup does when it hands over: the user's scan speed,
    // fractions and detector timing for this run.
    if (!scanSetupBuilt) m_scan->LoadRunSettings([this] { return m_settingsLoader.LoadUserSettings(); });
}

void CTarvolinDlg::OnStartStopScan() {
    if (m_connection && m_connection->RefuseRunAction("start the scan")) return;
    PrepareRunHeader();
    m_scan->OnStartStopScan();
}

void CTarvolinDlg::StartStopScan() { PostPageMessage(UWM_START_STOP_SCAN); }
void CTarvolinDlg::OnGoToUpperLimit() {
    if (m_connection && m_connection->RefuseRunAction("go to the upper limit")) return;
    m_scan->OnGoToUpperLimit();
}
void CTarvolinDlg::OnPauseResume() { m_scan->OnPauseResume(); }
void CTarvolinDlg::OnRefresh() { m_scan->OnRefresh(); }
void CTarvolinDlg::OnBnClickedFracAdv() { m_scan->OnBnClickedFracAdv(); }
void CTarvolinDlg::OnBnClickedRecoverDeadVolume(bool checked) { m_scan->OnBnClickedRecoverDeadVolume(checked); }
void CTarvolinDlg::OnBnClickedAnotherRun() { m_scan->OnBnClickedAnotherRun(); }
int CTarvolinDlg::OnReturnToUpperLimit() { return m_scan->OnReturnToUpperLimit(); }
void CTarvolinDlg::CheckKnobPosition() { m_scan->CheckKnobPosition(); }
void CTarvolinDlg::GoToUpperLimit(bool fromConnect) { m_scan->GoToUpperLimit(fromConnect); }
int CTarvolinDlg::GetManualFractionCount() { return m_scan->GetManualFractionCount(); }

void CTarvolinDlg::OnScanSetup() {
    if (!FindPage(PAGE_SCAN_SETUP_FROM_GRAPH).create) {
        // Nothing to drive the piston home for.
        BigMessageBox("Error", "Error, the SCAN SETUP page is not available.", MB_ICONSTOP, m_window, 0);
        return;
    }
    bool straight = HasSession() ? HasRunParameters() : false;
    if (!HasSession()) {
        std::lock_guard<std::recursive_mutex> lock(m_dataMutex);
        const DataSet* source = m_dataFiles[0] ? m_dataFiles[0].get() : FirstCompared();
        straight = source && source->IsAbsorbanceEventFile();
    }
    m_scan->OnScanSetup(straight);
}

ScanAutoChoices CTarvolinDlg::GetAutoChoices() {
    // The AUTO page is not built: only the page's own recover choice.
    ScanAutoChoices choices;
    choices.recoverDeadVolume = m_recoverDeadVolume;
    return choices;
}

QWidget* CTarvolinDlg::PageControl(int id) { return m_window ? m_window->Control(id) : nullptr; }

void CTarvolinDlg::ShowNavBar(bool show) {
    if (CNavButtons* bar = m_window->NavButtons()) bar->setVisible(show);
}

bool CTarvolinDlg::IsNavBarVisible() {
    CNavButtons* bar = m_window->NavButtons();
    return bar && bar->isVisibleTo(m_window);
}

void CTarvolinDlg::SetPaused(bool paused) {
    m_paused = paused;
    m_intake->SetPaused(paused);
}

bool CTarvolinDlg::TakeResetBeforeNextStart() {
    const bool reset = m_resetBeforeNextStart;
    m_resetBeforeNextStart = false;
    return reset;
}

void CTarvolinDlg::SetScanXRange(double xMin, double xMax) {
    m_view.xMin = xMin;
    m_view.xMax = xMax;
    m_view.xAutoScale = false;
    m_graph->SetXRange(xMin, xMax);
    m_ignoreWindowEditChange = true;
    ShowWindowSizeMm(xMax - xMin);
}

std::string CTarvolinDlg::GetWindowSizeText() const {
    const auto* edit = m_window ? m_window->ControlAs<QLineEdit>(kIdWindowCountEdit) : nullptr;
    return edit ? edit->text().toStdString() : std::string();
}

void CTarvolinDlg::SelectWindowRadio(int radio) {
    m_windowRadio = radio;
    if (auto* button = m_window->ControlAs<QRadioButton>(radio == 0 ? 1214 : 1215)) button->setChecked(true);
    ApplyXAxisWindow(true);
}

void CTarvolinDlg::ResetLiveAxis() {
    m_xAxisType = 0;
    m_view.xAutoScale = true;
    m_view.zoomSaved = false;
    m_display->RedrawGraph();
}

int CTarvolinDlg::ScanMessage(const std::string& caption, const std::string& text, unsigned type) {
    return BigMessageBox(caption, text, type, m_window, 0);
}

void CTarvolinDlg::ShowPage(int pageCode) {
    if (pageCode == PAGE_POST_RUN && !FindPage(PAGE_POST_RUN).create) {
        // The save question stands in for the POST-RUN page; then the page
        // goes back to its live state, as that page's GRAPH answer does.
        AskSaveRecordedRun();
        if (!m_quitting) {
            // The run buttons back where the page has them, ready for the next START.
            m_window->ScaleControls();
            m_scan->ShowScanButtons();
            m_switcher->SetNextPage(PAGE_GRAPH);
            ShowGraphPage();
        }
        return;
    }
    m_switcher->RequestPage(pageCode);
}

bool CTarvolinDlg::AskSaveRecordedRun() {
    auto session = m_intake->Session();
    if (!session || !session->IsRecording()) return false;
    if (session->GetRecording().GetRowCount() == 0) {
        session->EndRecording();
        BigMessageBox("Save run", "No data was recorded in this run: there is nothing to save.", MB_ICONINFORMATION,
                      m_window, 0);
        return false;
    }
    if (BigMessageBox("Save run", "Do you want to save the run?", MB_YESNO, m_window, 0) != platform::kIdYes) {
        // The temp file stays for Rescue Lost Data.
        session->EndRecording();
        return false;
    }
    for (;;) {
        const std::optional<std::string> chosen =
            AskDataFilePath(true, "Save run", m_lastDataFolder.empty() ? m_startDir : m_lastDataFolder);
        if (!chosen) {
            session->EndRecording();  // a cancelled save keeps the temp file
            return false;
        }
        const std::string& path = *chosen;
        if (m_scan->SaveRecordedRun(path)) {
            m_lastDataFolder = GetFolderPart(path);
            return true;
        }
        // The recording is kept: the user may pick another place.
        if (BigMessageBox("Error", "Error, could not save the run to " + path + ". Try another file?", MB_YESNO,
                          m_window, 0) != platform::kIdYes) {
            session->EndRecording();
            return false;
        }
    }
}

std::optional<std::string> CTarvolinDlg::AskDataFilePath(bool save, const std::string& title,
                                                         const std::string& folder) {
    QFileDialog dialog(m_window, QString::fromStdString(title), QString::fromStdString(folder));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    if (!save) dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(platform::ToQtFileDialogFilter(kDataFileDialogFilter));
    dialog.setDefaultSuffix("csv");
    if (platform::RunModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().front().toStdString();
}

void CTarvolinDlg::OnRescueLostData() {
    LogKeyPress(m_startDir, "File | Rescue Lost Data menu item clicked on GRAPH page.\n");
    const std::optional<std::string> temp =
        AskDataFilePath(false, "Select lost data file to rescue", GetTempFolder(m_startDir));
    if (!temp) return;
    MaintenanceUi ui;
    ui.show = [this](const std::string& caption, const std::string& text, unsigned icon) {
        BigMessageBox(caption, text, icon, m_window, 0);
    };
    ui.askSavePath = [this](const std::string& folder, const std::string& title) {
        return AskDataFilePath(true, title, folder);
    };
    const RotorVolumeConstants volumes = {m_rotorVolumes[0], m_rotorVolumes[1], m_rotorVolumes[2]};
    std::string saved;
    if (SaveTempFileAsDataFile(*temp, m_lastDataFolder.empty() ? m_startDir : m_lastDataFolder,
                               "Choose new filename for lost data", true, saved, false, false, volumes, ui)) {
        m_lastDataFolder = GetFolderPart(saved);
        SavePrefs();
    }
}

void CTarvolinDlg::ShowRepowerFractionatorDialog() {
    // The dialog reopens the controller's link: no reader may read through
    // it meanwhile. The session stays; the readers come back afterwards.
    const bool readers = m_intake->IsDeviceReaderRunning();
    if (readers) {
        m_intake->SetKeepSession(true);
        m_intake->StopReaderThreads(m_readerStopWaitMs);
        m_intake->SetKeepSession(false);
    }
    instrument::CResetFracPowerDlg dialog(*this, m_startDir);
    platform::RunModal(dialog);
    if (readers) StartDeviceReaderThread();
}

void CTarvolinDlg::ReportControllerLost(const std::string& text) {
    if (m_connection)
        m_connection->ReportControllerLost();
    else
        BigMessageBox("Error", text, MB_ICONSTOP, m_window, 0);
}

void CTarvolinDlg::RunAirRinseRoutine(int kind) {
    // The AUTO page's routines are not built; GetAutoChoices never asks for one.
}
