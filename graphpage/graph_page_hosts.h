#pragma once
// The GRAPH page's answers to the lower folders' service interfaces: the
// live intake and the session (LiveIntakeHost), the live display and the
// plot control (LiveDisplayHost), the connection dialog (ConnectHost) and
// the scan run (ScanHost). A thin adapter over the main window's parts:
// it keeps no state of its own beyond the user-activity flag and its filter.
//
// Threads: everything runs on the GUI thread. The workers get the page's
// answers from the value CurrentLiveOptions gives the intake, never from
// here.
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "graphpage/files/compare_host.h"
#include "graphpage/files/data_file_viewer_host.h"
#include "graphpage/files/preset_commands.h"
#include "graphpage/graph_page_window.h"
#include "graphpage/markers/data_markers_host.h"
#include "graphpage/plot/graph_options_dlg.h"
#include "graphpage/plot/graph_page_axes.h"
#include "graphpage/plot/graph_page_overlay.h"
#include "graphpage/plot/graph_page_print.h"
#include "graphpage/plot/graph_page_traces.h"
#include "graphpage/plot/live_display_host.h"
#include "graphpage/plot/overlay_adjustment_panels.h"
#include "graphpage/plot/settings_summary.h"
#include "graphpage/run/auto_routines.h"
#include "graphpage/run/connection_watch_host.h"
#include "graphpage/run/live_intake_host.h"
#include "graphpage/run/scan_host.h"
#include "graphpage/run/zero_routines_host.h"
#include "instrument_dialogs/connect_host.h"
#include "shell/detection_modes.h"

class CTarvolinDlg;
class UserActivityFilter;
struct YYAxisTraces;

