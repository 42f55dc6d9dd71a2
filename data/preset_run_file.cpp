/*
 * Moves a run's settings between a preset text file and the records the page works with. The
 * constructor reads the em1, LED timing and scan sections at once, while the run header is read on
 * request. Readers first pass FileReadable, then open the file again and replace unusable values
 * with defaults. Saving takes two routes: Write builds the whole text in memory and replaces the
 * file, while the Update methods load an existing file, set single keys and save it. Both routes
 * draw on the same em1 record, LED timing and page, so a change made by one is seen by the other.
 */
#include "data/preset_run_file.h"

#include <climits>
#include <cmath>

#include "data/air_rinse_routine.h"
#include "data/gradient_solute.h"
#include "data/cal_solution.h"
#include "data/checked_settings.h"
#include "data/fluor_led_settings.h"
#include "data/preset_keys.h"
#include "data/run_header.h"
#include "platform/c_locale.h"
#include "platform/file_system.h"
#include "platform/text_file.h"
#include "shell/detection_modes.h"
#include "shell/device_limits.h"
#include "shell/file_utils.h"
#include "shell/filedata.h"
#include "shell/name_check.h"

using platform::CFormat;

namespace {
constexpr unsigned kNoIcon = 0;
constexpr unsigned kInformationIcon = 64;
constexpr unsigned kStopIcon = 16;
constexpr const char* kExperiment = preset_keys::kExperimentSection;
constexpr const char* kEm1 = preset_keys::kEm1Section;
constexpr const char* kScan = "[scan_settings]";
constexpr const char* kSolution = "[solution]";
constexpr const char* kAirRinse = "[air_rinse]";
constexpr double kBig = 1e9;  // beyond any distance, volume or rate of a run

// One row for each air / rinse slot: first the key of the routine's text, then the key of its
// disable flag. The row number is the slot number passed to the page, so the order of the rows
// matters.
const char* const kRoutineKeys[3][2] = {{"air_rinse_dry", "air_rinse_dry_disable"},
                                        {"air_rinse_before_run", "air_rinse_br_disable"},
                                        {"air_rinse_test", "air_rinse_test_disable"}};
}  // namespace

// The order matters: the scan distance comes from the em1 record, so that record must be read
// first when the caller gave none. Header and em1 pointers are borrowed and must outlive this
// object. Reading the scan settings can also hand air / rinse routines to the page, so
// constructing this object has effects outside it.
PresetRunFile::PresetRunFile(RunHeader* header, Em1Settings* em1, std::string path, SettingsHost& page)
    : page_(page), path_(std::move(path)), runHeader_(header), em1_(em1) {
    if (!em1_) ReadEm1Settings();
    ReadLedTiming();
    scanDistance_ = em1_ ? em1_->total_distance : 0.0;
    ReadScanSettings(scanSettings_);
    if (page_.IsTimeBasedRun() && FileReadable()) {
        filedata file(path_);
        standalone_ = StandaloneSettings::ReadKeys(&file, "");
    }
}

// Joins user, model and gradient into "user_model_gradient_.txt" inside the PRESET RUNS folder.
// The result is empty when one of the three is unset or the joined name fails CheckTypedName, so
// callers must test for an empty path.
std::string PresetRunFile::DefaultPresetPath(const std::string& startFolder, const RunHeader& header) {
    if (!header.userName || !header.model || !header.gradient) return {};
    const std::string name = *header.userName + "_" + *header.model + "_" + *header.gradient + "_.txt";
    if (!CheckTypedName(name)) return {};
    return platform::JoinPath(platform::JoinPath(startFolder, "PRESET RUNS"), name);
}

bool PresetRunFile::FileReadable() {
    if (path_.empty() || !platform::PathExists(path_)) return false;
    // A file refused or damaged gives nothing: its values read in part would
    // blank the run's, and a save of the run would then overwrite the preset.
    filedata file(path_);
    if (!file.ReadError().empty()) {
        // The insert succeeds only the first time this object meets a given error text.
        // FirstTelling is asked only then, and both must agree before a message appears, because
        // one load calls this method several times.
        if (reported_.insert(file.ReadError()).second && filedata::FirstTelling(file.ReadError()))
            page_.ShowMessage("Error", file.ReadError(), kStopIcon);
        return false;
    }
    return !file.IsDamaged();
}

