#pragma once
// The scan run of the GRAPH page: the page's own commands to the
// fractionator controller (settings packet, piston speed, setup mode, upper
// limit, knob check, firmware warning, position text), the START sequence
// with the approach to the top of the tube, the run's watch and the run
// buttons (PAUSE, REFRESH, FRAC ADV, ANOTHER RUN?, Recover dead volume).
//
// The main window owns one ScanControl and forwards its buttons, keys and
// messages to it. It is built with the page's parts it uses (ScanParts);
// what it asks the page to do goes through ScanHost, the run controls it
// shows and hides through RunButtons. The controller's
// step sequences are instrument/controller_sequences; where the run stands
// is a ScanStateMachine; a run ends through RunEnd.
//
// Waits on the controller: every device call runs on the page's device-job
// runner while the GUI thread keeps dispatching events (the window repaints,
// a wait cursor shows). Meanwhile a second run action is refused, except
// START/STOP and GO TO UPPER LIMIT, which stop the wait in progress at its
// next step (a read loop in progress ends at once). Every device call is
// bounded by the driver, and by kDeviceCallLimitMs on the runner: a call
// past it is abandoned and counts as failed. The upper-limit drive is
// bounded by 60 s.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "graphpage/run/meniscus_search.h"
#include "graphpage/run/run_buttons.h"
#include "graphpage/run/run_end.h"
#include "graphpage/run/scan_host.h"
#include "graphpage/run/scan_state_machine.h"
#include "graphpage/run/start_steps.h"
#include "instrument/controller_packet.h"
#include "shell/device_job_runner.h"
#include "shell/device_limits.h"

class QTimer;
struct RunHeader;

namespace instrument {
class AcquisitionSession;
class PelkoDevice;
class VekDevice;
}  // namespace instrument

class ScanControl : private RunEndSteps {
public:
    static constexpr uint32_t kUpperLimitWaitMs = 60000;
    // Above the driver's own worst case for one call (a 30 s lock wait and
    // a menu walk or six settings sends).
    static constexpr uint32_t kDeviceCallLimitMs = 120000;
    static constexpr uint32_t kSetupReadMs = 3000;
    static constexpr uint32_t kKnobWaitMs = 2000;
    static constexpr uint32_t kPauseSettingsWaitMs = 5000;
    static constexpr uint32_t kApproachSilenceMs = 3000;
    static constexpr uint32_t kApproachPositionShowMs = 250;
    static constexpr uint32_t kDataPacketWaitMs = 300;
    static constexpr int kPositionRefreshMs = 250;
    // A read already begun when START idles the readers: bounded, as a
    // starved machine may take long.
    static constexpr uint32_t kReaderSettleMs = 3000;
    static constexpr uint32_t kCollectorPulseMs = ::kCollectorPulseMs;
    static constexpr uint32_t kCollectorPulseWaitMs = 1000;
    // Pauses that let the controller settle between steps.
    static constexpr uint32_t kApproachKeyPauseMs = 100;
    static constexpr uint32_t kApproachSettleMs = 1000;
    static constexpr uint32_t kUpperLimitSettleMs = 500;
    // The watch's look at the samples: its limit is seconds long.
    static constexpr uint32_t kRunWatchIntervalMs = 1000;
    // A recording that gets no sample for this long is stopped with a message.
    static constexpr uint32_t kNoSamplesLimitMs = 5000;
    static constexpr const char* kNoSamplesText =
        "Error, no samples came from the station for 5 seconds: the run was stopped and the piston halted. Its "
        "data so far are kept. Check the detector and the USB cables, then start the run again.";
    // Samples come but the recording takes none of them.
    static constexpr const char* kNoRowsText =
        "Error, nothing was recorded for 5 seconds although samples came: the run was stopped and the piston "
        "halted. Its data so far are kept. Start the run again; if this repeats, restart the program.";

    // buttons: the page's run controls; by default those of the parts'
    // window, by id.
    ScanControl(ScanHost& host, const ScanParts& parts, RunButtons* buttons = nullptr);
    ~ScanControl() override;
    ScanControl(const ScanControl&) = delete;
    ScanControl& operator=(const ScanControl&) = delete;

