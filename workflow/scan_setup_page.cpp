/*
 * Holds the logic of the scan setup page: field texts are filled from stored settings or a preset,
 * edited through rules that recompute the dependent fields, then checked, sent to the controller
 * and stored. Fill has to run first, since it caches the default scan distance and the mode flags
 * the rules read. SetText runs the rule of the edited field, and the rules write other fields
 * directly, so one edit never sets off a second rule. Save checks, sends and stores in that order,
 * and a navigation that asks for a save leaves the page only when it succeeds.
 */
#include "workflow/scan_setup_page.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "pages/navigation_table.h"
#include "pages/page_code.h"
#include "data/auto_settings.h"
#include "data/fluor_led_settings.h"
#include "data/preset_run_file.h"
#include "data/rotor_settings.h"
#include "data/rotor_table.h"
#include "data/run_leds.h"
#include "data/user_settings.h"
#include "instrument/acquisition_session.h"
#include "instrument/event_marker.h"
#include "instrument/pelko_device.h"
#include "instrument/vek_device.h"
#include "instrument/vek_menus.h"
#include "platform/c_locale.h"
#include "platform/file_system.h"
#include "platform/modal.h"
#include "shell/big_message_box.h"
#include "shell/detection_modes.h"
#include "shell/file_utils.h"
#include "shell/filedata.h"
#include "shell/log_key_press.h"
#include "platform/ftdi_link.h"
#include "shell/nav_buttons.h"
#include "shell/prefs_file.h"
#include "shell/user_folders.h"
#include "shell/user_settings_file.h"
#include "workflow/choice_lists.h"
#include "workflow/scan_setup_fractions.h"

using namespace scan_setup;

namespace {

constexpr const char* kCollection = "[collection]";
constexpr const char* kPelko = "[Pelko_Only]";
constexpr double kDefaultMaxVolume = 1.3;
constexpr int kDefaultNumber = 14;
// A setup reply, then the send and its echo: well within this from a
// controller that answers. One that does not answer costs a route off the
// page no more than this; what was not sent goes at the next save or START.
constexpr uint32_t kSendLimitMs = 4000;
// The walk to SETUP on the way off the page.
constexpr uint32_t kSetupWalkLimitMs = 4000;

// Rotor settings are kept per maker, model and detection mode, so one rotor has separate fractions
// in each mode. Loading and saving must build the key the same way to meet again.
RotorId RunRotor(const RunHeader& header, DetectionMode mode) {
    return RotorId{header.manufacturer_index, header.rotormodel_index, mode};
}

// The user whose settings ship with the program.
constexpr const char* kShippedUser = "Demo";

struct Fractions {
    double distance = 0.0;
    double start = 0.0;
    int number = 0;
};

// A rotor's fractions in a settings file, fitted into the stroke D; none
// unless they make a run (a distance, a start inside the tube, a number).
std::optional<Fractions> StoredFractions(filedata& f, int maker, int model, DetectionMode mode, double D) {
    const RotorSettings stored = ReadRotorSettings(f, RotorId{maker, model, mode});
    Fractions fr{stored.fractionDistance.value_or(0.0), stored.startDistance.value_or(0.0),
                 stored.fractionCount.value_or(0)};
    // The negated comparisons also turn away a NaN. At least one whole fraction has to end inside
    // the stroke, which guarantees that the fitted count below is 1 or more.
    if (!(fr.distance > 0) || fr.start < 0 || fr.number < kMinFractions || fr.number > kMaxFractions ||
        !(fr.start + fr.distance <= D))
        return std::nullopt;
    // Caps the stored count at what the stroke holds: with D = 80, start 0 and 10 mm each, a
    // stored 14 becomes 8. The 1e-9 keeps an exact fit from losing a fraction to rounding.
    fr.number = std::min(fr.number, static_cast<int>(std::floor((D - fr.start) / fr.distance + 1e-9)));
    return fr;
}

// The first fractions in a settings file that make a run: the rotor's in
// another mode, else another rotor's of the lists (this mode first).
std::optional<Fractions> AnyStoredFractions(filedata& f, int maker, int model, DetectionMode mode, double D) {
    for (DetectionMode other : kAllDetectionModes)
        if (std::optional<Fractions> fr = StoredFractions(f, maker, model, other, D)) return fr;
    const int makers = static_cast<int>(choice_lists::RotorMakers().size());
    // Two passes over the same lists: entries of the run's mode are tried for every rotor before
    // an entry of another mode. Unnamed models are skipped but still counted, so m and r remain
    // the indices the settings are stored under.
    for (bool sameMode : {true, false})
        for (int m = 0; m < makers; ++m) {
            const std::vector<std::string> models = choice_lists::RotorModels(m);
            for (int r = 0; r < static_cast<int>(models.size()); ++r)
                for (DetectionMode other : kAllDetectionModes)
                    if ((other == mode) == sameMode && !models[static_cast<size_t>(r)].empty())
                        if (std::optional<Fractions> fr = StoredFractions(f, m, r, other, D)) return fr;
        }
    return std::nullopt;
}

// The fractions a first use of a rotor and mode starts from: the user's own
// for another rotor or mode, else the shipped user's, else 14 over the
// stroke.
Fractions FirstUseFractions(filedata& user, const std::string& startDir, const RunHeader& header,
                            DetectionMode mode, double D) {
    const int maker = header.manufacturer_index, model = header.rotormodel_index;
    if (std::optional<Fractions> fr = AnyStoredFractions(user, maker, model, mode, D)) return *fr;
    if (const std::string shipped = GetUserSettingsPath(startDir, kShippedUser); platform::FileSize(shipped) > 0) {
        filedata file(shipped);
        if (std::optional<Fractions> fr = AnyStoredFractions(file, maker, model, mode, D)) return *fr;
    }
    // With D = 84 this gives 14 fractions of 6 mm. Without a stroke the distance stays 0, no
    // covering count can be worked out from it, and the loader then keeps the 14.
    Fractions fr;
    fr.number = kDefaultNumber;
    fr.distance = D > 0 ? D / kDefaultNumber : 0.0;
    return fr;
}

}  // namespace

// Every value of a save, checked; an unset optional is a value a quiet
// save leaves unstored.
struct ScanSetupPage::Checked {
    // Unset after a quiet save passed over an invalid distance; Store then leaves the earlier
    // distance of the event marker and the preferences in place.
    std::optional<double> distance;
    double start = 0.0;
    std::optional<int> number;
    double stop = 0.0;
    // The stop after a possible lengthening to a whole last fraction. The member stop keeps what
    // the user asked for, cut to the tube bottom if needed.
    double total = 0.0;
    bool extended = false;
    double tubing = 0.0;
    double deadVolume = 0.0;
    bool tubingCounts = false;  // the event marker takes the dead volume
    // In a fractionator run deadVolume stays 0 unless the event marker takes it. This one holds
    // the volume of the typed tubing either way, so the user's file remembers the tubing even for
    // a run that ignores it.
    std::optional<double> userDeadVolume;
    double maxVolume = 0.0;
    double volume = 0.0;
    // Detector-only.
    int runMinutes = 0;
    double flowRate = 0.0;
};

ScanSetupPage::ScanSetupPage(PageContext& context) : m_context(context) {
    m_text[kNumber] = "0";
    m_text[kDistance] = m_text[kVolume] = m_text[kStart] = "0.00";
}

// ---------------------------------------------------------------- helpers

std::optional<double> ScanSetupPage::Number(Field field) const { return ReadNumber(m_text[field]); }

// Writes the text without running the field's rule, so the fill and the rules can set dependent
// fields without a chain of recomputation. Values are later read back from the text and come back
// rounded: 7.4567 written with "%.2f" returns as 7.46.
void ScanSetupPage::SetField(Field field, double value, const char* format) {
    m_text[field] = platform::CFormat(format, value);
}

double ScanSetupPage::MaxDist() const { return m_context.scanSetup ? m_context.scanSetup->MaxDist() : 0.0; }

double ScanSetupPage::DefaultScanDistance() const {
    return m_context.scanSetup ? m_context.scanSetup->DefaultScanDistance() : 0.0;
}

// Reads the run's header afresh on each call, so a changed header copy counts only after
// StoreRunHeader. The result is 0 without a run, and code that divides by it has to test for that
// first.
double ScanSetupPage::VolumePerMm() const {
    std::optional<RunHeader> header = m_context.run.RunHeaderCopy();
    return header ? header->volume_per_mm : 0.0;
}

// With the full stroke chosen the text of the stop field does not matter. Otherwise an unreadable
// text gives none, which Check refuses.
std::optional<double> ScanSetupPage::StopDistance() const {
    if (m_fullStroke) return DefaultScanDistance();
    return Number(kStop);
}

// An empty path stands for no run or no user name. Callers then skip the user's file, and Fill
// falls back on the preferences.
std::string ScanSetupPage::UserSettingsPath() const {
    std::optional<RunHeader> header = m_context.run.RunHeaderCopy();
    if (!header || !header->userName || header->userName->empty()) return {};
    return GetUserSettingsPath(m_context.startDir, *header->userName);
}

