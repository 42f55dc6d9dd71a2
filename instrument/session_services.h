#pragma once
// What the acquisition session, its fraction tracker and its event marker
// ask of the main window, beyond what the drivers ask (DetectorServices).
// The main window implements it; tests pass their own. Reader threads call
// it: implementations must not touch widgets directly.
#include <optional>
#include <string>

#include "data/data_file_writer.h"
#include "data/em1_settings.h"
#include "data/rotor_table.h"
#include "data/run_header.h"
#include "instrument/detector_services.h"

namespace instrument {

class SessionServices : public DetectorServices {
public:
    // The live run header, or null. GUI thread: the page changes it there.
    virtual const RunHeader* GetRunHeader() = 0;
    // A copy of the live run header, for the readers: the page makes it
    // under the lock it changes the header under.
    virtual std::optional<RunHeader> RunHeaderSnapshot() {
        const RunHeader* header = GetRunHeader();
        return header ? std::optional<RunHeader>(*header) : std::nullopt;
    }
    virtual bool IsTimeBasedRun() = 0;
    // The run's fraction settings when no session event marker holds them
    // (the opened or compared data file's); nothing when there are none.
    virtual std::optional<Em1Settings> GetFileRunParameters() = 0;
    // The AUTO page's recover-dead-volume selection.
    virtual bool RecoverDeadVolume() = 0;

    // Event marks.
    virtual bool IsMeniscusSearching() = 0;
    virtual bool AutoSendEventMarks() = 0;
    virtual RotorVolumes GetRotorVolumes() = 0;
    virtual int GetManualFractionCount() = 0;
    // The GRAPH page's START/STOP action (a ZA-1 trigger, on a reader thread).
    virtual void StartStopScan() = 0;

    // The header block's inputs that belong to the page (software version,
    // rotor table, LED rows, standalone settings, distances); the session
    // adds its own.
    virtual HeaderBlockContext GetPageHeaderContext() = 0;

    // The program-wide message box; from a worker it must not block long.
    virtual void ShowMessage(const std::string& caption, const std::string& text, unsigned icon) = 0;
    // The session is going: hide SAVE GRAPH DATA, drop page references to
    // the controller driver.
    virtual void OnSessionClosing() = 0;
};

}  // namespace instrument