// The early return protects the case where the caller passes back the pointer it got from
// ReadEm1Settings: it points into ownedEm1_, and the reset would destroy the record it refers to.
// A new record stays owned by the caller.
void PresetRunFile::SetEm1Settings(Em1Settings* em1) {
    if (em1 == em1_) return;
    ownedEm1_.reset();
    em1_ = em1;
}

const LedTimingSettings* PresetRunFile::ReadLedTiming() {
    // A finished read is not repeated, but an unreadable file does not set the flag, so a later
    // call can try again. Null comes back only while no timing is held.
    if (ledTimingRead_ || !FileReadable()) return ledTiming_ ? &*ledTiming_ : nullptr;
    ledTimingRead_ = true;
    filedata file(path_);
    CheckedSettings c(file);
    auto onTime = [&](const char* key, bool zeroAllowed) {
        // Fractions are cut before the checks, so 0.4 counts as 0. The range is tested before the
        // cast because converting a negative or too large double to uint32_t is undefined. A
        // missing led1ontime becomes 10, while a missing led2ontime or px2ontime stays 0.
        double v = std::trunc(c.Number(kScan, key, -kBig, kBig).value_or(0.0));
        if (v > kMaxDetectorTimeMs || v < 0 || (!zeroAllowed && v == 0)) return 10u;
        return static_cast<uint32_t>(v);
    };
    LedTimingSettings t;
    double period = std::trunc(c.Number(kScan, "sample_interval", -kBig, kBig).value_or(0.0));
    t.period = period <= 0 || period > kMaxDetectorTimeMs ? 500u : static_cast<uint32_t>(period);
    t.led1OnTime = onTime("led1ontime", false);
    t.led2OnTime = onTime("led2ontime", true);
    t.px2OnTime = onTime("px2ontime", true);
    t.led3OnTime = 0;
    LedTimingSettings scratch = t;  // the cycle computation clamps on-times; keep them as stored
    uint32_t cycle = 0;
    // The period is at least 1 here, so the division is defined. With period 500, LED 1 at 10, LED
    // 2 at 0 and px2 at 10, the longest on-time counts as 18; 500 / 27 gives 18 and 500 / 28 gives
    // 17, so the cycle is 18.
    t.cycle = ComputeLedCycle(1000.0 / t.period, scratch, cycle) ? cycle : 0;
    int sensitivity = c.Int(kScan, "tamsel_sensitivity", INT_MIN, INT_MAX).value_or(7);
    // A stored 0 is treated like a missing or too large value and becomes 7. The averaging count
    // below follows the same pattern: outside 1 to 500 it becomes 1.
    t.sensitivity = sensitivity <= 0 || sensitivity > 7 ? 7u : static_cast<uint32_t>(sensitivity);
    int frames = c.Int(kScan, "num_to_avg", INT_MIN, INT_MAX).value_or(1);
    t.framesAveraged = frames <= 0 || frames > 500 ? 1u : static_cast<uint32_t>(frames);
    ledTiming_ = t;
    return &*ledTiming_;
}

// Fills a local record first and publishes it when complete. em1_ then points into ownedEm1_, so
// the returned pointer is valid only until SetEm1Settings switches to another record. The file is
// read at most once successfully; later calls return whatever em1_ holds, which may be null.
Em1Settings* PresetRunFile::ReadEm1Settings() {
    if (em1_ || em1Read_ || !FileReadable()) return em1_;
    em1Read_ = true;
    filedata file(path_);
    CheckedSettings c(file);
    Em1Settings e;
    for (const Em1Key& key : preset_keys::Em1()) ReadPresetKey(key, c, file, kEm1, e, nullptr);
    ownedEm1_ = e;
    em1_ = &*ownedEm1_;
    return em1_;
}

