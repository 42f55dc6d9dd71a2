/*
 * Moves settings between the stored files and the running program, with SettingsHost as the only
 * way to the page, the session and the devices. One path fills a PrefsState from prefs.cfg and
 * dual_uv.cfg and writes it back to prefs.cfg; the other reads the current user's file, lays an
 * active preset over it and hands the result to the run header, event marker, piston and detector.
 * The user's file is found through the name in the run header, so that name has to be set before
 * the user settings load. Values pass range checks on reading, and a missing or wrong one gives
 * way to a default. The small savers at the end each store one value, some in both prefs.cfg and
 * the user's file.
 */
#include "data/settings_loader.h"

#include <climits>
#include <cmath>
#include <optional>

#include "data/air_rinse_routine.h"
#include "data/em1_settings.h"
#include "data/led_timing_settings.h"
#include "data/preset_run_file.h"
#include "data/rotor_settings.h"
#include "data/run_header.h"
#include "data/settings_host.h"
#include "data/user_settings.h"
#include "platform/c_locale.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "shell/detection_modes.h"
#include "shell/device_limits.h"
#include "shell/file_utils.h"
#include "shell/filedata.h"
#include "shell/name_check.h"
#include "shell/prefs_file.h"
#include "shell/time_texts.h"
#include "shell/units.h"
#include "shell/user_folders.h"
#include "shell/user_settings_file.h"

namespace {
constexpr unsigned kErrorIcon = 16;
constexpr const char* kPrefs = "[prefs]";
constexpr const char* kUser = user_keys::kSection;
// Bounds the stored ends of both Y axes on either side of zero.
constexpr double kMaxAxisValue = 1e12;
constexpr double kMaxDistanceMm = 10000.0;  // far beyond any tube
// Limits the stored fraction count only; the count worked out for a time-based run is held to
// INT_MAX instead.
constexpr int kMaxFractions = 10000;
constexpr const char* kPrefsMissing = "Error, prefs.cfg file could not be found or opened.";
namespace pk = prefs_keys;

// prefs.cfg missing is told; true then. One that is there but cannot be
// read (empty, not a regular file, not text) is told by its reading.
bool PrefsMissing(SettingsHost& host, const std::string& path) {
    if (platform::PathExists(path)) return false;
    host.ShowMessage("Error", kPrefsMissing, kErrorIcon);
    return true;
}
}  // namespace

std::string SettingsLoader::PrefsPath() { return PrefsFile::PathIn(host_.StartDir()); }

// Empty when there is no run header or it names no user. Callers test for that before opening a
// file, since a user is not required.
std::string SettingsLoader::RunUserSettingsPath() {
    RunHeader* header = host_.GetRunHeader();
    if (!header || !header->userName || header->userName->empty()) return {};
    return GetUserSettingsPath(host_.StartDir(), *header->userName);
}

// True when the file could not be read. The set lookup comes first, so FirstTelling is asked only
// about a text this loader has not met, and a load repeated on the same bad file does not repeat
// the message. Callers that drop the result want just the message and carry on with defaults.
bool SettingsLoader::Refused(const filedata& file) {
    if (file.ReadError().empty()) return false;
    if (reported_.insert(file.ReadError()).second && filedata::FirstTelling(file.ReadError()))
        host_.ShowMessage("Error", file.ReadError(), kErrorIcon);
    return true;
}

