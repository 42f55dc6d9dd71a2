/*
 * Turns the pages' questions and orders into calls on the parts of the main window that hold the
 * run, the prefs, the presets, the scan and the widgets. Most methods forward in one line and ask
 * again at each call, so the answers are not cached here. The exception is the active preset,
 * which this object owns together with the header it reads into. A few methods do more: they
 * choose by thread, keep the run in step with the prefs or the widgets, or assemble a preset file
 * from copies of the run's data.
 */
#include "graphpage/main_window_page_context.h"

#include "data/preset_run_file.h"
#include "graphpage/graph_page_hosts.h"
#include "graphpage/graph_page_widgets.h"
#include "graphpage/run/live_intake.h"
#include "graphpage/prefs_store.h"
#include "graphpage/files/preset_commands.h"
#include "graphpage/run_state.h"
#include "graphpage/run/scan_control.h"
#include "graphpage/tarvolin_dlg.h"
#include "instrument/pelko_device.h"
#include "platform/gui_post.h"
#include "shell/big_message_box.h"

MainWindowPageContext::MainWindowPageContext(CTarvolinDlg& mainWindow, PageSwitching& switching)
    : m_main(mainWindow),
      m_context{*this, *this, *this, switching, *this, mainWindow.StartDir(), mainWindow.Window(),
                &mainWindow.Routines()} {
    // The scan setup role is a pointer set after the braces, which hand over this object for its
    // other roles.
    m_context.scanSetup = this;
}

// Defined here, where preset_run_file.h is included, because the unique_ptr needs the complete
// PresetRunFile to delete it.
MainWindowPageContext::~MainWindowPageContext() = default;

FluorLEDSettings* MainWindowPageContext::FluorLeds() { return m_main.Run().GetFluorLedSettings(); }

PresetRunFile* MainWindowPageContext::OpenActivePreset(const std::string& path) {
    // The old preset was given the address of m_presetHeader, so it is destroyed before that
    // header is blanked for the new one.
    m_activePreset.reset();
    m_presetHeader = RunHeader{};
    m_activePreset = std::make_unique<PresetRunFile>(&m_presetHeader, nullptr, path, m_main.Settings());
    return m_activePreset.get();
}

void MainWindowPageContext::DropActivePreset() { m_activePreset.reset(); }

// The caller gets its own copy, or nullopt when the run has no standalone settings; changes come
// back only through SetStandaloneSettings.
std::optional<StandaloneSettings> MainWindowPageContext::StandaloneCopy() {
    const StandaloneSettings* settings = m_main.Run().GetStandaloneSettings();
    return settings ? std::optional<StandaloneSettings>(*settings) : std::nullopt;
}

void MainWindowPageContext::SetStandaloneSettings(const StandaloneSettings& settings) {
    m_main.Run().CopyStandaloneSettings(settings);
}

void MainWindowPageContext::ApplyPresetGraphSettings() { m_main.Presets().ApplyPresetGraphSettings(); }

// The pages' index 6 means A/B, while in TraceSwitch 6 is kTraceFluor and 7 is kTraceRatio. So 2
// stays kTraceAbsA, but 6 and anything above it become 7.
void MainWindowPageContext::SetShowTrace(int trace, bool on) {
    // prefs.cfg's order: the six channel traces, then A/B.
    m_main.Prefs().SetShowTrace(trace < 6 ? trace : kTraceRatio, on);
}

void MainWindowPageContext::SetDualUvAlternating(bool on) { m_main.Prefs().SetDualUvAlternating(on); }

// Calls the loader directly; HandOverUserRunSettings runs the same load inside the scan control's
// LoadRunSettings.
bool MainWindowPageContext::LoadUserSettings() { return m_main.Prefs().Loader().LoadUserSettings(); }

void MainWindowPageContext::LoadUserCalibration(const std::string& userName) {
    m_main.Prefs().Loader().LoadUserCalibration(userName);
}

std::optional<RunHeader> MainWindowPageContext::RunHeaderCopy() { return m_main.Run().RunHeaderSnapshot(); }

void MainWindowPageContext::StoreRunHeader(const RunHeader& header) { m_main.Run().StoreRunHeader(header); }

std::optional<Em1Settings> MainWindowPageContext::RunParameters() { return m_main.Run().RunParameters(); }

DetectionMode MainWindowPageContext::DetectionMode() { return m_main.Run().DetectionMode(); }

const PrefsState& MainWindowPageContext::Prefs() { return m_main.Prefs().State(); }

bool MainWindowPageContext::LoadPrefs() { return m_main.Widgets().LoadPrefs(); }

bool MainWindowPageContext::SavePrefs() { return m_main.SavePrefs(); }

std::shared_ptr<instrument::AcquisitionSession> MainWindowPageContext::Session() { return m_main.Hosts().GetSession(); }

