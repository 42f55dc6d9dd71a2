#pragma once
// The main window and GRAPH page: the hub that owns the program's state.
//
// The object is plain C++; its window (GraphPageWindow, template 102 with
// menu 130) only shows state and forwards window events here. It answers the
// lower folders through their service interfaces: the shell (start folder,
// window), the live intake and the session (detection mode, run header,
// run parameters, detector), the live display and the plot control (trace
// placement, data sources), the connection dialog and the pages.
//
// Threads: queries marked "any thread" are called by reader threads; they
// read the data sources under m_dataMutex. Everything else runs on the GUI
// thread. Workers reach the page only through posts that are dropped once
// the window has gone.
#include <atomic>
#include <QPointer>
#include <array>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "data/data_set.h"
#include "data/fluor_led_settings.h"
#include "data/prefs_state.h"
#include "data/rotor_table.h"
#include "data/run_header.h"
#include "data/sample_record.h"
#include "data/settings_loader.h"
#include "data/standalone_settings.h"
#include "graphpage/graph_page_settings.h"
#include "graphpage/graph_page_window.h"
#include "graphpage/live_display_host.h"
#include "graphpage/live_intake_host.h"
#include "graphpage/page_code.h"
#include "graphpage/page_switcher.h"
#include "graphpage/scan_host.h"
#include "instrument_dialogs/connect_host.h"
#include "platform/gui_post.h"
#include "platform/modal.h"
#include "shell/app_main_window.h"

class CGraph;
class ConnectionWatch;
class CWindowSizer;
class LiveDisplay;
class LiveIntake;
class MainWindowPageContext;
class MainWindowSwitcherHost;
class QDialog;
class QMenu;
class ScanControl;

namespace instrument {
class AcquisitionSession;
class CDebugDialog;
class PelkoDevice;
class VekDevice;
}  // namespace instrument

