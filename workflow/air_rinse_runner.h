#pragma once
// Walks one air/rinse routine on the fractionator: each Air or Rinse step
// opens its valve for the step's seconds (the controller times the valve
// itself), a Pause only takes its time. Plain logic for a worker thread: the
// dialog (air_rinse_dlg.h) runs it through the device-job runner.
//
// A stop is looked at before every step and ends the walk at once: nothing
// is sent after it, and it never waits for a long step to run out (a valve
// already open closes by the controller's own timer). Kinds 1 and 2 end after
// the last step's time; the pressure test (kind 3) starts again from its
// first step until it is stopped.
#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>

#include "data/air_rinse_routine.h"

// How a step reaches the controller.
class AirRinseValves {
public:
    enum class Sent {
        kSent,
        kNoController,  // no session or no controller driver: nothing sent
        kLockTimeout,   // the session stayed busy: nothing sent
        kRefused,       // the driver refused the command (link closed, time out of range)
        kLinkLost,      // the controller's cable was pulled: the page tells of the loss itself
    };
    virtual ~AirRinseValves() = default;
    // stepKind kStepAir or kStepRinse.
    virtual Sent OpenValve(int stepKind, float seconds, std::stop_token stop) = 0;
};

struct AirRinseProgress {
    int step = -1;             // index of the step in progress
    double routineLeft = 0.0;  // seconds of this step and the later ones
    double stepLeft = 0.0;
};

enum class AirRinseEnd {
    kFinished,      // the last step has run out (kinds 1 and 2)
    kStopped,       // STOP, the space bar, or the dialog went
    kEmpty,         // no time at all: nothing to run
    kNoController,  // no session or controller at a step: nothing more sent
    kLockTimeout,
    kRefused,
    kLinkLost,  // the controller went at a step: nothing more sent, no message of its own
};

struct AirRinseResult {
    AirRinseEnd end = AirRinseEnd::kFinished;
    int step = -1;       // the step that ended the walk (kLockTimeout, kRefused)
    int stepsSent = 0;   // valve commands that went out
    // For the user when the walk ended on a fault; empty otherwise.
    std::string message;
};

class AirRinseRunner {
public:
    // Progress goes out at most this often.
    static constexpr std::chrono::milliseconds kProgressInterval{200};

    AirRinseRunner(AirRinseRoutine routine, int kind) : m_routine(std::move(routine)), m_kind(kind) {}

    // Walks the routine until it ends or stop is requested. progress (may be
    // empty) is called on this thread.
    AirRinseResult Run(std::stop_token stop, AirRinseValves& valves,
                       const std::function<void(const AirRinseProgress&)>& progress) const;

    // Seconds left of the routine from step `step` with `stepLeft` of it to go
    // (the later steps of this cycle counted whole).
    double RemainingFrom(int step, double stepLeft) const;

private:
    AirRinseRoutine m_routine;
    int m_kind;
};

namespace instrument {
class AcquisitionSession;
}

// The session's controller driver, each command under the session mutex.
// The mutex is waited for in bounded tries; a command never goes out
// without it.
class SessionValves : public AirRinseValves {
public:
    static constexpr std::chrono::milliseconds kLockWait{100};
    static constexpr int kLockTries = 20;

    // session may be null (then every step finds no controller).
    explicit SessionValves(std::shared_ptr<instrument::AcquisitionSession> session) : m_session(std::move(session)) {}
    Sent OpenValve(int stepKind, float seconds, std::stop_token stop) override;

private:
    std::shared_ptr<instrument::AcquisitionSession> m_session;
};