instrument::VekDevice* MainWindowPageContext::Controller() { return m_main.Run().ControllerDriver(); }

instrument::PelkoDevice* MainWindowPageContext::Detector() { return m_main.Run().DetectorDevice(); }

void MainWindowPageContext::QueueError(const std::string& text) { m_main.Hosts().QueueErrorMessage(text); }

// Off the GUI thread the caption and type are dropped and 0 is returned in place of the box's
// result, so a caller on a worker must not read 0 as the user's choice.
int MainWindowPageContext::ShowMessage(const std::string& caption, const std::string& text, unsigned type) {
    if (!platform::IsGuiThread()) {
        // A worker never waits for the user.
        m_main.Hosts().QueueErrorMessage(text);
        return 0;
    }
    return BigMessageBox(caption, text, type, m_main.Window(), 0);
}

double MainWindowPageContext::MaxDist() { return m_main.Run().MaxDist(); }
double MainWindowPageContext::DefaultScanDistance() { return m_main.Run().DefaultScanDistance(); }
const RotorTable* MainWindowPageContext::Rotors() { return m_main.Run().GetRotorTable(); }
std::string MainWindowPageContext::RotorTableFailure() { return m_main.Run().RotorTableFailure(); }
RotorVolumes MainWindowPageContext::Volumes() { return m_main.Run().GetRotorVolumes(); }
bool MainWindowPageContext::IsTimeBasedRun() { return m_main.Run().TimeBased(); }
void MainWindowPageContext::EnsureRunRotor() {
    if (m_main.Run().HasSession()) m_main.Run().EnsureRotor();
}
bool MainWindowPageContext::RecoverDeadVolume() { return m_main.Run().RecoverDeadVolume(); }
void MainWindowPageContext::SetRecoverDeadVolume(bool on) {
    // The run takes the value first, then the widgets are told to show it, so the page's control
    // follows a change made on another page.
    m_main.Run().SetRecoverDeadVolume(on);
    m_main.Widgets().ShowRecoverDeadVolume();
}
void MainWindowPageContext::SetSendEventMarks(bool on) { m_main.Run().SetAutoSendEventMarks(on); }
void MainWindowPageContext::SetStopExtended(bool on) { m_main.Run().SetStopExtended(on); }
// The range starts at zero: 80 mm gives an X axis of 0 to 80.
void MainWindowPageContext::ApplyXAxisRange(double mm) { m_main.Hosts().SetScanXRange(0.0, mm); }
bool MainWindowPageContext::IsDisplaySuspended() { return m_main.IsDisplaySuspended(); }
void MainWindowPageContext::SetDisplaySuspended(bool on) { m_main.SetDisplaySuspended(on); }
void MainWindowPageContext::ResumeLiveDisplay() { m_main.SetPaused(false); }

void MainWindowPageContext::SetReadersPaused(bool paused) { m_main.Intake().SetReadersPaused(paused); }

void MainWindowPageContext::SetLatestCounts(double sampleA, double sourceA, double sampleB, double sourceB) {
    m_main.Intake().SetLatestCounts(sampleA, sourceA, sampleB, sourceB);
}

bool MainWindowPageContext::HandOverUserRunSettings() {
    // With the controller in SETUP, as a run's settings are always taken.
    const bool loaded = m_main.Scan().LoadRunSettings([this] { return m_main.Prefs().Loader().LoadUserSettings(); });
    // Set whether or not the load succeeded; the caller learns of a failed load only from the
    // return value.
    m_main.Run().SetScanSetupHandedOver(true);
    return loaded;
}

void MainWindowPageContext::SaveMaxTubeDistance(double mm) {
    m_main.Run().SetMaxDist(mm);
    m_main.Prefs().SaveMaxTubeDistance(mm);
}

bool MainWindowPageContext::WritePresetFile(const std::string& path, double scanDistance, double maxVolume,
                                            double tubingLength, double volumePerMm) {
    // Works on copies, with default values when the run has no header or parameters. Both are
    // declared before the preset, which gets their addresses, so they outlive it.
    RunHeader header = m_main.Run().RunHeaderSnapshot().value_or(RunHeader{});
    Em1Settings fractions = m_main.Run().RunParameters().value_or(Em1Settings{});
    PresetRunFile preset(&header, &fractions, path, m_main.Settings());
    preset.SetScanDistance(scanDistance);
    if (!preset.Write(maxVolume, tubingLength, volumePerMm)) return false;
    // The LED timing is added to the file only after Write has succeeded and only with a detector
    // present. Without one the method still returns true.
    if (instrument::PelkoDevice* detector = m_main.Run().DetectorDevice()) {
        const LedTimingSettings timing = detector->GetLedTiming();
        preset.UpdateLedTiming(&timing, path);
    }
    return true;
}

void MainWindowPageContext::ShowRepowerFractionatorDialog() { m_main.Hosts().ShowRepowerFractionatorDialog(); }