RunHeader* PresetRunFile::LoadRunHeader() {
    if (runHeader_) return runHeader_;
    // The user name is not among the preset keys, so it is copied out before the page installs a
    // new header and put back after the read. A string copy is needed, since the old header may
    // not outlive the installation.
    std::optional<std::string> user;
    if (RunHeader* old = page_.GetRunHeader()) user = old->userName;
    RunHeader* header = page_.InstallNewRunHeader();
    if (!header || !ReadExperimentSettings(header)) return nullptr;
    header->userName = user;
    runHeaderLoaded_ = true;
    return header;
}

// On success the given header becomes the one this object works with, and Write will use it from
// then on. The caller keeps ownership, so the header must stay alive as long as this object uses
// it.
bool PresetRunFile::ReadExperimentSettings(RunHeader* h) {
    if (!h || !FileReadable()) return false;
    filedata file(path_);
    CheckedSettings c(file);
    FluorLEDSettings* fluor = page_.GetFluorLedSettings();
    PresetFluorIndices indices;
    // The row counts must be known before the keys are read, because they limit the dye
    // selections. Without fluorescence settings the two dye keys are skipped.
    if (fluor) {
        indices.firstCount = fluor->GetFluor1Count();
        indices.secondCount = fluor->GetFluor2Count();
    }
    for (const ExperimentKey& key : preset_keys::Experiment())
        ReadPresetKey(key, c, file, kExperiment, *h, fluor ? &indices : nullptr);
    // Must follow the key loop, since the solute is derived from the gradient text just read.
    SetSoluteFromGradient(*h);
    if (fluor) {
        fluor->SetFluor1Index(indices.first);
        fluor->SetFluor2Index(indices.second);
    }
    runHeader_ = h;
    return true;
}

// Reads into a record of the caller's without adopting it: ReadExperimentSettings would leave
// runHeader_ pointing at out, so the former pointer is put back whether or not the read worked.
bool PresetRunFile::ReadExperimentSettingsInto(RunHeader& out) {
    RunHeader* own = runHeader_;
    const bool read = ReadExperimentSettings(&out);
    runHeader_ = own;
    return read;
}