class CTarvolinDlg : public AppMainWindow,
                     public LiveIntakeHost,
                     public LiveDisplayHost,
                     public instrument::ConnectHost,
                     public ScanHost {
public:
    static constexpr const char* kVersionText = "2.01B";
    // Longest a worker's error text is kept, and how many distinct texts.
    static constexpr size_t kMaxQueuedErrors = 32;
    static constexpr int kMaxPageNesting = PageSwitcher::kMaxPageNesting;

    // compareWindow: built as a Compare Data Sets window. The start folder is
    // the process's current folder now.
    explicit CTarvolinDlg(bool compareWindow = false, QWidget* parent = nullptr);
    ~CTarvolinDlg() override;
    // Stops the readers and the ticker and cuts them off from the page. The
    // close does it; a page derived from this one calls it first thing in
    // its destructor, before a reader could meet the page half destroyed.
    void DetachLiveIntake();
    CTarvolinDlg(const CTarvolinDlg&) = delete;
    CTarvolinDlg& operator=(const CTarvolinDlg&) = delete;

    // ---- AppMainWindow
    const std::string& StartDir() const override { return m_startDir; }
    QWidget* Window() override;
    void SetTestMode(bool testMode) override { m_testMode = testMode; }
    // Stores the start-up ports; the page's loading of prefs.cfg keeps them.
    void SetComPorts(int controllerPort, int detectorPort) override;
    int RunModal() override;
    void EndModal(int result);

    // ---- window events
    void OnGraphPageShow(bool shown);
    void OnClose();
    // Closes without asking: a run in progress stops, the piston halts, the
    // temp file is closed and kept, the readers and the session end.
    void CloseNow();
    void OnOK() {}  // Enter does not close the page
    void OnMenuCommand(int commandId);
    void OnInitMenuPopup(QMenu& menu);
    // The item states as the data shown stand.
    void ApplyMenuRules(QMenu& menu);
    void DisableUnbuiltCommands(QMenu& menu) const;
    // Opened file (and overlay) or, comparing, the compared files present.
    int CountLoadedDataSets() const;
    void OnAbout();
    void OnExit();
    void OnLedSetup();
    // Ctrl+D: the packet debug windows, on the session's controller or on a
    // port the user picks.
    void OpenDebugWindows();
    void CloseDebugWindows();
    instrument::CDebugDialog* DebugWindow(int which) const {
        return which >= 0 && which < 4 ? m_cmdDebugDlgs[static_cast<size_t>(which)].get() : nullptr;
    }

    // ---- page switcher (graphpage/page_switcher.h)
    PageSwitcher& Switcher() { return *m_switcher; }
    // What the pages get: never this window itself.
    PageContext& Pages();
    // Queues a switch to the next page; it runs from the event loop. A modal
    // page that asks for another ends first.
    void ShowNextPage() { m_switcher->ShowNextPage(); }
    int NextPage() const { return m_switcher->NextPage(); }
    // Deepest modal page nesting seen (a test watches it stay at 1).
    int MaxPageNesting() const { return m_switcher->MaxPageNesting(); }
    // The GRAPH page back (shown, reader running, display live).
    void ShowGraphPage();
    void ShowScanSetupPage();
    // Any thread: the one-second ticker and the pages post this.
    void PostShowNextPage() override;
    void OnShowNextPageMsg();
    // Any thread: the GRAPH page's own messages (UWM_SHOW_NEXT_PAGE,
    // UWM_OPEN_LED_SETUP, UWM_ZERO_CAL_CLOSED, UWM_SHOW_MODE_PAGE,
    // UWM_SHOW_QUEUED_ERROR, UWM_STATUS_LAMP_CHANGED); dropped once the page
    // has gone.
    void PostPageMessage(int message);
    void OnShowModePage();
    // The page object currently kept for a PageCode (null when none).
    QDialog* PageObject(int pageCode) const { return m_switcher->PageObject(pageCode); }
    void SetDisplaySuspended(bool suspended) override;
    bool IsDisplaySuspended() const override { return m_displaySuspended; }

    // Navigation actions of the GRAPH page: its rows of the navigation table.
    void OnNavAuto();
    void OnNavDrop();
    void OnNavPostRun();
    void OnNavPreRun();
    void OnNavRa();
    void OnNavRinse();
    void OnNavShutdown();
    void OnNavStart();
    void OnNavUser();
    void OnNavSaveSettings();
    void OnBnClickedGoToLedPage();
    void OnBnClickedGoToUserPage();
    void OnBnClickedGoToScanSetup();
    void OnBnClickedCalibrate();
    void OpenZeroCalibration();

    // ---- queued errors (any thread)
    void QueueErrorMessage(const std::string& text) override;
    // Shows the newest text not shown yet; 1 when there was none.
    int OnShowQueuedError();
    std::vector<std::string> QueuedErrors() const;

    // ---- device reader and ports
    bool StartDeviceReaderThread();
    // Fills the COM-port combo from the FTDI devices; true when ports exist.
    bool FillComPortList();
    void OnCbnSelchangeComPort();
    // Runs the connection dialog (first: at page entry).
    void ConnectDevices(bool first);
    // The session measures with this user's calibration (the default one
    // without a user).
    void LoadUserCalibration(const std::string& userName);
    // Notices a lost station and reconnects it (null in a compare window).
    ConnectionWatch* Connection() const { return m_connection.get(); }

    // ---- settings files
    // Reads prefs.cfg (and dual_uv.cfg) into the page; the start-up ports
    // are kept. False when prefs.cfg is missing or empty.
    bool LoadPrefs();
    bool SavePrefs();
    const PrefsState& Prefs() const { return m_prefs; }
    // The live run header, writable (GUI thread), or null.
    RunHeader* LiveRunHeader();

    // ---- queries; "any thread" ones lock m_dataMutex
    const RunHeader* GetRunHeader();
    std::optional<RunHeader> RunHeaderSnapshot() override;
    // Replaces the live run header's contents at once (GUI thread).
    void StoreRunHeader(const RunHeader& header);
    std::optional<Em1Settings> GetRunParameters();
    const StandaloneSettings* GetStandaloneSettings();
    instrument::PelkoDevice* GetDetectorDevice() const;
    instrument::VekDevice* GetControllerDriver() const;
    bool GetZeroValues(double* values);
    double GetDefaultScanDistance();
    double GetMaxDist() const { return m_maxDist; }
    bool IsOneDualChannelDisabled() const override;
    bool IsReadoutColumnFree(int column) const;
    bool IsDetectorStreaming() const;
    std::string RunHeaderUserName();
    void SetCoreUser(const std::string& userName, bool flag);
    void SetStatusText(const std::string& text) override;
    void SetLatestSample(const SampleRecord& sample);
    // The live FPLC/LC settings become a copy of source.
    void CopyStandaloneSettings(const StandaloneSettings& source);

    // Data the page holds (tests and the file commands set these).
    void SetRunHeader(std::unique_ptr<RunHeader> header);
    void SetDataFile(int slot, std::unique_ptr<DataSet> dataSet);
    DataSet* DataFile(int slot) const;
    // The Compare Data Sets window this main window owns (or null).
    void SetPartnerWindow(std::unique_ptr<CTarvolinDlg> partner);
    CTarvolinDlg* PartnerWindow() const { return m_partnerWnd.get(); }

    GraphPageWindow* PageWindow() const { return m_window; }
    // The window-size presets of the page; null before the first page entry.
    CWindowSizer* WindowSizer() const { return m_windowSizer.get(); }
    LiveIntake& Intake() override { return *m_intake; }
    // The scan run of the page (START, run end, run buttons).
    ScanControl& Scan() { return *m_scan; }
    LiveDisplay& Display() { return *m_display; }
    CGraph& Graph() { return *m_graph; }

    // ---- DetectorServices / SessionServices / LiveIntakeHost (any thread)
    int GetDetectionMode() override;
    bool IsDualUvAlternating() override { return m_dualUvAlternating; }
    bool GetChannelMapSwitches(instrument::ChannelMapSwitches& out) override;
    std::optional<std::string> GetRunUserName() override;
    std::string GetUserSettingsPath(const std::string& user) override;
    std::string GetLastUserFolder() override;
    uint32_t GetInactivityTimeoutMs() override { return 60u * 60u * 1000u; }
    bool TakeUserActivity() override;
    bool IsLiveViewShown() override;
    bool IsLedSetupPageOpen() override;
    bool IsQuitting() override { return m_quitting; }
    bool IsDeviceReaderStopRequested() override;
    platform::TimedMutex* GetSessionMutex() override;
    void SetStatusLamps(bool on) override;
    bool IsTimeBasedRun() override;
    std::optional<Em1Settings> GetFileRunParameters() override;
    bool RecoverDeadVolume() override { return m_recoverDeadVolume; }
    bool IsMeniscusSearching() override { return m_meniscusSearching; }
    bool AutoSendEventMarks() override { return m_autoSendEventMarks; }
    RotorVolumes GetRotorVolumes() override { return m_rotorVolumes; }
    int GetManualFractionCount() override;
    // A reader thread's ZA-1 trigger: START/STOP on the GUI thread.
    void StartStopScan() override;
    HeaderBlockContext GetPageHeaderContext() override;
    void ShowMessage(const std::string& caption, const std::string& text, unsigned icon) override;
    void OnSessionClosing() override {}
    bool HasPageWindow() override;
    int GetXAxisType() const override { return m_xAxisType; }
    std::string GetCurrentFileName() override;
    bool IsZeroCalibrationPageVisible() override;
    void FeedZeroCalibration(const SampleRecord& sample, int detectionMode) override {}
    void OnRunSampleAppended(const SampleRecord& tail) override {}
    void SetActiveMarkerX(double x) override {}
    void FindMeniscus(const SampleRecord& sample) override {}
    void PostLiveRefresh() override;
    void PostRunEnd() override;
    // The automatic choice of the live X axis (GUI thread: the live refresh).
    void SelectLiveXAxisType() override;
    void OnDeviceReaderEnded() override {}

    // ---- live X axis (GUI thread)
    // Reads the window-size radios and edits into the X axis type and range.
    void ApplyXAxisWindow(bool updateMarker);
    void ShowWindowSizeMm(double width);
    void ShowWindowSizeCount(double samples);
    // 0: the mm radio (position axis), 1: the number radio.
    void OnBnClickedWindowRadio(int radio);
    void OnBnClickedShowGridLines();
    void OnBnClickedShowEventMarks();
    // The fraction number of the mark nearest to x (live run or opened file).
    int GetFractionNumberAt(int series, double x, bool fromOverlay) override;
    // The live refresh, at most once a second: plots, position line, axis.
    void OnNewSamples();

    // ---- LiveDisplayHost / GraphHost (GUI thread)
    LiveView& View() override { return m_view; }
    void UpdatePositionSpeedLine() override;
    bool HasRunHeader() const override;
    const DataSet* GetLoadedFile() const override;
    const DataSet* GetComparedFile(int index) const override;
    bool IsFluorescenceTraceShown() const override;
    bool HasEventMarkerData() const override;
    bool CopyNewestRunSamples(int n, std::vector<SampleRecord>& out) override;
    int GetRecordedCount() const override;
    bool IsCompareMode() const override { return m_compareMode; }
    GraphHost* GetPartner() const override;
    bool IsTraceShown(int trace) const override;
    void GetAxisRanges(AxisRange& y, AxisRange& yy) const override;
    bool HasCompareFiles() const override;
    bool IsFluorescenceMode() const override;
    bool IsDualFluorescence() const override;
    bool IsAbsAOnYYAxis() const override;
    bool IsAbsBOnYYAxis() const override;
    bool IsFluorOnYYAxis() const override;
    bool IsSourceAOnYYAxis() const override;
    bool IsSourceBOnYYAxis() const override;
    bool IsSampleBOnYYAxis() const override;
    int GetDetectionMode() const override;
    bool IsRecording() const override;
    bool IsLiveViewShown() const override;
    bool HasSession() const override;
    bool HasStartDistance() const override;
    bool HasRunData() const override;
    bool IsDeviceReaderRunning() const override;
    bool IsTimeBasedRun() const override;
    bool HasRunParameters() const override;
    double GetDeadVolumeDistance() const override;

    // ---- ConnectHost (GUI thread)
    QWidget* MainWindowWidget() override;
    std::string VersionText() override { return m_versionText; }
    bool TestMode() override { return m_testMode; }
    int InterByteDelay() override { return m_interByteDelay; }
    void SetControllerComPort(int comNumber) override { m_comPorts[0] = comNumber; }
    void SelectComPort(int comNumber) override;
    int SelectNextComPort() override;
    std::shared_ptr<instrument::AcquisitionSession> GetSession() override;
    void BuildSession(int comNumber, int baud, bool buildController, std::unique_ptr<platform::FtdiLink> converter,
                      int detectorCom) override;
    void DeleteSession() override;
    bool StopReaderThreads() override;
    void CheckKnobPosition() override;
    void GoToUpperLimit(bool fromConnect) override;

    // ---- the run buttons, keys and messages, forwarded to the scan run
    void OnStartStopScan();
    void OnGoToUpperLimit();
    void OnPauseResume();
    void OnRefresh();
    void OnBnClickedFracAdv();
    void OnBnClickedRecoverDeadVolume(bool checked);
    void OnBnClickedAnotherRun();
    void OnScanSetup();
    int OnReturnToUpperLimit();

    // ---- ScanHost (GUI thread)
    LiveDisplay* ScanDisplay() override { return m_display.get(); }
    CGraph* ScanGraph() override { return m_graph; }
    RunHeader* ScanRunHeader() override { return LiveRunHeader(); }
    const RotorTable* ScanRotorTable() override { return m_rotorTable.get(); }
    void SetTopOfTubeDistance(double mm) override { m_topOfTubeDistance = mm; }
    ScanAutoChoices GetAutoChoices() override;
    void SetRecoverDeadVolume(bool on) override { m_recoverDeadVolume = on; }
    GraphPageWindow* PageWindow() override { return m_window; }
    QWidget* PageControl(int id) override;
    void ShowNavBar(bool show) override;
    bool IsNavBarVisible() override;
    void SetPaused(bool paused) override;
    bool IsPaused() const override { return m_paused; }
    bool TakeResetBeforeNextStart() override;
    void SetScanXRange(double xMin, double xMax) override;
    void SelectWindowRadio(int radio) override;
    // The visible window of the time axis: the count edit's text.
    std::string GetWindowSizeText() const override;
    void ResetLiveAxis() override;
    int ScanMessage(const std::string& caption, const std::string& text, unsigned type) override;
    void ShowPage(int pageCode) override;
    void ShowEventMarks() override;
    void SetNextPage(int pageCode) override { m_switcher->SetNextPage(pageCode); }
    void ShowRepowerFractionatorDialog() override;
    void ReportControllerLost(const std::string& text) override;
    // The meniscus search is not built: OD Sensing starts are refused.
    bool StartMeniscusSearch() override { return false; }
    void RunAirRinseRoutine(int kind) override;
    bool SaveAutoPageIfOpen() override { return true; }
    // Without a POST-RUN page the run end asks here whether to save the run
    // and where; true when a data file was written.
    bool AskSaveRecordedRun();
    // File | Rescue Lost Data: a temp file of the TEMP folder saved as a data file.
    void OnRescueLostData();

    // ---- members (5.101); the ranges and scale switches live in m_view
    bool m_isCompareWindow = false;
    bool m_compareMode = false;
    std::atomic<bool> m_quitting{false};  // read by the reader threads
    bool m_ignoreNextShow = false;
    bool m_testMode = false;
    int m_comPorts[2] = {0, -1};
    bool m_comPortsSet = false;
    std::array<int, 255> m_foundComPorts{};
    int m_baudRate = 0;
    int m_interByteDelay = 2;
    int m_windowSamples = 400;
    std::atomic<int> m_xAxisType{0};  // read by the reader threads
    bool m_showGridLines = true;
    std::array<bool, 8> m_showTrace{};
    int m_windowRadio = 0;
    bool m_ignoreWindowEditChange = true;
    bool m_ignoreWindowCountChange = true;
    double m_meniscusLoss = 0.1;
    double m_maxDist = 0.0;
    double m_topOfTubeDistance = 0.0;
    int m_selectedMarker = -1;
    std::array<int, 17> m_savedControlStates{3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 0, 0};
    bool m_paused = false;
    bool m_displaySuspended = false;
    bool m_eventMarkPending = false;
    bool m_restartOnExit = false;
    bool m_resetBeforeNextStart = false;
    bool m_vekToSetupRequested = false;
    bool m_scanSetupFromModePage = false;
    std::string m_startDir;
    std::string m_lastDataFolder;
    std::string m_dataFileFolder;
    std::string m_currentFileName;
    std::string m_versionText = kVersionText;
    std::string m_statusText;
    std::string m_cursorText;
    SampleRecord m_latestSample{};
    int m_aufsIndex = 6;
    int m_hoveredSeries = -1;
    bool m_coreUser = false;
    bool m_userActivity = false;
    bool m_dualUvOnly = false;
    bool m_dualUvAlternating = false;
    std::atomic<bool> m_autoSendEventMarks{false};  // read by the detector reader
    bool m_meniscusSearching = false;
    bool m_recoverDeadVolume = false;
    int m_manualFractionCount = 0;
    RotorVolumes m_rotorVolumes{};
    // Longest wait for each reader thread when the page stops them (closing,
    // teardown); a reader still running then is abandoned safely.
    uint32_t m_readerStopWaitMs = 10000;
    std::unique_ptr<RotorTable> m_rotorTable;
    std::unique_ptr<FluorLEDSettings> m_fluorLedSettings;

private:
    // The exit question; during a run it says where the run's data stay.
    bool ConfirmClose();
    // The data-file dialog (save or open); nothing when cancelled.
    std::optional<std::string> AskDataFilePath(bool save, const std::string& title, const std::string& folder);
    double DeadVolumeDistanceNow() const;
    int DetectionModeNow() const;
    bool TimeBasedNow() const;
    const RunHeader* RunHeaderNow() const;
    const DataSet* FirstCompared() const;
    const DataSet* PartnerFirstCompared() const;
    bool SessionHasDetector() const;
    int CountShown() const;
    void RunPageEntry();
    void UpdateNavigationBar();
    // The user's settings file names the detection mode of the run header
    // (and its LED wavelengths when the header has none).
    void ApplyUserDetectionMode();
    void PostQuit();
    // The run buttons of the template reach the scan run.
    void ConnectTraceSwitches();
    void SetUpPageFonts();
    // The trace boxes checked as the switches stand.
    void ShowTraceSwitches();
    void ConnectRunButtons();
    // A live session's START needs a run header with its rotor.
    void PrepareRunHeader();
    void ConnectAxisControls();
    // The fraction marks of series 9 as the switch and the dead volume stand.
    void ApplyEventMarks();

    mutable std::recursive_mutex m_dataMutex;  // data sources read by reader threads
    std::unique_ptr<RunHeader> m_runHeader;
    std::array<std::unique_ptr<DataSet>, 5> m_dataFiles;
    std::unique_ptr<StandaloneSettings> m_standaloneSettings;
    std::unique_ptr<CTarvolinDlg> m_partnerWnd;
    LiveView m_view;

    mutable std::mutex m_errorMutex;
    std::deque<std::string> m_errorQueue;  // distinct texts, oldest first
    std::deque<bool> m_errorShown;

    // The packet debug windows (CMD0, CMD1, CMD2, CMD3) and the session whose
    // controller they watch, kept alive while they are open.
    std::array<std::unique_ptr<instrument::CDebugDialog>, 4> m_cmdDebugDlgs;
    std::shared_ptr<instrument::AcquisitionSession> m_debugSession;
    bool m_pageEntryDone = false;
    bool m_pageFontsSet = false;
    // A window radio chose the live axis: the samples no longer choose it.
    bool m_xAxisChosen = false;
    // The run list as the fraction numbers last read it (GUI thread).
    std::vector<SampleRecord> m_fractionRunList;
    uint32_t m_fractionCacheTime = 0;
    bool m_fractionCacheValid = false;

    CGraph* m_graph = nullptr;           // child of the window
    GraphPageWindow* m_window = nullptr; // owned through m_windowOwner
    std::unique_ptr<GraphPageWindow> m_windowOwner;
    std::unique_ptr<LiveDisplay> m_display;
    std::unique_ptr<CWindowSizer> m_windowSizer;
    std::unique_ptr<LiveIntake> m_intake;
    std::unique_ptr<ScanControl> m_scan;  // after m_intake, destroyed before it
    std::unique_ptr<platform::GuiPostGuard> m_post;
    std::unique_ptr<MainWindowSwitcherHost> m_switcherHost;
    std::unique_ptr<MainWindowPageContext> m_pageContext;
    std::unique_ptr<PageSwitcher> m_switcher;  // its pages go before the context
    std::unique_ptr<ConnectionWatch> m_connection;
    GraphPageSettings m_settings{*this};
    SettingsLoader m_settingsLoader{m_settings};
    PrefsState m_prefs;
    platform::ModalLoop m_modalLoop;
};
