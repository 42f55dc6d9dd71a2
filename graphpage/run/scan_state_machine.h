#pragma once
// START, STOP and PAUSE of a scan run as one small state machine: where the
// run is (idle, starting, approaching the top of the tube, recording,
// stopping), whether an ended run is on the page, and what the START/STOP
// and PAUSE buttons do in each. Phases are read from any thread; events are
// applied on the GUI thread.
#include <atomic>

enum class ScanPhase {
    kIdle,         // no run: START starts one
    kStarting,     // START's sequence waits on the devices
    kApproaching,  // the piston heads for the top of the tube
    kRecording,    // the run records
    kStopping,     // the run is being ended (piston home, run-end steps)
};

enum class ScanEvent {
    kStart,        // START pressed with no run
    kApproach,     // the approach began
    kApproachEnd,  // the approach arrived or was stopped
    kRecord,       // the recording began
    kHalt,         // the start failed, STOP, GO TO UPPER LIMIT, the run's end or exit
    kStop,         // the run's end steps begin
    kStopped,      // ... and are done: the ended run is on the page
};

// What a START/STOP press does.
enum class StartStopStep {
    kStopWait,  // a wait on the devices is in progress: it ends
    kStopRun,   // a run records: it stops
    kStartRun,
};

// What a PAUSE/RESUME press does with the piston.
enum class PauseStep {
    kHoldPiston,    // recording: the piston stops, the scan's end is kept
    kResumePiston,  // recording and paused: the piston goes on
    kPauseView,     // no run: the live view stands still
    kResumeView,    // no run and paused: the live view goes on
};

class ScanStateMachine {
public:
    ScanPhase Phase() const { return m_phase; }
    // A run was ended and no recording began since.
    bool HasEndedRun() const { return m_ended; }
    // START went on to a run that has not been halted.
    bool IsStarted() const {
        const ScanPhase p = m_phase;
        return p == ScanPhase::kStarting || p == ScanPhase::kApproaching || p == ScanPhase::kRecording;
    }
    bool IsApproaching() const { return m_phase == ScanPhase::kApproaching; }
    bool IsStopping() const { return m_phase == ScanPhase::kStopping; }

    // False when the event does not apply in this phase: nothing changes.
    bool Apply(ScanEvent event);

    // waiting: a run action waits on the devices; sessionRecording: the
    // session has a recording open (an ended one stays open until saved).
    StartStopStep OnStartStop(bool waiting, bool sessionRecording) const;
    PauseStep OnPause(bool paused, bool sessionRecording) const;

private:
    std::atomic<ScanPhase> m_phase{ScanPhase::kIdle};
    std::atomic<bool> m_ended{false};
};
