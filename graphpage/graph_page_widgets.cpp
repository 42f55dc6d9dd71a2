#include "graphpage/graph_page_widgets.h"

#include "graphpage/graphing_window_size_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScreen>

#include "graph/graph.h"
#include "graphpage/files/compare_window.h"
#include "graphpage/graph_page_ids.h"
#include "graphpage/run_controls.h"
#include "graphpage/plot/graph_page_print.h"
#include "graphpage/markers/data_markers.h"
#include "graphpage/files/data_file_viewer.h"
#include "graphpage/plot/graph_page_overlay.h"
#include "graphpage/plot/graph_page_axes.h"
#include "graphpage/graph_page_menu.h"
#include "graphpage/plot/graph_page_traces.h"
#include "graphpage/graph_page_window.h"
#include "graphpage/plot/live_axis.h"
#include "graphpage/plot/live_display.h"
#include "graphpage/run/live_intake.h"
#include "pages/page_registry.h"
#include "graphpage/run/scan_control.h"
#include "graphpage/run/connection_watch.h"
#include "shell/about_dlg.h"
#include "shell/detection_modes.h"
#include "shell/log_key_press.h"
#include "graphpage/graph_page_template.h"
#include "graphpage/tarvolin_dlg.h"
#include "instrument/acquisition_session.h"
#include "instrument_dialogs/connect_dlg.h"
#include "instrument_dialogs/user_page_registry.h"
#include "instrument/pelko_device.h"
#include "instrument_dialogs/serport_trouble_shooting_dlg.h"
#include "platform/c_locale.h"
#include "platform/ftdi_link.h"
#include "platform/modal.h"
#include "shell/big_message_box.h"
#include "shell/confirm_exit.h"
#include "shell/filedata.h"
#include "shell/logical_font_height.h"
#include "shell/my_led.h"
#include "shell/nav_buttons.h"
#include "shell/temp_data_files.h"
#include "shell/user_folders.h"
#include "shell/user_settings_file.h"
#include "shell/window_sizer.h"

GraphPageWidgets::GraphPageWidgets(CTarvolinDlg& page)
    : m_page(page), m_window(page.PageWindow()), m_run(&page.Run()), m_prefs(&page.Prefs()),
      m_intake(&page.Intake()), m_display(&page.Display()), m_axis(&page.Axis()), m_scan(&page.Scan()),
      m_graph(&page.Graph()), m_view(page.View()), m_hosts(page.Hosts()), m_startDir(page.StartDir()),
      m_files(m_window, *m_intake, *m_scan, *m_run, *m_prefs, m_view, m_startDir) {
    ConnectControls();
}

GraphPageWidgets::~GraphPageWidgets() = default;

