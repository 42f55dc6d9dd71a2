#pragma once
// The values a user's settings file keeps per rotor (maker, model) and
// detection mode, as one record with one key table, the per-rotor twin of
// UserSettings. A key's full name is "name_MM<sep>RR<sep>DD" (maker, model,
// mode; MakeRotorSettingKey); a read takes the older "name_MM<sep>RR" when
// only that form is stored, a write always the full one.
//
// A read fills each member whose key the file holds, read as filedata reads
// it; an unset member is a key the file lacks. A write sets every set member
// in the table's order (a new key lands under its section's header) and leaves
// the rest of the file as it is.
#include <optional>
#include <string>
#include <string_view>

#include "shell/detection_modes.h"
#include "shell/settings_key.h"
#include "shell/user_settings_file.h"

class filedata;

struct RotorId {
    int maker = 0;  // rotor maker's index
    int model = 0;  // rotor model's index
    DetectionMode mode = DetectionMode::kSingleUv;
};

struct RotorSettingKey {
    std::string_view section;
    std::string_view name;
    char separator;
};

namespace rotor_keys {
inline constexpr std::string_view kEm1Section = "[EM1_Settings]";
inline constexpr std::string_view kUserSection = user_keys::kSection;

// SCAN SETUP's fractions, stop and dead volume.
inline constexpr RotorSettingKey kFractionDistance{kEm1Section, "distance", '_'};
inline constexpr RotorSettingKey kStartDistance{kEm1Section, "start_dist", '_'};
inline constexpr RotorSettingKey kFractionCount{kEm1Section, "number", '_'};
inline constexpr RotorSettingKey kDeadVolume{kEm1Section, "deadvolume", '_'};
inline constexpr RotorSettingKey kStopDistance{kEm1Section, "avg_totaldist", '_'};
inline constexpr RotorSettingKey kAutoSendEventMarks{kEm1Section, "autosend_eventmarks", '_'};
// SCAN SETUP's field the user typed last.
inline constexpr RotorSettingKey kNumberActive{kUserSection, "number_active", '_'};
inline constexpr RotorSettingKey kVolumeActive{kUserSection, "volume_active", '_'};
inline constexpr RotorSettingKey kDistanceActive{kUserSection, "distance_active", '_'};
// MODE's run fields.
inline constexpr RotorSettingKey kSpeed{kUserSection, "speed", '-'};
inline constexpr RotorSettingKey kGradient{kUserSection, "gradient", '-'};
inline constexpr RotorSettingKey kGradientPct1{kUserSection, "gradientPct1", '-'};
inline constexpr RotorSettingKey kGradientPct2{kUserSection, "gradientPct2", '-'};
inline constexpr RotorSettingKey kGradientUnits{kUserSection, "gradientUnits", '-'};
inline constexpr RotorSettingKey kSpinTime{kUserSection, "tspin", '-'};
inline constexpr RotorSettingKey kW2t{kUserSection, "time", '-'};
inline constexpr RotorSettingKey kW2tExponent{kUserSection, "timeExponent", '-'};
inline constexpr RotorSettingKey kSampleVolume{kUserSection, "volume", '-'};
inline constexpr RotorSettingKey kTubeCount{kUserSection, "numtubes", '-'};
inline constexpr RotorSettingKey kTemperature{kUserSection, "temperature", '-'};

// The standalone run's dead volume: one key for every rotor.
inline constexpr SettingsKey kStandaloneDeadVolume{kEm1Section, "deadvolume_standalone"};
}  // namespace rotor_keys

// The key's full name for the rotor (the older form for a read that finds
// only it).
std::string RotorKeyName(const RotorSettingKey& key, const RotorId& rotor, filedata& file, bool forWriting);

struct RotorSettings {
    // SCAN SETUP.
    std::optional<double> fractionDistance;  // mm
    std::optional<double> startDistance;     // mm
    std::optional<int> fractionCount;
    std::optional<double> deadVolume;    // ml, the user's tubing and outlet
    std::optional<double> stopDistance;  // mm, where the scan ends
    std::optional<int> autoSendEventMarks;
    std::optional<int> numberActive;
    std::optional<int> volumeActive;
    std::optional<int> distanceActive;
    // MODE, kept as typed.
    std::optional<std::string> speed;
    std::optional<std::string> gradient;
    std::optional<std::string> gradientPct1;
    std::optional<std::string> gradientPct2;
    std::optional<int> gradientUnits;
    std::optional<std::string> spinTime;
    std::optional<std::string> w2t;
    std::optional<std::string> w2tExponent;
    std::optional<std::string> sampleVolume;
    std::optional<int> tubeCount;
    std::optional<double> temperature;  // deg C less 25

    bool operator==(const RotorSettings&) const = default;
};

RotorSettings ReadRotorSettings(filedata& file, const RotorId& rotor);
void WriteRotorSettings(filedata& file, const RotorId& rotor, const RotorSettings& values);
