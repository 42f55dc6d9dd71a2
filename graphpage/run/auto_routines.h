#pragma once
// The GRAPH page's AUTO record (AutoSettings) and what runs from it: the
// choices a scan run reads, the routine starter, and the save of an AUTO
// page that is open. The air/rinse dialog lives in a higher folder; app/
// registers the starter that runs it (SetAirRinseStarter). GUI thread.
#include <functional>
#include <string>

#include "data/air_rinse_defaults.h"
#include "data/auto_settings.h"
#include "pages/page_context.h"
#include "graphpage/run/scan_host.h"

class RunState;

// Runs the routine of a kind (1 dry, 2 before run) of the context's AUTO
// record in the air/rinse dialog, returning when it has ended.
using AirRinseStarter = std::function<void(PageContext& context, int kind)>;
void SetAirRinseStarter(AirRinseStarter starter);

// What the routines ask of the GRAPH page (GraphPageHosts answers).
class AutoRoutinesHost {
public:
    virtual ~AutoRoutinesHost() = default;
    // The cleaning routine as the scan run does it.
    virtual bool RunCleaningRoutine(bool showReminder) = 0;
};

class AutoRoutines : public PageAutoRoutines {
public:
    // run: the page's run state (whether the run is time-based).
    AutoRoutines(AutoRoutinesHost& page, const RunState& run) : m_page(page), m_run(run) {}
    // What the routine dialog is given: the page builds it after the
    // routines and wires it here, and clears it before it goes.
    void SetPageContext(PageContext* context) { m_context = context; }

    // PageAutoRoutines
    AutoSettings& Auto() override { return m_auto; }
    bool IsTimeBasedRun() override;
    void RunAirRinseRoutine(int kind) override;
    bool RunCleaningRoutine(bool showReminder) override;
    void SetOpenAutoPageSave(std::function<bool()> save) override { m_openAutoPageSave = std::move(save); }

    // An open AUTO page stores its inputs; true when none is open.
    bool SaveAutoPageIfOpen();
    // What a scan run uses; recover comes from the run state.
    ScanAutoChoices Choices(bool recoverDeadVolume) const;
    // The routines' prefs.cfg defaults (every prefs load).
    void ApplyPrefsDefaults(const AirRinseDefaults& defaults) { m_auto.ApplyPrefsDefaults(defaults); }
    // The user's stored choices ("[user_settings]"); nothing when the file
    // is missing or empty.
    void LoadUserChoices(const std::string& settingsPath, const AirRinseDefaults& defaults);

private:
    AutoRoutinesHost& m_page;
    const RunState& m_run;
    PageContext* m_context = nullptr;
    AutoSettings m_auto;
    std::function<bool()> m_openAutoPageSave;
};