bool GraphPageWidgets::EnterPage() {
    if (m_page.IsQuitting()) return false;
    m_window->setWindowTitle(QString::fromStdString(platform::CFormat("Nivora version %s", CTarvolinDlg::kVersionText)));
    for (int id : {kIdStatusText, kIdPositionText, kIdUpperLimitSwitchText})
        if (auto* label = m_window->ControlAs<QLabel>(id)) label->clear();
    // The X-range controls belong to a paused display only.
    // The X-axis type combo never holds items.
    for (int id :
         {kIdXMinCaption, kIdXMaxCaption, kIdXMin, kIdXMax, kIdXMinSpin, kIdXMaxSpin, kIdResetXAxis, kIdXAxisTypeCombo})
        if (QWidget* w = m_window->Control(id)) w->hide();
    m_axis->IgnoreWindowEdits();
    bool portsFound = false;
    if (!m_page.IsCompareWindow()) portsFound = FillComPortList();
    LoadPrefs();
    // The loaded ranges and the axis in use show while the station connects
    // (its dialogs and pages come up over this page).
    ShowPageAxes();
    if (QWidget* list = m_window->Control(kIdFileList)) list->hide();
    for (RunControl c : {RunControl::kAddFiles, RunControl::kRemoveFiles, RunControl::kCalibrate})
        RunControls::Of(*m_window).Show(c, false);

    const int controllerPort = m_prefs->ComPort(0);
    if (!m_intake->IsDeviceReaderRunning() && (controllerPort >= 1 || m_prefs->ComPort(1) >= 1) && portsFound) {
        ConnectDevices(true);
        ApplyUserDetectionMode();
        m_page.StartDeviceReaderThread();
    } else if (controllerPort < 1 && !m_page.IsCompareWindow()) {
        auto* combo = m_window->ControlAs<QComboBox>(kIdComPortCombo);
        if (!combo || combo->count() == 0)
            BigMessageBox("No COM Ports", "No serial COM ports available!", MB_ICONEXCLAMATION, m_window, 0);
        else if (combo->isVisible())
            BigMessageBox("Choose COM Port", "Please choose a serial COM port.", MB_ICONEXCLAMATION, m_window, 0);
    }
    // Small screens get the medium or the small window size.
    if (!m_windowSizer) {
        m_windowSizer = std::make_unique<CWindowSizer>(m_window);
        // Made after the tick labels and the print commands; it outlives both.
        m_page.Axes().SetWindowSizer(m_windowSizer.get());
        m_page.Print().SetWindowSizer(m_windowSizer.get());
    }
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QSize size = screen->geometry().size();
        if (size.width() < 1024 || size.height() < 738) m_windowSizer->SetSize(2);
        else if (size.width() < 1089 || size.height() < 768) m_windowSizer->SetSize(1);
        // The preset's own size would leave a strip of a small screen bare
        // (1024 x 738 on 1024 x 768): a page that fills the screen goes on
        // filling it, also where no window manager maximizes it.
        const QRect available = screen->availableGeometry();
        if (m_window->isVisible() && m_window->frameGeometry() == m_window->geometry() &&
            m_window->size() != available.size())
            m_window->setGeometry(available);
    }
    UpdateNavigationBar();
    ShowRecoverDeadVolume();
    m_page.Traces().EnterPageLayout();
    ShowPageAxes();
    return true;
}

void GraphPageWidgets::ShowRecoverDeadVolume() {
    auto* recover = m_window ? m_window->ControlAs<QCheckBox>(kIdRecoverDeadVolume) : nullptr;
    if (!recover) return;
    if (m_run->TimeBased()) recover->hide();
    recover->setChecked(!m_run->TimeBased() && m_run->RecoverDeadVolume());
}

void GraphPageWidgets::ShowPageAxes() {
    if (m_run->TimeBased()) m_axis->ShowTimeBasedUnits();
    else m_axis->ShowPositionBasedUnits();
    m_page.Axes().UpdateAutoScaleControls();
    m_page.Axes().UpdateAxisRangeCaptions(true);
    m_page.Axes().OnUpdateAxisLabels();
}

// Once per page: FRAC ADV in a bold font of twice its height with its
// tooltip, and the eight value read-outs in bold 18.
void GraphPageWidgets::SetUpPageFonts() {
    if (m_pageFontsSet) return;
    m_pageFontsSet = true;
    if (QWidget* fracAdv = m_window->Control(kIdFracAdvButton)) {
        QFont font = shell::WithLogicalHeight(fracAdv->font(), 2 * shell::LogicalHeight(fracAdv->font()));
        font.setWeight(static_cast<QFont::Weight>(800));
        fracAdv->setFont(font);
        fracAdv->setToolTip("Fraction Advance: You can click and move this button around on the screen.");
    }
    QWidget* model = m_window->Control(kIdAbsAValue);
    if (!model) return;
    QFont large = shell::WithLogicalHeight(model->font(), 18);
    large.setWeight(static_cast<QFont::Weight>(800));
    for (int id : {kIdSampleAValue, kIdSourceAValue, kIdAbsAValue, kIdRatioValue, kIdSampleBValue, kIdSourceBValue,
                   kIdAbsBValue, kIdFluorValue})
        if (QWidget* readout = m_window->Control(id)) readout->setFont(large);
}

void GraphPageWidgets::ApplyUserDetectionMode() {
    std::optional<std::string> user = m_run->RunUserName();
    if (!user) return;
    filedata settings(::GetUserSettingsPath(m_startDir, *user));
    instrument::PelkoDevice* detector = m_run->DetectorDevice();
    const DetectionMode mode = ModeForDetector(
        ModeFromWavelengthType(settings.GetInt(user_keys::kSection, kWavelengthTypeKey), ModeKeyFile::UserSettings),
        detector && !detector->IsNewFirmware());
    m_run->ApplyUserDetectionMode(mode, settings.GetDouble(user_keys::kWavelengthChanA),
                                  settings.GetDouble(user_keys::kWavelengthChanB));
}

