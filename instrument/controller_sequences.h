#pragma once
// The controller's multi-step sequences of a scan run: the menu walks and
// key presses that move the piston up to the upper limit, down to the top of
// the tube and along the scan, that pause and resume it, and the settings
// packets they send. Each call blocks (run it off the GUI thread) and says
// which step failed; what to tell the user is the caller's.
//
// Reads that wait take a stop token and end at once when a stop is asked.
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>

#include "instrument/controller_packet.h"
#include "shell/device_limits.h"

namespace instrument {

class VekDevice;

// Integration-time field a speed change sends.
inline constexpr uint16_t kSpeedChangeIntegrationTime = 60;
// The approach to the top of the tube runs at 2.55 mm/s.
inline constexpr int16_t kApproachSpeedField = 255;
inline constexpr double kApproachSpeedMmPerSec = 2.55;
// The approach ends this far above the top of the tube.
inline constexpr double kApproachArrivalMarginMm = 1.0;
// Knob field of a settings packet: fully counterclockwise, or not reported.
inline constexpr uint8_t kKnobCounterclockwise = 128;
inline constexpr uint8_t kKnobUnreported = 0;
// Air valve during the descent: opened for this long at first, and never
// for longer than the cap.
inline constexpr float kDescentAirFirstSeconds = 10.0f;
inline constexpr double kDescentAirMaxSeconds = 25.0;

// Reads packets of one kind until one comes, ms pass or a stop is asked.
std::optional<Cmd0SettingsPacket> ReadSettingsWithin(VekDevice& vek, uint32_t ms, const std::stop_token& stop);
std::optional<Cmd2DataPacket> ReadDataWithin(VekDevice& vek, uint32_t ms, const std::stop_token& stop);
// Reads settings packets until the driver knows where the piston is, ms
// pass or a stop is asked; true when it knows.
bool ReadPistonWithin(VekDevice& vek, uint32_t ms, const std::stop_token& stop);
// One read step: a data packet when a whole one is in.
std::optional<Cmd2DataPacket> ReadDataOnce(VekDevice& vek);

// An idle key packet: false when the link refuses it (a hung-up cable).
bool SendIdleKey(VekDevice& vek);

// SETUP menu, then the current settings within ms. Purges first.
enum class SetupStep { kDone, kNoSetupMenu, kNoSettings };
struct SetupRead {
    SetupStep step = SetupStep::kNoSetupMenu;
    Cmd0SettingsPacket settings;
};
SetupRead EnterSetupAndRead(VekDevice& vek, uint32_t ms, const std::stop_token& stop);

// The knob, from the settings packets SETUP sends within ms.
enum class KnobReading {
    kCounterclockwise,
    kTurned,          // part way: the user is warned
    kNotReported,     // no packet with the knob came within ms
};
KnobReading ReadKnob(VekDevice& vek, uint32_t ms, const std::stop_token& stop);

// The settings with a new piston speed; nothing when the speed is not in
// (0, kMaxPistonSpeedMmPerS].
std::optional<Cmd0SettingsPacket> WithPistonSpeed(const Cmd0SettingsPacket& settings, double mmPerSec);

// Manual menu, then KEY_3: the piston heads up to the upper limit. Purges first.
enum class DriveStep { kDone, kNoManualMenu, kNoKey };
DriveStep StartDriveUp(VekDevice& vek);

// Manual menu, KEY_2 (position reset), then KEY_4 after pauseMs: the
// piston goes down the scan distance the settings hold.
enum class ApproachStep { kDone, kNoManualMenu, kNoPositionReset, kNoTravelKey };
ApproachStep StartApproach(VekDevice& vek, uint32_t pauseMs);
// Follows the approach in the controller's data packets until the piston is
// within kApproachArrivalMarginMm of topMm, no packet came for silenceMs
// (taken as arrived), or a stop is asked. With air, the air valve is kept
// open for the descent left. onPosition (may be empty) gets each position
// read, on this thread.
enum class ApproachWatch { kArrived, kSilent, kStopped };
struct ApproachAir {
    bool on = false;
    double descentSeconds = 0.0;  // the AUTO page's air descent time
};
ApproachWatch WatchApproach(VekDevice& vek, double topMm, uint32_t silenceMs, const ApproachAir& air,
                            const std::function<void(double)>& onPosition, const std::stop_token& stop);
// After the approach: the piston is stopped (SETUP ends any travel; a KEY_4
// would start one that had already stopped), then manual menu and KEY_2 make
// this the position zero.
ApproachStep ZeroAtTopOfTube(VekDevice& vek);

// Purge, 4SCN (a second try), KEY_4 (a second try): the scan travel runs.
// A stop asked before KEY_4 leaves the piston where it is (false).
bool StartScanTravel(VekDevice& vek, const std::stop_token& stop = {});
// 4SCN and KEY_4: a paused scan goes on.
bool ResumeScanTravel(VekDevice& vek);
// KEY_4 halts a moving piston in the scan and manual menus.
bool HaltPiston(VekDevice& vek);
// The SETUP menu ends any travel (a KEY_4 would start a piston that had
// already stopped).
bool StopTravel(VekDevice& vek);

// A pause keeps the scan's end where it was: the distance left from the
// piston's position in settings to the end of a scan of scanDistanceMm.
double ScanDistanceLeftMm(const Cmd0SettingsPacket& settings, double scanDistanceMm);

}  // namespace instrument
