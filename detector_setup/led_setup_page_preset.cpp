// The LED Setup page for the detector with preset runs: loading the preset
// the run follows, offering changed settings back to it, SAVE SETTINGS AS,
// and REFRESH.
#include <cmath>
#include <mutex>

#include "data/auto_settings.h"
#include "data/led_timing_settings.h"
#include "data/preset_run_file.h"
#include "detector_setup/led_setup_page.h"
#include "detector_setup/led_setup_preset.h"
#include "pages/page_context.h"
#include "instrument/acquisition_session.h"
#include "instrument/event_marker.h"
#include "instrument/pelko_device.h"
#include "platform/c_locale.h"
#include "platform/try_lock_for.h"
#include "shell/big_message_box.h"
#include "shell/filedata.h"
#include "shell/log_key_press.h"

using instrument::PelkoDevice;

namespace {

constexpr const char* kSaveTitle = "SAVE RUN PARAMETERS as...";

}  // namespace

// Installs the preset's run header, then reads its LED timing; if either fails it returns before
// the page's fields or the detector are touched. m_twoPds is the exception, as it is set as soon
// as the header is in.
void LedSetupPage::LoadPresetIntoPage() {
    PresetRunFile* preset = m_context.run.ActivePreset();
    if (!m_context.run.PresetActive() || !preset) return;
    const std::optional<RunHeader> header = led_setup::InstallPresetRunHeader(m_context, *preset);
    if (!header) return;
    m_twoPds = header->two_pds_for_fluor;
    ScanSettings scan = *preset->GetScanSettings();
    const LedTimingSettings* stored = preset->ReadLedTiming();
    if (!stored) return;
    const LedTimingSettings timing = *stored;

    if (m_context.devices.Detector()) {
        StopBackgroundThreads();
        // A busy detector is waited for off the GUI thread.
        const ::DetectionMode mode = DetectionMode();
        WithDetector([&timing, mode](PelkoDevice& d) { return d.ApplyLedTiming(timing, mode); });
    }
    m_fields.averageText = platform::CFormat("%d", static_cast<int>(timing.framesAveraged));
    // A stored speed of zero, below zero or above kMaxPistonSpeed leaves the speed field as it
    // was.
    if (scan.scan_speed > 0 && scan.scan_speed <= kMaxPistonSpeed) m_fields.speedText = NearestSpeedText(scan.scan_speed);
    // The speed is read back from the field, so the interval below matches the entry shown and not
    // the stored figure it was rounded from.
    const double speed = Number(m_fields.speedText).value_or(0);
    if (scan.samples_per_mm * speed > 0) {
        m_perMm = scan.samples_per_mm;
        m_fields.perMmText = platform::CFormat("%.1f", scan.samples_per_mm);
        // Samples per mm times mm per second gives samples per second, so 20 at 0.5 mm/s is 10 a
        // second, or 100 ms each.
        SetIntegrationTime(1000.0 / (scan.samples_per_mm * speed), false);
    }
    if (m_hold) {
        std::shared_ptr<instrument::AcquisitionSession> session = m_context.devices.Session();
        const Em1Settings* fractions = preset->ReadEm1Settings();
        if (session && fractions && session->GetEventMarker())
            session->GetEventMarker()->UpdateSettings([&](Em1Settings& s) { s = *fractions; });
    }
    // The stored period comes last and so replaces the interval worked out from the speed; the
    // slider is then set up with that same period.
    SetIntegrationTime(timing.period, false);
    ConfigureOnTimeSlider(timing.led1OnTime, timing.period);
    ShowDerived();
    m_view.Repaint();
    preset->SetScanSettings(scan);
}

