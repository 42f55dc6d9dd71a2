#pragma once
// What a page gets from the program: a few narrow interfaces, never the main
// window. The main window's adapter (graphpage/main_window_page_context.h)
// implements them for the running program; tests give small ones of their
// own (tests/support/test_page_context.h).
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <string>

#include "data/cal_solution.h"
#include "data/em1_settings.h"
#include "data/prefs_state.h"
#include "data/rotor_table.h"
#include "data/run_header.h"
#include "data/standalone_settings.h"
#include "shell/detection_modes.h"

class AutoSettings;
class FluorLEDSettings;
class PageZeroRoutines;
class PresetRunFile;
class QWidget;

namespace instrument {
class AcquisitionSession;
class PelkoDevice;
class VekDevice;
}  // namespace instrument

// The live run as a page sees it. The live run header stays with the run
// state: a page works on a copy and stores it back whole.
class PageRunState {
public:
    virtual ~PageRunState() = default;
    // A deep copy of the run header in force (live, else an opened file's);
    // none without one. Any thread.
    virtual std::optional<RunHeader> RunHeaderCopy() = 0;
    // Replaces the live run header's contents at once; nothing without a
    // live header. GUI thread.
    virtual void StoreRunHeader(const RunHeader& header) = 0;
    // The run parameters (event marker settings) in force; none without.
    virtual std::optional<Em1Settings> RunParameters() = 0;
    virtual ::DetectionMode DetectionMode() = 0;
    // The fluorescence LED table of the run (null when none). GUI thread.
    virtual FluorLEDSettings* FluorLeds() = 0;
    // The active preset run: the program owns the file object and its own
    // copy of the header, never the live one. Null when none. GUI thread.
    virtual PresetRunFile* ActivePreset() = 0;
    // Makes the preset-run file at path the active preset (replacing any).
    virtual PresetRunFile* OpenActivePreset(const std::string& path) = 0;
    virtual void DropActivePreset() = 0;
    // A preset run is selected and in use.
    virtual bool PresetActive() = 0;
    virtual void SetPresetActive(bool on) = 0;
    // The run goes by time (the detector behind a chromatography column).
    virtual bool IsTimeBasedRun() { return false; }
    // The run's FPLC/LC record (the live one, else a shown file's); none
    // without one. SetStandaloneSettings replaces the live one.
    virtual std::optional<StandaloneSettings> StandaloneCopy() { return std::nullopt; }
    virtual void SetStandaloneSettings(const StandaloneSettings&) {}
    // The active preset's Y and YY axes on the GRAPH page.
    virtual void ApplyPresetGraphSettings() {}
    // The calibration standard the CALIBRATE page chose for the run (none:
    // the default) and the page's choice. GUI thread.
    virtual void KeepChosenSolution(const std::optional<CalSolution>& solution, int index) {
        m_chosenSolution = solution;
        m_chosenSolutionIndex = index;
    }
    virtual std::optional<CalSolution> ChosenSolution() { return m_chosenSolution; }
    virtual int ChosenSolutionIndex() { return m_chosenSolutionIndex; }
    // The MODE page's GO TO GRAPH with a preset run opens the SCAN SETUP
    // page for the preset: that page fills from the preset, saves and goes
    // on to the GRAPH page with its action `followUp` (a navigation-bar
    // button, 0: none). The page takes the hand-over once.
    void HandScanSetupToPreset(int followUp) { m_scanSetupForPreset = followUp; }
    std::optional<int> TakeScanSetupForPreset() { return std::exchange(m_scanSetupForPreset, std::nullopt); }

private:
    std::optional<CalSolution> m_chosenSolution;
    int m_chosenSolutionIndex = 1;
    std::optional<int> m_scanSetupForPreset;
};

// prefs.cfg as the program holds it.
class PagePrefs {
public:
    virtual ~PagePrefs() = default;
    virtual const PrefsState& Prefs() = 0;
    // False when prefs.cfg is missing or empty.
    virtual bool LoadPrefs() = 0;
    virtual bool SavePrefs() = 0;
    // A trace switch (PrefsState::showTrace order) of the GRAPH page.
    virtual void SetShowTrace(int trace, bool on) = 0;
    virtual void SetDualUvAlternating(bool on) = 0;
    // The run's user: the user's run settings to the event marker, header,
    // piston and detector; the user's calibration (or the default) to the
    // session.
    virtual bool LoadUserSettings() = 0;
    virtual void LoadUserCalibration(const std::string& userName) = 0;
};

