/*
 * Answers the settings loaders by passing each request on to the page's run state, rinse routines,
 * scan control, session or devices. Nothing is cached: the session, controller driver or detector
 * is looked up anew on each call, so an answer holds only for that moment. Where one of them is
 * absent, queries return an empty optional or false and the session setters do nothing. The
 * calibration methods do more than forward, since they can create the default standard and store
 * it in the session.
 */
#include "graphpage/graph_page_settings.h"

#include "data/led_timing_settings.h"
#include "data/run_header.h"
#include "graphpage/run/live_intake.h"
#include "graphpage/run/scan_control.h"
#include "graphpage/tarvolin_dlg.h"
#include "instrument/acquisition_session.h"
#include "instrument/default_calibration.h"
#include "instrument/event_marker.h"
#include "instrument/pelko_device.h"
#include "instrument/vek_device.h"
#include "shell/big_message_box.h"
#include "shell/filedata.h"
#include "shell/user_folders.h"

std::string GraphPageSettings::StartDir() { return m_page.StartDir(); }

RunHeader* GraphPageSettings::GetRunHeader() { return m_page.Run().LiveRunHeader(); }

void GraphPageSettings::StoreRunHeader(const RunHeader& header) { m_page.Run().StoreRunHeader(header); }

// The run takes ownership of the fresh, default-built header, so the pointer handed back is asked
// from the run and the caller must not delete it.
RunHeader* GraphPageSettings::InstallNewRunHeader() {
    m_page.Run().SetRunHeader(std::make_unique<RunHeader>());
    return m_page.Run().LiveRunHeader();
}

DetectionMode GraphPageSettings::GetDetectionMode() { return m_page.Run().DetectionMode(); }

bool GraphPageSettings::IsTimeBasedRun() { return m_page.Run().TimeBased(); }

FluorLEDSettings* GraphPageSettings::GetFluorLedSettings() { return m_page.Run().GetFluorLedSettings(); }

const StandaloneSettings* GraphPageSettings::GetStandaloneSettings() { return m_page.Run().GetStandaloneSettings(); }

// Slots count from 0 here and routines from 1, so slot 0 reads routine 1. A missing routine gives
// an empty optional, which differs from a routine that exists but is disabled.
std::optional<AirRinseRoutineState> GraphPageSettings::GetAirRinseRoutine(int slot) {
    const AirRinseRoutine* routine = m_page.Routines().Auto().Routine(slot + 1);
    if (!routine) return std::nullopt;
    return AirRinseRoutineState{routine->GetText(), routine->IsDisabled()};
}

// Uses the same shift as the getter, so what is written to slot 2 goes to routine 3 and is read
// back from there.
void GraphPageSettings::SetAirRinseRoutine(int slot, const AirRinseRoutineState& routine) {
    m_page.Routines().Auto().SetRoutine(slot + 1, routine.text, routine.disabled);
}

void GraphPageSettings::SetRecoverDeadVolume(bool on) { m_page.Run().SetRecoverDeadVolume(on); }

void GraphPageSettings::SetAutoSendEventMarks(bool on) { m_page.Run().SetAutoSendEventMarks(on); }

bool GraphPageSettings::TotalDistanceAdjusted() { return m_page.Run().StopExtended(); }

RotorVolumes GraphPageSettings::GetRotorVolumes() { return m_page.Run().GetRotorVolumes(); }

std::optional<Em1Settings> GraphPageSettings::GetRunParameters() { return m_page.Run().RunParameters(); }

bool GraphPageSettings::HasSession() { return m_page.Hosts().GetSession() != nullptr; }

bool GraphPageSettings::HasControllerDriver() { return m_page.Run().ControllerDriver() != nullptr; }

std::optional<Em1Settings> GraphPageSettings::GetEventMarkerSettings() {
    auto session = m_page.Hosts().GetSession();
    if (!session) return std::nullopt;
    return session->EnsureEventMarker().Settings();
}

