#pragma once
// The end of a scan run: the readers and the run's marks stop, the piston
// goes home, the closing rows and the dead volume's fraction go into the
// recording, the collector's end pulse and the cleaning routine run, the run
// controls come back for the next run and the POST-RUN page asks whether to
// save. The recording stays open (in its temp file) until it is saved.
//
// ScanControl owns one RunEnd and ends every run through it; the controller
// steps and the run-action bookkeeping stay ScanControl's and come through
// RunEndSteps. Everything here runs on the GUI thread.
#include <string>

#include "graphpage/run/run_buttons.h"

class LiveIntake;
class MeniscusSearch;
class RunState;
class ScanHost;
class ScanStateMachine;

namespace instrument {
class PelkoDevice;
}  // namespace instrument

// The run end's controller steps a lost controller held back.
struct OwedRunEndSteps {
    bool home = false;       // the piston to its upper limit
    bool dry = false;        // the dry routine (recover dead volume)
    bool beforeRun = false;  // the cleaning routine
    // The return home is that of a START the loss stopped: the controls are
    // back as before START already, and the drive leaves them so.
    bool homeAfterStart = false;
    bool Any() const { return home || dry || beforeRun; }
};

// What the run end asks of the scan run that owns it.
class RunEndSteps {
public:
    virtual ~RunEndSteps() = default;
    // The run end is a run action: others wait while it runs, and the
    // run's watch stops. At its finish a run end that came meanwhile is
    // taken.
    virtual void BeginRunEnd() = 0;
    virtual void FinishRunEnd() = 0;
    // The controller has gone (told to the user once per run end); false
    // without a controller.
    virtual bool ReportControllerLost() = 0;
    // The knob check, then the piston to its upper limit; the position
    // text stays. True when it got there.
    virtual bool PistonHome() = 0;
    virtual void PurgeController() = 0;
    virtual void ResetStartButton() = 0;
    // What a lost controller kept the run end from doing, to follow once it
    // answers again.
    virtual void OweRunEndSteps(const OwedRunEndSteps& owed) = 0;
};

class RunEnd {
public:
    // runState: the page's run state, whose live run header a run end needs.
    RunEnd(ScanHost& host, RunState& runState, LiveIntake& intake, RunButtons& buttons, ScanStateMachine& run,
           MeniscusSearch& meniscus, RunEndSteps& steps);
    RunEnd(const RunEnd&) = delete;
    RunEnd& operator=(const RunEnd&) = delete;

    // STOP, GO TO UPPER LIMIT or the run watch cut the run short: no
    // meniscus-search verdict is told at its end.
    void SetStoppedByUser() { m_userStopped = true; }
    // Ends the run that records; nothing while one is being ended.
    void Stop();
    // A run end is past its drive home: the piston stands at its upper
    // limit while the steps after it (collector, air/rinse) run.
    bool IsPistonHome() const { return m_pistonHome; }
    // ... and the run's air/rinse steps are among them.
    bool HasRoutinesAfterHome() const { return m_pistonHome && m_routinesAfterHome; }
    // POST-RUN's YES: writes the ended run's data file from its recording
    // (duplicate samples removed) and deletes the temp file; false when
    // nothing was saved (the recording then stays as it was).
    bool SaveRecordedRun(const std::string& path);

private:
    // The session's detector as it is now (null without one).
    instrument::PelkoDevice* Detector() const;
    bool DetectorLost() const;
    // The session as it is now has a controller.
    bool HasController() const;
    void Message(const std::string& caption, const std::string& text, unsigned type);
    void Show(RunControl control, bool show) { m_buttons.Show(control, show); }
    void Enable(RunControl control, bool enable) { m_buttons.Enable(control, enable); }

    ScanHost& m_host;
    RunState& m_runState;
    LiveIntake& m_intake;
    RunButtons& m_buttons;
    ScanStateMachine& m_run;
    MeniscusSearch& m_meniscus;
    RunEndSteps& m_steps;
    bool m_userStopped = false;
    bool m_pistonHome = false;
    bool m_routinesAfterHome = false;
};
