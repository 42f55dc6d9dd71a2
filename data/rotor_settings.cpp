/*
 * Moves one rotor's values between a settings file and a record in memory by walking a single
 * table that pairs each key with a record member. Reading and writing build the stored name
 * through the same helper, and the member's type then picks the string, double or int call at
 * compile time. A further setting of these types therefore needs a member, a key and a table row,
 * but no new read or write code.
 */
#include "data/rotor_settings.h"

#include <variant>

#include "shell/file_utils.h"
#include "shell/filedata.h"

namespace {

using R = RotorSettings;
namespace rk = rotor_keys;

// One key of the record: its name and the member it fills; the member's type
// says how the key is read and written (GetString/SetString,
// GetDouble/SetDouble, GetInt/SetInt).
struct Entry {
    const RotorSettingKey* key;
    // A fourth type here also needs its own branch in both visitors, since their last else takes
    // whatever is left as an int.
    std::variant<std::optional<std::string> R::*, std::optional<double> R::*, std::optional<int> R::*> member;
};

// The order a write sets the keys in.
const Entry kEntries[] = {
    {&rk::kFractionDistance, &R::fractionDistance},
    {&rk::kStartDistance, &R::startDistance},
    {&rk::kFractionCount, &R::fractionCount},
    {&rk::kDeadVolume, &R::deadVolume},
    {&rk::kStopDistance, &R::stopDistance},
    {&rk::kAutoSendEventMarks, &R::autoSendEventMarks},
    {&rk::kNumberActive, &R::numberActive},
    {&rk::kVolumeActive, &R::volumeActive},
    {&rk::kDistanceActive, &R::distanceActive},
    {&rk::kSpeed, &R::speed},
    {&rk::kGradient, &R::gradient},
    {&rk::kGradientPct1, &R::gradientPct1},
    {&rk::kGradientPct2, &R::gradientPct2},
    {&rk::kGradientUnits, &R::gradientUnits},
    {&rk::kSpinTime, &R::spinTime},
    {&rk::kW2t, &R::w2t},
    {&rk::kW2tExponent, &R::w2tExponent},
    {&rk::kSampleVolume, &R::sampleVolume},
    {&rk::kTubeCount, &R::tubeCount},
    {&rk::kTemperature, &R::temperature},
};

}  // namespace

std::string RotorKeyName(const RotorSettingKey& key, const RotorId& rotor, filedata& file, bool forWriting) {
    return MakeRotorSettingKey(std::string(key.name), std::string(key.section), key.separator, rotor.maker,
                               rotor.model, rotor.mode, file, forWriting);
}

RotorSettings ReadRotorSettings(filedata& file, const RotorId& rotor) {
    RotorSettings s;
    for (const Entry& e : kEntries) {
        const std::string name = RotorKeyName(*e.key, rotor, file, false);
        const std::string_view section = e.key->section;
        const bool held = file.FindKey(section, name) >= 0;
        std::visit(
            [&](auto member) {
                using T = typename std::remove_reference_t<decltype(s.*member)>::value_type;
                // Strings take what GetString gives without the held test; a number is read only
                // when its key was found, so a missing one stays unset.
                if constexpr (std::is_same_v<T, std::string>)
                    s.*member = file.GetString(section, name);
                else if (!held)
                    return;
                else if constexpr (std::is_same_v<T, double>)
                    s.*member = file.GetDouble(section, name);
                else
                    s.*member = file.GetInt(section, name);
            },
            e.member);
    }
    return s;
}

void WriteRotorSettings(filedata& file, const RotorId& rotor, const RotorSettings& values) {
    for (const Entry& e : kEntries) {
        std::visit(
            [&](auto member) {
                const auto& value = values.*member;
                // Tests presence, not value: a fractionCount of 0 is written, while an unset one
                // is skipped and its stored key stays untouched.
                if (!value) return;
                const std::string name = RotorKeyName(*e.key, rotor, file, true);
                using T = typename std::remove_reference_t<decltype(value)>::value_type;
                // The choice must be if constexpr: with a plain if, every branch would have to
                // compile for each member type, such as SetString with a double.
                if constexpr (std::is_same_v<T, std::string>)
                    file.SetString(e.key->section, name, *value);
                else if constexpr (std::is_same_v<T, double>)
                    file.SetDouble(e.key->section, name, *value);
                else
                    file.SetInt(e.key->section, name, *value);
            },
            e.member);
    }
}