std::string ScanSetupPage::ModeName() const { return GetDetectionModeName(m_context.run.DetectionMode()); }

std::string ScanSetupPage::EventMarkText() const {
    if (m_detectorOnly) return "Send event mark pulses to collector.";
    return platform::CFormat("Send event mark pulses to collector every %.2f mm.", Number(kDistance).value_or(0.0));
}

std::string ScanSetupPage::VolumeWarningText() const {
    if (!m_marks.volume || m_detectorOnly) return {};
    return platform::CFormat(
        "Volume/fraction setting exceeds the [max vol] setting of %.1f ml above. Adjust vol/dist/num per fraction "
        "setting or [max volume/sample].",
        Number(kMaxVolume).value_or(0.0));
}

void ScanSetupPage::Error(const std::string& text) { m_context.messages.ShowMessage("Error", text, MB_ICONSTOP); }

// ---------------------------------------------------------------- filling

void ScanSetupPage::Fill() {
    // The follow-up action is replaced only when a new one was handed over, so a later fill
    // without one does not lose it before GoToGraph uses it.
    if (std::optional<int> followUp = m_context.run.TakeScanSetupForPreset()) m_passThrough = followUp;
    m_preset = m_context.run.PresetActive() ? m_context.run.ActivePreset() : nullptr;
    m_detectorOnly = m_context.scanSetup && m_context.scanSetup->IsTimeBasedRun();
    // EnsureRunRotor comes before the default scan distance is read and cached. Rules such as
    // OnStopChanged compare with the cached value, while StopDistance asks the host again, so the
    // page has to be filled anew after a change of rotor.
    if (m_context.scanSetup) m_context.scanSetup->EnsureRunRotor();
    m_marks = {};
    m_defaultScanDistance = DefaultScanDistance();
    m_total = m_defaultScanDistance;
    // Without a detector nothing is filled: the page keeps its template
    // texts (the start-recording list, which the window fills, excepted).
    if (!m_context.devices.Detector()) return;
    // A marker whose fractions are not triggered by position (signal type
    // not 0) has no tubing between detector and collector to account for;
    // one triggered by hand (1) has no fraction fields at all.
    const std::shared_ptr<instrument::AcquisitionSession> session = m_context.devices.Session();
    const instrument::EventMarker* marker = session ? session->GetEventMarker() : nullptr;
    // Without a session or a marker the type counts as 0, so both the tubing field and the
    // fraction section are shown.
    const int signalType = marker ? marker->Settings().signal_type : 0;
    m_showTubing = signalType == 0;
    m_showFractionSection = signalType != 1;
    std::optional<RunHeader> header = m_context.run.RunHeaderCopy();
    if (header) {
        m_recoverDeadVolume = m_context.scanSetup && m_context.scanSetup->RecoverDeadVolume();
        m_wavelength1 = platform::CFormat("%d nm", static_cast<int>(std::lround(header->wavelength_a)));
        const DetectionMode mode = m_context.run.DetectionMode();
        m_showWavelength2 = !IsMode(mode, DetectionMode::kSingleUv);
        m_wavelength2 = platform::CFormat("%d nm", static_cast<int>(std::lround(header->wavelength_b)));
        ShowFluorescenceWavelengths(mode, *header);
    }
    m_startRecording = 0;
    const std::string path = UserSettingsPath();
    if (header && !path.empty()) {
        // The loader changes this header copy (volume per mm, largest volume, start-recording
        // code). It has to be stored back before FillFromPreset, which takes the volume per mm
        // from the run's stored header.
        LoadUserSettingsFile(path, *header);
        m_context.run.StoreRunHeader(*header);
    } else {
        // Without a run or a user there are no rotor settings to load. The largest volume comes
        // from the preferences, where 0 counts as not set and becomes 1.3, and the stop is the
        // full stroke.
        m_pistonSpeed = "0.20";
        m_sendEventMarks = true;
        PrefsFile prefs(m_context.startDir);
        double volume = prefs.GetDouble(prefs_keys::kMaxVolume);
        SetField(kMaxVolume, volume == 0 ? kDefaultMaxVolume : volume, "%.1f");
        if (m_context.scanSetup) SetField(kTubing, m_context.scanSetup->Volumes()[3], "%.0f");
        m_total = m_defaultScanDistance;
        SetField(kStop, m_total);
    }
    // The preset is laid over the user's values, so it has to come after them. The total is then
    // taken from whichever stop stands; an unreadable one, 0 or one past the stroke gives the full
    // stroke.
    FillFromPreset();
    if (std::optional<double> stop = StopDistance(); stop && *stop > 0 && *stop <= m_defaultScanDistance)
        m_total = *stop;
    else
        m_total = m_defaultScanDistance;
    m_rotorText = header && header->model ? *header->model : std::string();
}

// Sets the labels and replaces the wavelengths that Fill took from the run header where the
// fluorescence channels supply their own. Single-fluorescence modes need the first channel and
// dual ones need both; if one is absent, the header's wavelength stays on show under the new
// label.
void ScanSetupPage::ShowFluorescenceWavelengths(DetectionMode mode, const RunHeader& header) {
    m_wavelength1Label = "LED1 Wavelength";
    m_wavelength2Label = "LED2 Wavelength";
    // The fluorescence channels as the MODE page set them.
    const RunLeds leds = LedsOfRun(mode, &header, m_context.run.FluorLeds());
    const FluorLEDEntry* f1 = leds.fluor[0] ? &leds.fluor[0]->entry : nullptr;
    const FluorLEDEntry* f2 = leds.fluor[1] ? &leds.fluor[1]->entry : nullptr;
    auto nm = [](double value) { return static_cast<int>(value); };
    switch (mode) {
    case DetectionMode::kDualUv:
        if (const instrument::PelkoDevice* detector = m_context.devices.Detector(); detector && detector->IsNewFirmware())
            m_wavelength2Label = "LED3 Wavelength";
        break;
    case DetectionMode::kSingleFluorescence:
    case DetectionMode::kUvSingleFluorescence:
    case DetectionMode::kFret:
        m_wavelength2Label = "Emission Wavelength";
        if (f1) m_wavelength2 = platform::CFormat("%d nm", nm(f1->emFilterCentre));
        // With UV and single fluorescence the first field keeps the UV wavelength and its LED1
        // label, and only the second shows the channel. The dual case below makes the same
        // distinction.
        if (!IsMode(mode, DetectionMode::kUvSingleFluorescence)) {
            m_wavelength1Label = "Excitation Wavelength";
            if (f1) m_wavelength1 = platform::CFormat("%d nm", nm(f1->excitationWavelength));
        }
        break;
    case DetectionMode::kUvDualFluorescence:
    case DetectionMode::kDualFluorescence:
        m_wavelength2Label = "Emission Wavelengths";
        if (f1 && f2) m_wavelength2 = platform::CFormat("%d nm, %d nm", nm(f1->emFilterCentre), nm(f2->emFilterCentre));
        if (IsMode(mode, DetectionMode::kDualFluorescence)) {
            m_wavelength1Label = "Excitation Wavelengths";
            if (f1 && f2)
                m_wavelength1 = platform::CFormat("%d nm, %d nm", nm(f1->excitationWavelength), nm(f2->excitationWavelength));
        }
        break;
    default: break;
    }
}

