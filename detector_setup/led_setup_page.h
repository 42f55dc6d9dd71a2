#pragma once
// The logic of the LED Setup page for the detector: the piston speed, data
// points per mm and integration time, the LED on-time and the averaging
// count; the live counts the detector streams while the page is up; and
// leaving, which stores the settings, sends the settings packet to the
// controller and the timing to the detector.
//
// Threads: the stream worker reads averaged readings under the detector's
// mutex (bounded tries) and posts copies to the GUI thread at most twice a
// second; the settle worker reports a change once no newer one came for
// 2 s. Both are joined before the page sends the detector anything. A
// command that finds the detector's mutex busy runs as a device job, so the
// GUI thread never waits on that lock. GUI thread otherwise.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "detector_setup/led_auto_set.h"
#include "detector_setup/led_setup_display.h"
#include "pages/preset_path.h"
#include "instrument/detector_reading.h"
#include "shell/detection_modes.h"
#include "shell/device_limits.h"

struct PageContext;
class filedata;
struct RunHeader;

namespace instrument {
class AcquisitionSession;
class PelkoDevice;
}  // namespace instrument

// The settings area as the page shows it.
struct LedSetupFields {
    std::string speedText;        // piston speed, mm/s ("0.20")
    std::string perMmText;        // data points per mm ("%.1f")
    std::string integrationText;  // ms ("%.0f")
    std::string averageText;      // samples to average ("%d")
    std::string timeToScanLabel, timeToScanText;
    std::string pointsLabel, pointsText;
};

// What the page logic asks of its window.
class LedSetupView {
public:
    virtual ~LedSetupView() = default;
    // Writes the settings edits (the window's change handlers ignore it).
    virtual void ShowFields(const LedSetupFields& fields) = 0;
    // The on-time slider: 0..maximum with steps, the value not sent.
    virtual void ConfigureSlider(double value, double maximum, int steps) = 0;
    // Sets the slider; a user change sends the on-times at once.
    virtual void SetSliderValue(double value, bool userChange) = 0;
    // The slider's value box as a number; none when it holds none.
    virtual std::optional<double> SliderValue() = 0;
    virtual void ShowReadings(const led_setup::ReadingCells& cells) = 0;
    virtual void ShowLabels(const led_setup::LedColumnLabels& labels, const led_setup::ReadingHints& hints,
                            bool twoPdsShown, bool twoPdsTicked) = 0;
    // Calls OnTimer once, a second from now (a running one stays).
    virtual void ArmTimer() = 0;
    virtual void Repaint() = 0;
    virtual int Message(const std::string& caption, const std::string& text, unsigned type) = 0;
    // The Auto-set button's text and the progress bar (hidden when not shown).
    virtual void ShowAutoSetState(const std::string& buttonText, bool progressShown, int percent) {
        (void)buttonText, (void)progressShown, (void)percent;
    }
    // While a long averaging window fills: what the readings wait for (in
    // the sample and source cells) and the wait cursor; empty texts end it.
    virtual void ShowWaiting(const std::string& sampleText, const std::string& sourceText) {
        (void)sampleText, (void)sourceText;
    }
    // The Auto-set button takes clicks (not while a cancelled walk ends).
    virtual void EnableAutoSet(bool enabled) { (void)enabled; }
    // Ends the page as Escape does (the page logic agreed to it).
    virtual void EndPage() {}
};

class LedSetupPage {
public:
    using Poster = std::function<void(std::function<void()>)>;
    static constexpr uint32_t kSettleMs = 2000;
    static constexpr uint32_t kPostEveryMs = 500;
    static constexpr double kMaxIntegrationMs = kMaxDetectorTimeMs;
    static constexpr double kMaxPistonSpeed = kMaxPistonSpeedMmPerS;
    static constexpr int kMaxAverage = 500;

    LedSetupPage(PageContext& context, LedSetupView& view, Poster post);
    ~LedSetupPage();
    LedSetupPage(const LedSetupPage&) = delete;
    LedSetupPage& operator=(const LedSetupPage&) = delete;

    // Every showing: loads the user's settings, applies them and starts
    // streaming.
    void OnShow();
    // The detector streams again and the stream worker runs.
    bool StartStreaming();
    // A navigation bar button (CNavButtons id) or a key that leads on.
    void Navigate(int button);
    // Escape: the page ends and the detector streams on; false (the page
    // stays) while an auto-set does not end.
    bool Cancel();
    // The close box answered YES: the auto-set and the workers end and the
    // program ends through its normal exit.
    void Quit();

