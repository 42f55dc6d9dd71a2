#pragma once
// The main window and GRAPH page: a thin window over the parts it owns (run
// state, error queue, prefs store, live axis, intake, display, scan run, the
// window's controls and flows, and Hosts(), the adapters that answer the
// lower folders' service interfaces). GUI thread; workers reach the page only
// through posts that are dropped once the window has gone.
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include <QPointer>

#include "graphpage/run/auto_routines.h"
#include "graphpage/run/debug_windows.h"
#include "graphpage/error_queue.h"
#include "graphpage/graph_page_hosts.h"
#include "graphpage/graph_page_settings.h"
#include "graphpage/graph_page_window.h"
#include "pages/page_code.h"
#include "pages/page_switcher.h"
#include "graphpage/prefs_store.h"
#include "graphpage/run_state.h"
#include "platform/gui_post.h"
#include "platform/modal.h"
#include "shell/app_main_window.h"

class CGraph;
class CompareWindow;
class CGraphOptionsDlg;
class ConnectionWatch;
class DataFileViewer;
class PresetCommands;
class DataMarkers;
class GraphPageAxes;
class GraphPagePrint;
struct GraphPageParts;
class GraphPageInput;
class GraphPageOverlay;
class GraphPageTraces;
class GraphPageWidgets;
class LiveAxis;
class LiveDisplay;
class LiveIntake;
class MainWindowPageContext;
class MainWindowSwitcherHost;
class OverlayAdjustmentPanels;
class QDialog;
class RunReadings;
class ScanControl;
class SettingsSummary;
class ZeroRoutines;

class CTarvolinDlg : public AppMainWindow {
public:
    static constexpr const char* kVersionText = "2.01B";
    static constexpr int kMaxPageNesting = PageSwitcher::kMaxPageNesting;

    // compareWindow: a Compare Data Sets window. Start folder: the current one.
    explicit CTarvolinDlg(bool compareWindow = false, QWidget* parent = nullptr);
    ~CTarvolinDlg() override;
    CTarvolinDlg(const CTarvolinDlg&) = delete;
    CTarvolinDlg& operator=(const CTarvolinDlg&) = delete;
    // Stops the readers and the ticker and cuts them off from the page (a
    // page derived from this one calls it first thing in its destructor).
    void DetachLiveIntake();

    // ---- the parts
    RunState& Run() const { return *m_run; }
    ErrorQueue& Errors() { return m_errors; }
    PrefsStore& Prefs() const { return *m_prefs; }
    LiveAxis& Axis() const { return *m_axis; }
    // The tick labels and Y / YY range controls; the trace boxes.
    GraphPageAxes& Axes() const { return *m_axes; }
    GraphPageAxes* AxesIfAny() const { return m_axes.get(); }
    GraphPageTraces& Traces() const { return *m_traces; }
    GraphPageTraces* TracesIfAny() const { return m_traces.get(); }
    GraphPageHosts& Hosts() { return m_hosts; }
    // The AUTO record and the routines run from it.
    AutoRoutines& Routines() { return m_routines; }
    // The page as the readers and writers of settings files see it.
    SettingsHost& Settings() { return m_settings; }
    GraphPageWidgets& Widgets() const { return *m_widgets; }
    DataMarkers& Markers() const { return *m_markers; }
    DataMarkers* MarkersIfAny() const { return m_markers.get(); }
    // PRINT GRAPH, SAVE GRAPH, SAVE WINDOW and the print-info record.
    GraphPagePrint& Print() const { return *m_print; }
    // The parts the rooms are built with.
    const GraphPageParts& Parts() const { return *m_parts; }
    // The run-settings summary beside the graph.
    SettingsSummary& Summary() const { return *m_summary; }
    // The page's keyboard shortcuts and pointer work on the graph (graphpage/graph_page_input.h).
    GraphPageInput* InputIfAny() const { return m_input.get(); }
    DebugWindows& Debug() { return m_debugWindows; }
    LiveView& View() const { return m_view; }
    LiveIntake& Intake() const { return *m_intake; }
    LiveIntake* IntakeIfAny() const { return m_intake.get(); }
    ScanControl& Scan() const { return *m_scan; }
    ZeroRoutines& Zero() const { return *m_zero; }
    LiveDisplay& Display() const { return *m_display; }
    CGraph& Graph() const { return *m_graph; }
    GraphPageWindow* PageWindow() const { return m_window; }
    // Notices a lost station and reconnects it (null in a compare window).
    ConnectionWatch* Connection() const { return m_connection.get(); }
    // The Compare Data Sets window this main window owns (or null).
    void SetPartnerWindow(std::unique_ptr<CTarvolinDlg> partner);
    CTarvolinDlg* PartnerWindow() const { return m_partnerWnd.get(); }
    // A compare window's main window (null in the main window).
    CTarvolinDlg* MainWindowPage() const { return m_mainPage; }
    // The Compare Data Sets view (graphpage/files/compare_window.h).
    CompareWindow& Compare() const { return *m_compare; }
    CompareWindow* CompareIfAny() const { return m_compare.get(); }
    // The next show of the window runs no page entry.
    void SetIgnoreNextShow(bool on) { m_ignoreNextShow = on; }
    // Runs fn on the GUI thread; dropped once the page has gone.
    void Post(std::function<void()> fn) { m_post->Poster().Post(std::move(fn)); }