void ScanSetupPage::LoadUserSettingsFile(const std::string& path, RunHeader& header) {
    filedata f(path);
    const UserSettings user = ReadUserSettings(f);
    const DetectionMode mode = m_context.run.DetectionMode();
    // Used by index, in the order of TubingLength's parameters: 1 is the volume from beam to
    // outlet, 2 the volume per mm of tubing and 3 the default tubing length.
    const RotorVolumes volumes = m_context.scanSetup ? m_context.scanSetup->Volumes() : RotorVolumes{};
    const RotorSettings rotor = ReadRotorSettings(f, RunRotor(header, mode));
    auto tubingText = [&](double dead) {
        SetField(kTubing, TubingLength(dead, volumes[1], volumes[2], volumes[3]), "%.0f");
    };
    if (m_detectorOnly) {
        // In detector-only mode the fields are reused: distance holds the flow rate, volume the
        // fraction volume and number the run time, so 90 minutes reads "01:30". The field rules
        // and checks have to ask for the mode before they interpret a text.
        SetField(kDistance, f.GetDouble(kPelko, "flow_rate"));
        SetField(kVolume, f.GetDouble(kPelko, "vol_per_frac"));
        m_text[kNumber] = RunTimeText(std::max(0, f.GetInt(kPelko, "runtime_minutes")));
        tubingText(f.GetDouble(rotor_keys::kStandaloneDeadVolume));
    } else {
        const double interval = user.sampleInterval;
        const double speed = user.scanSpeed;
        m_pistonSpeed = platform::CFormat(speed < 1 ? "%.2f" : "%.1f", speed);
        // 1000 / interval gives samples a second for an interval in milliseconds, and dividing by
        // the speed gives samples a mm: 100 ms at 0.2 mm a second makes 50.0. An interval of 0
        // leaves the text empty.
        m_samplesPerMm = interval > 0 ? platform::CFormat("%.1f", 1000.0 / interval / speed) : std::string();
        const RotorTable* rotors = m_context.scanSetup ? m_context.scanSetup->Rotors() : nullptr;
        // Goes into the caller's copy and is used from there for the rest of this method.
        // VolumePerMm() would still return the value of the stored header.
        header.volume_per_mm =
            GetRotorVolumePerMm(rotors, header.model.value_or(""), header.manufacturer.value_or(""));
        double maxVolume = f.GetDouble(kCollection, "volume");
        if (maxVolume == 0) maxVolume = kDefaultMaxVolume;
        double d = rotor.fractionDistance.value_or(0.0);
        double start = rotor.startDistance.value_or(0.0);
        int number = rotor.fractionCount.value_or(0);
        const bool firstUse = !(d > 0);
        if (firstUse) {
            // A first use of this rotor and mode: fractions that make a run,
            // never 0 mm each, over the full stroke, each within what a
            // collector tube takes (a wide tube gives much volume a mm).
            const Fractions first = FirstUseFractions(f, m_context.startDir, header, mode, m_defaultScanDistance);
            d = first.distance;
            start = first.start;
            // Rounds down to 0.01 mm so that the volume stays within the limit: 1.3 ml at 0.6 ml a
            // mm gives 2.16 mm, or 1.296 ml. An 84 mm stroke then takes 39 fractions.
            if (header.volume_per_mm > 0 && maxVolume > 0 && d * header.volume_per_mm > maxVolume)
                d = std::floor(maxVolume / header.volume_per_mm * 100.0) / 100.0;
            number = FractionsCovering(m_defaultScanDistance - start, d).value_or(first.number);
            // The largest count wins over the volume limit: 99 wider fractions still cover the
            // stroke, and a volume that this takes past the limit sets the volume mark further
            // down.
            if (number > kMaxFractions) {
                number = kMaxFractions;
                d = (m_defaultScanDistance - start) / kMaxFractions;
            }
        }
        SetField(kDistance, d);
        SetField(kStart, start);
        SetField(kVolume, header.volume_per_mm * d);
        m_text[kNumber] = platform::CFormat("%d", number == 0 ? kDefaultNumber : number);
        // Without a stored stop the user's fractions give it (start + number x
        // distance) when they fit the tube: the full stroke would stretch the
        // user's fractions over the whole tube.
        double stored = rotor.stopDistance.value_or(0.0);
        if (!(stored > 0) && !firstUse) {
            // Start 5 and 10 fractions of 6 mm give a stop of 65 mm, which is taken in an 80 mm
            // stroke but not in one of 60. The number is read back from its field, so a stored 0
            // counts as 14 here too.
            const double fractionsEnd = Number(kStart).value_or(0) + ReadInt(m_text[kNumber]).value_or(0) * d;
            if (fractionsEnd > 0 && fractionsEnd <= m_defaultScanDistance) stored = fractionsEnd;
        }
        // The 0.0001 mm slack lets a stop that differs from the stroke only by rounding count as
        // the full stroke.
        m_fullStroke = !(stored > 0 && stored < m_defaultScanDistance - 0.0001);
        m_total = stored > 0 ? std::min(stored, m_defaultScanDistance) : m_defaultScanDistance;
        SetField(kStop, m_total);
        tubingText(rotor.deadVolume.value_or(0.0));
        header.maxVolPerFraction = maxVolume;
        SetField(kMaxVolume, maxVolume, "%.1f");
        if (Number(kVolume).value_or(0) > maxVolume) m_marks.volume = true;
        auto active = [](std::optional<int> flag) { return flag.value_or(0) != 0; };
        // If several flags are stored as set, number wins over volume and volume over distance.
        // The result decides in OnStopChanged whether a new stop changes the count or the
        // distance.
        m_active = active(rotor.numberActive)     ? Active::kNumber
                   : active(rotor.volumeActive)   ? Active::kVolume
                   : active(rotor.distanceActive) ? Active::kDistance
                                                  : Active::kNone;
    }
    m_sendEventMarks = true;
    m_startRecording = std::clamp(user.ignoreMeniscus, 0, 1);
    // List index 1 is stored in the header as 1 and index 0 as 2. SetStartRecording, Save and
    // Store use the same mapping and must stay in step with it.
    header.start_recording_when = m_startRecording > 0 ? 1 : 2;
}

void ScanSetupPage::FillFromPreset() {
    // Without a usable preset, or without its marker settings, the values already loaded for the
    // user stay as they are.
    if (!m_preset || m_preset->GetPath().empty()) return;
    Em1Settings* em = m_preset->ReadEm1Settings();
    if (!em) return;
    const RotorVolumes volumes = m_context.scanSetup ? m_context.scanSetup->Volumes() : RotorVolumes{};
    const double D = m_defaultScanDistance;
    if (!m_detectorOnly) {
        SetField(kTubing, TubingLength(em->deadvolume, volumes[1], volumes[2], volumes[3]), "%.0f");
        // Both distances at 0 mean that the preset holds no fractions, so it gets 14 over the
        // stroke. They are written through em, because the fields below and the number further
        // down are filled from it.
        if (em->fraction_distance == 0 && em->total_distance == 0) {
            em->num_fractions = kDefaultNumber;
            em->fraction_distance = D / kDefaultNumber;
        }
        SetField(kDistance, em->fraction_distance);
        SetField(kStart, em->start_dist);
        const double speed = em->speed;
        m_pistonSpeed = platform::CFormat("%.2f", speed);
        m_samplesPerMm = speed > 0 ? platform::CFormat("%.1f", em->samples_per_sec / speed) : std::string();
        // A stop within 0.1 mm of the stroke counts as the full stroke: with D = 80, 79.95 becomes
        // 80 while 79.5 stays a stop. A total of 0 gives the full stroke too. em->total_distance
        // is set along with the field because m_total is taken from it.
        if (em->total_distance > 0 && D - em->total_distance > 0.1) {
            m_fullStroke = false;
            SetField(kStop, em->total_distance);
        } else {
            m_fullStroke = true;
            SetField(kStop, D);
            em->total_distance = D;
        }
        m_total = em->total_distance;
    } else {
        m_text[kNumber] = RunTimeText(static_cast<int>(em->runtime_minutes));
        SetField(kDistance, em->flow_rate);
    }
    // A first wavelength other than 280 nm shows as 260 nm, and a second one other than 260 nm as
    // 280 nm. The second is touched only in modes with two UV channels, as it may otherwise hold
    // an emission wavelength set earlier in Fill.
    m_wavelength1 = std::fabs(em->chana_wavelength - 280.0) < 0.001 ? "280 nm" : "260 nm";
    if (const DetectionMode mode = m_context.run.DetectionMode(); ModeHasTwoUvChannels(mode))
        m_wavelength2 = std::fabs(em->chanb_wavelength - 260.0) < 0.001 ? "260 nm" : "280 nm";
    if (!m_detectorOnly) {
        m_text[kNumber] = platform::CFormat("%d", em->num_fractions);
        // The preset's distance is multiplied by the volume per mm of the run's current rotor,
        // which is why the header has to be stored before this method runs.
        SetField(kVolume, em->fraction_distance * VolumePerMm());
    }
    ScanSettings* scan = m_preset->GetScanSettings();
    m_sendEventMarks = scan->autosend_eventmarks;
    if (!m_detectorOnly) {
        // A limit of 0 would raise the warning for every fraction with a volume, so it is replaced
        // by 1.3 before it is shown and compared.
        if (scan->maxvol_per_fraction == 0) scan->maxvol_per_fraction = kDefaultMaxVolume;
        SetField(kMaxVolume, scan->maxvol_per_fraction);
        m_active = em->number_active     ? Active::kNumber
                   : em->volume_active   ? Active::kVolume
                   : em->distance_active ? Active::kDistance
                                         : Active::kNone;
        SetVolumeWarning(Number(kVolume).value_or(0) > scan->maxvol_per_fraction);
    }
    RunHeader presetHeader;
    const bool read = m_preset->ReadExperimentSettingsInto(presetHeader);
    // A header that cannot be read gives index 1, as does any code other than 2.
    m_startRecording = read && presetHeader.start_recording_when == 2 ? 0 : 1;
}

