#pragma once
// What a recording and the data-file writers ask of the acquisition session
// and the GRAPH page. The session implements it; tests pass their own. A
// recording asks the run's settings once, at its start (RunSettingsNow), and
// keeps them for the run.
#include <optional>
#include <string>

#include "data/data_file_writer.h"
#include "data/em1_settings.h"
#include "data/run_header.h"
#include "shell/detection_modes.h"

// Icons of the message box, as its type values.
inline constexpr unsigned kMessageIconError = 16;
inline constexpr unsigned kMessageIconInformation = 64;

class RecordingHost {
public:
    virtual ~RecordingHost() = default;

    // The detection mode in force (0..7) and whether the run is time-based.
    virtual DetectionMode GetDetectionMode() = 0;
    virtual bool IsTimeBasedRun() = 0;
    // A copy of the live run header; nothing without one.
    virtual std::optional<RunHeader> RunHeaderSnapshot() = 0;
    // The AUTO page's recover-dead-volume selection (the dead volume is
    // appended as the last fraction). Asked when the data file is written:
    // the user may change it until then.
    virtual bool RecoverDeadVolume() = 0;

    // A copy of the event marker's run parameters; nothing without an event
    // marker. A time-based run has no start distance.
    virtual std::optional<Em1Settings> GetRunParameters() = 0;
    // The event marker's dead-volume distance (mm); 0 without one.
    virtual double GetDeadVolumeDistance() = 0;

    // Replaces the fraction tracker by a new one (a recording starts).
    virtual void NewFractionTracker() = 0;
    virtual bool HasFractionTracker() = 0;
    // Gives the tracker the position; when a new fraction begins there,
    // true with its number and the current fraction's volume (ml).
    virtual bool TakeNewFraction(double position, int& number, double& volume) = 0;
    // The volume of a fraction code as the buffered writers print it;
    // nothing without a fraction tracker.
    virtual std::optional<double> GetFractionVolume(int code) = 0;

    // The header block's inputs as they stand now.
    virtual HeaderBlockContext GetHeaderContext() = 0;

    // A message box for the user, called on the GUI thread (caption "Error"
    // with kMessageIconError, or "Success" with kMessageIconInformation).
    virtual void ShowMessage(const std::string& caption, const std::string& text, unsigned icon) = 0;
    // An error found on a reader or flush thread: must not block; the GUI
    // thread shows it later.
    virtual void QueueErrorMessage(const std::string& text) = 0;
};