    // ---- fractionator control
    bool SetPistonSpeed(double mmPerSec);
    // Runs load (the user's run settings: piston speed, detector timing)
    // with the readers idle and the controller in its SETUP menu, where it
    // takes settings packets.
    bool LoadRunSettings(const std::function<bool()>& load);
    // True when the piston got to the upper limit; told: a failure was
    // shown to the user.
    bool GoToUpperLimit(bool keepPositionText, bool* told = nullptr);
    void CheckKnobPosition();
    void CheckDetectorFirmware(bool newFamily, float version);
    void UpdatePositionDisplay();
    // The controller is not connected: the line says so rather than keep a
    // position the piston has left.
    void ShowPositionUnknown();
    // A run ended while the controller was lost left its return to the
    // upper limit and its air/rinse steps, a START the loss stopped its
    // return to the upper limit; they run once it answers again (a START
    // drives the piston itself and drops them). The piston goes
    // home at once; the routines, whose window takes the screen, only with
    // withRoutines (once no page stands over the GRAPH page).
    bool HasOwedRunEndSteps(bool withRoutines) const {
        return withRoutines ? m_owedRunEnd.Any() : m_owedRunEnd.home;
    }
    void FinishOwedRunEndSteps(bool withRoutines);

    // ---- scan start
    // The START/STOP button, F1, UWM_START_STOP_SCAN and the ZA-1 trigger.
    void OnStartStopScan();
    void SetScanXRange();
    // The run controls' states, kept while a file view or a comparison
    // covers them.
    MeniscusSearch& Meniscus() { return m_meniscus; }

    // ---- run end and run buttons
    // UWM_RUN_END from the readers; returns 0. run: the run it was posted
    // in (RunNumber() then); an end of an earlier run is dropped. Without
    // it, the run now.
    int OnRunEnd(std::optional<uint64_t> run = std::nullopt);
    // Any thread: counts the recordings START began.
    uint64_t RunNumber() const { return m_runNumber; }
    void OnGoToUpperLimit();
    // The buttons (and F3, F4); ignored while another run action waits on
    // the devices.
    void OnPauseResume();
    void OnRefresh();
    // The same work without the busy check, for the page itself.
    void Refresh();
    void ResetAfterRun();
    void OnBnClickedFracAdv();
    void OnBnClickedRecoverDeadVolume(bool checked);
    void OnBnClickedAnotherRun();
    // File | Scan Setup. straightToSetup: the session has run parameters, or
    // (without a session) the opened or first compared file is of the
    // absorbance-with-events layout; then no prompt.
    void OnScanSetup(bool straightToSetup);
    // UWM_RETURN_TO_UPPER_LIMIT; 1 without a session or controller, else 0.
    int OnReturnToUpperLimit();
    void ShowScanButtons();
    // The run buttons for a run set up anew: START without ANOTHER RUN?;
    // ZERO, PAUSE, GO TO USER Page and the bar only for a run with fractions.
    void ResetRunButtons(bool hasRunParameters);
    // false only when the AUTO page refused its inputs.
    bool RunCleaningRoutine(bool showInstruction);
    // The program closes: a wait in progress ends, a moving piston stops
    // where it is and the run's event marks stop. The readers and the
    // recording are ended by the caller.
    void EndRunForExit();
    // POST-RUN's YES (RunEnd::SaveRecordedRun).
    bool SaveRecordedRun(const std::string& path) { return m_runEnd.SaveRecordedRun(path); }

