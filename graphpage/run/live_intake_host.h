#pragma once
// What the live intake (reader threads, run sample list) asks of the GRAPH
// page. The page implements it; tests pass their own.
//
// Every method may be called from a reader thread. None may block for long
// or touch a widget: whatever shows something posts it to the GUI thread
// (platform::GuiPoster), so a post to a window that has gone is dropped.
// The session services come with it, so the page answers the session, the
// drivers and the intake as one object.
#include <optional>
#include <string>

#include "data/sample_record.h"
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

    // The page's window exists (samples are taken only then).
    virtual bool HasPageWindow() = 0;
    // 1 position axis, 0 time or samples. Same signature as the graph's
    // query, so one override answers both.
    virtual int GetXAxisType() const = 0;
    // Name of the recording's data file, for the status text ("" none).
    virtual std::string GetCurrentFileName() = 0;

    // The zero-calibration page: visible (the device reader then idles), and
    // one detector sample for it. The page takes its own page mutex, at
    // most 100 ms in FeedZeroCalibration.
    virtual bool IsZeroCalibrationPageVisible() = 0;
    virtual void FeedZeroCalibration(const SampleRecord& sample, DetectionMode detectionMode) = 0;

    // A sample entered the run list as its new tail: the active data marker
    // takes its position (and, on the position axis, the visible window
    // follows).
    virtual void OnRunSampleAppended(const SampleRecord& tail) = 0;
    // Time axis: the active marker goes to this sample number.
    virtual void SetActiveMarkerX(double x) = 0;
    // One step of the meniscus search (reader thread; drives the controller).
    virtual void FindMeniscus(const SampleRecord& sample) = 0;

    // Posted messages: the new-samples refresh (at most once a second), the
    // end of the run (at most once per run), the one-second page tick.
    virtual void PostLiveRefresh() = 0;
    virtual void PostRunEnd() = 0;
    virtual void PostShowNextPage() = 0;
    // Posted: the status line, and the live X axis choice.
    virtual void SetStatusText(const std::string& text) = 0;
    virtual void SelectLiveXAxisType() = 0;
    // The device reader ended: the older scan-setup dialog goes.
    virtual void OnDeviceReaderEnded() = 0;
};
