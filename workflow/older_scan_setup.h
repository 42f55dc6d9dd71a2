#pragma once
// The older, compact scan setup (CScanSetupDlg): its checks of scan
// distance, duty cycle, tube distances, pC value, sampling rate and speed,
// the completion of a typed duty cycle, and the settings packet it sends.
// Plain functions; the controller's fields come from the driver's encoders,
// and a value that does not fit its 16-bit field is refused, never wrapped.
#include <optional>
#include <string>

#include "instrument/controller_packet.h"
#include "shell/device_limits.h"

namespace older_scan_setup {

inline constexpr int kMinRate = 5;
inline constexpr int kMaxRate = 17;
inline constexpr double kMaxSpeed = kMaxPistonSpeedMmPerS;
// The pC list, index 0..6.
inline constexpr const char* kPcValues[7] = {"350", "300", "250", "200", "150", "100", "50"};

struct Fields {
    std::string distance, duty, rate, speed, top, bottom;
    int pcIndex = -1;  // -1: nothing chosen
};

struct Values {
    double distance = 0, dutyA = 0, dutyB = 0, speed = 0, top = 0, bottom = 0;
    int rate = 0;
    int pcIndex = 0;
};

// The fields checked in the dialog's order; the first failure's message in
// error.
std::optional<Values> Check(const Fields& fields, std::string& error);

// A duty-cycle text after an edit with the caret at caret: the completed
// text, or none when it stays. ignoreNext tells that the next change is the
// dialog's own (or must not be completed).
std::optional<std::string> CompleteDutyCycle(const std::string& text, int caret, bool& ignoreNext);

// The settings packet of checked values (wavelength bytes 0 give 26 and 28).
// None, with the message, when a field does not fit.
std::optional<instrument::Cmd0SettingsPacket> BuildPacket(const Values& values, int wavelengthA, int wavelengthB,
                                                          std::string& error);

// prefs.cfg pcpotval kept within the list.
int ClampPcIndex(int stored);

}  // namespace older_scan_setup