void GraphPageWidgets::UpdateNavigationBar() {
    if (!m_run->HasSession()) {
        if (CNavButtons* bar = m_window->NavButtons()) {
            // Not deleted here: this may run inside one of the bar's own clicks.
            m_window->SetNavButtons(nullptr);
            bar->hide();
            bar->deleteLater();
        }
        return;
    }
    if (m_window->NavButtons()) return;
    // The bar's LED, MODE and SCAN buttons stand in for these.
    for (RunControl c : {RunControl::kLedPage, RunControl::kUserPage, RunControl::kScanSetup})
        RunControls::Of(*m_window).Show(c, false);
    auto* bar = new CNavButtons(CNavButtons::kGraphIndex, m_window);
    if (m_window->height() < 1000) m_window->AddFixedSizeControl(bar);
    bar->show();
    m_window->update();
}

void GraphPageWidgets::OnInitMenuPopup(QMenu& menu) {
    GraphMenuFacts facts;
    facts.session = m_run->HasSession();
    facts.controller = m_run->ControllerDriver() != nullptr;
    facts.recording = m_hosts.IsRecording();
    facts.opened = m_run->DataFile(0) != nullptr;
    facts.compared = m_run->FirstCompared() != nullptr;
    facts.compareMode = m_page.IsCompareMode();
    facts.tempCsv = TempFolderHasCsvFiles(m_startDir);
    const CMyLED* lamp = m_window->StatusLamp();
    facts.lampVisible = lamp && lamp->isVisible();
    facts.paused = m_page.IsPaused();
    facts.loadedDataSets = m_run->CountLoadedDataSets(m_page.IsCompareMode());
    if (!m_page.IsCompareMode() && m_page.OverlayIfAny() && m_page.OverlayIfAny()->Data()) ++facts.loadedDataSets;
    facts.displaySamples = m_display->SampleCount();
    facts.ledSetupBuilt = static_cast<bool>(FindPage(PAGE_LED_SETUP).create);
    facts.scanSetupBuilt = static_cast<bool>(FindPage(PAGE_SCAN_SETUP_FROM_GRAPH).create);
    ApplyGraphMenuRules(menu, facts);
}

bool GraphPageWidgets::LoadPrefs() {
    std::vector<std::string> ports;
    auto* combo = m_window->ControlAs<QComboBox>(kIdComPortCombo);
    if (combo)
        for (int i = 0; i < combo->count(); ++i) ports.push_back(combo->itemText(i).toStdString());
    int selection = combo ? combo->currentIndex() : -1;
    bool hidden = false;
    if (!m_prefs->Load(std::move(ports), selection, hidden, m_view)) return false;
    if (combo) {
        if (selection >= 0 && selection < combo->count()) combo->setCurrentIndex(selection);
        combo->setVisible(!hidden);
    }
    m_page.Routines().ApplyPrefsDefaults(m_prefs->State().airRinseDefaults);
    ShowTraceSwitches();
    m_axis->SetShowGridLines(m_prefs->ShowGridLines());
    if (auto* marks = m_window->ControlAs<QCheckBox>(kIdShowEventMarks)) marks->setChecked(!m_view.hideEventMarks);
    // The two visible-window edits: mm on the position axis, samples on the time axis.
    const PrefsState& s = m_prefs->State();
    if (auto* mm = m_window->ControlAs<QLineEdit>(kIdWindowMm); mm && s.windowSizeMm > 0)
        mm->setText(QString::fromStdString(platform::CFormat("%g", s.windowSizeMm)));
    if (auto* count = m_window->ControlAs<QLineEdit>(kIdWindowCount); count && s.windowSizeCount > 0)
        count->setText(QString::number(s.windowSizeCount));
    m_display->SetWindowSamples(m_prefs->WindowSamples());
    return true;
}

