#pragma once
// prefs.cfg, the program-wide settings file of the start folder. Every part of
// the program that reads or writes it opens it here and names its keys from
// the table below, so the file's name, sections and keys are spelled once.
//
// A PrefsFile is a filedata (one short-lived object per pass): a missing file
// is never created, a changed text is written back through the atomic replace
// on Save or destruction, and a file that cannot be written (read-only) keeps
// its old text and is reported by the write-failure notifier.
#include <string>
#include <string_view>

#include "shell/filedata.h"
#include "shell/settings_key.h"

namespace prefs_keys {
inline constexpr const char* kFileName = "prefs.cfg";

inline constexpr std::string_view kPrefs = "[prefs]";
inline constexpr std::string_view kScan = "[scan]";
inline constexpr std::string_view kData = "[data]";
inline constexpr std::string_view kWavelengths = "[wavelengths]";
inline constexpr std::string_view kRotors = "[rotors]";
inline constexpr std::string_view kDevice = "[nivora_device]";
inline constexpr std::string_view kEm1 = "[EM1_Settings]";
inline constexpr std::string_view kCollection = "[collection]";

// [prefs]: users and start-up.
inline constexpr SettingsKey kLastUser{kPrefs, "lastuser"};
inline constexpr SettingsKey kDontShowScreenResWarning{kPrefs, "dontshowscreenreswarning"};
inline constexpr SettingsKey kInactivityTimeout{kPrefs, "inactivity_timeout"};
inline constexpr SettingsKey kSetupPresetMethod{kPrefs, "setup_preset_method"};
// [prefs]: the links.
inline constexpr SettingsKey kBaudRate{kPrefs, "baudrate"};
inline constexpr SettingsKey kComPort{kPrefs, "comport"};
inline constexpr SettingsKey kUseTamsel{kPrefs, "use_tamsel"};
inline constexpr SettingsKey kTamselPort{kPrefs, "tamsel_port"};
inline constexpr SettingsKey kMeniscusLoss{kPrefs, "meniscus_loss"};
// [prefs]: the GRAPH page's display. The trace switches in the page's order.
inline constexpr SettingsKey kShowTraces[] = {{kPrefs, "showRawA"}, {kPrefs, "showRefA"}, {kPrefs, "showAbsA"},
                                           {kPrefs, "showRawB"}, {kPrefs, "showRefB"}, {kPrefs, "showAbsB"},
                                           {kPrefs, "showADivB"}};
inline constexpr SettingsKey kXMin{kPrefs, "xmin"};
inline constexpr SettingsKey kXMax{kPrefs, "xmax"};
inline constexpr SettingsKey kYMin{kPrefs, "ymin"};
inline constexpr SettingsKey kYMax{kPrefs, "ymax"};
inline constexpr SettingsKey kYYMin{kPrefs, "yy_min"};
inline constexpr SettingsKey kYYMax{kPrefs, "yy_max"};
inline constexpr SettingsKey kBufSize{kPrefs, "bufsize"};
inline constexpr SettingsKey kXAxisPosRange{kPrefs, "xaxisposrange"};
inline constexpr SettingsKey kXAxisSampleRange{kPrefs, "xaxissamplerange"};
inline constexpr SettingsKey kShowGrid{kPrefs, "showgrid"};
inline constexpr SettingsKey kAutoScale{kPrefs, "autoscale"};  // older files: all axes at once
inline constexpr SettingsKey kXAutoScale{kPrefs, "xautoscale"};
inline constexpr SettingsKey kYAutoScale{kPrefs, "yautoscale"};
inline constexpr SettingsKey kYYAutoScale{kPrefs, "yy_autoscale"};
inline constexpr SettingsKey kLogScale{kPrefs, "logscale"};
inline constexpr SettingsKey kLastDataFolder{kPrefs, "lastdatafolder"};
// [prefs]: the air/rinse routines' defaults.
inline constexpr SettingsKey kDefaultDry{kPrefs, "default_a1_dry"};
inline constexpr SettingsKey kDefaultAirPressure{kPrefs, "default_a2_airpressure"};
inline constexpr SettingsKey kDefaultAirDescentTime{kPrefs, "default_a3_airdescenttime"};
inline constexpr SettingsKey kDefaultCleaning{kPrefs, "default_r1_cleaning"};
// [prefs]: the zero check.
inline constexpr SettingsKey kZeroCalTime{kPrefs, "zero_cal_time"};
inline constexpr SettingsKey kZeroOdTolerance{kPrefs, "zero_od_tolerance"};
// [prefs]: the compare view.
inline constexpr SettingsKey kMultiDataType{kPrefs, "multi_data_type"};
// "multicolor1" .. : the compared files' colours (name made by MultiColorName).
inline constexpr const char* kMultiColorFormat = "multicolor%d";

// [scan]: the tube and the older controller's scan settings.
inline constexpr SettingsKey kMaxDist{kScan, "maxdist"};
inline constexpr SettingsKey kScanDistance{kScan, "distance"};
inline constexpr SettingsKey kScanSpeed{kScan, "speed"};
inline constexpr SettingsKey kSampleInterval{kScan, "sampleinterval"};
inline constexpr SettingsKey kSampleRate{kScan, "samplerate"};
inline constexpr SettingsKey kLed1OnTime{kScan, "led1ontime"};
inline constexpr SettingsKey kPcPotVal{kScan, "pcpotval"};
inline constexpr SettingsKey kADutyCycle{kScan, "a_dutycycle"};
inline constexpr SettingsKey kBDutyCycle{kScan, "b_dutycycle"};

// [data]: the fluorescence zeros.
inline constexpr SettingsKey kFluorPdZero1{kData, "fluor_pd_zero1"};
inline constexpr SettingsKey kFluorPdZero2{kData, "fluor_pd_zero2"};

// [wavelengths]: the older detector's wavelengths.
inline constexpr SettingsKey kWavelengthA{kWavelengths, "wavelengthA"};
inline constexpr SettingsKey kWavelengthB{kWavelengths, "wavelengthB"};

// [nivora_device]
inline constexpr SettingsKey kDeviceType{kDevice, "device_type"};

// [EM1_Settings] and [collection]: SCAN SETUP's values without a user.
inline constexpr SettingsKey kFractionDistance{kEm1, "distance"};
inline constexpr SettingsKey kStartDistance{kEm1, "start_dist"};
inline constexpr SettingsKey kFractionCount{kEm1, "number"};
inline constexpr SettingsKey kDeadVolume{kEm1, "deadvolume"};
inline constexpr SettingsKey kAutoSendEventMarks{kEm1, "autosend_eventmarks"};
inline constexpr SettingsKey kMaxVolume{kCollection, "volume"};

std::string MultiColorName(int index);
}  // namespace prefs_keys

class PrefsFile : public filedata {
public:
    // Opens prefs.cfg of the start folder.
    explicit PrefsFile(const std::string& startDir);

    static std::string PathIn(const std::string& startDir);
};