// The header link is set even when the file can't be read; the other fields then keep what the
// caller had in them. With a readable file, missing numbers take their fallbacks, so the earlier
// values are replaced.
void PresetRunFile::ReadScanSettings(ScanSettings& s) {
    s.runHeader = runHeader_;
    if (!FileReadable()) return;
    filedata file(path_);
    CheckedSettings c(file);
    auto number = [&](const char* section, const char* key, double fallback) {
        return c.Number(section, key, -kBig, kBig).value_or(fallback);
    };
    s.scan_distance = number(kScan, "scan_distance", 0.0);
    // Set regardless of the file; the key of this name that Write puts out is not read back.
    s.autosend_eventmarks = true;
    s.scan_speed = number(kScan, "scan_speed", 0.0);
    s.samples_per_mm = number(kScan, "samples_per_mm", 0.0);
    s.maxvol_per_fraction = number(kScan, "maxvol_per_fraction", 0.0);
    s.auto_y_axis = c.Int(kScan, "auto_y_axis", INT_MIN, INT_MAX).value_or(0) != 0;
    s.auto_yy_axis = c.Int(kScan, "auto_yy_axis", INT_MIN, INT_MAX).value_or(0) != 0;
    double interval = number(kScan, "sample_interval", 0.0);
    // Keeps fractions, unlike ReadLedTiming, which cuts the same key to whole milliseconds: 333.4
    // stays 333.4 here and is 333 there. Zero, negative and too large values become 500.
    s.sample_interval = interval <= 0 || interval > kMaxDetectorTimeMs ? 500.0 : interval;
    // The range of 0 to 7 is applied before narrowing, so the cast to uint8_t cannot wrap.
    s.atod_gain = static_cast<uint8_t>(c.Int(kScan, "atod_gain", 0, 7).value_or(0));
    s.num_to_avg = c.Int(kScan, "num_to_avg", 0, 500).value_or(0);
    s.ymin = number(kScan, "ymin", 0.0);
    s.ymax = number(kScan, "ymax", 0.0);
    s.yy_min = number(kScan, "yy_min", 0.0);
    s.yy_max = number(kScan, "yy_max", 0.0);
    s.overlay.reset();
    // An overlay is taken only if its file exists and has content. An empty text, which the Update
    // methods store for no overlay, also leaves it unset.
    if (std::optional<std::string> overlay = file.GetString(kScan, "overlay"))
        if (!overlay->empty() && platform::FileSize(*overlay) > 0) s.overlay = *overlay;

    if (std::optional<std::string> name = file.GetString(kSolution, "name")) {
        using C = CalibrationConstants;
        CalSolution v;
        v.name = *name;
        std::optional<double> k1a = c.Number(kSolution, "k1_a", -kBig, kBig);
        std::optional<double> k2a = c.Number(kSolution, "k2_a", -kBig, kBig);
        v.constants[C::kK1A] = k1a.value_or(0.0);
        v.constants[C::kK2A] = k2a.value_or(0.0);
        if (v.constants[C::kK1A] == 0.0 || !k2a) {
            if (std::optional<CalSolution> session = page_.GetSessionSolution(false))
                v.constants[C::kK1A] = session->constants[C::kK1A];
        }
        v.constants[C::kK1B] = number(kSolution, "k1_b", 0.0);
        v.constants[C::kK2B] = number(kSolution, "k2_b", 0.0);
        v.concentration = number(kSolution, "concentration", 0.0);
        v.mgPer100ml = number(kSolution, "mg_per_100ml", 0.0);
        // WriteSolutionSection stores no mg_per_100ml, so for a preset saved by Write this value
        // is worked out from the concentration. UpdateAll does store it, and a stored value other
        // than 0 is used as it is.
        if (v.mgPer100ml == 0.0) v.mgPer100ml = SolutionMgPer100ml(v.concentration);
        v.constants[C::kOd260] = number(kSolution, "abs_260", 0.0);
        v.constants[C::kOd280] = number(kSolution, "abs_280", 0.0);
        s.solution = std::make_shared<const CalSolution>(v);
        // The file counts solutions from 1 and the program from 0, so a stored 3 becomes 2. The
        // writers add the 1 back.
        int index = c.Int(kSolution, "soln_index", INT_MIN, INT_MAX).value_or(0) - 1;
        s.solutionIndex = index < 0 ? 1 : index;
    }

    // Routines belong to scanning runs only. An empty text leaves the page's slot as it was, and
    // so does an unreadable one, which is also noted as wrong. The disable flag is read only once
    // its text has been accepted.
    if (!page_.IsTimeBasedRun()) {
        for (int slot = 0; slot < 3; ++slot) {
            std::optional<std::string> text = file.GetString(kAirRinse, kRoutineKeys[slot][0]);
            if (!text || text->empty()) continue;
            if (!IsReadableRoutineText(*text)) {
                c.NoteWrong(kAirRinse, kRoutineKeys[slot][0], "is not an air / rinse routine; it is not taken");
                continue;
            }
            bool disabled = c.Int(kAirRinse, kRoutineKeys[slot][1], INT_MIN, INT_MAX).value_or(0) != 0;
            page_.SetAirRinseRoutine(slot, AirRinseRoutineState{*text, disabled});
        }
    }
}

void PresetRunFile::WriteSolutionSection(const CalSolution& v, int index, std::string& out) {
    using C = CalibrationConstants;
    out += "[solution]\n";
    out += "name " + OneSettingsLine(v.name.value_or("")) + "\n";
    out += CFormat("k1_a %.6f\n", v.constants[C::kK1A]);
    out += CFormat("k2_a %.6f\n", v.constants[C::kK2A]);
    out += CFormat("k1_b %.6f\n", v.constants[C::kK1B]);
    out += CFormat("k2_b %.6f\n", v.constants[C::kK2B]);
    out += CFormat("concentration %.6f\n", v.concentration);
    out += CFormat("abs_260 %.6f\n", v.constants[C::kOd260]);
    out += CFormat("abs_280 %.6f\n", v.constants[C::kOd280]);
    out += CFormat("soln_index %d\n", index + 1);
    out += "\n";
}