// The acquisition session and its devices. The shared pointer keeps the
// session (and its drivers) alive while a page works with it; the driver
// pointers are the session's and valid only while it is held. All null
// without a session.
class PageDevices {
public:
    virtual ~PageDevices() = default;
    virtual std::shared_ptr<instrument::AcquisitionSession> Session() = 0;
    virtual instrument::VekDevice* Controller() = 0;
    virtual instrument::PelkoDevice* Detector() = 0;
};

// Page switching. The request is queued: the switch runs from the event
// loop once the asking handler has returned; a modal page that asks ends
// first. The latest request before the switch runs wins.
class PageSwitching {
public:
    virtual ~PageSwitching() = default;
    virtual void RequestPage(int pageCode) = 0;
    // Forward requests (PageForwardRequest): a page that may not jump
    // straight on sets one and goes to the MODE page, which takes the first
    // set (in PageForwardRequest order, cleared) as it is shown; -1 none.
    virtual void SetForwardRequest(int request) = 0;
    virtual int TakeForwardRequest() = 0;
    // The GRAPH page, then (once it is up) the GRAPH page's own action of
    // its navigation-bar button `button` (0: none).
    virtual void RequestGraphPage(int button) = 0;
    // The GRAPH page's action of `button`, to run when a page's forward
    // request next brings the GRAPH page up (through the MODE page); a
    // request for any page other than MODE or GRAPH drops it.
    virtual void SetGraphFollowUp(int /*button*/) {}
    // File | Compare Data Sets of the GRAPH page, once it is up.
    virtual void RequestCompareDataSets() {}
};

// Telling the user.
class PageMessages {
public:
    virtual ~PageMessages() = default;
    // Any thread: the text is shown later from the GUI thread, once per
    // distinct text not yet seen.
    virtual void QueueError(const std::string& text) = 0;
    // A message box (caption, text, MB_ type) over the program's window;
    // returns the button. Off the GUI thread the text is queued as an error
    // and 0 comes back at once.
    virtual int ShowMessage(const std::string& caption, const std::string& text, unsigned type) = 0;
};

// The AUTO page's record and the GRAPH page's routine starter. GUI thread.
class PageAutoRoutines {
public:
    virtual ~PageAutoRoutines() = default;
    // The program's one record of the AUTO page's choices and routines.
    virtual AutoSettings& Auto() = 0;
    virtual bool IsTimeBasedRun() = 0;
    // Runs the record's routine of that kind (AirRinseRoutineKind 1 dry, 2
    // before run) in the air/rinse dialog and returns when it has ended;
    // nothing without a session, for a time-based run, or when the routine
    // is absent or disabled.
    virtual void RunAirRinseRoutine(int kind) = 0;
    // With C-1 on: saves an open AUTO page, optionally reminds the user to
    // remove the rinse adaptor, then runs the before-run routine. False
    // when the AUTO page refused its inputs.
    virtual bool RunCleaningRoutine(bool showReminder) = 0;
    // The open AUTO page's save (validates and stores its inputs); empty
    // once the page has gone.
    virtual void SetOpenAutoPageSave(std::function<bool()> save) = 0;
};

