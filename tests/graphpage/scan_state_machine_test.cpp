// The START/STOP/PAUSE state machine: every event in every phase, and what
// the START/STOP and PAUSE buttons do in each.
#include "graphpage/run/scan_state_machine.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using P = ScanPhase;
using E = ScanEvent;

// Drives a fresh machine into a phase by the events the run goes through.
void DriveTo(ScanStateMachine& m, P phase, bool ended) {
    if (ended) {
        m.Apply(E::kStart);
        m.Apply(E::kRecord);
        m.Apply(E::kStop);
        m.Apply(E::kStopped);
    }
    const std::vector<E> path = phase == P::kStarting      ? std::vector<E>{E::kStart}
                                : phase == P::kApproaching ? std::vector<E>{E::kStart, E::kApproach}
                                : phase == P::kRecording   ? std::vector<E>{E::kStart, E::kRecord}
                                : phase == P::kStopping    ? std::vector<E>{E::kStop}
                                                           : std::vector<E>{};
    for (E e : path) EXPECT_TRUE(m.Apply(e));
}

}  // namespace

TEST(ScanStateMachine, EveryEventInEveryPhase) {
    struct Case {
        P from;
        bool ended;
        E event;
        bool taken;
        P to;
        bool endedAfter;
    };
    const Case cases[] = {
        // START only from no run; an ended run stays on the page until the next recording.
        {P::kIdle, false, E::kStart, true, P::kStarting, false},
        {P::kIdle, true, E::kStart, true, P::kStarting, true},
        {P::kStarting, false, E::kStart, false, P::kStarting, false},
        {P::kRecording, false, E::kStart, false, P::kRecording, false},
        {P::kStopping, false, E::kStart, false, P::kStopping, false},
        // The approach is a part of the start.
        {P::kStarting, true, E::kApproach, true, P::kApproaching, true},
        {P::kIdle, false, E::kApproach, false, P::kIdle, false},
        {P::kRecording, false, E::kApproach, false, P::kRecording, false},
        {P::kApproaching, false, E::kApproachEnd, true, P::kStarting, false},
        {P::kStarting, false, E::kApproachEnd, false, P::kStarting, false},
        // The recording begins from the start (the approach may be cut short
        // by a run without one) and clears the ended run.
        {P::kStarting, true, E::kRecord, true, P::kRecording, false},
        {P::kApproaching, true, E::kRecord, true, P::kRecording, false},
        {P::kIdle, true, E::kRecord, false, P::kIdle, true},
        {P::kStopping, false, E::kRecord, false, P::kStopping, false},
        // A halt ends a started run without its end steps.
        {P::kStarting, true, E::kHalt, true, P::kIdle, true},
        {P::kApproaching, false, E::kHalt, true, P::kIdle, false},
        {P::kRecording, false, E::kHalt, true, P::kIdle, false},
        {P::kIdle, false, E::kHalt, false, P::kIdle, false},
        {P::kStopping, false, E::kHalt, false, P::kStopping, false},
        // The end steps run once, from wherever the run was.
        {P::kRecording, false, E::kStop, true, P::kStopping, false},
        {P::kIdle, false, E::kStop, true, P::kStopping, false},
        {P::kStarting, false, E::kStop, true, P::kStopping, false},
        {P::kStopping, false, E::kStop, false, P::kStopping, false},
        {P::kStopping, false, E::kStopped, true, P::kIdle, true},
        {P::kRecording, false, E::kStopped, false, P::kRecording, false},
        {P::kIdle, false, E::kStopped, false, P::kIdle, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << int(c.from) << " ended " << c.ended << " event "
                                        << int(c.event));
        ScanStateMachine m;
        DriveTo(m, c.from, c.ended);
        ASSERT_EQ(m.Phase(), c.from);
        ASSERT_EQ(m.HasEndedRun(), c.ended);
        EXPECT_EQ(m.Apply(c.event), c.taken);
        EXPECT_EQ(m.Phase(), c.to);
        EXPECT_EQ(m.HasEndedRun(), c.endedAfter);
    }
}

TEST(ScanStateMachine, QueriesFollowThePhase) {
    struct Case {
        P phase;
        bool started, approaching, stopping;
    };
    for (const Case& c : {Case{P::kIdle, false, false, false}, Case{P::kStarting, true, false, false},
                          Case{P::kApproaching, true, true, false}, Case{P::kRecording, true, false, false},
                          Case{P::kStopping, false, false, true}}) {
        SCOPED_TRACE(int(c.phase));
        ScanStateMachine m;
        DriveTo(m, c.phase, false);
        EXPECT_EQ(m.IsStarted(), c.started);
        EXPECT_EQ(m.IsApproaching(), c.approaching);
        EXPECT_EQ(m.IsStopping(), c.stopping);
    }
}

TEST(ScanStateMachine, WhatStartStopAndPauseDo) {
    struct Case {
        P phase;
        bool waiting, sessionRecording, paused;
        StartStopStep startStop;
        PauseStep pause;
    };
    const Case cases[] = {
        // A wait in progress ends first, whatever the phase.
        {P::kStarting, true, false, false, StartStopStep::kStopWait, PauseStep::kPauseView},
        {P::kRecording, true, true, false, StartStopStep::kStopWait, PauseStep::kHoldPiston},
        // A recording run stops; its piston holds and goes on with PAUSE.
        {P::kRecording, false, true, false, StartStopStep::kStopRun, PauseStep::kHoldPiston},
        {P::kRecording, false, true, true, StartStopStep::kStopRun, PauseStep::kResumePiston},
        // An ended run's recording stays open (until saved): not a run.
        {P::kIdle, false, true, true, StartStopStep::kStartRun, PauseStep::kResumeView},
        {P::kIdle, false, false, false, StartStopStep::kStartRun, PauseStep::kPauseView},
        {P::kStopping, false, true, false, StartStopStep::kStartRun, PauseStep::kPauseView},
        // START on its way with an earlier run's recording still open.
        {P::kStarting, false, true, false, StartStopStep::kStopRun, PauseStep::kHoldPiston},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "phase " << int(c.phase) << " waiting " << c.waiting << " recording "
                                        << c.sessionRecording << " paused " << c.paused);
        ScanStateMachine m;
        DriveTo(m, c.phase, false);
        EXPECT_EQ(m.OnStartStop(c.waiting, c.sessionRecording), c.startStop);
        EXPECT_EQ(m.OnPause(c.paused, c.sessionRecording), c.pause);
    }
}