// Returns false with s untouched when prefs.cfg is missing or unreadable. The port list, its
// selection and comPortsFixed are inputs here and must be filled before the call.
bool SettingsLoader::LoadPrefs(PrefsState& s) {
    if (PrefsMissing(host_, PrefsPath())) return false;
    PrefsFile prefs(host_.StartDir());
    if (Refused(prefs)) return false;
    CheckedSettings c(prefs);

    // Defaults replace a missing or 0 value and are written back; a wrong
    // value takes the default without touching the file.
    std::optional<int> baud = c.Int(pk::kBaudRate, 0, 4000000);
    s.baudRate = baud.value_or(57600);
    // A stored 0 or a missing key puts 57600 in the file too. A stored 5000000 is out of range:
    // baud is empty but the key is there, so 57600 is used in memory and the file keeps its text.
    if ((baud && *baud == 0) || !c.Has(pk::kBaudRate)) {
        s.baudRate = 57600;
        prefs.SetInt(pk::kBaudRate, s.baudRate);
    }
    std::optional<double> loss = c.Number(pk::kMeniscusLoss, 0.0, 1000.0);
    s.meniscusLoss = loss.value_or(0.1);
    if ((loss && *loss == 0.0) || !c.Has(pk::kMeniscusLoss)) {
        s.meniscusLoss = 0.1;
        prefs.SetDouble(pk::kMeniscusLoss, s.meniscusLoss);
    }
    s.interByteDelay = 2;
    for (size_t i = 0; i < s.showTrace.size(); ++i)
        s.showTrace[i] = c.Int(pk::kShowTraces[i], INT_MIN, INT_MAX).value_or(0) >= 1;
    s.displaySwitch = true;
    s.setupPresetMethod = c.Int(pk::kSetupPresetMethod, INT_MIN, INT_MAX).value_or(0);

    // COM ports.
    const int wanted = s.comPortsFixed ? s.comPorts[0] : c.Int(pk::kComPort, 0, 255).value_or(0);
    // Whole names are compared, so port 1 matches "COM1" and never "COM10".
    const std::string wantedName = platform::CFormat("COM%d", wanted);
    int found = -1;
    for (size_t i = 0; i < s.portList.size(); ++i)
        if (s.portList[i] == wantedName) found = static_cast<int>(i);
    // A port in the list becomes the selection. A fixed port that is not listed keeps its number
    // and hides the list. Otherwise the present selection decides: with 5 stored, a list of COM3
    // and COM4 and selection 0, the port becomes 3.
    if (found >= 0) {
        s.portSelection = found;
        s.comPorts[0] = wanted;
    } else if (s.comPortsFixed) {
        s.portListHidden = true;
    } else if (s.portSelection >= 0 && s.portSelection < static_cast<int>(s.portList.size())) {
        if (const std::optional<int> selected =
                platform::CParseInt(s.portList[static_cast<size_t>(s.portSelection)], "COM"))
            s.comPorts[0] = *selected;
    }
    if (!s.comPortsFixed && c.Int(pk::kUseTamsel, INT_MIN, INT_MAX).value_or(0) >= 1) {
        int port = c.Int(pk::kTamselPort, -1, 255).value_or(0);
        // 0, a missing key and a wrong value all end as -1. With fixed ports, or the option off,
        // this entry keeps what it held.
        s.comPorts[1] = port == 0 ? -1 : port;
    }

    // X axis and windows.
    s.xMin = 0.0;
    s.xMax = 3000.0;
    s.windowSizeCount = 3000;
    std::string userPath = RunUserSettingsPath();
    if (!userPath.empty()) {
        filedata user(userPath);
        // An unreadable user file is told but does not stop the load; the window count changes
        // only if the range read is above 0.
        Refused(user);
        const double range = ReadUserSettings(user).sampleRange;
        if (range > 0) s.windowSizeCount = static_cast<int>(range);
    }
    s.windowSizeMm = c.Number(pk::kXAxisPosRange, 0.0, kMaxDistanceMm).value_or(0.0);

    s.yMin = c.Number(pk::kYMin, -kMaxAxisValue, kMaxAxisValue).value_or(0.0);
    s.yMax = c.Number(pk::kYMax, -kMaxAxisValue, kMaxAxisValue).value_or(0.0);
    s.yyMin = c.Number(pk::kYYMin, -kMaxAxisValue, kMaxAxisValue).value_or(0.0);
    s.yyMax = c.Number(pk::kYYMax, -kMaxAxisValue, kMaxAxisValue).value_or(0.0);
    s.windowSamples = 25000;
    s.showGrid = c.Int(pk::kShowGrid, INT_MIN, INT_MAX).value_or(0) != 0;
    int yAuto = c.Int(pk::kYAutoScale, INT_MIN, INT_MAX).value_or(0);
    // A negative Y value means that the one common key sets all three axes. A missing key reads as
    // 0 and so goes to the separate keys.
    if (yAuto < 0) {
        bool all = c.Int(pk::kAutoScale, INT_MIN, INT_MAX).value_or(0) != 0;
        s.xAutoScale = s.yAutoScale = s.yyAutoScale = all;
    } else {
        s.xAutoScale = c.Int(pk::kXAutoScale, INT_MIN, INT_MAX).value_or(0) != 0;
        s.yAutoScale = yAuto != 0;
        s.yyAutoScale = c.Int(pk::kYYAutoScale, INT_MIN, INT_MAX).value_or(0) != 0;
    }

    // Air/rinse defaults, rebuilt on every load.
    auto routine = [&](const SettingsKey& key, const char* fallback) {
        // A missing text is written back as the fallback. An empty or unreadable one is noted and
        // replaced in memory only, so the user's text stays in the file to be corrected.
        std::optional<std::string> text = prefs.GetString(key);
        if (!text) {
            prefs.SetString(key, fallback);
            return std::string(fallback);
        }
        // A default routine has steps.
        if (text->empty() || !IsReadableRoutineText(*text)) {
            c.NoteWrong(key, "is not an air / rinse routine; its default is used");
            return std::string(fallback);
        }
        return *text;
    };
    s.airRinseDefaults = AirRinseDefaults{};
    s.airRinseDefaults.dry = routine(pk::kDefaultDry, "A15");
    s.airRinseDefaults.airPressure = routine(pk::kDefaultAirPressure, "R1A10");
    // Presence is asked first because a stored 0 is a valid time here, unlike the baud rate. Only
    // a missing key is written back; a wrong value gives 3 in memory alone.
    if (!c.Has(pk::kDefaultAirDescentTime)) {
        s.airRinseDefaults.airDescentSeconds = 3;
        prefs.SetInt(pk::kDefaultAirDescentTime, 3);
    } else {
        s.airRinseDefaults.airDescentSeconds = c.Int(pk::kDefaultAirDescentTime, 0, 3600).value_or(3);
    }
    s.airRinseDefaults.cleaning = kCleaningRoutine;
    // The stored cleaning text is never read: every load puts the constant over it, so an edit
    // made in the file does not last.
    prefs.SetString(pk::kDefaultCleaning, kCleaningRoutine);

    if (std::optional<std::string> folder = prefs.GetString(pk::kLastDataFolder)) s.lastDataFolder = *folder;

    const std::string dualPath = platform::JoinPath(host_.StartDir(), "dual_uv.cfg");
    // This file is optional; without it both dual UV flags keep the values they had.
    if (platform::PathExists(dualPath)) {
        filedata dual(dualPath);
        Refused(dual);
        CheckedSettings d(dual);
        s.dualUvOnly = d.Int(kPrefs, "dualuv_only", INT_MIN, INT_MAX).value_or(0) != 0;
        s.dualUvAlternating = d.Int(kPrefs, "dualuv_alternating", INT_MIN, INT_MAX).value_or(0) != 0;
    }
    return true;
}