    // Inputs from the window.
    void OnSpeedText(const std::string& text);
    void OnPerMmText(const std::string& text);
    void OnAverageText(const std::string& text);
    void OnIntegrationText(const std::string& text);
    void OnTwoPdsTicked(bool ticked);
    // Arrow keys: +1 / -1 move the on-time by 2, anything else by itself.
    void StepOnTime(int step, bool settle = true);
    // The one-second timer of the averaging count and integration time.
    void OnTimer();

    // The on-time slider's calls (the window forwards them).
    void SetStreamingHold(bool hold) { m_hold = hold; }
    bool StopDetectorStreaming();
    void SendLedOnTime(int code, double onTime);
    void RestartStreaming();
    void SetActiveSliderId(int id) { m_activeSlider = id; }

    // Stores the page's settings and sends them to the devices; with quiet
    // clear every refusal is shown. Every check runs before anything is
    // written.
    bool ApplyScanSettings(bool quiet);
    // Stops the stream and settle workers and waits until they have ended.
    void StopBackgroundThreads();

    // REFRESH: the integration time from the speed and points per mm, then
    // the whole apply; the stream runs again when it succeeded.
    void OnRefresh();
    // SAVE SETTINGS: applies, then writes the run's settings as a preset-run
    // file where the user chooses (ask: the file dialog); that file becomes
    // the active preset.
    void SaveRunParametersAs(const PresetPathAsker& ask);
    bool SavePresetFile(const std::string& path);
    // No controller link: the run goes by time, the integration time is
    // typed (2..510 ms) and the speed and points per mm are not used.
    bool TimeBased() const;

    // The Auto-set button: starts an auto-set (once a settings send under
    // way has ended), or cancels the one running or waiting to start.
    void OnAutoSet();
    // Asks a running auto-set to end without waiting for it: its end is
    // handled when the worker has ended (the settings it started from go
    // back). True when none runs.
    bool CancelAutoSet();
    // Until its end has been handled.
    bool IsAutoSetRunning() const { return m_autoSet.joinable(); }
    // An Auto-set click waits for the settings send under way.
    bool IsAutoSetWaitingForSend() const { return m_autoSetAfterSend; }
    // The page's settings are on their way to the devices.
    bool IsSending() const { return m_sending > 0; }
    // An auto-set is starting (its water check up) or under way: the
    // detector is the walk's alone.
    bool AutoSetActive() const { return m_autoSetStarting || m_autoSet.joinable(); }
    // The auto-set's worker still walks (its end may wait to be handled).
    bool IsAutoSetWorkerRunning() const { return m_autoSetRunning; }
    // How the last auto-set ended, as the page handled it.
    std::optional<led_setup::AutoSetEnd> LastAutoSetEnd() const { return m_lastAutoSetEnd; }
    // The sensitivity and LED2 on-time the next apply sends: what the last
    // successful auto-set found (LED2 until the user moves the on-time).
    int Sensitivity() const { return m_sensitivity; }
    std::optional<uint32_t> FoundLed2OnTime() const { return m_foundLed2; }

    // State for the window and tests.
    const LedSetupFields& Fields() const { return m_fields; }
    const led_setup::ReadingCells& Cells() const { return m_cells; }
    bool IsStreamRunning() const { return !m_streamStopped; }
    bool IsSettleRunning() const { return m_settleRunning; }
    ::DetectionMode DetectionMode() const;
    bool NewFirmware() const;
    double IntegrationMs() const { return m_integration; }
    double PerMm() const { return m_perMm; }
    bool TwoPds() const { return m_twoPds; }
    int PostedReadings() const { return m_postedReadings; }
    // The readings wait for a long averaging window to fill.
    bool IsWaitingForAverage() const { return m_waiting; }

