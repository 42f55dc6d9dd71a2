#pragma once
// What a page gets from the program: a few narrow interfaces, never the main
// window. The main window's adapter (graphpage/main_window_page_context.h)
// implements them for the running program; tests give small ones of their
// own (tests/support/test_page_context.h).
#include <memory>
#include <optional>
#include <string>

#include "data/em1_settings.h"
#include "data/prefs_state.h"
#include "data/run_header.h"

class FluorLEDSettings;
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
    virtual int DetectionMode() = 0;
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
};