// Keeps the run and its preset in agreement: on a difference the user either writes the new values
// to the preset file or the run lets go of the preset. If nothing differs, nothing is asked. There
// is no result to return, so the save goes on after either answer and even after a failed write.
void ScanSetupPage::OfferPresetUpdate(const RunHeader& header, double maxVolume, double tubing, int number,
                                      double distance, double volume, double stop, double start) {
    if (!m_preset) return;
    ScanSettings scan;
    m_preset->ReadScanSettings(scan);
    // The distance fields carry two decimals, so 0.001 ignores rounding noise but still catches
    // their smallest step of 0.01.
    auto differs = [](double a, double b) { return std::fabs(a - b) > 0.001; };
    RunHeader stored;
    const bool headerRead = m_preset->ReadExperimentSettingsInto(stored);
    Em1Settings* em = m_preset->ReadEm1Settings();
    // Missing marker settings count as a change, as there is nothing to compare with. The block
    // that writes them is then skipped.
    bool changed = differs(scan.maxvol_per_fraction, maxVolume) || !em;
    if (em)
        changed = changed || differs(em->length_of_tubing, tubing) || em->num_fractions != number ||
                  differs(em->fraction_distance, distance) || differs(em->start_dist, start) ||
                  differs(em->total_distance, stop) ||
                  (headerRead && stored.start_recording_when != header.start_recording_when);
    changed = changed || scan.autosend_eventmarks != m_sendEventMarks;
    // The preset keeps its own copy of the run header: it takes the live one.
    if (RunHeader* own = m_preset->GetRunHeader()) *own = header;
    if (!changed) return;
    const std::string path = m_preset->GetPath();
    const int answer = m_context.messages.ShowMessage(
        "Nivora", "Settings have changed. Would you like to save the new settings in the preset file: " + path,
        MB_YESNO);
    if (answer == platform::kIdYes) {
        scan.maxvol_per_fraction = maxVolume;
        scan.autosend_eventmarks = m_sendEventMarks;
        m_preset->SetScanSettings(scan);
        if (em) {
            em->length_of_tubing = tubing;
            em->num_fractions = number;
            em->fraction_distance = distance;
            em->total_distance = stop;
            em->start_dist = start;
        }
        RunHeader* own = m_preset->GetRunHeader();
        // 1.2 ml over 6 mm gives 0.2 ml a mm. The test guards the division, since the caller
        // passes 0 for a distance that did not pass the check.
        const double perMm = own && distance > 0 ? volume / distance : 0.0;
        if (own) own->volume_per_mm = perMm;
        if (!m_preset->Write(maxVolume, tubing, perMm))
            m_context.messages.ShowMessage("Nivora", "There was a problem saving preset data to the file: " + path,
                                           MB_OK);
        return;
    }
    // Refusing the update ends the preset run, because the values no longer match the file.
    // m_preset has to be cleared as well: it refers to the preset that the run has just dropped.
    m_context.run.SetPresetActive(false);
    m_context.run.DropActivePreset();
    m_preset = nullptr;
}

// ---------------------------------------------------------------- field rules

void ScanSetupPage::SetText(Field field, const std::string& text) {
    // The text is kept as typed, even if it cannot be read, and the field's rule then recomputes
    // the others from it. The rules for distance, number, start, stop and volume return early on
    // an unreadable text and leave the other fields alone.
    m_text[field] = text;
    // A stop short of the tube bottom is a "Stop at"; at the bottom the full stroke.
    if (std::optional<double> stop = ReadNumber(text); field == kStop && stop)
        m_fullStroke = !(*stop < m_defaultScanDistance - 0.0001);
    switch (field) {
        case kDistance: OnDistanceChanged(); break;
        case kNumber: OnNumberChanged(); break;
        case kStart: OnStartChanged(); break;
        case kStop: OnStopChanged(); break;
        case kVolume: OnVolumeChanged(); break;
        case kMaxVolume: OnMaxVolumeChanged(); break;
        default: break;
    }
    // Has to follow the rule, since a rule can also bring the fields it recomputes back into
    // range.
    ClearValidMarks();
}

void ScanSetupPage::ClearValidMarks() {
    // A mark stands for a value the save refused: it goes once the value
    // would pass, whichever rule or control made it so.
    if (m_detectorOnly) {
        if (ParseRunTime(m_text[kNumber])) m_marks.number = false;
        if (Number(kDistance).value_or(0) > 0) m_marks.distance = false;
        if (Number(kVolume).value_or(0) > 0) m_marks.volume = false;
        if (Number(kTubing).value_or(-1) >= 0) m_marks.tubing = false;
        return;
    }
    // This method clears marks and sets none. Its limits are the ones Check and CheckDetectorOnly
    // apply; if they drift apart, a mark would outlast its error or vanish too soon. Outside
    // detector-only mode the volume mark is left to SetVolumeWarning.
    if (const std::optional<double> d = Number(kDistance); d && *d >= kMinFractionDistance && *d <= MaxDist())
        m_marks.distance = false;
    if (const std::optional<int> n = ReadInt(m_text[kNumber]); n && *n >= kMinFractions && *n <= kMaxFractions)
        m_marks.number = false;
    // One mark serves both stop and start, so it goes only when the pair is valid: a stop at most
    // 0.1 mm past the stroke, and a start from 0 up to, but not including, the stop.
    const std::optional<double> stop = StopDistance();
    const std::optional<double> start = Number(kStart);
    if (stop && *stop <= DefaultScanDistance() + 0.1 && start && *start >= 0 && *start < *stop) m_marks.stop = false;
    if (const std::optional<double> tubing = Number(kTubing); tubing && (*tubing > 0 || (*tubing == 0 && !TubingCounts())))
        m_marks.tubing = false;
}

// Decides whether tubing of 0 is an error and whether the dead volume reaches the run: only signal
// type 0 with a delay type other than 0 takes it. Without a marker, default settings answer the
// question.
bool ScanSetupPage::TubingCounts() const {
    std::shared_ptr<instrument::AcquisitionSession> session = m_context.devices.Session();
    const Em1Settings marker =
        session && session->GetEventMarker() ? session->GetEventMarker()->Settings() : Em1Settings{};
    return marker.signal_type == 0 && marker.delaytype != 0;
}

// The volume mark has two meanings: over the limit in a fractionator run, and an invalid fraction
// volume in detector-only mode. This setter serves the first, so in detector-only mode it clears
// the mark whatever it is passed.
void ScanSetupPage::SetVolumeWarning(bool on) { m_marks.volume = !m_detectorOnly && on; }

// Without a volume per mm no volume can be derived, so the field and the warning both keep their
// state.
void ScanSetupPage::UpdateVolumeFromDistance(double d) {
    const double k = VolumePerMm();
    if (!(k > 0)) return;
    const double v = k * d;
    SetField(kVolume, v);
    SetVolumeWarning(Number(kMaxVolume).value_or(0) < v);
}

// The typed distance stays and the count is rounded up to cover the span: stop 80, start 5 and 10
// mm give 7.5, so 8 fractions with a short last one. Making distance the active choice lets a
// later change of stop keep it.
void ScanSetupPage::OnDistanceChanged() {
    if (m_detectorOnly) return;
    std::optional<double> d = Number(kDistance);
    if (!d || !(*d > 0) || !(m_total > 0)) return;
    std::optional<int> n = FractionsCovering(m_total - Number(kStart).value_or(0), *d);
    if (!n) return;
    m_text[kNumber] = platform::CFormat("%d", *n);
    UpdateVolumeFromDistance(*d);
    m_active = Active::kDistance;
}

// Shares the span evenly: stop 80, start 5 and 10 fractions give 7.50 mm each. With number as the
// active choice, a later change of stop recomputes the distance and not the count.
void ScanSetupPage::OnNumberChanged() {
    if (m_detectorOnly) return;
    std::optional<int> n = ReadInt(m_text[kNumber]);
    std::optional<double> stop = StopDistance();
    if (!n || *n <= 0 || !stop || !(*stop > 0)) return;
    const double d = (*stop - Number(kStart).value_or(0)) / *n;
    SetField(kDistance, d);
    const double v = VolumePerMm() * d;
    SetField(kVolume, v);
    SetVolumeWarning(v > Number(kMaxVolume).value_or(0));
    m_active = Active::kNumber;
}

// A new start keeps the number and changes the distance: with a stop at 80 and 10 fractions, a
// start of 20 gives 6 mm each. No choice is active afterwards, so a following change of stop keeps
// the number too, even if a distance was typed before. A start beyond the stop changes nothing.
void ScanSetupPage::OnStartChanged() {
    if (m_detectorOnly) return;
    std::optional<double> s = Number(kStart);
    std::optional<int> n = ReadInt(m_text[kNumber]);
    if (!s || !n || *n <= 0 || !(m_total > 0) || m_total < *s) return;
    const double d = (m_total - *s) / *n;
    SetField(kDistance, d);
    UpdateVolumeFromDistance(d);
    m_active = Active::kNone;
}

void ScanSetupPage::OnStopChanged() {
    std::optional<double> stop = Number(kStop);
    if (!stop) return;
    // A stop past the tube bottom is cut back in the field itself. SetField is used because
    // SetText would call this rule again.
    if (m_defaultScanDistance < *stop) {
        stop = m_defaultScanDistance;
        SetField(kStop, *stop);
    }
    if (!(*stop > 0) || m_detectorOnly) return;
    // Also kept for OnDistanceChanged and OnStartChanged, which measure from m_total and not from
    // the stop field's text.
    m_total = *stop;
    const double span = m_total - Number(kStart).value_or(0);
    // A distance or volume the user set stays; the number follows the stop.
    if (m_active == Active::kDistance || m_active == Active::kVolume) {
        // A kept distance of 12 mm over a span of 50 gives 5 fractions, the last one short, and
        // over 48 it gives 4. With no valid distance the number stays.
        if (std::optional<int> n = FractionsForStop(span, Number(kDistance).value_or(0)))
            m_text[kNumber] = platform::CFormat("%d", *n);
    } else if (std::optional<int> n = ReadInt(m_text[kNumber]); n && *n > 0) {
        const double d = span / *n;
        SetField(kDistance, d);
        const double v = VolumePerMm() * d;
        SetField(kVolume, v);
        SetVolumeWarning(v > Number(kMaxVolume).value_or(0));
    }
}

