/*
 * Drives the controller through the stages of a scan run by menu moves, key presses and packet
 * reads. No state is kept here between calls; whatever carries over lives in the VekDevice passed
 * in. The waiting reads poll until a packet comes, the time runs out or a stop is asked. The
 * movement calls return once the keys are sent, not when the piston arrives, so StartApproach is
 * followed by WatchApproach and then ZeroAtTopOfTube.
 */
#include "instrument/controller_sequences.h"

#include <algorithm>

#include "instrument/vek_device.h"
#include "instrument/vek_menus.h"
#include "platform/clock.h"

namespace instrument {

namespace {

// Taking the read method as a member pointer lets both packet kinds share one loop. Time and stop
// are checked between reads, so a call can outlast ms by one read; with ms 0 or a stop already
// asked it returns nothing without reading.
template <class Packet>
std::optional<Packet> ReadWithin(VekDevice& vek, bool (VekDevice::*read)(Packet&), uint32_t ms,
                                 const std::stop_token& stop) {
    const uint32_t start = platform::TimeMs();
    Packet packet;
    while (platform::TimeMs() - start < ms && !stop.stop_requested())
        if ((vek.*read)(packet)) return packet;
    return std::nullopt;
}

}  // namespace

std::optional<Cmd0SettingsPacket> ReadSettingsWithin(VekDevice& vek, uint32_t ms, const std::stop_token& stop) {
    return ReadWithin(vek, &VekDevice::ReadCmd0Packet, ms, stop);
}

std::optional<Cmd2DataPacket> ReadDataWithin(VekDevice& vek, uint32_t ms, const std::stop_token& stop) {
    return ReadWithin(vek, &VekDevice::ReadCmd2Packet, ms, stop);
}

// Returns true at once, without reading, when the driver already holds a position, even with ms 0.
// That position may therefore come from an earlier packet.
bool ReadPistonWithin(VekDevice& vek, uint32_t ms, const std::stop_token& stop) {
    const uint32_t start = platform::TimeMs();
    Cmd0SettingsPacket packet;
    // A packet whose settings are refused still tells the position.
    while (!vek.GetLastPistonReading() && platform::TimeMs() - start < ms && !stop.stop_requested())
        vek.ReadCmd0Packet(packet);
    // Asked again after the loop, so a position that came with the last read counts even if the
    // time ran out during it.
    return vek.GetLastPistonReading().has_value();
}

std::optional<Cmd2DataPacket> ReadDataOnce(VekDevice& vek) {
    Cmd2DataPacket packet;
    if (vek.ReadCmd2Packet(packet)) return packet;
    return std::nullopt;
}

bool SendIdleKey(VekDevice& vek) { return SendVekKey(vek.GetFtdiHandle(), VEK_MAIN, NO_KEY, &vek.CommandLock()); }

SetupRead EnterSetupAndRead(VekDevice& vek, uint32_t ms, const std::stop_token& stop) {
    SetupRead result;
    // Purging before the menu change keeps packets queued earlier from being taken for the
    // settings SETUP sends. The settings in the result are filled in only with kDone.
    vek.Purge();
    if (!vek.GoToSetupMenu()) return result;
    std::optional<Cmd0SettingsPacket> read = ReadSettingsWithin(vek, ms, stop);
    result.step = read ? SetupStep::kDone : SetupStep::kNoSettings;
    if (read) result.settings = *read;
    return result;
}

KnobReading ReadKnob(VekDevice& vek, uint32_t ms, const std::stop_token& stop) {
    const uint32_t start = platform::TimeMs();
    Cmd0SettingsPacket packet;
    while (platform::TimeMs() - start < ms && !stop.stop_requested()) {
        if (!vek.ReadCmd0Packet(packet)) continue;
        // Value 128 ends the wait as counterclockwise and another nonzero value, say 90, as
        // turned. A 0 leaves the loop waiting for a later packet that does report the knob.
        if (packet.ucPotPosition == kKnobCounterclockwise) return KnobReading::kCounterclockwise;
        if (packet.ucPotPosition != kKnobUnreported) return KnobReading::kTurned;
    }
    return KnobReading::kNotReported;
}

std::optional<Cmd0SettingsPacket> WithPistonSpeed(const Cmd0SettingsPacket& settings, double mmPerSec) {
    // Written as a negated comparison so that NaN is refused too; mmPerSec <= 0.0 would let it
    // through.
    if (!(mmPerSec > 0.0) || mmPerSec > kMaxPistonSpeedMmPerS) return std::nullopt;
    std::optional<int16_t> field = EncodeScanSpeed(mmPerSec);
    if (!field) return std::nullopt;
    // Works on a copy, so the fields other than speed and integration time keep their values.
    // Nothing is sent here; that is left to the caller.
    Cmd0SettingsPacket packet = settings;
    packet.iScanSpeed = *field;
    packet.uiIntegrationTime = kSpeedChangeIntegrationTime;
    return packet;
}

DriveStep StartDriveUp(VekDevice& vek) {
    vek.Purge();
    if (!vek.GoToMscnMenu()) return DriveStep::kNoManualMenu;
    if (!vek.PressKey(KEY_3)) return DriveStep::kNoKey;
    return DriveStep::kDone;
}

// The reset has to come before KEY_4, because the travel is measured from it. The pause between
// them takes no stop token and runs its full length.
ApproachStep StartApproach(VekDevice& vek, uint32_t pauseMs) {
    if (!vek.GoToMscnMenu()) return ApproachStep::kNoManualMenu;
    if (!vek.PressKey(KEY_2)) return ApproachStep::kNoPositionReset;
    platform::SleepMs(pauseMs);
    if (!vek.PressKey(KEY_4)) return ApproachStep::kNoTravelKey;
    return ApproachStep::kDone;
}

// The silence clock starts on entry, so a link that never delivers a packet also ends the watch
// after silenceMs.
ApproachWatch WatchApproach(VekDevice& vek, double topMm, uint32_t silenceMs, const ApproachAir& air,
                            const std::function<void(double)>& onPosition, const std::stop_token& stop) {
    uint32_t lastPacket = platform::TimeMs();
    Cmd2DataPacket packet;
    while (!stop.stop_requested()) {
        const uint32_t now = platform::TimeMs();
        // Each read is bounded by the link's read time-out.
        if (!vek.ReadCmd2Packet(packet)) {
            // Unsigned subtraction stays right when the millisecond count wraps: lastPacket
            // 0xFFFFFFF0 and now 0x10 give 32.
            if (now - lastPacket >= silenceMs) return ApproachWatch::kSilent;
            // A hung-up link answers at once: no spinning on it.
            platform::SleepMs(5);
            continue;
        }
        lastPacket = now;
        const double p = PistonPositionMm(packet.uiPistonPos);
        if (onPosition) onPosition(p);
        if (air.on) {
            // The time left is the remaining distance over the approach speed, plus the extra
            // descent time. With topMm 60 and p 9, 51 / 2.55 is 20 s; 3 s extra gives 23, while 10
            // s extra gives 30 and is capped at 25. It is worked out and sent again with each
            // packet.
            const auto seconds = static_cast<float>(
                std::min(kDescentAirMaxSeconds, air.descentSeconds + (topMm - p) / kApproachSpeedMmPerSec));
            vek.SendValveCommand(KEY_6, seconds);
        }
        // Positions grow on the way down, so with topMm 60 the watch ends from 59 mm on.
        if (p >= topMm - kApproachArrivalMarginMm) return ApproachWatch::kArrived;
    }
    return ApproachWatch::kStopped;
}

ApproachStep ZeroAtTopOfTube(VekDevice& vek) {
    // The controller ends the move at the scan distance it was given; a
    // piston still moving is stopped here so it cannot overrun.
    vek.GoToSetupMenu();
    // Purged after the stop, so packets queued during the approach are not read later as the new
    // position.
    vek.Purge();
    if (!vek.GoToMscnMenu()) return ApproachStep::kNoManualMenu;
    if (!vek.PressKey(KEY_2)) return ApproachStep::kNoPositionReset;
    return ApproachStep::kDone;
}

bool StartScanTravel(VekDevice& vek, const std::stop_token& stop) {
    vek.Purge();
    // The second try is skipped if a stop was asked during the first. The stop is checked once
    // more below, because KEY_4 is what sets the piston moving; after that press it is no longer
    // looked at.
    const bool inScanMenu = vek.GoTo4ScnMenu() || (!stop.stop_requested() && vek.GoTo4ScnMenu());
    if (!inScanMenu || stop.stop_requested()) return false;
    return vek.PressKey(KEY_4) || vek.PressKey(KEY_4);
}

// The answer is that of the KEY_4 press alone; the result of the menu move is not part of it.
bool ResumeScanTravel(VekDevice& vek) {
    vek.GoTo4ScnMenu();
    return vek.PressKey(KEY_4);
}

bool HaltPiston(VekDevice& vek) { return vek.PressKey(KEY_4); }

bool StopTravel(VekDevice& vek) { return vek.GoToSetupMenu(); }

// For a 70 mm scan with the piston at 25 mm, 45 mm are left; at 71 mm the result is 0 rather than
// negative.
double ScanDistanceLeftMm(const Cmd0SettingsPacket& settings, double scanDistanceMm) {
    return std::max(0.0, scanDistanceMm - PistonPositionMm(settings.uiPistonPos));
}

}  // namespace instrument