// What the scan setup pages reach of the GRAPH page beyond the run state:
// the tube's geometry, the run switches the setup decides and the GRAPH
// page's own steps on leaving. GUI thread.
class PageScanSetup {
public:
    virtual ~PageScanSetup() = default;
    // prefs.cfg [scan] maxdist as the GRAPH page keeps it, mm.
    virtual double MaxDist() = 0;
    // The maximum distance less the run rotor's top-of-tube distance, mm.
    virtual double DefaultScanDistance() = 0;
    virtual const RotorTable* Rotors() = 0;
    // Why the rotor table did not load (the loader's text naming the file);
    // empty when it did.
    virtual std::string RotorTableFailure() { return {}; }
    virtual RotorVolumes Volumes() = 0;
    virtual bool IsTimeBasedRun() = 0;
    // A live run header that names no rotor takes the table's first (until
    // a page names one).
    virtual void EnsureRunRotor() = 0;
    virtual bool RecoverDeadVolume() = 0;
    virtual void SetRecoverDeadVolume(bool on) = 0;
    virtual void SetSendEventMarks(bool on) = 0;
    // The save lengthened the total distance to a whole last fraction.
    virtual void SetStopExtended(bool on) = 0;
    // The position axis spans 0..mm.
    virtual void ApplyXAxisRange(double mm) = 0;
    virtual bool IsDisplaySuspended() = 0;
    virtual void SetDisplaySuspended(bool on) = 0;
    // A finished run leaves the live display paused; a page handing over to
    // the GRAPH page or the ZERO page beside it lets the readings in again.
    virtual void ResumeLiveDisplay() {}
    // While paused the GRAPH page's readers leave the controller's packets
    // to the page's own device work.
    virtual void SetReadersPaused(bool paused) = 0;
    // The controller's counts read by a setup page become the GRAPH page's
    // latest sample (SAMPLE A, SOURCE A, SAMPLE B, SOURCE B).
    virtual void SetLatestCounts(double, double, double, double) {}
    // The GRAPH page rereads the user's settings file into the run and takes
    // them as handed over by the setup page.
    virtual bool HandOverUserRunSettings() = 0;
    // A measured tube length becomes maxdist (kept and in prefs.cfg).
    virtual void SaveMaxTubeDistance(double mm) = 0;
    // Writes the run's settings as a preset-run file at path; false (with
    // the writer's message) when it cannot.
    virtual bool WritePresetFile(const std::string& path, double scanDistance, double maxVolume, double tubingLength,
                                 double volumePerMm) = 0;
    // The controller took no settings: the user is asked to switch it off
    // and on, and the link is opened again (modal).
    virtual void ShowRepowerFractionatorDialog() {}
};

// What the pages around a run (PRE-RUN, POST-RUN, START, shutdown) reach of
// the GRAPH page. GUI thread.
class PageRunPages {
public:
    virtual ~PageRunPages() = default;
    // The GRAPH page's current file name (the run's name).
    virtual std::string CurrentFileName() = 0;
    virtual void SetCurrentFileName(const std::string& name) = 0;
    virtual bool IsCoreUser() = 0;
    virtual bool IsTimeBasedRun() = 0;
    // The page object the switcher keeps for a PageCode; null when none.
    virtual QWidget* PageObject(int pageCode) = 0;
    // A recording has ended and waits for its save question. One that
    // recorded no row has nothing to save: it is ended here (false).
    virtual bool HasRecordedRun() = 0;
    // The save-as dialog over the run's name; empty when cancelled.
    virtual std::string PromptDataFileName() = 0;
    // Writes the recording as a data file (temp file removed), remembers its
    // folder, says so in the status line and saves prefs.cfg; false when
    // nothing was written (the recording is kept as it was).
    virtual bool SaveRecordedRun(const std::string& path) = 0;
    // Ends the recording; its temp file stays for Rescue Lost Data. False,
    // with *why, when the temp file cannot take every row (full disk): the
    // recording is kept as it was, nothing dropped.
    virtual bool KeepRecordedRun(std::string* why) = 0;
    // The next START on the GRAPH page first resets the live display.
    virtual void SetIdenticalRunPending() = 0;
    virtual void ShowScanButtons() = 0;
    // The run buttons as a newly set-up run starts from them.
    virtual void ResetRunButtons() = 0;
    // The piston goes back to the upper limit once the GRAPH page is up
    // (nothing without a controller or in a time-based run).
    virtual void PostReturnToUpperLimit() = 0;
    // The readers stop and the program ends.
    virtual void Quit() = 0;
    // The program closes as its close box closes it once answered (a run
    // stops, the recording is kept), from the event loop.
    virtual void CloseProgram() {}
};

struct PageContext {
    PageRunState& run;
    PagePrefs& prefs;
    PageDevices& devices;
    PageSwitching& pages;
    PageMessages& messages;
    // The start folder: settings, Text Files/, Users/.
    std::string startDir;
    // The window pages and their boxes sit on (the GRAPH page's).
    QWidget* window = nullptr;
    // Null where no GRAPH page offers them (tests that need none).
    PageAutoRoutines* routines = nullptr;
    // The GRAPH page's zero routines (pages/page_zero_routines.h); null in
    // tests that build pages without it.
    PageZeroRoutines* zero = nullptr;
    // Null where no GRAPH page stands behind the pages.
    PageScanSetup* scanSetup = nullptr;
    // Null where no GRAPH page stands behind the pages.
    PageRunPages* runPages = nullptr;
};