// Collects the whole text before the file is touched, so the early returns below leave the old
// preset in place. The volume per mm and tubing length arguments are stored in the shared records
// on the way, and they stay there even if the save fails.
bool PresetRunFile::Write(double maxVolPerFraction, double tubingLength, double volumePerMm) {
    std::string out;
    if (runHeader_) {
        RunHeader& h = *runHeader_;
        h.volume_per_mm = volumePerMm;
        const std::optional<PresetFluorIndices> fluor = FluorIndices();
        out += std::string(kExperiment) + "\n";
        for (const ExperimentKey& key : preset_keys::Experiment())
            if (key.written) AppendPresetKey(key, h, fluor ? &*fluor : nullptr, out);
    }
    out += "\n";
    if (em1_) {
        Em1Settings& e = *em1_;
        e.length_of_tubing = tubingLength;
        out += "\n" + std::string(kEm1) + "\n";
        for (const Em1Key* key : preset_keys::Em1WriteOrder()) AppendPresetKey(*key, e, nullptr, out);
        // Must come before the scan section, which writes this value. Without an em1 record the
        // distance from construction or from an earlier Write is used.
        scanDistance_ = e.total_distance;
    }
    out += "\n";
    out += "[scan_settings]\n";
    out += CFormat("scan_distance %.2f\n", scanDistance_);
    // A time-based run has only the scan distance in this section. The rest needs the controller's
    // last setup, so a scanning run without a controller driver or setup can't be saved.
    if (!page_.IsTimeBasedRun()) {
        // Nothing is written unless the whole file can be: the old preset stays.
        if (!page_.HasControllerDriver()) return false;
        std::optional<std::pair<int16_t, uint8_t>> setup = page_.GetLastControllerSetup();
        if (!setup) {
            page_.ShowMessage("Error", "Error, unable to get setup data.", kNoIcon);
            return false;
        }
        // The controller holds the speed as (speed - 0.01) x 100.
        const double scanSpeed = setup->first / 100.0 + 0.01;
        double samplesPerMm = 0.0;
        double interval = 500.0;
        // The em1 rates take precedence over the LED timing, and the tests for positive values
        // keep the divisions defined. Two samples a second at speed 0.5 give 4 samples per mm and
        // an interval of 500; a timing period of 500 at the same scan speed gives the same. If
        // neither source fits, 0 and 500 are written.
        if (em1_ && em1_->samples_per_sec > 0 && em1_->speed > 0) {
            samplesPerMm = em1_->samples_per_sec / em1_->speed;
            interval = 1000.0 / em1_->samples_per_sec;
        } else if (ledTiming_ && ledTiming_->period > 0 && scanSpeed > 0) {
            samplesPerMm = 1000.0 / ledTiming_->period / scanSpeed;
            interval = ledTiming_->period;
        }
        out += "autosend_eventmarks 1\n";
        out += CFormat("scan_speed %.2f\n", scanSpeed);
        out += CFormat("samples_per_mm %.6f\n", samplesPerMm);
        out += CFormat("maxvol_per_fraction %.2f\n", maxVolPerFraction);
        out += CFormat("auto_y_axis %d\n", 1);
        out += CFormat("auto_yy_axis %d\n", 1);
        out += CFormat("sample_interval %.6f\n", interval);
        out += CFormat("atod_gain %d\n", setup->second);
        out += CFormat("num_to_avg %d\n", page_.GetDetectorAveraging().value_or(1));
        if (ledTiming_) {
            out += CFormat("sample_interval %d\n", static_cast<int>(ledTiming_->period));
            out += CFormat("led1ontime %d\n", static_cast<int>(ledTiming_->led1OnTime));
            out += CFormat("led2ontime %d\n", static_cast<int>(ledTiming_->led2OnTime));
            out += CFormat("px2ontime %d\n", static_cast<int>(ledTiming_->px2OnTime));
            out += CFormat("tamsel_sensitivity %d\n", static_cast<int>(ledTiming_->sensitivity));
        }
    }
    // The page fills in the index along with the solution. When it has no current solution, the
    // section is left out altogether.
    int index = 0;
    if (std::optional<CalSolution> solution = page_.GetCurrentSolution(&index))
        WriteSolutionSection(*solution, index, out);
    if (const StandaloneSettings* standalone = page_.GetStandaloneSettings()) standalone->WriteSection(out);
    out += "\n[air_rinse]\n";
    for (int slot = 0; slot < 3; ++slot) {
        if (std::optional<AirRinseRoutineState> routine = page_.GetAirRinseRoutine(slot)) {
            out += std::string(kRoutineKeys[slot][0]) + " " + OneSettingsLine(routine->text) + "\n";
            out += CFormat("%s %d\n", kRoutineKeys[slot][1], routine->disabled ? 1 : 0);
        }
    }
    // The first and only write to disk in this method. The line ends were collected as plain "\n",
    // and ToDiskText prepares the text before it replaces the file.
    if (!platform::AtomicReplace(path_, platform::ToDiskText(out))) {
        page_.ShowMessage("Error", CFormat("Error, unable to create file: %s for writing.", path_.c_str()), kNoIcon);
        return false;
    }
    page_.ShowMessage("Preset", CFormat("Preset run saved successfully to: %s", path_.c_str()), kInformationIcon);
    return true;
}