void GraphPageSettings::SetEventMarkerSettings(const Em1Settings& settings) {
    if (auto session = m_page.Hosts().GetSession()) session->EnsureEventMarker().SetSettings(settings);
}

// Empty both without a controller driver and when the driver has no last packet to give; a caller
// needing the difference asks HasControllerDriver. The pair is iScanSpeed first, ucATODGain
// second.
std::optional<std::pair<int16_t, uint8_t>> GraphPageSettings::GetLastControllerSetup() {
    instrument::VekDevice* vek = m_page.Run().ControllerDriver();
    if (!vek) return std::nullopt;
    std::optional<instrument::Cmd0SettingsPacket> packet = vek->GetLastCmd0();
    if (!packet) return std::nullopt;
    return std::make_pair(packet->iScanSpeed, packet->ucATODGain);
}

// False also covers having no detector, so it does not prove that new firmware is present.
bool GraphPageSettings::HasOlderFirmwareDetector() {
    instrument::PelkoDevice* detector = m_page.Run().DetectorDevice();
    return detector && !detector->IsNewFirmware();
}

std::optional<int> GraphPageSettings::GetDetectorAveraging() {
    instrument::PelkoDevice* detector = m_page.Run().DetectorDevice();
    if (!detector) return std::nullopt;
    return detector->GetAveraging();
}

bool GraphPageSettings::SetPistonSpeed(double mmPerSecond) { return m_page.Scan().SetPistonSpeed(mmPerSecond); }

bool GraphPageSettings::SendDetectorSettings(const LedTimingSettings& timing) {
    // The null check short-circuits: without a detector nothing is sent and the result is false,
    // the same as a failed send.
    instrument::PelkoDevice* detector = m_page.Run().DetectorDevice();
    return detector && detector->SendSettings(timing.period, timing.led1OnTime, timing.led2OnTime, timing.led3OnTime,
                                              static_cast<int>(timing.framesAveraged),
                                              static_cast<int>(timing.sensitivity));
}

std::optional<CalSolution> GraphPageSettings::GetSessionSolution(bool createWhenMissing) {
    auto session = m_page.Hosts().GetSession();
    if (!session) return std::nullopt;
    std::optional<CalSolution> solution = session->GetStandardSolution();
    // Only a caller passing createWhenMissing changes the session here: the default is stored as
    // well as returned. If creating it fails, the session is left alone and the result stays
    // empty.
    if (!solution && createWhenMissing) {
        solution = instrument::CreateDefaultCalSolution();
        if (solution) session->SetStandardSolution(solution);
    }
    return solution;
}

// The default standard becomes the session's calibration; the run's user
// is noted as using it.
void GraphPageSettings::ApplyDefaultCalibration() {
    auto session = m_page.Hosts().GetSession();
    if (!session) return;
    const std::optional<CalSolution> solution = instrument::CreateDefaultCalSolution();
    // Checked before anything is written, so a failed default leaves both the session's
    // calibration and the user's settings file as they were.
    if (!solution) return;
    session->UpdateCalibration([&](CalibrationConstants& k) { k = solution->constants; });
    // The file path is built from the user name, so a run with no name or an empty one gets the
    // calibration but no note.
    if (std::optional<std::string> user = m_page.Run().RunUserName(); user && !user->empty()) {
        filedata file(GetUserSettingsPath(m_page.StartDir(), *user));
        file.SetInt("[soln]", "soln_index", 2);
    }
}

void GraphPageSettings::SetSessionCalibration(const CalibrationConstants& constants) {
    if (auto session = m_page.Hosts().GetSession()) session->SetCalibration(constants);
}

void GraphPageSettings::SetFluorescenceZeroOffsets(double first, double second) {
    if (auto session = m_page.Hosts().GetSession()) session->SetFluorescenceZeros(first, second, m_page.Run().RunUserName());
}

// The box is owned by the page's window, and its result is dropped, so a caller cannot learn which
// button was pressed.
void GraphPageSettings::ShowMessage(const std::string& caption, const std::string& text, unsigned type) {
    BigMessageBox(caption, text, type, m_page.Window(), 0);
}