// Compares the page's values with the preset's and, if the user agrees, writes them to the
// preset's stored settings, the event marker and the file.
void LedSetupPage::OfferPresetUpdate(double speed, double perMm, double ms, int average, uint32_t led1,
                                     uint32_t led2, uint32_t led3, int sensitivity) {
    PresetRunFile* preset = m_context.run.ActivePreset();
    if (!preset) return;
    auto message = [this](const std::string& caption, const std::string& text, unsigned type) {
        return m_view.Message(caption, text, type);
    };
    std::optional<ScanSettings> scan = led_setup::ReadPresetScanSettings(*preset, message, "Error");
    if (!scan) return;
    const LedTimingSettings* stored = preset->ReadLedTiming();
    if (!stored) return;
    constexpr double kSame = 0.00001;
    // Samples per mm may differ by up to 0.5 before it counts as a change: 20.4 against 20 is the
    // same, 20.6 is not. The speed, interval and first on-time must match almost exactly.
    const bool changed = std::fabs(scan->scan_speed - speed) > kSame || std::fabs(scan->samples_per_mm - perMm) > 0.5 ||
                         std::fabs(scan->sample_interval - ms) > kSame || scan->num_to_avg != average ||
                         std::fabs(static_cast<double>(stored->led1OnTime) - led1) > kSame;
    if (!changed || !led_setup::AskPresetUpdate(m_context, message, "Settings changed")) return;

    // At 0.5 mm/s and 20 samples per mm the rate becomes 10 samples per second; the session's
    // event marker gets the same pair so that the two agree.
    if (Em1Settings* fractions = preset->ReadEm1Settings()) {
        fractions->speed = speed;
        fractions->samples_per_sec = speed * perMm;
    }
    if (std::shared_ptr<instrument::AcquisitionSession> session = m_context.devices.Session())
        session->EnsureEventMarker().UpdateSettings([&](Em1Settings& s) {
            s.speed = speed;
            s.samples_per_sec = speed * perMm;
        });
    std::optional<RunHeader> header = m_context.run.RunHeaderCopy();
    scan->samples_per_mm = perMm;
    scan->sample_interval = ms;
    scan->num_to_avg = average;
    scan->scan_speed = speed;
    // Points at the local header copy, which has to outlive the file update below. The preset's
    // own header pointer goes back in before the settings are stored, or they would be left
    // pointing at a dead local.
    scan->runHeader = header ? &*header : nullptr;
    LedTimingSettings timing = *stored;
    timing.period = static_cast<uint32_t>(std::trunc(ms));
    timing.led1OnTime = led1;
    timing.led2OnTime = led2;
    timing.led3OnTime = led3;
    LedTimingSettings clamped = timing;  // the cycle computation clamps the on-times it is given
    uint32_t cycle = 0;
    // A zero period would divide by zero, so then the cycle stays as stored; it also stays if the
    // computation fails. Only the cycle is taken from the clamped copy.
    if (timing.period > 0 && ComputeLedCycle(1000.0 / timing.period, clamped, cycle)) timing.cycle = cycle;
    timing.framesAveraged = static_cast<uint32_t>(average);
    timing.sensitivity = static_cast<uint32_t>(sensitivity);
    const std::string path = preset->GetPath();
    const bool timingWritten = preset->UpdateLedTiming(&timing, path);
    // timingWritten stands on the right so that the file update is tried even when the timing
    // write failed. Both must succeed before the preset object takes the new settings.
    const bool written = led_setup::UpdatePresetFile(*preset, *scan, message, "Error") && timingWritten;
    scan->runHeader = preset->GetRunHeader();
    if (written) preset->SetScanSettings(*scan);
}

void LedSetupPage::OnRefresh() {
    // A walk under way is cancelled first, and this method runs again as its completion step.
    if (AutoSetActive()) return RequestWalkEnd(WalkEnding::kCancel, [this] { OnRefresh(); });
    StopBackgroundThreads();
    const std::optional<double> speed = Number(m_fields.speedText);
    const std::optional<double> perMm = Number(m_fields.perMmText);
    // Only numbers that make an integration time; the apply names the rest.
    if (speed && perMm && *speed > 0 && *perMm > 0) {
        m_perMm = *perMm;
        SetIntegrationTime(1000.0 / (*perMm * *speed), false);
        ShowDerived();
    }
    // If the settings are refused, streaming stays stopped.
    if (ApplyScanSettings(false)) RestartStreaming();
}

void LedSetupPage::SaveRunParametersAs(const PresetPathAsker& ask) {
    LogKeyPress(m_context.startDir, "SAVE SETTINGS AS button pressed on DATA page.\n");
    // A walk under way ends first (its start goes back).
    RequestWalkEnd(WalkEnding::kCancel, [this, ask] { SaveRunParametersNow(ask); });
}

void LedSetupPage::SaveRunParametersNow(const PresetPathAsker& ask) {
    StopBackgroundThreads();
    if (!ApplyScanSettings(false)) {
        m_view.Message("Error", "Error, unable to save settings.", MB_ICONSTOP);
        RestartStreaming();
        return;
    }
    std::string proposed;
    if (PresetRunFile* preset = m_context.run.ActivePreset())
        proposed = preset->GetPath();
    else if (const std::optional<RunHeader> header = m_context.run.RunHeaderCopy())
        proposed = PresetRunFile::DefaultPresetPath(m_context.startDir, *header);
    const std::string path = ChoosePresetPath(m_context, ask, kSaveTitle, proposed);
    if (!path.empty()) SavePresetFile(path);
    RestartStreaming();
}

// Writes the preset file, adds the auto settings to it and then makes it the run's active preset.
// The order matters: the path is opened only after both parts are written, and a failed first
// write leaves the run on its old preset.
bool LedSetupPage::SavePresetFile(const std::string& path) {
    if (!m_context.scanSetup || !m_context.devices.Detector()) return false;
    const std::optional<RunHeader> header = m_context.run.RunHeaderCopy();
    const std::optional<Em1Settings> run = m_context.run.RunParameters();
    double maxVolume = 0;
    if (PresetRunFile* preset = m_context.run.ActivePreset()) maxVolume = preset->GetScanSettings()->maxvol_per_fraction;
    const double scanDistance =
        run && run->total_distance > 0 ? run->total_distance : m_context.scanSetup->DefaultScanDistance();
    // The run header, the run parameters and the detector's timing.
    if (!m_context.scanSetup->WritePresetFile(path, scanDistance, maxVolume, run ? run->length_of_tubing : 0.0,
                                              header ? header->volume_per_mm : 0.0))
        return false;
    if (m_context.routines) {
        filedata file(path);
        m_context.routines->Auto().Save(&file);
    }
    // The run follows the file it was saved as from now on.
    m_context.run.OpenActivePreset(path);
    return true;
}
