#pragma once
// What the live intake (reader threads, run sample list) asks of the GRAPH
// page. The page implements it; tests pass their own.
//
// The reader threads never call it per sample: they fill the intake's batch
// (graphpage/live_samples.h), which the GUI thread hands on. The session
// services come with it (the session and the drivers call those from their
// threads: none may block for long or touch a widget), so the page answers
// the session, the drivers and the intake as one object.
#include <optional>
#include <string>

#include "data/sample_record.h"
#include "graphpage/live_samples.h"
#include "instrument/session_services.h"
#include "shell/detection_modes.h"

class LiveIntakeHost : public instrument::SessionServices {
public:
    // The run's settings from the page's answers below, built in this one
    // place (live_intake.cpp): the session freezes it at START and asks it
    // outside a run.
    RunSettings CurrentRunSettings() final;
    // The page's side of the run's settings.
    virtual std::optional<RunHeader> RunHeaderSnapshot() = 0;
    virtual bool IsTimeBasedRun() = 0;
    // The opened or compared data file's run parameters; nothing without.
    virtual std::optional<Em1Settings> GetFileRunParameters() = 0;
    virtual RotorVolumes GetRotorVolumes() = 0;
    virtual bool AutoSendEventMarks() = 0;

    // The page's states the readers go by, as they stand (GUI thread). The
    // intake takes them when it starts a thread, on every refresh, and when
    // told of a change (LiveIntake::RefreshOptions).
    virtual LiveOptions CurrentLiveOptions() = 0;

    // GUI thread, from the intake's batch: one detector sample for the zero
    // calibration page; a sample entered the run list as its new tail (the
    // active data marker takes its position and, on the position axis, the
    // visible window follows); time axis: the active marker goes to this
    // sample number.
    virtual void FeedZeroCalibration(const SampleRecord& sample, DetectionMode detectionMode) = 0;
    virtual void OnRunSampleAppended(const SampleRecord& tail) = 0;
    virtual void SetActiveMarkerX(double x) = 0;

    // Posted messages: the new-samples refresh (at most once a second), the
    // end of the run (at most once per run), the one-second page tick.
    virtual void PostLiveRefresh() = 0;
    virtual void PostRunEnd() = 0;
    virtual void PostShowNextPage() = 0;
    // GUI thread: the status line, and the live X axis choice.
    virtual void SetStatusText(const std::string& text) = 0;
    virtual void SelectLiveXAxisType() = 0;
    // The device reader ended: the older scan-setup dialog goes.
    virtual void OnDeviceReaderEnded() = 0;
};