bool SettingsLoader::SavePrefs(const PrefsState& s) {
    if (PrefsMissing(host_, PrefsPath())) return false;
    PrefsFile prefs(host_.StartDir());
    if (Refused(prefs)) return false;
    for (size_t i = 0; i < s.showTrace.size(); ++i) prefs.SetInt(pk::kShowTraces[i], s.showTrace[i] ? 1 : 0);
    // 0 stands for no usable selection, the same number LoadPrefs takes when the key is missing.
    int port = 0;
    if (s.portSelection >= 0 && s.portSelection < static_cast<int>(s.portList.size()))
        port = platform::CParseInt(s.portList[static_cast<size_t>(s.portSelection)], "COM").value_or(0);
    prefs.SetInt(pk::kComPort, port);
    prefs.SetDouble(pk::kXMin, s.xMin);
    prefs.SetDouble(pk::kXMax, s.xMax);
    // An automatic scale that found nothing to show holds its search values
    // (minimum above maximum): no range is in use, the stored one stays.
    if (s.yMin <= s.yMax) {
        prefs.SetDouble(pk::kYMin, s.yMin);
        prefs.SetDouble(pk::kYMax, s.yMax);
    }
    if (s.yyMin <= s.yyMax) {
        prefs.SetDouble(pk::kYYMin, s.yyMin);
        prefs.SetDouble(pk::kYYMax, s.yyMax);
    }
    prefs.SetInt(pk::kBufSize, s.windowSamples);

    // Only a time-based run that has fraction settings can convert the edits, as speed, flow and
    // sample rate come from there. In the other cases the texts are stored as typed.
    const std::optional<Em1Settings> run = host_.IsTimeBasedRun() ? host_.GetRunParameters() : std::nullopt;
    if (run) {
        // The edits hold a volume and hours:minutes in a time-based run.
        char* end = nullptr;
        double volume = platform::CStrtod(s.windowMmText.c_str(), &end);
        // The key holds millimetres, which is how LoadPrefs reads it, so the typed volume is
        // turned into the distance it corresponds to at the run's speed and flow.
        prefs.SetDouble(pk::kXAxisPosRange, VolumeToDistance(volume, run->speed, run->flow_rate));
        int samples = HoursMinutesToSamples(s.windowSamplesText, run->samples_per_sec);
        // A time that gives no positive sample count leaves the stored range as it is.
        if (samples > 0) prefs.SetInt(pk::kXAxisSampleRange, samples);
    } else {
        prefs.SetString(pk::kXAxisPosRange, s.windowMmText);
        prefs.SetString(pk::kXAxisSampleRange, s.windowSamplesText);
    }
    prefs.SetInt(pk::kShowGrid, s.showGrid ? 1 : 0);
    prefs.SetInt(pk::kXAutoScale, s.xAutoScale ? 1 : 0);
    prefs.SetInt(pk::kYAutoScale, s.yAutoScale ? 1 : 0);
    prefs.SetInt(pk::kYYAutoScale, s.yyAutoScale ? 1 : 0);
    prefs.SetInt(pk::kLogScale, s.logScale ? 1 : 0);
    if (!s.lastDataFolder.empty()) prefs.SetString(pk::kLastDataFolder, s.lastDataFolder);
    prefs.Save();
    // Success is judged by whether changes are still pending after Save.
    return !prefs.IsChanged();
}