// Works on the path given, not on path_, and sets only the axis and overlay keys. The scan
// settings held by this object are not changed to match.
bool PresetRunFile::UpdateGraphSettings(const ScanSettings& s, const std::string& path) {
    if (!CheckUpdateTarget(path)) return false;
    filedata f(path);
    f.SetInt(kScan, "auto_y_axis", s.auto_y_axis ? 1 : 0);
    f.SetInt(kScan, "auto_yy_axis", s.auto_yy_axis ? 1 : 0);
    f.SetDouble(kScan, "ymax", s.ymax);
    f.SetDouble(kScan, "ymin", s.ymin);
    f.SetDouble(kScan, "yy_max", s.yy_max);
    f.SetDouble(kScan, "yy_min", s.yy_min);
    f.SetString(kScan, "overlay", s.overlay.value_or(""));
    f.Save();
    // A file still marked as changed after Save was not stored, so this is how the Update methods
    // detect a failed save.
    if (f.IsChanged()) {
        page_.ShowMessage("Error", CFormat("Error, unable to create file: %s for writing.", path.c_str()), kNoIcon);
        return false;
    }
    return true;
}

// Header, em1 and scan are taken by value, so the changes UpdateAll makes reach only these copies.
// The scan's header link is redirected to the local header, which makes that the one written.
bool PresetRunFile::WriteFromRecords(RunHeader header, std::optional<Em1Settings> em1, ScanSettings scan,
                                     const std::string& path, SettingsHost& page) {
    const bool existed = platform::FileExists(path);
    scan.runHeader = &header;
    // UpdateAll refuses a missing or empty file, so two blank lines are written first to give it
    // something to load. This replaces the content of a preset already at the path.
    bool written = platform::AtomicReplace(path, "\r\n\r\n");
    if (written) {
        PresetRunFile preset(&header, em1 ? &*em1 : nullptr, path, page);
        // The blank file gives no LED timing: what its reader made of it
        // (defaults) must not replace the run's own sample interval.
        preset.ledTiming_.reset();
        written = preset.UpdateAll(&scan, path);
    }
    // Removes only a file this call brought into being; a path that existed before is not deleted
    // after a failure.
    if (!written && !existed) platform::RemoveFile(path);
    if (!written) page.ShowMessage("Error", CFormat("Error saving preset file: %s", path.c_str()), kStopIcon);
    return written;
}

// An empty file is refused like a missing one, with the same message. The Update methods call this
// before loading, because they change keys in an existing preset.
bool PresetRunFile::CheckUpdateTarget(const std::string& path) {
    if (platform::FileSize(path) > 0) return true;
    page_.ShowMessage("Error", CFormat("Error, file: %s does not exist or could not be opened.", path.c_str()), kNoIcon);
    return false;
}