    // ---- AppMainWindow
    const std::string& StartDir() const override { return m_startDir; }
    QWidget* Window() override { return m_window; }
    void SetTestMode(bool testMode) override { m_testMode = testMode; }
    // The start-up ports; the page's loading of prefs.cfg keeps them.
    void SetComPorts(int controller, int detector) override { m_prefs->SetStartUpComPorts(controller, detector); }
    int RunModal() override { return m_modalLoop.Run(*m_window); }
    // The GRAPH page that is this application window; null when none is.
    // GUI thread.
    static CTarvolinDlg* OfWindow(const AppMainWindow* window);
    void EndModal(int result);

    // ---- window state and events
    bool TestMode() const { return m_testMode; }
    bool IsCompareWindow() const { return m_isCompareWindow; }
    bool IsCompareMode() const { return m_compareMode; }
    void SetCompareMode(bool on) { m_compareMode = on; }
    bool IsQuitting() const { return m_quitting; }
    void SetQuitting(bool on) { m_quitting = on; }
    bool RestartOnExit() const { return m_restartOnExit; }
    void SetRestartOnExit(bool on) { m_restartOnExit = on; }
    // Longest wait for each reader when the page stops them; then it is abandoned safely.
    uint32_t ReaderStopWaitMs() const { return m_readerStopWaitMs; }
    void SetReaderStopWaitMs(uint32_t ms) { m_readerStopWaitMs = ms; }
    bool IsPaused() const { return m_paused; }
    void SetPaused(bool paused);
    // The POST-RUN page asked for a reset before the next START; true once.
    bool TakeResetBeforeNextStart() { return std::exchange(m_resetBeforeNextStart, false); }
    void SetResetBeforeNextStart() { m_resetBeforeNextStart = true; }
    void OnGraphPageShow(bool shown);
    // Closing: the running modal page ends, the pages of a run go.
    void EndRunningPages();
    void OnLedSetup();
    bool StartDeviceReaderThread();
    bool SavePrefs() { return m_prefs->Save(m_view); }

    // ---- page switcher (pages/page_switcher.h)
    PageSwitcher& Switcher() { return *m_switcher; }
    // What the pages get: never this window itself.
    PageContext& Pages();
    // Queues a switch to the next page; it runs from the event loop. A modal
    // page that asks for another ends first.
    void ShowNextPage() { m_switcher->ShowNextPage(); }
    int NextPage() const { return m_switcher->NextPage(); }
    void SetNextPage(int pageCode) { m_switcher->SetNextPage(pageCode); }
    // Switches to a page (PageCode); POST-RUN without its page asks to save.
    void ShowPage(int pageCode);
    // Deepest modal page nesting seen (a test watches it stay at 1).
    int MaxPageNesting() const { return m_switcher->MaxPageNesting(); }
    // The GRAPH page back (shown, reader running, display live).
    void ShowGraphPage();
    // Any thread: the one-second ticker and the pages post this.
    void PostShowNextPage();
    void OnShowNextPageMsg();
    // Any thread: the GRAPH page's own messages (UWM_SHOW_NEXT_PAGE,
    // UWM_OPEN_LED_SETUP, UWM_ZERO_CAL_CLOSED, UWM_SHOW_MODE_PAGE,
    // UWM_SHOW_QUEUED_ERROR, UWM_STATUS_LAMP_CHANGED); dropped once the page
    // has gone.
    void PostPageMessage(int message);
    void OnShowModePage();
    // The page object currently kept for a PageCode (null when none).
    QDialog* PageObject(int pageCode) const { return m_switcher->PageObject(pageCode); }
    void SetDisplaySuspended(bool suspended);
    bool IsDisplaySuspended() const { return m_displaySuspended; }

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
    // The zero routines (graphpage/run/zero_routines.h).
    void OnBnClickedZero();
    bool ZeroOD(int averagingArgument, bool skipPrompt);
    bool ZeroFluorescence(int averagingArgument, bool skipPrompt);