void ScanSetupPage::OnVolumeChanged() {
    std::optional<double> v = Number(kVolume);
    if (!v) return;
    SetVolumeWarning(*v > Number(kMaxVolume).value_or(0));
    if (m_detectorOnly) return;
    const double k = VolumePerMm();
    // At 0.25 ml a mm, 1.5 ml gives 6 mm. Without a volume per mm the distance becomes 0, nothing
    // can be counted and the number shows 0, which Check treats as invalid.
    const double d = k > 0 ? *v / k : 0.0;
    SetField(kDistance, d);
    double stop = m_defaultScanDistance;
    // A stop text that cannot be read gives way to the last accepted stop.
    if (!m_fullStroke) stop = Number(kStop).value_or(m_total);
    if (!(stop > 0)) return;
    std::optional<int> n = FractionsCovering(stop - Number(kStart).value_or(0), d);
    m_text[kNumber] = platform::CFormat("%d", n.value_or(0));
    m_active = Active::kVolume;
}

void ScanSetupPage::OnMaxVolumeChanged() {
    SetVolumeWarning(Number(kVolume).value_or(0) > Number(kMaxVolume).value_or(0));
}

void ScanSetupPage::Spin(Field field, bool up, uint32_t nowMs) {
    // m_spunBefore keeps the first spin from counting as fast, as there is no earlier time to
    // measure from. The time is shared by all fields, so a quick change from one arrow to
    // another's also takes the larger step.
    const bool fast = m_spunBefore && nowMs - m_lastSpinMs < kFastSpinMs;
    m_spunBefore = true;
    m_lastSpinMs = nowMs;
    const double maxDist = MaxDist();
    if (field == kNumber && m_detectorOnly) {
        std::optional<int> minutes = ParseRunTime(m_text[kNumber]);
        if (!minutes) return;
        const int step = SpinStepInt(*minutes, fast);
        int next = up ? *minutes + step : *minutes - step;
        // Holds the run time between 1 and 6039 minutes, shown as "00:01" and "100:39". The text
        // is written directly, since the number rule does nothing in detector-only mode, and the
        // marks are therefore cleared here.
        if (next >= 6040) next = 6039;
        if (next <= 0) next = 1;
        m_text[kNumber] = RunTimeText(next);
        ClearValidMarks();
        return;
    }
    if (field == kNumber) {
        std::optional<int> n = ReadInt(m_text[kNumber]);
        if (!n) return;
        const int step = SpinStepInt(*n, fast);
        // Going through SetText recomputes distance and volume as if the number had been typed.
        SetText(kNumber, platform::CFormat("%d", std::clamp(up ? *n + step : *n - step, kMinFractions, kMaxFractions)));
        return;
    }
    std::optional<double> value = Number(field);
    if (!value) return;
    // A stop outside the tube steps from the bottom: with a stroke of 80, a click up at 95 gives
    // 80 and a slow click down gives 79.
    if (field == kStop && (*value <= 0 || *value > DefaultScanDistance())) value = DefaultScanDistance();
    const double minimum = field == kMaxVolume || field == kVolume ? 0.1 : 1.0;
    // A fast spin at 20 mm moves by 4 mm, while at 3 mm the 20 % would be 0.6, so the minimum of 1
    // applies.
    const double step = SpinStep(*value, minimum, fast);
    double next = up ? *value + step : std::max(0.0, *value - step);
    switch (field) {
        case kTubing:
            // Undoes the stop at 0 that the other fields have: a tubing length that would go below
            // 0 returns to the default length instead.
            next = up ? *value + step : *value - step;
            if (next < 0 && m_context.scanSetup) next = m_context.scanSetup->Volumes()[3];
            SetText(field, platform::CFormat("%.0f", next));
            return;
        case kDistance:
        case kStart:
            if (up) next = std::min(next, maxDist);
            break;
        case kStop:
            if (up) next = std::min(next, m_defaultScanDistance > 0 ? m_defaultScanDistance : maxDist);
            break;
        case kVolume: {
            // Limits the volume so that the present number of fractions still fits the tube: with
            // 80 mm, 10 fractions and 0.5 ml a mm the ceiling is 4 ml. SetText below then runs the
            // volume rule on the limited value.
            const double k = VolumePerMm();
            const int n = ReadInt(m_text[kNumber]).value_or(0);
            if (up && k > 0 && n > 0 && maxDist < n * (next / k)) next = maxDist / n * k;
            break;
        }
        default: break;
    }
    SetText(field, platform::CFormat("%.2f", next));
}

void ScanSetupPage::ChooseFullStroke() {
    m_fullStroke = true;
    SetText(kStop, platform::CFormat("%.2f", DefaultScanDistance()));
}

// The stop field's text counts again from here, so the marks are judged by it. The fractions stay
// as they are until the stop is edited.
void ScanSetupPage::ChooseStopAt() {
    m_fullStroke = false;
    ClearValidMarks();
}

void ScanSetupPage::Reset() {
    // The stop goes first, so that the start rule shares out the whole stroke.
    SetText(kStop, platform::CFormat("%.2f", m_defaultScanDistance));
    SetText(kStart, "0.00");
    // Set last, because SetText derives the flag from the text: a stroke of 79.454 is written as
    // 79.45 and would count as a stop short of the bottom.
    m_fullStroke = true;
}

void ScanSetupPage::ResetAll() {
    LogKeyPress(m_context.startDir, "RESET ALL button pressed on SCAN SETUP page.\n");
    SetText(kStop, platform::CFormat("%.2f", DefaultScanDistance()));
    // Has to follow SetText, whose stop rule would fill these fields again. They are written
    // directly so that no rule runs on the zeros, and the volume mark is cleared by hand for the
    // same reason.
    m_text[kNumber] = m_detectorOnly ? "00:00" : "0";
    m_text[kDistance] = m_text[kVolume] = "0.00";
    m_marks.volume = false;
    m_fullStroke = true;
}

// The 0.005 mm is half of the last digit shown: against a field of 12.34, a thumb at 12.344 has
// not moved and one at 12.35 has.
void ScanSetupPage::SliderMoved(bool low, double value) {
    // A thumb placed where its field already stands (the slider reports both
    // thumbs when it shows) changes nothing: it must not recompute the
    // fractions the user set.
    if (std::optional<double> now = Number(low ? kStart : kStop); now && std::fabs(*now - value) < 0.005) return;
    if (low) {
        SetText(kStart, platform::CFormat("%.2f", value));
        return;
    }
    m_fullStroke = value >= m_defaultScanDistance;
    SetText(kStop, platform::CFormat("%.2f", value));
}

// Takes effect at once, without waiting for a save: the choice goes into the user's file and the
// run header. Without a run or a user only the page's own index changes.
void ScanSetupPage::SetStartRecording(int index) {
    m_startRecording = std::clamp(index, 0, 1);
    std::optional<RunHeader> header = m_context.run.RunHeaderCopy();
    const std::string path = UserSettingsPath();
    if (!header || path.empty()) return;
    {
        // The block ends the life of the settings file object before the run header is stored. The
        // settings are read first because WriteUserSettings is handed the whole set, not just the
        // two values changed here.
        filedata f(path);
        UserSettings user = ReadUserSettings(f);
        user.ignoreMeniscus = m_startRecording;
        user.useRinse = 0;
        WriteUserSettings(f, user);
    }
    header->start_recording_when = m_startRecording == 1 ? 1 : 2;
    m_context.run.StoreRunHeader(*header);
}

// ---------------------------------------------------------------- saving

bool ScanSetupPage::CheckDetectorOnly(Checked& out) {
    // Stops at the first invalid field, marks it and shows the error even on a quiet save, since
    // no value may be left out in this mode. The result is filled only after all four fields have
    // passed.
    std::optional<int> minutes = ParseRunTime(m_text[kNumber]);
    if (!minutes) {
        m_marks.number = true;
        Error("Error, invalid value for run time. Must be a time of the form HH:MM.");
        return false;
    }
    std::optional<double> flow = Number(kDistance);
    if (!flow || !(*flow > 0)) {
        m_marks.distance = true;
        Error("Error, invalid value for flow rate.");
        return false;
    }
    std::optional<double> volume = Number(kVolume);
    if (!volume || !(*volume > 0)) {
        m_marks.volume = true;
        Error("Error, invalid value for fraction volume.");
        return false;
    }
    std::optional<double> tubing = Number(kTubing);
    if (!tubing || *tubing < 0) {
        m_marks.tubing = true;
        Error("Error, invalid length of tubing.");
        return false;
    }
    const RotorVolumes volumes = m_context.scanSetup ? m_context.scanSetup->Volumes() : RotorVolumes{};
    out.runMinutes = *minutes;
    out.flowRate = *flow;
    out.volume = *volume;
    out.tubing = *tubing;
    // Tubing of 0 is allowed here and gives a dead volume of 0, without the part from beam to
    // outlet.
    out.deadVolume = DeadVolume(*tubing, volumes[1], volumes[2]);
    return true;
}

