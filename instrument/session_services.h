#pragma once
// What the acquisition session, its fraction tracker and its event marker
// ask of the main window, beyond what the drivers ask (DetectorServices).
// The main window implements it; tests pass their own. Reader threads call
// it: implementations must not touch widgets directly.
#include <optional>
#include <string>

#include "data/data_file_writer.h"
#include "data/run_settings.h"
#include "instrument/detector_services.h"

namespace instrument {

class SessionServices : public DetectorServices {
public:
    // The run's settings as the main window holds them now (mode, time base,
    // a copy of the live run header, the data file's run parameters, rotor
    // volumes, automatic marks); the session adds its event marker's block.
    // Asked at START, whose value the run then keeps, and outside a run.
    virtual RunSettings CurrentRunSettings() = 0;
    // The AUTO page's recover-dead-volume selection: the user may change it
    // during the run and until the data file is saved.
    virtual bool RecoverDeadVolume() = 0;

    // Event marks: states of the run in progress, not settings.
    virtual bool IsMeniscusSearching() = 0;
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