bool GraphPageWidgets::FillComPortList() {
    auto* combo = m_window->ControlAs<QComboBox>(kIdComPortCombo);
    // TRY AGAIN on the troubleshooting sheet searches again: a station
    // plugged in meanwhile is found.
    for (;;) {
        if (combo) combo->clear();
        size_t n = 0;
        for (const auto& device : platform::ListFtdiDevices()) {
            if (device.comNumber <= 0 || n >= 255) continue;
            ++n;
            if (combo) combo->addItem(QString::fromStdString(platform::CFormat("COM%d", device.comNumber)));
        }
        if (n > 0) {
            if (combo) m_hosts.SelectComPort(m_prefs->ComPort(0));
            return true;
        }
        instrument::CSerportTroubleShootingDlg sheet(m_window);
        if (platform::RunModal(sheet) != platform::kIdOk) return false;
    }
}

void GraphPageWidgets::OnCbnSelchangeComPort() {
    bool hadSession = m_run->HasSession();
    m_intake->StopReaderThreads();
    auto* combo = m_window->ControlAs<QComboBox>(kIdComPortCombo);
    if (!combo || combo->currentIndex() < 0) return;
    if (const std::optional<int> number = platform::CParseInt(combo->currentText().toStdString(), "COM"))
        m_prefs->SetComPort(0, *number);
    for (RunControl c : {RunControl::kRefresh, RunControl::kCalibrate, RunControl::kStart, RunControl::kZero,
                         RunControl::kPause})
        RunControls::Of(*m_window).Enable(c, true);
    m_page.SavePrefs();
    if (hadSession) ConnectDevices(false);
    if (!m_page.IsQuitting()) m_page.StartDeviceReaderThread();
}

void GraphPageWidgets::ConnectDevices(bool first) {
    if (m_page.IsQuitting()) return;
    m_intake->StopReaderThreads();
    if (m_intake->RestoreParkedSession()) return;
    instrument::CConnectDlg dialog(m_startDir, m_prefs->ComPort(0), m_prefs->BaudRate(), m_prefs->InterByteDelay(),
                               m_prefs->ComPort(1), m_hosts);
    const bool ok = platform::RunModal(dialog) == platform::kIdOk;
    if (dialog.RestartRequest()) {
        m_page.SetRestartOnExit(true);
        m_page.SetQuitting(true);
        m_page.Post([page = &m_page] { page->EndModal(platform::kIdOk); });
        return;
    }
    if (ok && !dialog.IsConnected()) {
        ViewWithoutInstruments();
        return;
    }
    auto session = m_intake->Session();
    if (ok && session && session->GetEventMarker())
        session->GetEventMarker()->UpdateSettings([value = dialog.UserPageValue()](Em1Settings& s) { s.signal_type = value; });
    if (session || !dialog.UserName().empty()) {
        // A connected page always has a live run header: the detector's
        // channels are mapped through it from the first reading on.
        RunHeader& header = m_run->EnsureRunHeader();
        if (!dialog.UserName().empty()) header.userName = dialog.UserName();
    }
    // A new connection measures with the user's calibration, or the default
    // one: without it every absorbance would read 0.
    if (session && !session->GetCalibration()) LoadUserCalibration(dialog.UserName());
    // The page the USER page asked for comes once the dialog has gone.
    if (first && ok && dialog.UserPageNextPage() >= 0) {
        m_page.Switcher().RetirePage(PAGE_MODE);
        m_page.Switcher().RequestPage(dialog.UserPageNextPage());
    }
}

// The dialog ended without a connection: the USER page, then the program
// opens as a viewer of data files, or ends.
void GraphPageWidgets::ViewWithoutInstruments() {
    m_hosts.DeleteSession();
    const instrument::UserPageOutcome outcome = instrument::RunUserPage(m_window, m_startDir);
    if (!outcome.ok) {
        m_page.SetQuitting(true);
        m_page.Post([page = &m_page] { page->EndModal(platform::kIdOk); });
        return;
    }
    if (!outcome.userName.empty()) {
        auto header = std::make_unique<RunHeader>();
        header->userName = outcome.userName;
        header->temperature = 4.0;
        m_run->SetRunHeader(std::move(header));
    }
    m_page.PostPageMessage(UWM_COMPARE_DATA_SETS);
}

void GraphPageWidgets::LoadUserCalibration(const std::string& userName) {
    m_prefs->Loader().LoadUserCalibration(userName);
}