// Fills the result step by step, so it may be used only when this returns true. Two helpers decide
// what a failure means: fail refuses any save and shows its text, while skippable refuses only if
// errors are shown and otherwise lets a quiet save go on with the mark set.
bool ScanSetupPage::Check(bool showErrors, Checked& out) {
    auto fail = [&](bool& mark, const std::string& text) {
        mark = true;
        Error(text);
        return false;
    };
    // A check a quiet save lets pass with the value left unstored.
    auto skippable = [&](bool& mark, const std::string& text) {
        mark = true;
        if (showErrors) Error(text);
        return !showErrors;
    };
    // Without the rotor table every distance range is 0..0: the refusal
    // names the file that did not load, as START on the GRAPH page does.
    const std::string why = m_context.scanSetup ? m_context.scanSetup->RotorTableFailure() : std::string();
    // A missing table also loosens the two checks below: no distance could pass with a maximum of
    // 0, so a quiet save may then leave distance and number unstored even if the marker has no
    // valid ones.
    if (!why.empty() && !skippable(m_marks.distance, NoRotorTableText(why))) return false;
    const double maxDist = MaxDist();
    const double D = DefaultScanDistance();
    std::shared_ptr<instrument::AcquisitionSession> session = m_context.devices.Session();
    Em1Settings marker = session && session->GetEventMarker() ? session->GetEventMarker()->Settings() : Em1Settings{};
    // A fraction of 0 mm is no fraction: the run would put the whole tube
    // into one. A quiet save leaves an invalid value unstored only while
    // the run already has a valid one to go on with (or no run can start:
    // the table did not load).
    auto distanceValid = [&](double value) { return value >= kMinFractionDistance && value <= maxDist; };
    auto numberValid = [](int value) { return value >= kMinFractions && value <= kMaxFractions; };
    std::optional<double> d = Number(kDistance);
    if (d && distanceValid(*d)) {
        out.distance = d;
    } else {
        const std::string text =
            platform::CFormat("Invalid distance. Distance must be between %.2f and %.2f mm.", kMinFractionDistance, maxDist);
        // The marker's present distance decides. If it is valid, a quiet save can go on with it;
        // if not, even a quiet save is refused with the message. The number below is treated the
        // same way.
        if (why.empty() && !distanceValid(marker.fraction_distance)) return fail(m_marks.distance, text);
        if (!skippable(m_marks.distance, text)) return false;
    }
    std::optional<int> n = ReadInt(m_text[kNumber]);
    if (n && numberValid(*n)) {
        out.number = n;
    } else {
        const std::string text =
            platform::CFormat("Invalid number. Number must be between %d and %d.", kMinFractions, kMaxFractions);
        if (why.empty() && !numberValid(marker.num_fractions)) return fail(m_marks.number, text);
        if (!skippable(m_marks.number, text)) return false;
    }
    std::optional<double> stop = StopDistance();
    if (!stop) return fail(m_marks.stop, "Error, invalid value for the stop at distance.");
    // Up to 0.1 mm past the bottom is accepted as it stands, so 80.05 passes in an 80 mm stroke.
    // Beyond that, a quiet save continues with the bottom itself as the stop.
    if (*stop > D + 0.1) {
        if (!skippable(m_marks.stop,
                       platform::CFormat("Error, stop at distance is greater than the maximum distance of: %.1f mm.", D)))
            return false;
        stop = D;
    }
    out.stop = *stop;
    // The scan must run downwards from a start inside the tube.
    std::optional<double> s = Number(kStart);
    // Compared with the stop after it was cut to the bottom, not with the typed one. This check
    // refuses a quiet save too.
    if (!s || *s < 0 || !(*s < out.stop))
        return fail(m_marks.stop, platform::CFormat("Error, invalid start distance. It must be at least 0 and less "
                                                    "than the stop distance of %.2f mm.",
                                                    out.stop));
    out.start = *s;

    const RotorVolumes volumes = m_context.scanSetup ? m_context.scanSetup->Volumes() : RotorVolumes{};
    std::optional<double> tubing = Number(kTubing);
    out.tubingCounts = TubingCounts();
    if (tubing && *tubing >= 0) {
        out.tubing = *tubing;
        out.userDeadVolume = DeadVolume(*tubing, volumes[1], volumes[2]);
    }
    // Tubing of 0 is an error only where the dead volume counts. If a quiet save passes over it,
    // userDeadVolume is emptied so that no dead volume is written to the user's file.
    if (out.tubingCounts && !(tubing && *tubing > 0)) {
        if (!skippable(m_marks.tubing, "Invalid value for tube length. Must be a real number greater than zero."))
            return false;
        out.userDeadVolume.reset();
    } else if (!tubing || *tubing < 0) {
        if (!skippable(m_marks.tubing, "Error, invalid length of tubing.")) return false;
    }
    if (out.tubingCounts && out.userDeadVolume) out.deadVolume = *out.userDeadVolume;

    // From here on showErrors plays no part: an invalid limit, an unreadable volume or a volume
    // above the limit stops a quiet save as well, with a message.
    std::optional<double> maxVolume = Number(kMaxVolume);
    if (!maxVolume || !(*maxVolume > 0)) {
        Error("Invalid maximum volume per fraction.");
        return false;
    }
    out.maxVolume = *maxVolume;
    std::optional<double> v = Number(kVolume);
    if (!v) {
        Error("Error, invalid volume per fraction.");
        return false;
    }
    if (*v > *maxVolume) {
        // The mark has to be set first, because VolumeWarningText returns an empty text without
        // it.
        m_marks.volume = true;
        Error(VolumeWarningText());
        return false;
    }
    out.volume = *v;

    // Whole last fraction, never past the tube bottom.
    out.total = out.stop;
    const double k = VolumePerMm();
    // The dead volume expressed as piston travel: 1 ml at 0.25 ml a mm is 4 mm. It is 0 if the
    // marker ignores the tubing or the volume per mm is unknown.
    const double deadDistance = out.tubingCounts && k > 0 ? out.deadVolume / k : 0.0;
    // If a quiet save left the distance out, the marker's earlier one is the distance the run will
    // use, so the lengthening is worked out with it.
    const double fraction = out.distance.value_or(marker.fraction_distance);
    // A stop of 50 in an 80 mm stroke, with 12 mm fractions from 0 and 4 mm of dead travel, leaves
    // 46 mm: 3 whole fractions and a part. The total becomes 52 while out.stop stays 50.
    if (std::optional<double> longer = WholeLastFraction(out.total, D, fraction, out.start, deadDistance)) {
        out.total = *longer;
        out.extended = true;
    }
    return true;
}

// A false result comes before anything is sent or stored. Once the checks have passed the result
// is true, whatever becomes of the send or the preset question.
bool ScanSetupPage::Save(bool showErrors) {
    Checked values;
    if (m_detectorOnly ? !CheckDetectorOnly(values) : !Check(showErrors, values)) return false;
    // The run's event marker lives in the session.
    if (!m_context.devices.Session()) return false;

    // A rotor the table has no row for gives the controller a top of tube
    // of 0 and the run no volumes: said before anything is sent. A quiet
    // save (the way back to the USER page to choose another) only sends
    // nothing.
    const std::string noRow = m_detectorOnly ? std::string() : RotorRowProblem();
    if (!noRow.empty() && showErrors) {
        Error(noRow);
        return false;
    }

    PageScanSetup* host = m_context.scanSetup;
    // The earlier state is remembered and put back, so a display that was already suspended stays
    // suspended. A return added between the two calls would leave it suspended for good.
    const bool suspended = host && host->IsDisplaySuspended();
    if (host) host->SetDisplaySuspended(true);
    // A send that fails does not fail the save: START gives the controller
    // the run's distance again.
    if (!m_detectorOnly && noRow.empty()) SendScanDistance(values.total);
    if (m_preset && !m_detectorOnly)
        if (std::optional<RunHeader> header = m_context.run.RunHeaderCopy()) {
            // Compared with the start-recording choice this save stores.
            header->start_recording_when = m_startRecording == 1 ? 1 : 2;
            OfferPresetUpdate(*header, values.maxVolume, values.tubing, values.number.value_or(0),
                              values.distance.value_or(0), values.volume, values.stop, values.start);
        }
    // Follows the send, so the status text about a lengthened stop replaces the one about the sent
    // settings.
    Store(values);
    if (host) host->SetDisplaySuspended(suspended);
    return true;
}

// An empty text means that the rotor has its row, and also that there is no run to look one up
// for.
std::string ScanSetupPage::RotorRowProblem() const {
    std::optional<RunHeader> header = m_context.run.RunHeaderCopy();
    if (!header) return {};
    return MissingRotorRowText(m_context.scanSetup ? m_context.scanSetup->Rotors() : nullptr, m_context.startDir,
                               header->manufacturer.value_or(""), header->model.value_or(""));
}

