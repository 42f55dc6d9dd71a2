#pragma once
// What the scan run (ScanControl) asks the GRAPH page that owns it to do,
// and the page's parts it is built with (ScanParts). The main window
// implements the host; tests pass their own. Everything here is called on
// the GUI thread.
//
// Several methods carry the same names and signatures as the page's other
// service interfaces (IsTimeBasedRun, SetStatusText, SetDisplaySuspended,
// IsDisplaySuspended), so one method of the page answers all of them.
#include <array>
#include <string>

#include "data/air_rinse_routine.h"  // AirRinseRoutineKind
#include "shell/big_message_box.h"
#include "shell/detection_modes.h"

class CGraph;
class LiveIntake;
class QWidget;
class RunState;

// The AUTO page's choices a run uses.
struct ScanAutoChoices {
    bool airDuringDescent = false;
    bool collectorEndPulse = false;  // G-1
    bool cleaning = false;           // C-1
    bool recoverDeadVolume = false;
    bool hasBeforeRunRoutine = false;  // an enabled before-run routine exists
    double airDescentSeconds = 0.0;
};

// The page's parts the scan run is built with; built before it, they
// outlive it.
struct ScanParts {
    const std::string& startDir;
    // The run state: the live run header (the recording writes its header
    // block from it), read each time it is needed as the page may replace
    // it; the rotor table, and why it did not load.
    RunState& run;
    // The session, the reader threads and the run list.
    LiveIntake& intake;
    // The page's window, whose run controls are found by their ids
    // (shell/control_id.h), and the plot control; null when there are none.
    QWidget* window = nullptr;
    CGraph* graph = nullptr;
};

class ScanHost {
public:
    virtual ~ScanHost() = default;

    virtual bool IsTimeBasedRun() const = 0;
    // The top-of-tube distance of the run (the data-file header reads it).
    virtual void SetTopOfTubeDistance(double mm) = 0;
    virtual ScanAutoChoices GetAutoChoices() = 0;
    virtual void SetRecoverDeadVolume(bool on) = 0;

    virtual void ShowNavBar(bool show) = 0;
    virtual bool IsNavBarVisible() = 0;

    // The display flag with the zero-calibration page's rule, and the pause.
    virtual void SetDisplaySuspended(bool suspended) = 0;
    virtual bool IsDisplaySuspended() const = 0;
    virtual void SetPaused(bool paused) = 0;
    virtual bool IsPaused() const = 0;
    // The POST-RUN page asked for a reset before the next START, REFRESH or
    // ZERO; true once and then cleared.
    virtual bool TakeResetBeforeNextStart() = 0;
    // The program is closing: no drives, no pages.
    virtual bool IsQuitting() = 0;

    // X axis: the scan's range (and the window-size text), the window-size
    // radio choice with its window applied, and the reset after a run (time
    // axis, traces laid out for the detection mode).
    virtual void SetScanXRange(double xMin, double xMax) = 0;
    virtual void SelectWindowRadio(int radio) = 0;
    // PAUSE: the X minimum / maximum edits show the visible window.
    virtual void ShowXRangeControls() {}
    virtual void ResetLiveAxis() = 0;
    virtual void SetStatusText(const std::string& text) = 0;

    // The program-wide message box on the page; returns its answer.
    virtual int ScanMessage(const std::string& caption, const std::string& text, unsigned type) = 0;
    // Switches to a page (PageCode) through the page switcher.
    virtual void ShowPage(int pageCode) = 0;
    // Sets the next page only; the one-second ticker switches to it.
    virtual void SetNextPage(int pageCode) = 0;
    virtual void ShowRepowerFractionatorDialog() = 0;
    // A step found the controller gone (once per START or run end): tells
    // the user, by default in the message box.
    virtual void ReportControllerLost(const std::string& text) { ScanMessage("Error", text, MB_ICONSTOP); }
    // A worker's message (any thread): the page shows it on the GUI thread.
    virtual void ShowMessage(const std::string& caption, const std::string& text, unsigned icon) {}
    // Any thread, never waits: an error box the GUI thread shows once it
    // gets to it.
    virtual void QueueErrorMessage(const std::string& text) = 0;
    // The meniscus search's tolerance (prefs.cfg meniscus_loss), the run's
    // detection mode and the rotor table's volumes.
    virtual double MeniscusLoss() const { return 0.1; }
    virtual DetectionMode ScanDetectionMode() const { return DetectionMode::kSingleUv; }
    virtual std::array<double, 4> ScanRotorVolumes() const { return {}; }
    // The air/rinse routine dialog of that kind (modal for 1 and 2).
    virtual void RunAirRinseRoutine(int kind) = 0;
    // An open AUTO page stores its inputs; false when it refused them.
    virtual bool SaveAutoPageIfOpen() = 0;

    // Page work around a run that other parts of the page own.
    virtual void UpdateSettingsSummary() {}
    // The run's recording has started.
    virtual void OnRecordingStarted() {}
    virtual void RefillDisplayRings() {}
    virtual void RemoveOverlay() {}
    virtual void ShowEventMarks() {}
    // RESET ALIGNMENT as its button does: every X offset back to 0.
    virtual void ResetAlignment() {}
};