    // File | Open and Close Data File, and the saves of what the page shows
    // (graphpage/files/data_file_viewer.h).
    DataFileViewer& Viewer() const { return *m_viewer; }
    void OnOpenDataFile();
    void OnCloseDataFile();
    void OnSaveBufferedData();
    void OnSaveGraphDataAs();
    void OnBnClickedSaveGraphData();
    // SAVE AS PRESET, a data file opened for use as a preset, a preset's
    // graph settings (graphpage/files/preset_commands.h).
    PresetCommands& Presets() const { return *m_presets; }

    // The overlay over the live or opened data (graphpage/plot/graph_page_overlay.h).
    GraphPageOverlay& Overlay() const { return *m_overlay; }
    GraphPageOverlay* OverlayIfAny() const { return m_overlay.get(); }
    // The adjustment panels beside the overlay (graphpage/plot/overlay_adjustment_panels.h).
    OverlayAdjustmentPanels* OverlayPanelsIfAny() const { return m_overlayPanels.get(); }
    // "Graph Options": made at the first press, kept hidden between uses.
    void OnBnClickedGraphOptions();
    CGraphOptionsDlg* GraphOptionsDlg() const;

private:

    const bool m_isCompareWindow;
    const std::string m_startDir;
    bool m_compareMode = false;
    std::atomic<bool> m_quitting{false};  // read by the reader threads
    bool m_ignoreNextShow = false;
    bool m_testMode = false;
    bool m_paused = false;
    bool m_displaySuspended = false;
    bool m_restartOnExit = false;
    bool m_resetBeforeNextStart = false;
    uint32_t m_readerStopWaitMs = 10000;
    bool m_pageEntryDone = false;

    std::unique_ptr<RunState> m_run;
    ErrorQueue m_errors;
    // Ranges start at zero with automatic scales, as the page is first built.
    mutable LiveView m_view{0, 0, 0, 0, 0, 0, true, true, true};
    GraphPageHosts m_hosts{*this};
    GraphPageSettings m_settings{*this};
    AutoRoutines m_routines{m_hosts, *m_run};
    std::unique_ptr<PrefsStore> m_prefs;
    std::unique_ptr<CTarvolinDlg> m_partnerWnd;
    CTarvolinDlg* m_mainPage = nullptr;
    std::unique_ptr<CompareWindow> m_compare;
    DebugWindows m_debugWindows;

    CGraph* m_graph = nullptr;           // child of the window
    GraphPageWindow* m_window = nullptr; // owned through m_windowOwner
    std::unique_ptr<GraphPageWindow> m_windowOwner;
    std::unique_ptr<LiveDisplay> m_display;
    std::unique_ptr<LiveIntake> m_intake;
    std::unique_ptr<ScanControl> m_scan;  // after m_intake, destroyed before it
    std::unique_ptr<ZeroRoutines> m_zero;
    std::unique_ptr<RunReadings> m_runReadings;  // the axis's reading of the intake and scan
    std::unique_ptr<LiveAxis> m_axis;
    std::unique_ptr<GraphPageAxes> m_axes;
    std::unique_ptr<GraphPageTraces> m_traces;
    std::unique_ptr<GraphPageWidgets> m_widgets;
    std::unique_ptr<DataMarkers> m_markers;
    std::unique_ptr<GraphPageInput> m_input;
    std::unique_ptr<DataFileViewer> m_viewer;
    std::unique_ptr<SettingsSummary> m_summary;
    std::unique_ptr<GraphPagePrint> m_print;
    std::unique_ptr<const GraphPageParts> m_parts;
    std::unique_ptr<GraphPageOverlay> m_overlay;
    std::unique_ptr<OverlayAdjustmentPanels> m_overlayPanels;
    QPointer<CGraphOptionsDlg> m_graphOptionsDlg;
    std::unique_ptr<PresetCommands> m_presets;
    std::unique_ptr<platform::GuiPostGuard> m_post;
    std::unique_ptr<ConnectionWatch> m_connection;
    std::unique_ptr<MainWindowSwitcherHost> m_switcherHost;
    std::unique_ptr<MainWindowPageContext> m_pageContext;
    std::unique_ptr<PageSwitcher> m_switcher;  // its pages go before the context
    platform::ModalLoop m_modalLoop;
};