// Works in stages: user file, then preset, then time-based values, and only then the hand-over to
// the host. Without a session, a marker block, a run header or a readable user file it returns
// false before storing any settings. True means that the last detector send and, outside
// time-based runs, the piston speed were accepted.
bool SettingsLoader::LoadUserSettings() {
    if (!host_.HasSession()) return false;
    const std::optional<Em1Settings> current = host_.GetEventMarkerSettings();
    const RunHeader* live = host_.GetRunHeader();
    if (!current || !live) return false;
    // Built apart and handed over whole: the readers use the marker's block
    // and the run header per sample.
    Em1Settings em = *current;
    RunHeader next = *live;
    RunHeader* header = &next;
    const std::string path = RunUserSettingsPath();
    if (path.empty() || !platform::PathExists(path)) return false;
    filedata f(path);
    if (Refused(f)) return false;
    CheckedSettings c(f);
    const UserSettings user = ReadUserSettings(f);

    const double interval = user.sampleInterval;
    em.speed = user.scanSpeed;
    // The record keeps any stored speed (LED Setup shows its nearest item);
    // a run takes only one the controller can drive.
    if (em.speed > kMaxPistonSpeedMmPerS) {
        c.NoteWrong(user_keys::kScanSpeed,
                    platform::CFormat("is faster than the Zurizidodozi ZUR drives the piston (%.1f mm/s); its default is used",
                            kMaxPistonSpeedMmPerS));
        em.speed = UserSettings{}.scanSpeed;
    }
    // The interval is in milliseconds: 60 gives about 16.7 samples a second.
    em.samples_per_sec = 1000.0 / interval;
    em.chana_wavelength = header->wavelength_a;
    em.chanb_wavelength = header->wavelength_b;

    const bool timeBased = host_.IsTimeBasedRun();
    const DetectionMode mode = host_.GetDetectionMode();
    // The rotor and detection mode go into the key names, so distances and fraction counts are
    // looked up for the current combination.
    const RotorId rotor{header->manufacturer_index, header->rotormodel_index, mode};
    auto rotorKey = [&](const RotorSettingKey& key) { return RotorKeyName(key, rotor, f, false); };
    const RotorVolumes volumes = host_.GetRotorVolumes();
    const double beamToOutlet = volumes[1], perMm = volumes[2], defaultTubing = volumes[3];
    const std::string deadKey =
        timeBased ? std::string(rotor_keys::kStandaloneDeadVolume.name) : rotorKey(rotor_keys::kDeadVolume);
    std::optional<double> dead = c.Number(rotor_keys::kEm1Section, deadKey, 0.0, 1000.0);
    // Tubing length times volume per mm, plus the volume from beam to outlet: 500 mm at 0.002 and
    // 0.1 give 1.1.
    const double defaultDead = defaultTubing * perMm + beamToOutlet;
    em.deadvolume = dead.value_or(defaultDead);
    // A stored 0 counts as not set, like a missing key, and the computed default is written to the
    // file. A wrong value only takes the default in memory.
    if ((dead && *dead == 0.0) || !c.Has(rotor_keys::kEm1Section, deadKey)) {
        em.deadvolume = defaultDead;
        f.SetDouble(rotor_keys::kEm1Section, deadKey, defaultDead);
    }
    // The reverse of the default above: with 0.002 per mm and 0.1 to the outlet, a dead volume of
    // 1.5 means 700 mm. A volume smaller than the outlet part, or no volume per mm, gives a
    // negative length, and the default tubing length stands in.
    double tubing = perMm > 0 ? (em.deadvolume - beamToOutlet) / perMm : -1.0;
    em.length_of_tubing = tubing < 0 ? defaultTubing : tubing;

    host_.SetRecoverDeadVolume(user.recoverDeadVolume);
    em.fraction_distance = c.Number(rotor_keys::kEm1Section, rotorKey(rotor_keys::kFractionDistance), 0.0, kMaxDistanceMm).value_or(0.0);
    em.start_dist = c.Number(rotor_keys::kEm1Section, rotorKey(rotor_keys::kStartDistance), 0.0, kMaxDistanceMm).value_or(0.0);
    em.num_fractions = c.Int(rotor_keys::kEm1Section, rotorKey(rotor_keys::kFractionCount), 0, kMaxFractions).value_or(0);
    // After an adjustment in SCAN SETUP the total distance copied from the event marker is kept.
    if (!host_.TotalDistanceAdjusted()) {
        // The stop the SCAN SETUP page showed and stored ends the scan; without
        // one, the user's fractions do.
        const double stop = c.Number(rotor_keys::kEm1Section, rotorKey(rotor_keys::kStopDistance), 0.0, kMaxDistanceMm).value_or(0.0);
        // With no stop stored, 10 fractions of 5 mm from a start of 3 mm end the scan at 53 mm.
        em.total_distance = stop > 0 ? stop : em.num_fractions * em.fraction_distance + em.start_dist;
    }
    host_.SetAutoSendEventMarks(true);

    header->start_recording_when = user.ignoreMeniscus >= 1 ? 1 : 2;
    header->dontuse_dual_chanA = user.dontUseDualChanA;
    header->dontuse_dual_chanB = user.dontUseDualChanB;

    LedTimingSettings timing;
    timing.period = static_cast<uint32_t>(interval);
    // All three LEDs start from the user's LED 1 time; a preset can then set each one separately.
    timing.led1OnTime = timing.led2OnTime = timing.led3OnTime = static_cast<uint32_t>(user.led1OnTime);
    timing.framesAveraged = static_cast<uint32_t>(user.numToAvg);
    timing.sensitivity = static_cast<uint32_t>(user.sensitivity);

    // The preset comes after the user's values so that its own win. Its marker and timing blocks
    // may each be null, and then the user's values stay. The header passed is the local copy, not
    // the live one.
    if (PresetRunFile* preset = host_.ActivePresetInUse()) {
        preset->ReadExperimentSettings(header);
        if (const Em1Settings* presetEm1 = preset->ReadEm1Settings()) {
            // The preset replaces the whole marker block, so an adjusted distance has to be saved
            // first and put back.
            const double total = em.total_distance;
            em = *presetEm1;
            if (host_.TotalDistanceAdjusted()) em.total_distance = total;
        }
        if (const LedTimingSettings* presetTiming = preset->ReadLedTiming()) {
            timing.period = presetTiming->period;
            timing.led1OnTime = presetTiming->led1OnTime;
            timing.led2OnTime = presetTiming->led2OnTime;
            timing.led3OnTime = presetTiming->led3OnTime;
            timing.sensitivity = presetTiming->sensitivity;
            timing.framesAveraged = presetTiming->framesAveraged;
        }
    }

    bool speedAccepted = true;
    if (timeBased) {
        // Read after the preset, so in a time-based run the user file's run time, flow and
        // fraction volume replace the preset's.
        em.runtime_minutes = c.Number("[Pelko_Only]", "runtime_minutes", 0.0, 100000.0).value_or(0.0);
        em.flow_rate = c.Number("[Pelko_Only]", "flow_rate", 0.0, 1000.0).value_or(0.0);
        em.vol_per_frac = c.Number("[Pelko_Only]", "vol_per_frac", 0.0, 1000.0).value_or(0.0);
        // A speed of 0 would make both distances 0 and the fraction count 0 divided by 0.
        if (em.speed == 0.0) em.speed = 0.2;
        const double q = em.flow_rate / 60.0;
        if (q > 0.0 && em.vol_per_frac > 0.0) {
            // Time is expressed as the distance covered at the set speed. At 6 ml/min q is 0.1
            // ml/s; fractions of 0.5 ml take 5 s, which at 0.2 mm/s is 1 mm. A run of 10 minutes
            // takes 600 s, or 120 mm, and so gives 120 fractions.
            em.fraction_distance = em.vol_per_frac / q * em.speed;
            em.total_distance = em.flow_rate * em.runtime_minutes / q * em.speed;
            double count = em.total_distance / em.fraction_distance;
            // Converting a double too large for an int is undefined, hence the test before the
            // cast.
            em.num_fractions = count < INT_MAX ? static_cast<int>(count) : INT_MAX;
        } else {
            // No flow or no fraction volume: no fractions rather than a division by zero.
            em.fraction_distance = 0.0;
            em.total_distance = 0.0;
            em.num_fractions = 0;
        }
    }
    host_.StoreRunHeader(next);
    host_.SetEventMarkerSettings(em);
    // The piston is not driven in a time-based run, so speedAccepted stays true there.
    if (!timeBased) speedAccepted = host_.SetPistonSpeed(em.speed);

    // The settings are sent twice with a pause after each, and only the second answer counts
    // towards the result.
    host_.SendDetectorSettings(timing);
    platform::SleepMs(100);
    bool sent = host_.SendDetectorSettings(timing);
    platform::SleepMs(100);
    return sent && speedAccepted;
}