class GraphPageHosts : public LiveIntakeHost,
                       public LiveDisplayHost,
                       public instrument::ConnectHost,
                       public ScanHost,
                       public CompareHost,
                       public DataFileViewerHost,
                       public PresetCommandsHost,
                       public DataMarkersHost,
                       public GraphOptionsHost,
                       public AutoRoutinesHost,
                       public ConnectionWatchHost,
                       public ZeroRoutinesHost,
                       public GraphPageAxesHost,
                       public GraphPageTracesHost,
                       public GraphPageOverlayHost,
                       public GraphPagePrintHost {
public:
    explicit GraphPageHosts(CTarvolinDlg& page);
    ~GraphPageHosts();

    // ---- LiveIntakeHost
    // The milliseconds without a click or key after which the detector stops.
    static constexpr uint32_t kInactivityTimeoutMs = 60u * 60u * 1000u;
    LiveOptions CurrentLiveOptions(bool withFiles) override;
    std::string GetUserSettingsPath(const std::string& user) override;
    // A click or key on any page: the detector's warm-up takes it.
    void NoteUserActivity();
    void SetStatusLamps(bool on) override;
    // An error text for the error queue, shown unless it waits there
    // already (a lost link is told once, by the connection watch).
    void QueueErrorMessage(const std::string& text) override;
    // Shows the newest text not shown yet; 1 when there was none.
    int OnShowQueuedError();
    // The header the answers read (live with a session, else the files').
    const RunHeader* GetRunHeader();
    // A ZA-1 trigger: START/STOP, posted.
    void StartStopScan() override;
    void ShowMessage(const std::string& caption, const std::string& text, unsigned icon) override;
    void OnSessionClosing() override {}
    bool IsQuitting() override;
    XAxisKind GetXAxisType() const override;
    std::string GetCurrentFileName() override;
    void FeedZeroCalibration(const SampleRecord& sample, DetectionMode detectionMode) override;
    // The main marker takes the newest sample at the next refresh.
    void OnRunSampleAppended(const SampleRecord& tail) override;
    void SetActiveMarkerX(double x) override;
    void PostLiveRefresh() override;
    void PostRunEnd() override;
    void PostShowNextPage() override;
    void SetStatusText(const std::string& text) override;
    // The automatic choice of the live X axis (GUI thread: the live refresh).
    void SelectLiveXAxisType() override;
    void OnDeviceReaderEnded() override {}
    // The live refresh, at most once a second: plots, position line, axis.
    void OnNewSamples();

    // ---- LiveDisplayHost / GraphHost (GUI thread)
    void UpdatePositionSpeedLine() override;
    bool HasRunHeader() const override;
    const DataSet* GetLoadedFile() const override;
    const DataSet* GetComparedFile(int index) const override;
    bool IsOneDualChannelDisabled() const override;
    bool IsFluorescenceTraceShown() const override;
    // The overlay (graphpage/plot/graph_page_overlay.h).
    bool HasOverlay() const override;
    const DataSet* GetOverlayDataSet() const override;
    void DrawOverlayTraces(SeriesTarget& target, bool byPosition) override;
    GraphCursors GetCursors() const override;
    GraphColor ComparedFileColor(int index) const override;
    void MergeOverlayYRange(double& min, double& max, bool logScale, bool byPosition) override;
    void MergeOverlayYYRange(double& min, double& max, bool logScale, bool byPosition) override;
    void RemoveOverlay() override;
    void ResetAlignment() override;
    bool HasEventMarkerData() const override;
    std::optional<SampleRecord> CopyRunSampleAt(std::optional<double> x) override;
    bool CopyNewestRunSamples(int n, std::vector<SampleRecord>& out) override;
    int GetRecordedCount() const override;
    int GetRecordedFractionAt(double position) const override;
    std::string GetWindowSizeText() const override;
    bool IsCompareMode() const override;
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
    DetectionMode GetDetectionMode() const override;
    bool IsRecording() const override;
    bool IsLiveViewShown() const override;
    bool HasSession() const override;
    bool HasStartDistance() const override;
    bool HasRunData() const override;
    bool IsDeviceReaderRunning() const override;
    bool IsTimeBasedRun() const override;
    bool HasRunParameters() const override;
    double GetDeadVolumeDistance() const override;
    double DistanceToVolume(double mm) const override;
    QString FormatSampleTime(int sample) const override;
    int HoursMinutesToSamples(const std::string& text) const override;
    // The axes' refreshes: labels (posted or at once), range edits, captions,
    // auto-scale boxes, and the readouts at the active marker.
    void RequestAxisLabelUpdate() override;
    void UpdateTickLabels() override;
    void ShowYRangeEdits() override;
    void ShowYYRangeEdits() override;
    void UpdateAxisRangeCaptions(bool writeValues) override;
    void UpdateAutoScaleControls() override;
    void RefillDisplayRings() override;
    void EndFocusZoom() override;
    // The data markers (graphpage/markers/data_markers.h).
    int GetDataMarkerCount() const override;
    bool IsDataMarkerMoving(int marker) const override;
    int GetDataMarkerRow(int marker) const override;
    void SetDataMarkerTitle(int marker, const QString& title) override;
    std::optional<double> GetDataMarkerReadX(int marker) const override;
    void SetActiveReadoutSlotColor(GraphColor color, int series) override;
    void UpdateDataMarkerReadouts() override;
    void InvalidateHostPage() override;
    void UpdateVisibleWindow() override;

    // ---- ConnectHost (GUI thread)
    QWidget* MainWindowWidget() override;
    std::string VersionText() override;
    bool TestMode() override;
    int InterByteDelay() override;
    void SetControllerComPort(int comNumber) override;
    void SelectComPort(int comNumber) override;
    int SelectNextComPort() override;
    std::shared_ptr<instrument::AcquisitionSession> GetSession() override;
    void BuildSession(int comNumber, int baud, bool buildController, std::unique_ptr<platform::FtdiLink> converter,
                      int detectorCom) override;
    void DeleteSession() override;
    bool StopReaderThreads() override;
    void CheckKnobPosition() override;
    void GoToUpperLimit(bool fromConnect) override;

    // ---- ScanHost (GUI thread)
    void SetTopOfTubeDistance(double mm) override;
    ScanAutoChoices GetAutoChoices() override;
    void SetRecoverDeadVolume(bool on) override;
    void ShowNavBar(bool show) override;
    bool IsNavBarVisible() override;
    void SetDisplaySuspended(bool suspended) override;
    bool IsDisplaySuspended() const override;
    void SetPaused(bool paused) override;
    bool IsPaused() const override;
    bool TakeResetBeforeNextStart() override;
    void SetScanXRange(double xMin, double xMax) override;
    void SelectWindowRadio(int radio) override;
    void ShowXRangeControls() override;
    void ResetLiveAxis() override;
    int ScanMessage(const std::string& caption, const std::string& text, unsigned type) override;
    void ShowPage(int pageCode) override;
    void ShowEventMarks() override;
    void SetNextPage(int pageCode) override;
    void ShowRepowerFractionatorDialog() override;
    void ReportControllerLost(const std::string& text) override;
    double MeniscusLoss() const override;
    // The run's mode, not the one an overlay's panel shows.
    DetectionMode ScanDetectionMode() const override;
    std::array<double, 4> ScanRotorVolumes() const override;
    void RunAirRinseRoutine(int kind) override;
    bool SaveAutoPageIfOpen() override;
    void UpdateSettingsSummary() override;
    void OnRecordingStarted() override;

    // ---- CompareHost / DataFileViewerHost (GUI thread)
    bool SavePrefs() override;
    void ShowScanButtons() override;
    bool SaveRecordedRun(const std::string& path) override;
    void OnPauseResume() override;
    void ShowPageAxes() override;
    bool IsCompareWindow() const override;
    void SetCompareMode(bool on) override;
    void SetIgnoreNextShow(bool on) override;
    void EnterPage() override;
    int WindowSizeIndex() override;
    void SetWindowSize(int index) override;
    uint32_t ReaderStopWaitMs() const override;
    bool StartDeviceReaderThread() override;
    CompareWindow& OpenPartnerWindow() override;
    void ClosePartnerWindow() override;
    bool HasPartnerWindow() const override;
    CompareWindow* MainWindowCompare() override;
    DataSet* OverlayDataSetIfAny() override;
    bool ShowCurrentNameOnOverlayPanel(const std::string& name) override;

    // ---- PresetCommandsHost (GUI thread)
    void ShowNextPage() override;

    // ---- DataMarkersHost (GUI thread)
    DataMarkers* ShownPartnerMarkers() override;
    void Post(std::function<void()> fn) override;

    // ---- AutoRoutinesHost (GUI thread)
    bool RunCleaningRoutine(bool showReminder) override;

    // ---- ConnectionWatchHost / ZeroRoutinesHost (GUI thread)
    void LoadUserCalibration(const std::string& userName) override;
    void PostPageMessage(int message) override;
    bool IsPageOverGraphShown() override;

    // ---- GraphPagePrintHost (GUI thread)
    PlotMarkers* PartnerMarkersIfAny() override;

    // No marker's readout box stands in column 0..3.
    bool IsReadoutColumnFree(int column) const;

private:
    YYAxisTraces YYTraces() const;

    CTarvolinDlg& m_page;
    std::unique_ptr<UserActivityFilter> m_activityFilter;
};
