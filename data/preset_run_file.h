#pragma once
// Preset-run files: every setting of a run (experiment, fractions, scan,
// calibration standard, FPLC/LC column, air/rinse routines) so that a user
// can repeat it. Callers keep them in "PRESET RUNS" under the start folder,
// named "<user>_<rotor model>_<gradient>_.txt" (DefaultPresetPath).
//
// Sections, in the order Write produces them: [experiment_settings],
// [em1_settings], [scan_settings], [solution], [standalone_settings],
// [air_rinse]. Readers and updaters go through filedata; Write produces the
// whole file and replaces the old one only when it completes.
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "data/em1_settings.h"
#include "data/led_timing_settings.h"
#include "data/preset_keys.h"
#include "data/scan_settings.h"
#include "data/settings_host.h"
#include "data/standalone_settings.h"

struct RunHeader;

class PresetRunFile {
public:
    // Keeps header and em1 without owning them. Without em1 the file's
    // [em1_settings] is read and owned. Reads the LED timing and the scan
    // settings, and for a time-based run the standalone settings.
    PresetRunFile(RunHeader* header, Em1Settings* em1, std::string path, SettingsHost& page);
    PresetRunFile(const PresetRunFile&) = delete;
    PresetRunFile& operator=(const PresetRunFile&) = delete;

    // "<start>/PRESET RUNS/<user>_<model>_<gradient>_.txt"; empty unless the
    // header has all three and they make a name CheckTypedName accepts.
    static std::string DefaultPresetPath(const std::string& startFolder, const RunHeader& header);

    const std::string& GetPath() const { return path_; }
    ScanSettings* GetScanSettings() { return &scanSettings_; }
    const std::optional<StandaloneSettings>& GetStandaloneSettings() const { return standalone_; }
    RunHeader* GetRunHeader() const { return runHeader_; }

    void SetPath(std::string path) { path_ = std::move(path); }
    void SetScanDistance(double mm) { scanDistance_ = mm; }
    double GetScanDistance() const { return scanDistance_; }
    void SetScanSettings(const ScanSettings& settings) { scanSettings_ = settings; }
    // The new record is not owned; a record read by this object is released.
    void SetEm1Settings(Em1Settings* em1);
    // The page owns run headers: this only changes which one the preset uses.
    void SetRunHeader(RunHeader* header) { runHeader_ = header; }

    // Each reads the file once and then returns the held record; null when
    // the file is missing, empty, refused or damaged (told once).
    const LedTimingSettings* ReadLedTiming();
    Em1Settings* ReadEm1Settings();
    // Installs a new run header on the page filled from the file (keeping the
    // old header's user); null when the file cannot be read.
    RunHeader* LoadRunHeader();
    bool ReadExperimentSettings(RunHeader* header);
    // The [experiment_settings] into out, the preset keeping its own header.
    bool ReadExperimentSettingsInto(RunHeader& out);
    void ReadScanSettings(ScanSettings& settings);

    // Writes the whole file. False (with a message where one is due) when it
    // cannot; the old file then stays as it was.
    bool Write(double maxVolPerFraction, double tubingLength, double volumePerMm);
    bool UpdateExperimentSettings(RunHeader* header, const std::string& path);
    bool UpdateLedTiming(const LedTimingSettings* timing, const std::string& path);
    bool UpdateAll(ScanSettings* settings, const std::string& path);
    // The Y and YY axes and the overlay of settings into the file's
    // [scan_settings], nothing else; false (with the message) when the file
    // cannot be written.
    bool UpdateGraphSettings(const ScanSettings& settings, const std::string& path);
    // A new preset at path made from the records alone (a stored run, no
    // controller): nothing of an older file there is kept. False (with the
    // message) when it cannot be written; a file that was not there before
    // is not left behind.
    static bool WriteFromRecords(RunHeader header, std::optional<Em1Settings> em1, ScanSettings scan,
                                 const std::string& path, SettingsHost& page);
    // Appends the [solution] section.
    static void WriteSolutionSection(const CalSolution& solution, int index, std::string& out);

private:
    bool FileReadable();
    bool CheckUpdateTarget(const std::string& path);
    void WriteExperimentKeys(filedata& file, const RunHeader& header, bool wavelengthsToEm1);
    // The page's dye selections, when it has fluorescence settings.
    std::optional<PresetFluorIndices> FluorIndices() const;

    SettingsHost& page_;
    std::string path_;
    RunHeader* runHeader_ = nullptr;
    Em1Settings* em1_ = nullptr;
    std::optional<Em1Settings> ownedEm1_;
    bool em1Read_ = false;
    std::optional<LedTimingSettings> ledTiming_;
    bool ledTimingRead_ = false;
    bool runHeaderLoaded_ = false;
    double scanDistance_ = 0.0;
    ScanSettings scanSettings_;
    std::optional<StandaloneSettings> standalone_;
    std::set<std::string> reported_;
};