    // ---- state the page and the readers read
    bool IsScanStarted() const { return m_run.IsStarted(); }
    bool IsApproaching() const { return m_run.IsApproaching(); }
    // START's step that sends the piston down to the top of the tube runs
    // (the approach and its ends).
    bool IsHeadingForTube() const { return m_towardTube; }
    bool IsBusy() const { return m_busy > 0; }
    bool IsRunEnded() const { return m_run.HasEndedRun(); }
    // A recording runs, or START is still on its way to one.
    bool IsRunInProgress() const;
    // The run (or its START) sets the piston going: a time-based run never
    // moves it.
    bool MovesPiston() const;
    // A run end runs its steps after the piston got home.
    bool IsRunEndPastPistonHome() const { return m_busy > 0 && m_runEnd.IsPistonHome(); }
    bool HasRunEndRoutinesAhead() const { return m_busy > 0 && m_runEnd.HasRoutinesAfterHome(); }
    int GetManualFractionCount() const { return m_manualFractionCount; }
    double SavedScanDistance() const { return m_savedScanDistance; }
    // Path of the temp file the last START named ("" none).
    const std::string& TempFilePath() const { return m_tempFilePath; }

private:
    // Sends a settings record (host order) and waits for its echo; at most
    // six sends from attempt 0.
    bool SendFractionatorSettings(const instrument::Cmd0SettingsPacket& settings, int attempt = 0);
    // The packet's scan distance, or a message when it does not fit.
    bool SetScanDistance(instrument::Cmd0SettingsPacket& packet, double mm);
    bool EnterSetupMode(instrument::Cmd0SettingsPacket& out);
    void ShowPositionAndSpeed(double position, double speed);
    void SetVekPositionZero(double mm);
    // START's steps (start_steps.h), in their order; each ends in go-on or
    // stop-with-why. STOP is taken between them and inside their waits.
    struct Start;
    void StartRun(RunHeader& header);
    bool StartStopAsked() const;
    StepEnd CheckRotorTable();
    StepEnd ReachUpperLimit();
    // The approach to the top of the tube: on when the piston got there
    // and the controller has its scan settings back.
    StepEnd GoToTopOfTube();
    StepEnd PrepareMeniscusSearch();
    StepEnd PulseCollector();
    StepEnd MakeTempFile();
    StepEnd StartTravel();
    StepEnd StartRecordingStep();
    // A step stopped START: the piston stops, the user is told why, the
    // controls come back.
    void StopStart(const StartStepsEnd& end);
    void RestartRunAtCurrentPosition();
    // OD Sensing: the meniscus search's setup; none without run parameters.
    std::optional<MeniscusSearchSetup> MeniscusSetup();
    void StopRecording();
    void PauseResume();
    void AskAnotherRun();
    class BusyScope;
    // A run action begins / ends; at the end of the outermost one a run end
    // that came meanwhile is taken.
    void BeginAction();
    void EndAction();
    std::shared_ptr<instrument::AcquisitionSession> Session() const;
    instrument::VekDevice* Controller() const;
    instrument::PelkoDevice* Detector() const;
    // The session's controller; the pointer keeps the session (and so the
    // driver) alive for as long as it is held.
    using HeldVek = std::shared_ptr<instrument::VekDevice>;
    HeldVek HeldController() const;
    // Runs a device call on the job runner while the GUI dispatches events.
    // The call must own everything it uses besides the controller (capture
    // by value): a call past kDeviceCallLimitMs is abandoned, answers
    // nothing here, and may still run after this frame has gone.
    template <class T>
    std::optional<T> AwaitValue(const HeldVek& vek,
                                std::function<std::optional<T>(instrument::VekDevice&, std::stop_token)> call);
    bool Await(const HeldVek& vek, std::function<bool(instrument::VekDevice&)> call);
    void Message(const std::string& caption, const std::string& text, unsigned type);
    void Log(const std::string& text);
    // A controller step failed: true, with the lost-connection message once
    // per START or run end, when the controller has gone; otherwise shows
    // failureText (when given) and answers false.
    bool DeviceLost(const char* failureText);
    bool ControllerLost();
    bool DetectorLost();
    void WatchRun();
    void CheckSamplesCome(instrument::AcquisitionSession& session);
    void StopWatch();
    void Show(RunControl control, bool show);
    void Enable(RunControl control, bool enable);
    void SetText(RunControl control, const std::string& text);
    void StartPulse();
    void SettleReaders();
    void AbortStart(bool backToUpperLimit);
    // What REFRESH clears: the rings, the run list, the last samples, the
    // plot; the controller's input too when purgeController.
    void ClearLiveTraces(bool purgeController);
    // STOP: no more rows, and the piston stops where it is.
    void HaltPistonNow();
    // The scan distance saved at the first pause goes back to the controller.
    void RestoreSavedScanDistance();
    // RunEndSteps
    void BeginRunEnd() override;
    void FinishRunEnd() override;
    bool ReportControllerLost() override;
    bool PistonHome() override;
    void PurgeController() override;
    void ResetStartButton() override;
    void OweRunEndSteps(const OwedRunEndSteps& owed) override { m_owedRunEnd = owed; }

    ScanHost& m_host;
    const ScanParts m_parts;
    std::unique_ptr<RunButtons> m_ownButtons;
    RunButtons& m_buttons;

    ScanStateMachine m_run;
    bool m_scanSinceRunPrompt = false;
    std::atomic<bool> m_stopWait{false};
    // START's steps run (null otherwise), and a STOP was asked of them.
    std::unique_ptr<Start> m_start;
    bool m_startStopAsked = false;
    bool m_runEndPending = false;
    uint64_t m_runEndPendingOf = 0;  // the run the pending end belongs to
    std::atomic<uint64_t> m_runNumber{0};
    bool m_lostReported = false;
    OwedRunEndSteps m_owedRunEnd;
    int m_busy = 0;
    bool m_towardTube = false;
    int m_manualFractionCount = 0;
    double m_savedScanDistance = 0.0;
    std::string m_tempFilePath;
    struct Watch;
    std::unique_ptr<Watch> m_watch;
    MeniscusSearch m_meniscus{m_host, m_parts.intake, m_parts.graph};
    RunEnd m_runEnd{m_host, m_parts.run, m_parts.intake, m_buttons, m_run, m_meniscus, *this};
    shell::DeviceJobRunner m_jobs;
    std::unique_ptr<QTimer> m_positionTimer;
};