// Hands the checked values to the places that use them: event marker, preferences, host, run
// header and the user's file. It checks nothing itself and dereferences the session, so Save has
// to test both beforehand.
void ScanSetupPage::Store(const Checked& c) {
    std::shared_ptr<instrument::AcquisitionSession> session = m_context.devices.Session();
    instrument::EventMarker& marker = session->EnsureEventMarker();
    std::optional<RunHeader> header = m_context.run.RunHeaderCopy();
    PageScanSetup* host = m_context.scanSetup;
    PrefsFile prefs(m_context.startDir);
    if (m_detectorOnly) {
        marker.UpdateSettings([&](Em1Settings& em) {
            em.runtime_minutes = c.runMinutes;
            em.flow_rate = c.flowRate;
            em.vol_per_frac = c.volume;
            // The speed turns the timed run into distances. With 0.7 ml at 1.2 ml a minute, a
            // fraction takes 35 s, or 7 mm at 0.2 mm a second; 10 minutes make 120 mm, and 120 / 7
            // is cut to 17 fractions. The divisions rely on CheckDetectorOnly having refused a
            // flow rate or volume of 0.
            if (em.speed == 0) em.speed = 0.2;
            const double perSecond = c.flowRate / 60.0;
            em.fraction_distance = c.volume / perSecond * em.speed;
            em.total_distance = 60.0 * c.runMinutes * em.speed;
            em.num_fractions = static_cast<int>(em.total_distance / em.fraction_distance);
        });
    } else {
        // Speed and sampling are read back from the page's texts. 50 samples a mm at 0.2 mm a
        // second are stored as 10 a second, the reverse of the conversion made when the page is
        // filled.
        const double speed = ReadNumber(m_pistonSpeed).value_or(0.2);
        marker.UpdateSettings([&](Em1Settings& em) {
            if (c.distance) em.fraction_distance = *c.distance;
            em.start_dist = c.start;
            if (c.number) em.num_fractions = *c.number;
            if (header) {
                em.chana_wavelength = header->wavelength_a;
                em.chanb_wavelength = header->wavelength_b;
            }
            em.total_distance = c.total;
            // Both are set to 0 for a marker that ignores the dead volume, so that tubing from an
            // earlier run does not stay behind in it.
            em.deadvolume = c.tubingCounts ? c.deadVolume : 0.0;
            em.length_of_tubing = c.tubingCounts ? c.tubing : 0.0;
            em.speed = speed;
            em.samples_per_sec = ReadNumber(m_samplesPerMm).value_or(0) * speed;
            em.distance_active = m_active == Active::kDistance;
            em.number_active = m_active == Active::kNumber;
            em.volume_active = m_active == Active::kVolume;
        });
        if (c.distance) prefs.SetDouble(prefs_keys::kFractionDistance, *c.distance);
        prefs.SetDouble(prefs_keys::kStartDistance, c.start);
        if (c.number) prefs.SetInt(prefs_keys::kFractionCount, *c.number);
        if (c.tubingCounts) prefs.SetDouble(prefs_keys::kDeadVolume, c.deadVolume);
        prefs.SetDouble(prefs_keys::kMaxVolume, c.maxVolume);
        if (host) {
            // The axis range takes the stop the user asked for, not the lengthened total; the host
            // learns of the lengthening through the flag set next.
            host->ApplyXAxisRange(c.stop);
            host->SetStopExtended(c.extended);
            host->SetRecoverDeadVolume(m_recoverDeadVolume);
        }
    }
    prefs.SetInt(prefs_keys::kAutoSendEventMarks, m_sendEventMarks ? 1 : 0);
    if (host) host->SetSendEventMarks(m_sendEventMarks);
    if (c.extended) {
        // The page shows the stop the piston will go to.
        m_fullStroke = !(c.total < m_defaultScanDistance - 0.0001);
        // Written without the stop rule, which would recompute the number or the distance and
        // leave the page showing other fractions than those just stored.
        SetField(kStop, c.total);
        m_status = platform::CFormat("Stop lengthened to %.2f mm: the last fraction is whole and reaches the collector.",
                                     c.total);
        // The run goes further than the user typed: said before it starts.
        m_context.messages.ShowMessage(
            "Stop distance",
            platform::CFormat("The stop distance was lengthened from %.2f mm to %.2f mm so that the last fraction is "
                              "whole and reaches the collector.",
                              c.stop, c.total),
            MB_ICONINFORMATION);
    }
    if (header) {
        // Detector-only mode has no such limit and c.maxVolume is 0 there, so the header keeps the
        // one it has.
        if (!m_detectorOnly) header->maxVolPerFraction = c.maxVolume;
        header->start_recording_when = m_startRecording == 1 ? 1 : 2;
        m_context.run.StoreRunHeader(*header);
        const std::string path = UserSettingsPath();
        if (!path.empty()) WriteUserSettingsFile(path, c, *header);
    }
    m_total = c.total;
}

void ScanSetupPage::WriteUserSettingsFile(const std::string& path, const Checked& c, const RunHeader& header) {
    filedata f(path);
    const DetectionMode mode = m_context.run.DetectionMode();
    // Set in the order the keys were always written: a missing key lands
    // under its section's header.
    RotorSettings rotor;
    rotor.autoSendEventMarks = m_sendEventMarks ? 1 : 0;
    if (m_detectorOnly) {
        f.SetInt(kPelko, "runtime_minutes", c.runMinutes);
        f.SetDouble(kPelko, "flow_rate", c.flowRate);
        f.SetDouble(kPelko, "vol_per_frac", c.volume);
        f.SetDouble(rotor_keys::kStandaloneDeadVolume, c.deadVolume);
        WriteRotorSettings(f, RunRotor(header, mode), rotor);
    } else {
        if (c.distance) rotor.fractionDistance = *c.distance;
        rotor.startDistance = c.start;
        if (c.number) rotor.fractionCount = *c.number;
        if (c.userDeadVolume) rotor.deadVolume = *c.userDeadVolume;
        // The stop the run goes to, lengthened or not: the page, this file,
        // the run and the controller agree.
        rotor.stopDistance = c.total;
        WriteRotorSettings(f, RunRotor(header, mode), rotor);
        f.SetDouble(kCollection, "volume", c.maxVolume);
        // A second write, after the collection volume, keeps the key order. All three flags are
        // set and at most one is true, so an older choice does not survive beside the new one.
        RotorSettings typedLast;
        typedLast.numberActive = m_active == Active::kNumber;
        typedLast.volumeActive = m_active == Active::kVolume;
        typedLast.distanceActive = m_active == Active::kDistance;
        WriteRotorSettings(f, RunRotor(header, mode), typedLast);
    }
    // The general settings are read whole, changed in the page's own values and written back.
    // Detector-only mode leaves recoverDeadVolume alone, as Store does not hand it to the host
    // there either.
    UserSettings user = ReadUserSettings(f);
    if (!m_detectorOnly) user.recoverDeadVolume = m_recoverDeadVolume;
    user.ignoreMeniscus = m_startRecording;
    user.useRinse = 0;
    user.startRecordingWhen = header.start_recording_when;
    WriteUserSettings(f, user);
}

// ---------------------------------------------------------------- controller link

