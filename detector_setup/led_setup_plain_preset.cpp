// The LED Setup page without the detector board with preset runs: the
// preset the run follows is loaded into the page and applied; changed
// settings are offered back to it.
#include <algorithm>
#include <cmath>

#include "data/preset_run_file.h"
#include "detector_setup/led_setup_plain_page.h"
#include "detector_setup/led_setup_preset.h"
#include "pages/page_context.h"
#include "platform/c_locale.h"

namespace {
constexpr const char* kCaption = "LED Setup";
}

// The run must be following a preset that has a file path, and the header must install, before any
// field changes; otherwise the page keeps what it had.
void PlainLedSetupPage::LoadPresetIntoPage() {
    PresetRunFile* preset = m_context.run.ActivePreset();
    if (!m_context.run.PresetActive() || !preset || preset->GetPath().empty()) return;
    if (!led_setup::InstallPresetRunHeader(m_context, *preset)) return;
    ScanSettings scan;
    preset->ReadScanSettings(scan);
    if (scan.scan_speed > 0 && scan.scan_speed <= kMaxSpeed)
        m_fields.speedText = platform::CFormat("%.2f", scan.scan_speed);
    // Read back from the text, so the rounding to two decimals counts below; a preset speed out of
    // range leaves the page's own speed in use.
    const std::optional<double> speed = Number(m_fields.speedText);
    if (scan.sample_interval > 0) {
        m_fields.pulseText = platform::CFormat("%.0f", scan.sample_interval);
        // Samples per mm follow from speed and interval: 100 ms at 0.50 mm/s gives 1000 / 100 /
        // 0.5 = 20, and the nearest list entry is chosen.
        if (speed && *speed > 0)
            m_fields.perMmIndex = SelectNearestEntry(PerMmItems(), 1000.0 / scan.sample_interval / *speed);
    }
    // The preset's gain goes out with the rest of its settings.
    m_fields.pcIndex = scan.atod_gain == 0 ? 6 : std::clamp(scan.atod_gain - 1, 0, 6);
    m_loadingPreset = true;
    ShowDerived();
    OnRefresh();
    m_loadingPreset = false;
}

void PlainLedSetupPage::OfferPresetUpdate(double speed, double perMm, double interval, int gain) {
    PresetRunFile* preset = m_context.run.ActivePreset();
    if (!preset) return;
    auto message = [this](const std::string& caption, const std::string& text, unsigned type) {
        return m_view.Message(caption, text, type);
    };
    std::optional<ScanSettings> scan = led_setup::ReadPresetScanSettings(*preset, message, kCaption);
    if (!scan) return;
    constexpr double kSame = 0.00001;
    // Samples per mm get a wide tolerance: 20.4 against a stored 20 is no change, 20.6 is one.
    const bool changed = std::fabs(scan->scan_speed - speed) > kSame || std::fabs(scan->samples_per_mm - perMm) > 0.5 ||
                         std::fabs(scan->sample_interval - interval) > kSame || scan->atod_gain != gain;
    // A NO drops the active preset, so the preset pointer must not be used after this return.
    if (!changed || !led_setup::AskPresetUpdate(m_context, message, kCaption)) return;
    // scan came from the file, so settings not overwritten here go back as they were read.
    scan->scan_speed = speed;
    scan->samples_per_mm = perMm;
    scan->sample_interval = interval;
    scan->atod_gain = static_cast<uint8_t>(gain);
    led_setup::UpdatePresetFile(*preset, *scan, message, kCaption);
}