// The run header's user goes before the name passed in. The user's own constants are used only if
// the file switches them on; every other path with a session ends at the default calibration.
void SettingsLoader::LoadUserCalibration(const std::string& userName) {
    if (!host_.HasSession()) return;
    std::string user;
    RunHeader* header = host_.GetRunHeader();
    if (header && header->userName && !header->userName->empty())
        user = *header->userName;
    else
        user = userName;
    std::string path = user.empty() ? std::string() : GetUserSettingsPath(host_.StartDir(), user);
    if (!path.empty() && platform::PathExists(path)) {
        filedata f(path);
        Refused(f);
        CheckedSettings c(f);
        if (c.Int("[soln]", "useusercal", INT_MIN, INT_MAX).value_or(0) != 0) {
            const DetectionMode mode = ModeForDetector(
                ModeFromWavelengthType(c.Int(kUser, kWavelengthTypeKey, 0, 8).value_or(1), ModeKeyFile::UserSettings),
                host_.HasOlderFirmwareDetector());
            // A fluorescence-only mode leaves the session's constants alone, yet still clears the
            // zero offsets below and does not fall through to the default calibration.
            if (!ModeIsFluorescenceOnly(mode)) {
                std::optional<CalSolution> solution = host_.GetSessionSolution(true);
                CalibrationConstants k;
                for (int i = 0; i < CalibrationConstants::kCount; ++i)
                    k[i] = c.Number("[soln]", CalibrationConstants::kKeys[i], -1e15, 1e15).value_or(0.0);
                using C = CalibrationConstants;
                // A K1 of 0 means the user has none for this channel. K1 and K2 are then both
                // taken from the session's solution, so that a pair never mixes two calibrations;
                // a K2 stored alone is dropped.
                if (k[C::kK1A] == 0.0 && solution) {
                    k[C::kK1A] = solution->constants[C::kK1A];
                    k[C::kK2A] = solution->constants[C::kK2A];
                }
                if (k[C::kK1B] == 0.0 && solution) {
                    k[C::kK1B] = solution->constants[C::kK1B];
                    k[C::kK2B] = solution->constants[C::kK2B];
                }
                host_.SetSessionCalibration(k);
            }
            host_.SetFluorescenceZeroOffsets(0.0, 0.0);
            return;
        }
    }
    if (host_.HasControllerDriver()) host_.ApplyDefaultCalibration();
}