bool ScanSetupPage::SendScanDistance(double mm) {
    // Sends the tube top, the tube end and the scan distance in one settings packet. Besides the
    // result it leaves m_status for the page and m_controllerSilent for GoToSetup, which skips its
    // walk when that flag is set.
    std::shared_ptr<instrument::AcquisitionSession> session = m_context.devices.Session();
    instrument::VekDevice* controller = m_context.devices.Controller();
    if (!session || !controller) return false;
    std::optional<RunHeader> header = m_context.run.RunHeaderCopy();
    if (!header) {
        Error("Error, no experiment info.");
        return false;
    }
    if (!header->manufacturer || !header->model || header->manufacturer->empty() || header->model->empty()) {
        Error("Error, unable to get upper limit to top of tube distance.");
        return false;
    }
    const RotorTable* rotors = m_context.scanSetup ? m_context.scanSetup->Rotors() : nullptr;
    const double top = GetRotorTopOfTubeDistance(rotors, *header->manufacturer, *header->model);
    double distances[3] = {};
    GetRotorTubeDistances(rotors, distances, m_context.startDir, *header->model, *header->manufacturer);
    const double tubeEnd = distances[0] + distances[1];
    // All three values are encoded before the controller is contacted, so one that does not fit
    // its field ends the attempt with nothing sent.
    std::optional<uint16_t> topField = instrument::EncodeTubePosition(top);
    std::optional<uint16_t> endField = instrument::EncodeTubePosition(tubeEnd + 0.2);
    std::optional<uint16_t> distanceField = instrument::EncodeScanDistance(mm);
    if (!topField || !endField || !distanceField) {
        Error(platform::CFormat("Error, a scan distance of %.2f mm or a tube end of %.2f mm does not fit the "
                                "Zurizidodozi ZUR's settings.",
                                mm, tubeEnd));
        return false;
    }
    controller->SetTubeTopDistance(top);
    // Cleared for each attempt that gets this far, so a controller that was silent before is tried
    // again. The unplugged path and a failed job below set it anew.
    m_controllerSilent = false;
    // Unplugged: nothing to wait for. The connection watch tells the user
    // once and reconnects; START sends the run's distance again.
    if (controller->IsUnplugged()) {
        m_status.clear();
        m_controllerSilent = true;
        LogKeyPress(m_context.startDir, "Error, unable to send scan distance to Zurizidodozi ZUR: not connected.\n");
        return false;
    }
    m_status = "Sending scan settings to Zurizidodozi ZUR...";

    // The two failures are kept apart to choose the message: the controller's settings were not
    // obtained, or they were obtained but not sent back.
    enum class Result { kSent, kNoSetup, kNotSent };
    shell::JobOptions options;
    options.limitMs = kSendLimitMs;
    options.cancellable = true;
    options.text = m_status;
    options.parent = m_dialogParent;
    // The job holds the session, and with it the driver.
    const PausedReaders paused(m_context.scanSetup);
    // Runs as a job with a time limit and with the readers paused, so a controller that does not
    // answer cannot hold the page. The captures are copies, so the job does not depend on the
    // locals of this call.
    auto outcome = m_jobs.Run(
        [session, controller, t = *topField, e = *endField, s = *distanceField](std::stop_token) {
            instrument::Cmd0SettingsPacket packet;
            // The packet begins as the settings the controller reports, and only the three
            // distances are replaced. One built from scratch would overwrite the rest of its
            // settings.
            if (!instrument::WaitForSetupMode(packet, controller)) return Result::kNoSetup;
            // The speed goes back exactly as the controller reported it.
            packet.uiTubeTopPistonPos = t;
            packet.uiTubeEndPistonPos = e;
            packet.uiScanDist = s;
            return instrument::SendSettingsPacket(packet, controller, 0) ? Result::kSent : Result::kNotSent;
        },
        options);
    // A job that ended without a value counts as not sent. Success takes both the kSent result and
    // a job that ran to its end.
    const Result result = outcome.value.value_or(Result::kNotSent);
    if (result != Result::kSent || outcome.end != shell::JobEnd::kDone) {
        m_status.clear();
        // A stop pressed by the user says nothing about the controller, so GoToSetup still tries
        // its walk afterwards. Any other failure makes it skip the walk.
        m_controllerSilent = outcome.end != shell::JobEnd::kCancelled;
        const char* text = result == Result::kNoSetup || outcome.end == shell::JobEnd::kAbandoned
                               ? "Error, unable to get setup data."
                               : "Error, unable to send scan distance to Zurizidodozi ZUR.";
        LogKeyPress(m_context.startDir, std::string(text) + "\n");
        // STOP pressed by the user only tells. A controller unplugged
        // meanwhile is the connection watch's to tell. One that stays
        // silent on an open link: the help to switch it off and on, as LED
        // Setup offers.
        if (outcome.end == shell::JobEnd::kCancelled || !m_context.scanSetup)
            Error(text);
        else if (!controller->IsUnplugged())
            m_context.scanSetup->ShowRepowerFractionatorDialog();
        return false;
    }
    m_status = "Scan settings sent to Zurizidodozi ZUR.";
    PrefsFile prefs(m_context.startDir);
    // Reached only after a successful send, so the preference records a distance the controller
    // was really given.
    prefs.SetDouble(prefs_keys::kScanDistance, mm);
    return true;
}

// The page's own preset comes first, then the run's, then a default name made from the run header.
// Without any of them the path is empty.
std::string ScanSetupPage::ProposedPresetPath() const {
    if (PresetRunFile* preset = m_preset ? m_preset : m_context.run.ActivePreset()) return preset->GetPath();
    std::optional<RunHeader> header = m_context.run.RunHeaderCopy();
    return header ? PresetRunFile::DefaultPresetPath(m_context.startDir, *header) : std::string();
}

bool ScanSetupPage::WritePresetFile(const std::string& path) {
    if (!m_context.scanSetup) return false;
    m_context.scanSetup->SetSendEventMarks(m_sendEventMarks);
    const double D = DefaultScanDistance();
    // The full stroke stands in for a stop that is unreadable, 0 or past the bottom, as it does
    // when the page is filled.
    double scanDistance = D;
    if (std::optional<double> stop = Number(kStop); !m_fullStroke && stop && *stop > 0 && *stop <= D)
        scanDistance = *stop;
    // The volume per mm is derived from these two fields, for example 1.5 / 6 = 0.25, and is 0 if
    // there is no distance to divide by.
    const double d = Number(kDistance).value_or(0);
    const double v = Number(kVolume).value_or(0);
    if (!m_context.scanSetup->WritePresetFile(path, scanDistance, Number(kMaxVolume).value_or(0),
                                              Number(kTubing).value_or(0), d > 0 ? v / d : 0.0))
        return false;
    if (m_context.routines) {
        // Added after the host has written the file and before it is opened as the active preset,
        // so that the run opens it with these settings in it.
        filedata file(path);
        m_context.routines->Auto().Save(&file);
    }
    // The run follows the file it was saved as from now on.
    m_preset = m_context.run.OpenActivePreset(path);
    return true;
}

// Meant to follow Save, whose send sets m_controllerSilent. The outcome of the walk is not looked
// at: the caller leaves the page even if the controller does not reach the menu, and the time
// limit bounds the wait.
void ScanSetupPage::GoToSetup() {
    std::shared_ptr<instrument::AcquisitionSession> session = m_context.devices.Session();
    instrument::VekDevice* controller = m_context.devices.Controller();
    if (!session || !controller) return;
    // A controller that did not answer the save's send (or is unplugged)
    // would only hold the way off the page.
    if (m_controllerSilent || controller->IsUnplugged()) return;
    shell::JobOptions options;
    options.limitMs = kSetupWalkLimitMs;
    options.cancellable = true;
    options.parent = m_dialogParent;
    const PausedReaders paused(m_context.scanSetup);
    m_jobs.Run([session, controller](std::stop_token) { return controller->GoToSetupMenu(); }, options);
}

// ---------------------------------------------------------------- navigation

bool ScanSetupPage::GoToGraph(bool save) {
    LogKeyPress(m_context.startDir, "Clicked GO TO GRAPH button on SCAN SETUP page.\n");
    // A refused save returns before the hand-over, so host, session and run pages are left
    // untouched and the page stays open.
    if (save && !Save(true)) return false;
    if (m_context.scanSetup) m_context.scanSetup->HandOverUserRunSettings();
    if (std::shared_ptr<instrument::AcquisitionSession> session = m_context.devices.Session()) {
        session->ApplyDefaultCalibrationA();
        if (IsMode(m_context.run.DetectionMode(), DetectionMode::kDualUv)) session->ApplyDefaultCalibrationB();
    }
    // The run buttons a finished run left hidden come back for the run set up here.
    if (m_context.runPages) {
        m_context.runPages->ShowScanButtons();
        m_context.runPages->ResetRunButtons();
    }
    // A preset run handed over by the MODE page goes on with the GRAPH
    // page's action that was asked for there.
    if (m_passThrough)
        m_context.pages.RequestGraphPage(*std::exchange(m_passThrough, std::nullopt));
    else
        m_context.pages.RequestPage(PAGE_GRAPH);
    return true;
}

// There are three ways out: MODE without a save, GRAPH and the run pages through GoToGraph, and
// the other pages with a quiet save. False means that the button has no route from here or that a
// save was refused, and no page is requested then.
bool ScanSetupPage::Navigate(int button) {
    const NavRoute* route = FindNavRoute(PAGE_SCAN_SETUP, button);
    if (!route) return false;
    if (route->next == PAGE_MODE) {
        LogKeyPress(m_context.startDir, route->logText);
        m_context.pages.RequestPage(PAGE_MODE);
        return true;
    }
    // The GRAPH page and the run pages that open from it: the full hand-over.
    if (route->next == PAGE_GRAPH || route->next == PAGE_PRE_RUN || route->next == PAGE_POST_RUN ||
        route->next == PAGE_SHUTDOWN) {
        // Without the rotor table no scan can be set up (every distance is
        // out of range), and the station can still be shut down: SHUTDOWN
        // then leaves the page's values unstored.
        const bool noRotorTable = m_context.scanSetup && !m_context.scanSetup->RotorTableFailure().empty();
        if (!GoToGraph(!(route->next == PAGE_SHUTDOWN && noRotorTable))) return false;
        // GoToGraph has already made its own page request, so the one for the run page has to come
        // after it.
        if (route->next != PAGE_GRAPH) m_context.pages.RequestPage(route->next);
        return true;
    }
    // A quiet save lets the user move on with some invalid values left unstored, but the checks
    // that refuse every save still hold the page here.
    if (!Save(false)) return false;
    GoToSetup();
    if (route->logText) LogKeyPress(m_context.startDir, route->logText);
    m_context.pages.RequestPage(route->next);
    return true;
}
