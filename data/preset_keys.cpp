/*
 * Maps preset keys to record fields through two constant tables, so that reading, whole-file
 * writing and in-place updating share one description of each key. A row's kind selects the case
 * in the three template functions, and that case decides which member pointer is followed.
 * Separate arrays of pointers into the tables give the orders for writing and updating. They name
 * rows by position, so the tables and those numbers must change together.
 */
#include "data/preset_keys.h"

#include <algorithm>

#include "data/checked_settings.h"
#include "platform/c_locale.h"
#include "shell/detection_modes.h"
#include "shell/filedata.h"

using platform::CFormat;

namespace {

constexpr double kBig = 1e9;  // beyond any distance, volume or rate of a run
using K = PresetKeyKind;

// Each builder sets the kind together with the one member pointer that kind uses; the other
// pointers stay null. A kind paired with the wrong pointer would make the functions below follow a
// null member pointer, which is undefined.
template <typename R>
constexpr PresetKey<R> Text(const char* key, std::optional<std::string> R::*field) {
    PresetKey<R> k{key, K::Text};
    k.text = field;
    return k;
}
template <typename R>
constexpr PresetKey<R> Number(const char* key, double R::*field, const char* format = "%.6f") {
    PresetKey<R> k{key, K::Number};
    k.number = field;
    k.format = format;
    return k;
}
// The limits apply to reading only; writing puts out the field as it stands. With the defaults the
// full int range is accepted.
template <typename R>
constexpr PresetKey<R> Int(const char* key, int R::*field, int min = INT_MIN, int max = INT_MAX) {
    PresetKey<R> k{key, K::Int};
    k.integer = field;
    k.min = min;
    k.max = max;
    return k;
}
template <typename R>
constexpr PresetKey<R> Flag(const char* key, bool R::*field) {
    PresetKey<R> k{key, K::Flag};
    k.flag = field;
    return k;
}
// Takes a finished row by value, so it can wrap any other builder. The mark is tested by the
// caller that loops over the rows, not by AppendPresetKey itself.
template <typename R>
constexpr PresetKey<R> ReadOnly(PresetKey<R> k) {
    k.written = false;
    return k;
}

// The trailing numbers are the row positions the update orders below use. Add a new row at the
// end, or renumber the orders that name a later row. Row 29 is in neither update order, so an
// update leaves that key as the file has it.
constexpr ExperimentKey kExperiment[] = {
    Text("manufacturer", &RunHeader::manufacturer),                 // 0
    Text("model", &RunHeader::model),                               // 1
    Number("grad_pct1", &RunHeader::grad_pct1),                     // 2
    Number("grad_pct2", &RunHeader::grad_pct2),                     // 3
    Number("volume_per_mm", &RunHeader::volume_per_mm),             // 4
    Text("gradient", &RunHeader::gradient),                         // 5
    Int("aufs", &RunHeader::aufs, 0, 7),                            // 6
    Int("grad_units", &RunHeader::grad_units),                      // 7
    Int("manufacturer_index", &RunHeader::manufacturer_index, 0, 99),  // 8
    Int("numtubes", &RunHeader::numtubes, 0, 10000),                // 9
    Int("rotormodel_index", &RunHeader::rotormodel_index, 0, 99),   // 10
    Int("time_exponent", &RunHeader::time_exponent, -300, 300),     // 11
    Text("samplevolume", &RunHeader::samplevolume),                 // 12
    Text("speed", &RunHeader::speed),                               // 13
    Text("time_w2t", &RunHeader::time_w2t),                         // 14
    Text("W2T", &RunHeader::W2T),                                   // 15
    ExperimentKey{"temperature", K::Temperature},                   // 16
    Number("wavelength_a", &RunHeader::wavelength_a, "%.1f"),       // 17
    Number("wavelength_b", &RunHeader::wavelength_b, "%.1f"),       // 18
    ExperimentKey{"fluor_chan1_index", K::FluorIndex1},             // 19
    ExperimentKey{"fluor_chan2_index", K::FluorIndex2},             // 20
    ExperimentKey{kWavelengthTypeKey, K::DetectionMode},            // 21
    Flag("two_pds_for_fluor", &RunHeader::two_pds_for_fluor),       // 22
    Int("start_recording_when", &RunHeader::start_recording_when),  // 23
    Flag("dontuse_dual_chanA", &RunHeader::dontuse_dual_chanA),     // 24
    Flag("dontuse_dual_chanB", &RunHeader::dontuse_dual_chanB),     // 25
    Flag("led1_off", &RunHeader::led1_off),                         // 26
    Flag("led2_off", &RunHeader::led2_off),                         // 27
    Flag("led3_off", &RunHeader::led3_off),                         // 28
    ReadOnly(Number("collectionvolume", &RunHeader::collectionvolume)),  // 29
};

// Row 1 is spelled out in PresetKey's member order because no builder makes its kind: null text,
// the double field, null integer and flag, then format and range. Rows 5 and 6 are also picked by
// number in Em1Wavelength.
constexpr Em1Key kEm1[] = {
    Int("aufs", &Em1Settings::aufs, 0, 7),                                   // 0
    Em1Key{"runtime_minutes", K::WholeNumber, nullptr, &Em1Settings::runtime_minutes, nullptr, nullptr, "%d", 0,
           INT_MAX},                                                         // 1
    Number("flow_rate", &Em1Settings::flow_rate, "%.2f"),                    // 2
    Number("vol_per_frac", &Em1Settings::vol_per_frac),                      // 3
    Number("length_of_tubing", &Em1Settings::length_of_tubing, "%.2f"),      // 4
    Number("chana_wavelength", &Em1Settings::chana_wavelength),              // 5
    Number("chanb_wavelength", &Em1Settings::chanb_wavelength),              // 6
    Number("samples_per_sec", &Em1Settings::samples_per_sec),                // 7
    Number("speed", &Em1Settings::speed),                                    // 8
    Number("fraction_distance", &Em1Settings::fraction_distance),            // 9
    Number("start_dist", &Em1Settings::start_dist, "%.2f"),                  // 10
    Int("num_fractions", &Em1Settings::num_fractions, 0, 10000),             // 11
    Number("deadvolume", &Em1Settings::deadvolume),                          // 12
    Number("total_distance", &Em1Settings::total_distance),                  // 13
    Int("delaytype", &Em1Settings::delaytype),                               // 14
    Int("signal_type", &Em1Settings::signal_type),                           // 15
    Int("gry_axis", &Em1Settings::gry_axis),                                 // 16
    Int("gyx_axis", &Em1Settings::gyx_axis),                                 // 17
    Flag("number_active", &Em1Settings::number_active),                      // 18
    Flag("distance_active", &Em1Settings::distance_active),                  // 19
    Flag("volume_active", &Em1Settings::volume_active),                      // 20
};

constexpr const ExperimentKey* X(int i) { return &kExperiment[i]; }
constexpr const Em1Key* E(int i) { return &kEm1[i]; }

// The rotor, gradient and sample keys every experiment update starts with.
#define EXPERIMENT_UPDATE_HEAD \
    X(0), X(1), X(2), X(3), X(4), X(5), X(6), X(7), X(8), X(9), X(10), X(11), X(12), X(13), X(14), X(15), X(23)

// The null entry holds a place in the order, so a loop over this array must test for it before
// following the pointer.
constexpr const ExperimentKey* kExperimentUpdate[] = {
    EXPERIMENT_UPDATE_HEAD, X(16), X(17), X(18), X(26), X(27), X(28), X(19), X(20), X(21), X(22),
    nullptr,  // the em1 wavelengths
    X(24), X(25)};
// Names the same rows as the order above but has no null entry, because UpdateAll sets the em1
// wavelengths through its own em1 record.
constexpr const ExperimentKey* kExperimentUpdateAll[] = {
    EXPERIMENT_UPDATE_HEAD, X(26), X(27), X(28), X(16), X(17), X(18), X(21), X(22), X(24), X(25), X(19), X(20)};
#undef EXPERIMENT_UPDATE_HEAD

// length_of_tubing (row 4) is absent, so updating a whole preset keeps the tubing length already
// in the file.
constexpr const Em1Key* kEm1UpdateAll[] = {E(2),  E(1),  E(3),  E(12), E(9),  E(10), E(7),
                                           E(8),  E(13), E(5),  E(6),  E(0),  E(14), E(16),
                                           E(17), E(11), E(15), E(18), E(19), E(20)};
constexpr const Em1Key* kEm1Write[] = {E(12), E(4),  E(9),  E(7),  E(8),  E(13), E(5),  E(6),  E(0),  E(14),
                                       E(16), E(17), E(11), E(15), E(18), E(19), E(20), E(2),  E(1),  E(10)};

// A kind other than FluorIndex1 gives the second selection, so call it only for the two dye kinds.
// Without fluorescence settings there is no value, and the callers skip the key.
template <typename R>
std::optional<int> FluorValue(const PresetKey<R>& key, const PresetFluorIndices* fluor) {
    if (fluor == nullptr) return std::nullopt;
    return key.kind == K::FluorIndex1 ? fluor->first : fluor->second;
}

}  // namespace