    // T = 1000 / (v x p), rounded and lowered by 1 when odd.
    static double IntegrationTimeFor(double speed, double perMm);
    static double EvenIntegration(double ms);
    // The accumulated on-time step t ms into an arrow key's hold.
    static int HeldKeyStep(uint32_t heldMs);
    // The data points per mm after one step of its spin: 1, or a fifth of
    // the value when steps come quickly; within 1..10000 (a step down to 0
    // or below gives 1).
    static double PerMmSpinStep(double value, bool up, bool quick);
    // The user ended an edit of the on-time's value box (Enter, or a
    // press on the box): a typed value is applied and the detector's LED
    // cycle follows the integration time.
    void CommitSliderEdit();

private:
    // The LED cycle for an integration time of ms (and the averaging count
    // when given), with the stream stopped around it; false when not sent.
    bool SendSamplePeriod(double ms, std::optional<int> average);
    // Runs command under the detector's mutex: at once when it is free,
    // else on a worker that waits for it (the GUI thread never waits on that
    // lock); false without a detector, when the mutex stayed busy, or as
    // command answers.
    bool WithDetector(const std::function<bool(instrument::PelkoDevice&)>& command);
    void LoadUserLedSettings();
    // The fraction distance and number the user keeps for the run's rotor
    // and mode become the run parameters (nothing when the keys are absent).
    void LoadRunParameters(filedata& file, const RunHeader& header);
    // With a preset run: its run header, timing, speed and points per mm.
    void LoadPresetIntoPage();
    // After an apply with an active preset: changed settings are offered
    // for the preset file.
    void OfferPresetUpdate(double speed, double perMm, double ms, int average, uint32_t led1, uint32_t led2,
                           uint32_t led3, int sensitivity);
    // The slider at on (2 for 1, odd lowered, at most 510) within 0..maximum.
    void ConfigureOnTimeSlider(double on, double maximum);
    static std::string NearestSpeedText(double speed);
    void SetIntegrationTime(double ms, bool apply);
    void ShowDerived();
    void StartStreamWorker();
    void StreamLoop(std::stop_token stop, std::shared_ptr<instrument::AcquisitionSession> session,
                    instrument::PelkoDevice* detector);
    void OnReading(const instrument::DetectorReading& reading);
    // The stream worker's word on a window still filling (held of window
    // entries), and its end (the cells show the last counts again).
    void OnAveraging(int held, int window);
    void OnStreamEnded();
    void StartSettle(bool typed);
    void OnSettled(uint64_t generation);
    void ShowLabels();
    double GradientLength();
    std::optional<double> Number(const std::string& text) const;
    int Refuse(bool quiet, const std::string& text);
    static std::string AverageLimitText();
    bool LeaveForGraph(int next);
    void OnAutoSetProgress(const led_setup::AutoSetProgress& progress);
    // How a walk asked to end is ended, in rising order: the user's cancel
    // (the settings it started from go back), the user's own on-time (the
    // walk's stay), leaving the page (the user is told which on-time was
    // kept), the program closing (nothing more).
    enum class WalkEnding { kNone, kCancel, kKeepOwn, kLeave, kQuit };
    // Asks the walk to end; then, when given, runs once its end is handled.
    // The GUI thread never waits for the worker.
    void RequestWalkEnd(WalkEnding ending, std::function<void()> then = {});
    void StartAutoSet();
    void FinishAutoSet();
    // The way on from a navigation route once no walk runs.
    void LeaveBy(int button);
    void SaveRunParametersNow(const PresetPathAsker& ask);
    // A settings send runs (its job pumps events meanwhile).
    void EndSend();

    PageContext& m_context;
    LedSetupView& m_view;
    Poster m_post;
    LedSetupFields m_fields;
    led_setup::ReadingCells m_cells;
    double m_perMm = 0;
    double m_integration = 0;
    bool m_twoPds = true;
    int m_activeSlider = 0;
    int m_postedReadings = 0;
    int m_applyTries = 0;
    bool m_waiting = false;

    std::atomic<bool> m_hold{false};
    std::atomic<bool> m_streamStopped{true};
    std::atomic<bool> m_settleRunning{false};
    std::atomic<uint64_t> m_changeGeneration{0};
    bool m_typedPending = false;
    std::jthread m_stream;
    std::jthread m_settle;

    int m_sensitivity = led_setup::LedAutoSet::kStartSensitivity;
    std::optional<uint32_t> m_foundLed2;
    std::atomic<bool> m_autoSetRunning{false};
    bool m_autoSetStarting = false;
    std::atomic<bool> m_autoSetCancel{false};
    led_setup::AutoSetResult m_autoSetResult;  // written by the worker before it clears running
    std::optional<led_setup::AutoSetEnd> m_lastAutoSetEnd;
    uint64_t m_autoSetId = 0;  // which auto-set a posted end belongs to
    WalkEnding m_walkEnding = WalkEnding::kNone;
    std::atomic<bool> m_restoreOnCancel{true};
    std::function<void()> m_afterWalk;
    double m_walkStartOnTime = 0;  // the on-time the page showed as the walk began
    int m_sending = 0;             // settings sends under way
    bool m_autoSetAfterSend = false;
    bool m_leaving = false;  // a page has been asked for: nothing starts here any more
    std::jthread m_autoSet;
};
