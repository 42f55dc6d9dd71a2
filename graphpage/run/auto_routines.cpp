/*
 * Connects the automatic routines to what carries them out: cleaning goes to the page, air rinse
 * to a starter installed from outside, and scan choices are gathered from the stored settings.
 */
#include "graphpage/run/auto_routines.h"

#include <utility>

#include "graphpage/run_state.h"
#include "platform/file_system.h"
#include "shell/filedata.h"

namespace {
// Built on first use, so it exists even if SetAirRinseStarter runs during static initialization.
AirRinseStarter& Starter() {
    static AirRinseStarter starter;
    return starter;
}
}  // namespace

void SetAirRinseStarter(AirRinseStarter starter) { Starter() = std::move(starter); }

bool AutoRoutines::IsTimeBasedRun() { return m_run.TimeBased(); }

void AutoRoutines::RunAirRinseRoutine(int kind) {
    // Does nothing until both a context and a starter are set.
    if (m_context && Starter()) Starter()(*m_context, kind);
}

bool AutoRoutines::RunCleaningRoutine(bool showReminder) { return m_page.RunCleaningRoutine(showReminder); }

bool AutoRoutines::SaveAutoPageIfOpen() {
    // A copy: the save may end the page, which clears the member.
    std::function<bool()> save = m_openAutoPageSave;
    // No open page counts as saved.
    return !save || save();
}

ScanAutoChoices AutoRoutines::Choices(bool recoverDeadVolume) const {
    ScanAutoChoices choices;
    choices.airDuringDescent = m_auto.airDuringDescent;
    choices.collectorEndPulse = m_auto.collectorEndPulse;
    choices.cleaning = m_auto.cleaning;
    choices.recoverDeadVolume = recoverDeadVolume;
    const AirRinseRoutine* beforeRun = m_auto.Routine(kRoutineBeforeRun);
    // A routine that exists but is disabled counts as none.
    choices.hasBeforeRunRoutine = beforeRun && !beforeRun->IsDisabled();
    choices.airDescentSeconds = m_auto.airDescentSeconds;
    return choices;
}

void AutoRoutines::LoadUserChoices(const std::string& settingsPath, const AirRinseDefaults& defaults) {
    // No path or an empty file leaves the current choices untouched.
    if (settingsPath.empty() || platform::FileSize(settingsPath) == 0) return;
    filedata file(settingsPath);
    m_auto.LoadFromUserSection(defaults, file);
}