// Without a line end, find_first_of gives npos and substr keeps the whole text; "A\r\nB" becomes
// "A". A line break let through would make the rest of the text look like another key line.
std::string OneSettingsLine(const std::string& text) { return text.substr(0, text.find_first_of("\r\n")); }

namespace preset_keys {
std::span<const ExperimentKey> Experiment() { return kExperiment; }
std::span<const Em1Key> Em1() { return kEm1; }
std::span<const ExperimentKey* const> ExperimentUpdateOrder() { return kExperimentUpdate; }
std::span<const ExperimentKey* const> ExperimentUpdateAllOrder() { return kExperimentUpdateAll; }
std::span<const Em1Key* const> Em1UpdateAllOrder() { return kEm1UpdateAll; }
std::span<const Em1Key* const> Em1WriteOrder() { return kEm1Write; }
const Em1Key& Em1Wavelength(bool channelB) { return kEm1[channelB ? 6 : 5]; }
}  // namespace preset_keys

// A key without a usable value still overwrites its field with the fallback, so nothing from an
// earlier read survives in the record. The dye selections go to fluor, not to the record, and are
// skipped when it is null.
template <typename R>
void ReadPresetKey(const PresetKey<R>& key, CheckedSettings& c, filedata& file, const char* section, R& r,
                   PresetFluorIndices* fluor) {
    auto integer = [&](int min, int max) { return c.Int(section, key.key, min, max).value_or(0); };
    switch (key.kind) {
        case K::Text: r.*key.text = file.GetString(section, key.key); break;
        case K::Number: r.*key.number = c.Number(section, key.key, -kBig, kBig).value_or(0.0); break;
        case K::Int: r.*key.integer = integer(key.min, key.max); break;
        // The full int range is accepted and anything but 0 is true, so a stored 2 also switches
        // the flag on.
        case K::Flag: r.*key.flag = integer(INT_MIN, INT_MAX) != 0; break;
        case K::WholeNumber: r.*key.number = integer(key.min, key.max); break;
        case K::Temperature:
            if constexpr (std::is_same_v<R, RunHeader>) {
                // The stored number is an offset from 25: -21 reads as 4 degrees, which is also
                // the fallback. if constexpr drops this branch for the em1 record, which therefore
                // needs no temperature member.
                std::optional<double> t = c.Number(section, key.key, -300.0, 300.0);
                r.temperature = t ? *t + 25.0 : 4.0;
            }
            break;
        case K::DetectionMode:
            if constexpr (std::is_same_v<R, RunHeader>)
                r.wavelength_type = ModeFromWavelengthType(integer(0, 7), ModeKeyFile::Preset);
            break;
        case K::FluorIndex1:
            // The last row is count - 1. With no rows the upper limit is held at 0, so the range
            // cannot become 0 to -1.
            if (fluor) fluor->first = integer(0, std::max(0, fluor->firstCount - 1));
            break;
        case K::FluorIndex2:
            if (fluor) fluor->second = integer(0, std::max(0, fluor->secondCount - 1));
            break;
    }
}