void GraphPageWidgets::ConnectControls() {
    ScanControl* scan = m_scan;
    const std::pair<int, std::function<void()>> buttons[] = {
        {kIdStartButton, [this] { OnStartStopScan(); }},     {kIdUpperLimitButton, [this] { OnGoToUpperLimit(); }},
        {kIdPauseButton, [this] { OnPauseResume(); }},       {kIdRefreshButton, [this] { OnRefresh(); }},
        {kIdFracAdvButton, [scan] { scan->OnBnClickedFracAdv(); }},
        {kIdAnotherRunButton, [scan] { scan->OnBnClickedAnotherRun(); }},
        {kIdSaveGraphData, [this] { m_page.OnBnClickedSaveGraphData(); }},
    };
    for (const auto& [id, handler] : buttons)
        if (auto* button = m_window->ControlAs<QPushButton>(id))
            QObject::connect(button, &QPushButton::clicked, m_window, handler);
    // The compare window's file list and its buttons.
    if (auto* add = m_window->ControlAs<QPushButton>(kIdAddFiles))
        QObject::connect(add, &QPushButton::clicked, m_window, [this] { m_page.Compare().OnBnClickedAddFiles(); });
    if (auto* remove = m_window->ControlAs<QPushButton>(kIdRemoveFiles))
        QObject::connect(remove, &QPushButton::clicked, m_window,
                         [this] { m_page.Compare().OnBnClickedRemoveFiles(); });
    if (auto* list = m_window->ControlAs<QListWidget>(kIdFileList))
        QObject::connect(list, &QListWidget::itemSelectionChanged, m_window,
                         [this] { m_page.Compare().OnLbnSelchangeFileList(); });
    if (auto* recover = m_window->ControlAs<QCheckBox>(kIdRecoverDeadVolume))
        QObject::connect(recover, &QCheckBox::clicked, m_window,
                         [scan](bool checked) { scan->OnBnClickedRecoverDeadVolume(checked); });
}

void GraphPageWidgets::ShowTraceSwitches() {
    for (int trace = 0; trace < kTraceCount; ++trace)
        if (auto* box = m_window->ControlAs<QCheckBox>(GraphPageTraces::kBoxIds[trace])) box->setChecked(m_prefs->ShowTrace(trace));
}

void GraphPageWidgets::OnMenuCommand(int commandId) {
    switch (commandId) {
    case ID_HELP_ABOUT:
        LogKeyPress(m_startDir, "Help | About Nivora menu item clicked on GRAPH page.\n");
        {
            CAboutDlg about(CTarvolinDlg::kVersionText, m_window);
            platform::RunModal(about);
        }
        break;
    case ID_FILE_EXIT:
        LogKeyPress(m_startDir, "File | Exit menu item clicked on GRAPH page.\n");
        OnClose();
        break;
    case ID_SETUP_SCAN_SETUP: OnScanSetup(); break;
    case ID_SETUP_LED_SETUP: m_page.OnLedSetup(); break;
    case ID_FILE_RESCUE_LOST_DATA: m_files.OnRescueLostData(); break;
    case ID_GRAPH_DATA_MARKERS: m_page.Markers().OnAddRemoveDataMarkers(); break;
    case ID_GRAPH_WINDOW_SIZE: OnGraphingWindowSize(m_page.StartDir(), WindowSizer(), m_page.PageWindow()); break;
    case ID_FILE_OPEN_DATA_FILE: m_page.OnOpenDataFile(); break;
    case ID_FILE_COMPARE_DATA_SETS: m_page.Compare().OnCompareDataSets(); break;
    case ID_FILE_EXPORT_DATA_SETS: m_page.Viewer().OnExportDataSets(); break;
    case ID_FILE_CLOSE_DATA_FILE: m_page.OnCloseDataFile(); break;
    case ID_FILE_SAVE_BUFFERED_DATA: m_page.OnSaveBufferedData(); break;
    case ID_FILE_SAVE_GRAPH_DATA_AS: m_page.OnSaveGraphDataAs(); break;
    case ID_FILE_PRINT_GRAPH: m_page.Print().OnPrintGraph(); break;
    case ID_FILE_SAVE_GRAPH_IMAGE: m_page.Print().OnSaveGraphImage(); break;
    default: break;
    }
}

