#pragma once
// A user's settings file, Users/<user>/settings.txt of the start folder. Its
// [user_settings] keys are named once in the table below and every reader and
// writer takes them from here. A UserSettingsFile is a filedata: one
// short-lived object per pass, written back through the atomic replace, a
// read-only file refused and reported.
#include <string>
#include <string_view>

#include "shell/filedata.h"
#include "shell/settings_key.h"

namespace user_keys {
inline constexpr const char* kSection = "[user_settings]";

// The user and the last run.
inline constexpr SettingsKey kCoreUser{kSection, "core_user"};
inline constexpr SettingsKey kDate{kSection, "date"};
inline constexpr SettingsKey kTime{kSection, "time"};
inline constexpr SettingsKey kLastScanName{kSection, "lastscanname"};
inline constexpr SettingsKey kLastDataFolder{kSection, "lastdatafolder"};
inline constexpr SettingsKey kManufacturer{kSection, "manufacturer"};
inline constexpr SettingsKey kRotorType{kSection, "rotor_type"};
// Scanning.
inline constexpr SettingsKey kScanSpeed{kSection, "scanspeed"};
inline constexpr SettingsKey kSampleInterval{kSection, "sampleinterval"};
inline constexpr SettingsKey kSamplesPerMm{kSection, "samples_per_mm"};
inline constexpr SettingsKey kSampleRange{kSection, "sample_range"};
inline constexpr SettingsKey kIgnoreMeniscus{kSection, "ignore_meniscus"};
inline constexpr SettingsKey kStartRecordingWhen{kSection, "start_recording_when"};
inline constexpr SettingsKey kUseRinse{kSection, "use_rinse"};
inline constexpr SettingsKey kRecoverDeadVolume{kSection, "auto_select_recover_void_volume"};
// The detector.
inline constexpr SettingsKey kLed1OnTime{kSection, "led1ontime"};
inline constexpr SettingsKey kLed2OnTime{kSection, "led2ontime"};
inline constexpr SettingsKey kLed3OnTime{kSection, "led3ontime"};
inline constexpr SettingsKey kNumToAvg{kSection, "num_to_avg"};
inline constexpr SettingsKey kSensitivity{kSection, "tamsel_sensitivity"};
inline constexpr SettingsKey kTwoPdsForFluor{kSection, "two_pds_for_fluor"};
inline constexpr SettingsKey kLed1Off{kSection, "led1_off"};
inline constexpr SettingsKey kLed2Off{kSection, "led2_off"};
inline constexpr SettingsKey kLed3Off{kSection, "led3_off"};
inline constexpr SettingsKey kWavelengthChanA{kSection, "wavelength_chan_a"};
inline constexpr SettingsKey kWavelengthChanB{kSection, "wavelength_chan_b"};
inline constexpr SettingsKey kDontUseDualChanA{kSection, "dontuse_dual_chanA"};
inline constexpr SettingsKey kDontUseDualChanB{kSection, "dontuse_dual_chanB"};
inline constexpr SettingsKey kFluorChan1Index{kSection, "fluor_chan1_index"};
inline constexpr SettingsKey kFluorChan2Index{kSection, "fluor_chan2_index"};
}  // namespace user_keys

class UserSettingsFile : public filedata {
public:
    // The user's file; closed (reads give nothing, writes go nowhere) for a
    // name that cannot be a folder.
    UserSettingsFile(const std::string& startDir, const std::string& userName);
};