template <typename R>
void AppendPresetKey(const PresetKey<R>& key, const R& r, const PresetFluorIndices* fluor, std::string& out) {
    const std::string k = std::string(key.key) + " ";
    switch (key.kind) {
        case K::Text:
            // An unset text leaves no line at all, while a text set to empty still gives the key
            // and a space.
            if (r.*key.text) out += k + OneSettingsLine(*(r.*key.text)) + "\n";
            break;
        case K::Number: out += k + CFormat(key.format, r.*key.number) + "\n"; break;
        case K::Int: out += k + CFormat("%d", r.*key.integer) + "\n"; break;
        case K::Flag: out += k + CFormat("%d", r.*key.flag ? 1 : 0) + "\n"; break;
        case K::WholeNumber: out += k + CFormat("%d", platform::IntOf(r.*key.number).value_or(0)) + "\n"; break;
        case K::Temperature:
            if constexpr (std::is_same_v<R, RunHeader>) out += k + CFormat("%.6f", r.temperature - 25.0) + "\n";
            break;
        case K::DetectionMode:
            if constexpr (std::is_same_v<R, RunHeader>)
                out += k + CFormat("%d", WavelengthTypeOfMode(r.wavelength_type, ModeKeyFile::Preset)) + "\n";
            break;
        case K::FluorIndex1:
        case K::FluorIndex2:
            if (std::optional<int> v = FluorValue(key, fluor)) out += k + CFormat("%d", *v) + "\n";
            break;
    }
}