void GraphPageWidgets::PrepareRunHeader() {
    if (!m_run->HasSession()) return;
    m_run->EnsureRotor();
    // The run takes the settings the SCAN SETUP page handed over; until it
    // has (no page, or the GRAPH page reached without it) the user's own
    // scan speed, fractions and detector timing.
    if (!FindPage(PAGE_SCAN_SETUP).create || !m_run->ScanSetupHandedOver())
        m_scan->LoadRunSettings([this] { return m_prefs->Loader().LoadUserSettings(); });
    // The AUTO choices are the record's as the user's load (USER and MODE
    // pages) and the AUTO page left them.
}

void GraphPageWidgets::OnStartStopScan() {
    if (m_page.Connection() && m_page.Connection()->RefuseRunAction("start the scan")) return;
    // A STOP goes straight through: loading settings would first wait for
    // the START or run it stops.
    if (!m_scan->IsScanStarted() && !m_scan->IsBusy()) PrepareRunHeader();
    m_scan->OnStartStopScan();
}

void GraphPageWidgets::OnGoToUpperLimit() {
    if (m_page.Connection() && m_page.Connection()->RefuseRunAction("go to the upper limit")) return;
    m_scan->OnGoToUpperLimit();
}
void GraphPageWidgets::OnPauseResume() { m_scan->OnPauseResume(); }
void GraphPageWidgets::OnRefresh() { m_scan->OnRefresh(); }

void GraphPageWidgets::OnScanSetup() {
    if (!FindPage(PAGE_SCAN_SETUP_FROM_GRAPH).create) {
        // Nothing to drive the piston home for.
        BigMessageBox("Error", "Error, the SCAN SETUP page is not available.", MB_ICONSTOP, m_window, 0);
        return;
    }
    m_scan->OnScanSetup(HasRunParameters());
}

bool GraphPageWidgets::HasRunParameters() {
    if (m_run->HasSession()) return m_hosts.HasRunParameters();
    const DataSet* source = m_run->DataFile(0) ? m_run->DataFile(0) : m_run->FirstCompared();
    return source && source->IsAbsorbanceEventFile();
}

bool GraphPageWidgets::ConfirmClose() {
    auto session = m_intake->Session();
    if (IsClosingOnSignal()) return true;
    if (!session || !session->IsRecording() || !m_scan->IsRunInProgress()) return ConfirmExit();
    const std::string text = platform::CFormat(
        "Are you sure you wish to exit? The run in progress is stopped. Its data so far are kept in %s; File | "
        "Rescue Lost Data saves them as a data file.",
        session->GetTempFilePath().c_str());
    return BigMessageBox("Exit?", text, MB_YESNO, m_window, 0) == platform::kIdYes;
}

void GraphPageWidgets::OnClose() {
    // A compare window closes alone: the main window takes over again (it
    // would otherwise stay hidden with nothing left to show it).
    if (m_page.IsCompareWindow()) {
        m_page.Compare().CloseCompareWindow();
        return;
    }
    if (!m_page.IsQuitting() && !ConfirmClose()) return;
    CloseNow();
}

void GraphPageWidgets::CloseNow() {
    m_page.SetQuitting(true);
    m_intake->SetQuitting(true);
    // A run stops as STOP stops it, but the piston stays where it is.
    m_scan->EndRunForExit();
    m_page.EndRunningPages();
    // Bounded: each reader is waited for at most 10 s while the GUI pumps. A
    // reader stuck in a device call is left running with its own share of
    // the session, so closing cannot spin for ever.
    if (!m_intake->StopReaderThreads(m_page.ReaderStopWaitMs())) {
        BigMessageBox("Error",
                      "Error, the device reader did not stop in time. The program closes; the instrument link "
                      "is released when the reader ends.",
                      MB_ICONSTOP, m_window, 5000);
    }
    // The temp file is closed and kept for Rescue Lost Data.
    if (auto session = m_intake->Session(); session && session->IsRecording()) session->EndRecording();
    m_intake->DestroySession();
    m_page.DetachLiveIntake();
    m_page.EndModal(platform::kIdOk);
}
