/*
 * Checks each run event against the current phase and turns a button press into the step the
 * caller is to carry out. Apply either moves the phase or answers false with nothing changed. The
 * two button functions only read the phase, so a press alone moves nothing.
 */
#include "graphpage/run/scan_state_machine.h"

bool ScanStateMachine::Apply(ScanEvent event) {
    const ScanPhase p = m_phase;
    switch (event) {
        case ScanEvent::kStart:
            if (p != ScanPhase::kIdle) return false;
            m_phase = ScanPhase::kStarting;
            return true;
        case ScanEvent::kApproach:
            if (p != ScanPhase::kStarting) return false;
            m_phase = ScanPhase::kApproaching;
            return true;
        case ScanEvent::kApproachEnd:
            if (p != ScanPhase::kApproaching) return false;
            m_phase = ScanPhase::kStarting;
            return true;
        case ScanEvent::kRecord:
            if (p != ScanPhase::kStarting && p != ScanPhase::kApproaching) return false;
            m_phase = ScanPhase::kRecording;
            // Cleared only here, so a START halted before it records leaves the earlier ended run
            // marked as ended.
            m_ended = false;
            return true;
        case ScanEvent::kHalt:
            if (!IsStarted()) return false;
            m_phase = ScanPhase::kIdle;
            return true;
        case ScanEvent::kStop:
            // A run that ends twice ends once.
            if (p == ScanPhase::kStopping) return false;
            // Idle is accepted too, as kHalt may already have led there. From here only kStopped
            // leads out.
            m_phase = ScanPhase::kStopping;
            return true;
        case ScanEvent::kStopped:
            if (p != ScanPhase::kStopping) return false;
            m_phase = ScanPhase::kIdle;
            m_ended = true;
            return true;
    }
    return false;
}

StartStopStep ScanStateMachine::OnStartStop(bool waiting, bool sessionRecording) const {
    if (waiting) return StartStopStep::kStopWait;
    // With an ended run's recording still open, sessionRecording is true but the phase is idle, so
    // the press starts a run.
    return sessionRecording && IsStarted() ? StartStopStep::kStopRun : StartStopStep::kStartRun;
}

PauseStep ScanStateMachine::OnPause(bool paused, bool sessionRecording) const {
    const bool recording = sessionRecording && IsStarted();
    if (!paused) return recording ? PauseStep::kHoldPiston : PauseStep::kPauseView;
    return recording ? PauseStep::kResumePiston : PauseStep::kResumeView;
}