// Differs from AppendPresetKey in two ways: an unset text is set as empty, which replaces an older
// value in the file, and doubles go through SetDouble without the row's format.
template <typename R>
void SetPresetKey(const PresetKey<R>& key, const R& r, const PresetFluorIndices* fluor, filedata& file,
                  const char* section) {
    switch (key.kind) {
        case K::Text: file.SetString(section, key.key, (r.*key.text).value_or("")); break;
        case K::Number: file.SetDouble(section, key.key, r.*key.number); break;
        case K::Int: file.SetInt(section, key.key, r.*key.integer); break;
        case K::Flag: file.SetInt(section, key.key, r.*key.flag ? 1 : 0); break;
        case K::WholeNumber: file.SetInt(section, key.key, platform::IntOf(r.*key.number).value_or(0)); break;
        case K::Temperature:
            if constexpr (std::is_same_v<R, RunHeader>) file.SetDouble(section, key.key, r.temperature - 25.0);
            break;
        case K::DetectionMode:
            if constexpr (std::is_same_v<R, RunHeader>)
                file.SetInt(section, key.key, WavelengthTypeOfMode(r.wavelength_type, ModeKeyFile::Preset));
            break;
        case K::FluorIndex1:
        case K::FluorIndex2:
            if (std::optional<int> v = FluorValue(key, fluor)) file.SetInt(section, key.key, *v);
            break;
    }
}

// The template bodies are in this source only, so other sources can link just the record types
// instantiated here. A third record type needs its own three lines.
template void ReadPresetKey(const ExperimentKey&, CheckedSettings&, filedata&, const char*, RunHeader&,
                            PresetFluorIndices*);
template void ReadPresetKey(const Em1Key&, CheckedSettings&, filedata&, const char*, Em1Settings&,
                            PresetFluorIndices*);
template void AppendPresetKey(const ExperimentKey&, const RunHeader&, const PresetFluorIndices*, std::string&);
template void AppendPresetKey(const Em1Key&, const Em1Settings&, const PresetFluorIndices*, std::string&);
template void SetPresetKey(const ExperimentKey&, const RunHeader&, const PresetFluorIndices*, filedata&, const char*);
template void SetPresetKey(const Em1Key&, const Em1Settings&, const PresetFluorIndices*, filedata&, const char*);
