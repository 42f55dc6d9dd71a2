#pragma once
// What the live intake (reader threads, run sample list) and the session it
// builds ask of the GRAPH page, and what they tell it. The page implements
// it; tests pass their own.
//
// Every call comes on the GUI thread. The workers (readers, the detector's
// warm-up, the port search) ask the intake's relay of the session services
// (instrument/session_services.h), which answers them from the LiveOptions
// value the GUI thread takes here (graphpage/live_samples.h), and hands
// what they tell on to the GUI thread. The readers fill the intake's batch,
// which the GUI thread hands on.
#include <string>

#include "data/sample_record.h"
#include "graphpage/live_samples.h"
#include "shell/detection_modes.h"

class LiveIntakeHost {
public:
    virtual ~LiveIntakeHost() = default;

    // The page's states and its answers as they stand. withFiles: with the
    // settings files' paths (LiveOptions::runUserSettingsPath,
    // lastUserFolder), which read files; without them they may stay empty.
    // The intake takes it when the GUI thread has done its work (before it
    // sleeps), keeping it only when it changed; the meniscus flag is the
    // intake's own (LiveIntake::SetMeniscusSearching).
    virtual LiveOptions CurrentLiveOptions(bool withFiles) = 0;
    // settings.txt of a user (a GUI-thread ask of the session).
    virtual std::string GetUserSettingsPath(const std::string& user) = 0;

    // What the session and the drivers tell the page (from a worker, the
    // intake posts it here): the status lamps; an error text for the error
    // queue; a message (shown at once; a worker's goes to the error queue);
    // a ZA-1 trigger's START/STOP; the session is going.
    virtual void SetStatusLamps(bool on) = 0;
    virtual void QueueErrorMessage(const std::string& text) = 0;
    virtual void ShowMessage(const std::string& caption, const std::string& text, unsigned icon) = 0;
    virtual void StartStopScan() = 0;
    virtual void OnSessionClosing() = 0;

    // From the intake's batch: one detector sample for the zero calibration
    // page; a sample entered the run list as its new tail (the active data
    // marker takes its position and, on the position axis, the visible
    // window follows); time axis: the active marker goes to this sample
    // number.
    virtual void FeedZeroCalibration(const SampleRecord& sample, DetectionMode detectionMode) = 0;
    virtual void OnRunSampleAppended(const SampleRecord& tail) = 0;
    virtual void SetActiveMarkerX(double x) = 0;

    // Posted messages: the new-samples refresh (at most once a second), the
    // end of the run (at most once per run), the one-second page tick.
    virtual void PostLiveRefresh() = 0;
    virtual void PostRunEnd() = 0;
    virtual void PostShowNextPage() = 0;
    // The status line, and the live X axis choice.
    virtual void SetStatusText(const std::string& text) = 0;
    virtual void SelectLiveXAxisType() = 0;
    // The device reader ended: the older scan-setup dialog goes.
    virtual void OnDeviceReaderEnded() = 0;
};