int SettingsLoader::GetInactivityTimeout() {
    PrefsFile prefs(host_.StartDir());
    CheckedSettings c(prefs);
    // Up to the largest number of minutes whose milliseconds an int holds.
    double minutes = c.Number(pk::kInactivityTimeout, 0.0, 35791.0).value_or(0.0);
    // Missing, wrong and 0 all mean 60 minutes, returned as 3600000 ms; 0.5 gives 30000. The top
    // of the range, 35791, gives 2147460000, just under the largest 32-bit int.
    if (minutes <= 0.0) minutes = 60.0;
    return static_cast<int>(minutes * 60000.0);
}

void SettingsLoader::SaveLastDataFolder(const std::string& filePath, PrefsState& s) {
    const std::string folder = GetFolderPart(filePath);
    {
        // The inner block ends the life of this PrefsFile before the user's file is opened.
        PrefsFile prefs(host_.StartDir());
        prefs.SetString(pk::kLastDataFolder, folder);
        prefs.Save();
    }
    s.lastDataFolder = folder;
    std::string userPath = RunUserSettingsPath();
    if (!userPath.empty()) {
        filedata user(userPath);
        user.SetString(user_keys::kLastDataFolder, folder);
    }
}

// Stored in the user's file when there is a user, and in prefs.cfg in any case. LoadPrefs takes
// the window count from the user's file and otherwise uses 3000.
void SettingsLoader::SaveSampleRange(int samples) {
    std::string userPath = RunUserSettingsPath();
    if (!userPath.empty()) {
        filedata user(userPath);
        user.SetInt(user_keys::kSampleRange, samples);
    }
    PrefsFile prefs(host_.StartDir());
    prefs.SetInt(pk::kXAxisSampleRange, samples);
}

void SettingsLoader::SetCoreUser(const std::string& userName, bool flag, PrefsState& s) {
    // Set before the name is checked, so a refused name still changes the page's state while no
    // file is written.
    s.coreUser = flag;
    std::string why;
    if (!CheckTypedName(userName, &why, kUserNameWhat)) {
        host_.ShowMessage("Error", why, kErrorIcon);
        return;
    }
    UserSettingsFile user(host_.StartDir(), userName);
    user.SetInt(user_keys::kCoreUser, flag ? 1 : 0);
}

void SettingsLoader::SaveMaxTubeDistance(double distanceMm, PrefsState& s) {
    // LoadPrefs does not fill this field, so the page's value and the stored one are set together
    // here.
    s.maxDist = distanceMm;
    PrefsFile prefs(host_.StartDir());
    prefs.SetDouble(pk::kMaxDist, distanceMm);
}
