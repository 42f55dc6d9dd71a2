#pragma once
// The keys of a preset-run file's [experiment_settings] and [em1_settings]:
// each key once, with the record field it holds, how it is read (range) and
// how it is written (number format). The whole-file writer and the readers
// walk the tables in their order; the updaters walk the orders below, which
// decide where filedata puts keys a file does not hold yet.
#include <climits>
#include <optional>
#include <span>
#include <string>

#include "data/em1_settings.h"
#include "data/run_header.h"

class CheckedSettings;
class filedata;

enum class PresetKeyKind {
    Text,         // one line of text; the whole-file writer leaves out an unset one
    Number,       // a double, written with `format`
    Int,          // a whole number within [min, max]
    Flag,         // 0 or 1
    WholeNumber,  // a double field stored as a whole number within [min, max]
    Temperature,  // the run header's temperature, stored as deg C - 25
    DetectionMode,  // the run header's mode, through the wavelength_type key functions
    FluorIndex1,  // the selected dye rows, kept by the page's fluorescence settings
    FluorIndex2,
};

template <typename Record>
struct PresetKey {
    const char* key;
    PresetKeyKind kind;
    std::optional<std::string> Record::*text = nullptr;
    double Record::*number = nullptr;
    int Record::*integer = nullptr;
    bool Record::*flag = nullptr;
    const char* format = "%.6f";  // numbers in the whole-file writer
    int min = INT_MIN;
    int max = INT_MAX;
    bool written = true;  // false: read only (an older key)
};

using ExperimentKey = PresetKey<RunHeader>;
using Em1Key = PresetKey<Em1Settings>;

namespace preset_keys {
inline constexpr const char* kExperimentSection = "[experiment_settings]";
inline constexpr const char* kEm1Section = "[em1_settings]";

// In the readers' and the whole-file writer's order.
std::span<const ExperimentKey> Experiment();
std::span<const Em1Key> Em1();

// The keys in the order each updater sets them; null stands for the em1
// wavelengths an experiment update copies from the run header.
std::span<const ExperimentKey* const> ExperimentUpdateOrder();  // UpdateExperimentSettings
std::span<const ExperimentKey* const> ExperimentUpdateAllOrder();  // UpdateAll
std::span<const Em1Key* const> Em1UpdateAllOrder();
// The whole-file writer's em1 order.
std::span<const Em1Key* const> Em1WriteOrder();

const Em1Key& Em1Wavelength(bool channelB);
}  // namespace preset_keys

// The fluorescence rows' selection an experiment key may read or write.
struct PresetFluorIndices {
    int first = 0;
    int second = 0;
    int firstCount = 0;  // rows to choose from, for the read's range
    int secondCount = 0;
};

// A stored text is one line: the text up to its first line end.
std::string OneSettingsLine(const std::string& text);

// One key read into the record (the readers' fallbacks: 0, and 4 deg C for a
// missing temperature); fluor receives the dye selections when given.
template <typename Record>
void ReadPresetKey(const PresetKey<Record>& key, CheckedSettings& c, filedata& file, const char* section, Record& r,
                   PresetFluorIndices* fluor);
// "key value\n" as the whole-file writer writes it; nothing for an unset text
// or a dye selection without fluorescence settings.
template <typename Record>
void AppendPresetKey(const PresetKey<Record>& key, const Record& r, const PresetFluorIndices* fluor, std::string& out);
// The key set in place in the file (an unset text as empty).
template <typename Record>
void SetPresetKey(const PresetKey<Record>& key, const Record& r, const PresetFluorIndices* fluor, filedata& file,
                  const char* section);