// With fullOrder true the list has a null entry, which stands for the two em1 wavelengths taken
// from the header. The other list has none, since UpdateAll copies the wavelengths into its em1
// record and writes them from there.
void PresetRunFile::WriteExperimentKeys(filedata& f, const RunHeader& h, bool fullOrder) {
    const std::optional<PresetFluorIndices> fluor = FluorIndices();
    for (const ExperimentKey* key :
         fullOrder ? preset_keys::ExperimentUpdateOrder() : preset_keys::ExperimentUpdateAllOrder()) {
        if (key != nullptr) {
            SetPresetKey(*key, h, fluor ? &*fluor : nullptr, f, kExperiment);
            continue;
        }
        // The em1 copies of the run header's wavelengths.
        f.SetDouble(kEm1, preset_keys::Em1Wavelength(false).key, h.wavelength_a);
        f.SetDouble(kEm1, preset_keys::Em1Wavelength(true).key, h.wavelength_b);
    }
}

// Only the selections are filled in. The row counts stay 0, because they limit reading and this
// result is used for writing.
std::optional<PresetFluorIndices> PresetRunFile::FluorIndices() const {
    FluorLEDSettings* fluor = page_.GetFluorLedSettings();
    if (!fluor) return std::nullopt;
    PresetFluorIndices indices;
    indices.first = fluor->GetFluor1Index();
    indices.second = fluor->GetFluor2Index();
    return indices;
}

bool PresetRunFile::UpdateExperimentSettings(RunHeader* header, const std::string& path) {
    if (!header) return false;
    if (!CheckUpdateTarget(path)) return false;
    {
        filedata f(path);
        WriteExperimentKeys(f, *header, true);
        f.Save();
        if (f.IsChanged()) {
            page_.ShowMessage("Error", CFormat("Error, unable to create file: %s for writing.", path.c_str()), kNoIcon);
            return false;
        }
    }
    // The em1 record in memory follows the file only after a successful save. Otherwise a later
    // Write would put the old wavelengths back into the em1 section.
    if (em1_) {
        em1_->chana_wavelength = header->wavelength_a;
        em1_->chanb_wavelength = header->wavelength_b;
    }
    page_.ShowMessage("Preset", CFormat("Preset run saved successfully to: %s", path.c_str()), kInformationIcon);
    return true;
}

bool PresetRunFile::UpdateLedTiming(const LedTimingSettings* timing, const std::string& path) {
    if (!timing) return false;
    if (!CheckUpdateTarget(path)) return false;
    // The new timing is adopted before the save, so it stays in force even when the save fails.
    // Marking it as read keeps ReadLedTiming from replacing it with the file's values. A failed
    // save is reported by the return value alone, without a message.
    ledTiming_ = *timing;
    ledTimingRead_ = true;
    filedata f(path);
    f.SetInt(kScan, "sample_interval", static_cast<int>(timing->period));
    f.SetInt(kScan, "led1ontime", static_cast<int>(timing->led1OnTime));
    f.SetInt(kScan, "led2ontime", static_cast<int>(timing->led2OnTime));
    f.SetInt(kScan, "px2ontime", static_cast<int>(timing->px2OnTime));
    f.SetInt(kScan, "tamsel_sensitivity", static_cast<int>(timing->sensitivity));
    f.Save();
    return !f.IsChanged();
}

bool PresetRunFile::UpdateAll(ScanSettings* s, const std::string& path) {
    if (!s) return false;
    if (!CheckUpdateTarget(path)) return false;
    filedata f(path);
    if (s->runHeader) WriteExperimentKeys(f, *s->runHeader, false);
    // The em1 record is brought into line with the scan settings before its keys are set, so the
    // two sections agree. An interval of 500 gives 2 samples a second; an interval of 0 or less
    // keeps the old rate. These changes remain in memory even if the save fails.
    if (em1_) {
        Em1Settings& e = *em1_;
        e.speed = s->scan_speed;
        if (s->runHeader) {
            e.chana_wavelength = s->runHeader->wavelength_a;
            e.chanb_wavelength = s->runHeader->wavelength_b;
        }
        if (s->sample_interval > 0) e.samples_per_sec = 1000.0 / s->sample_interval;
        e.total_distance = s->scan_distance;
        e.flow_rate = s->flowRate.value_or(e.flow_rate);
        // Without a run time in the scan settings the existing value is kept, but cut to whole
        // minutes: 12.7 becomes 12.
        e.runtime_minutes = s->runTimeMinutes.value_or(static_cast<int>(e.runtime_minutes));
        for (const Em1Key* key : preset_keys::Em1UpdateAllOrder()) SetPresetKey(*key, e, nullptr, f, kEm1);
    }
    f.SetDouble(kScan, "scan_distance", s->scan_distance);
    f.SetDouble(kScan, "scan_speed", s->scan_speed);
    f.SetDouble(kScan, "maxvol_per_fraction", s->maxvol_per_fraction);
    f.SetDouble(kScan, "samples_per_mm", s->samples_per_mm);
    f.SetInt(kScan, "auto_y_axis", s->auto_y_axis ? 1 : 0);
    f.SetInt(kScan, "auto_yy_axis", s->auto_yy_axis ? 1 : 0);
    f.SetDouble(kScan, "sample_interval", s->sample_interval);
    f.SetInt(kScan, "num_to_avg", s->num_to_avg);
    f.SetDouble(kScan, "ymax", s->ymax);
    f.SetDouble(kScan, "ymin", s->ymin);
    f.SetDouble(kScan, "yy_max", s->yy_max);
    f.SetDouble(kScan, "yy_min", s->yy_min);
    f.SetInt(kScan, "atod_gain", s->atod_gain);
    // Must follow the scan keys: sample_interval is set a second time, and the LED timing's whole
    // milliseconds then win over the scan settings' value. Without LED timing the value set above
    // stands.
    if (ledTiming_) {
        f.SetInt(kScan, "sample_interval", static_cast<int>(ledTiming_->period));
        f.SetInt(kScan, "led1ontime", static_cast<int>(ledTiming_->led1OnTime));
        f.SetInt(kScan, "led2ontime", static_cast<int>(ledTiming_->led2OnTime));
        f.SetInt(kScan, "px2ontime", static_cast<int>(ledTiming_->px2OnTime));
        f.SetInt(kScan, "tamsel_sensitivity", static_cast<int>(ledTiming_->sensitivity));
    }
    f.SetString(kScan, "overlay", s->overlay.value_or(""));
    // Without a solution the file's existing solution section is left as it is, unlike the
    // overlay, which is set to empty when there is none.
    if (s->solution) {
        using C = CalibrationConstants;
        const CalSolution& v = *s->solution;
        f.SetString(kSolution, "name", v.name.value_or(""));
        f.SetDouble(kSolution, "k1_a", v.constants[C::kK1A]);
        f.SetDouble(kSolution, "k2_a", v.constants[C::kK2A]);
        f.SetDouble(kSolution, "k1_b", v.constants[C::kK1B]);
        f.SetDouble(kSolution, "k2_b", v.constants[C::kK2B]);
        f.SetDouble(kSolution, "concentration", v.concentration);
        f.SetDouble(kSolution, "mg_per_100ml", v.mgPer100ml);
        f.SetDouble(kSolution, "abs_260", v.constants[C::kOd260]);
        f.SetDouble(kSolution, "abs_280", v.constants[C::kOd280]);
        f.SetInt(kSolution, "soln_index", s->solutionIndex + 1);
    }
    f.Save();
    if (f.IsChanged()) {
        page_.ShowMessage("Error", CFormat("Error, unable to create file: %s for writing.", path.c_str()), kNoIcon);
        return false;
    }
    page_.ShowMessage("Preset", CFormat("Preset run saved successfully to: %s", path.c_str()), kInformationIcon);
    return true;
}
