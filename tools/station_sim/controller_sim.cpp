/*
 * Plays the controller's end of the serial line. Received bytes gather in a buffer until whole
 * packets can be cut out; key packets drive the menu, the piston and the valves, and settings
 * packets replace the stored settings. The periodic tick moves the piston, closes valves whose
 * time is up and sends the status that is due. Both paths share the position, the speed and the
 * record, whose menu state decides what a key or a settings packet does. Code that changes
 * position or speed must refresh the record afterwards.
 */
#include "tools/station_sim/controller_sim.h"

#include <algorithm>
#include <cmath>

namespace station_sim {

using namespace instrument;

namespace {
constexpr uint32_t kCmd0IntervalMs = 100;
constexpr uint32_t kCmd2IntervalMs = 250;
constexpr uint32_t kCmd3IntervalMs = 50;
constexpr uint32_t kPartialPacketMs = 300;  // a packet's bytes arrive 2 ms apart
// A quick approach slows to the set speed this far short of the scan
// distance, so the host sees the arrival as at the set speed.
constexpr double kQuickApproachEndHundredths = 400;
}  // namespace

ControllerSim::ControllerSim(SimPort port, uint8_t menuVersion)
    : SimPortDevice(std::move(port)), menuVersion_(menuVersion) {
    // Start-up values, so status packets sent before the host's first settings packet already have
    // something to report.
    Cmd0SettingsPacket& s = record_.settings;
    s.ucDutyCycleA = 50;
    s.ucWavelenghtA = 26;
    s.ucWavelenghtB = 28;
    s.ucATODGain = 1;
    s.uiIntegrationTime = 100;
    s.iScanSpeed = 30;
    s.uiScanDist = 8000;
    s.uiTubeTopPistonPos = 500;
    s.uiTubeEndPistonPos = 8500;
    UpdateRecord();
}

// A move in progress goes on from the new place, since the speed is left alone.
void ControllerSim::SetPistonPosition(int pos) {
    position_ = std::clamp(pos, 0, lowerLimit_);
    UpdateRecord();
}

void ControllerSim::OnBytes(const uint8_t* data, size_t count, uint32_t now) {
    input_.insert(input_.end(), data, data + count);
    lastInputAt_ = now;
    ParseInput(now);
}

// Slides along the buffer until two neighbouring bytes add up to 0xFF, such as 0x0F and 0xF0, then
// tries the packet types there. Garbage ahead of a packet is skipped, and a packet that fails its
// check costs one byte, so a good packet that starts inside it can still be found.
void ControllerSim::ParseInput(uint32_t now) {
    size_t i = 0;
    while (input_.size() - i >= 2) {
        const uint8_t* b = input_.data() + i;
        const size_t left = input_.size() - i;
        if (static_cast<uint8_t>(b[0] + b[1]) != 0xFF) {
            ++i;
            continue;
        }
        if (b[0] == kCmd1Header) {
            if (left < kCmd1Size) break;
            Cmd1KeyPacket key;
            if (IsValidCmd1Packet(b, key)) {
                i += kCmd1Size;
                HandleKey(key, now);
                continue;
            }
        }
        if (left < kCmd0Size) {
            // After 300 ms of silence the rest is not coming and the search moves on by a byte.
            // Tick makes the call that gets here without new input.
            if (now - lastInputAt_ < kPartialPacketMs) break;  // more may come
            ++i;
            continue;
        }
        Cmd0SettingsPacket settings;
        if (IsValidCmd0Packet(b, settings)) {
            i += kCmd0Size;
            HandleSettings(settings);
            continue;
        }
        if (b[0] == kCmd0Header) ++record_.settingsPacketsRejected;
        ++i;
    }
    // An unfinished packet stays at the front of the buffer for the next bytes.
    input_.erase(input_.begin(), input_.begin() + static_cast<long>(i));
}

void ControllerSim::HandleKey(const Cmd1KeyPacket& key, uint32_t now) {
    KeyPress press;
    press.timeMs = now;
    press.key = key.ucUVKeyPressed;
    press.stateByte = key.ucUVMenuStatus;
    press.value = key.value;
    press.menuBefore = record_.menuState;
    // A reference into the record, so menuBefore has to be copied ahead of the switch.
    int& menu = record_.menuState;
    switch (key.ucUVKeyPressed) {
        case KEY_1:
            if (menu == VEK_MAIN) menu = VEK_SETUP;
            break;
        // With the piston at rest in a scan menu, this key makes the present position the zero for
        // reported positions.
        case KEY_2:
            if (menu == VEK_SETUP) menu = VEK_4SCN;
            else if ((menu == VEK_MSCN || menu == VEK_4SCN) && velocity_ == 0) zeroOffset_ = static_cast<int>(position_);
            break;
        case KEY_3:
            if (menu == VEK_SETUP) menu = VEK_MSCN;
            else if (menu == VEK_MSCN) StartMove(-upSpeed_);
            break;
        case KEY_4:
            if (menu == VEK_MSCN || menu == VEK_4SCN) {
                if (velocity_ != 0) {
                    StopMove();
                } else {
                    // At least 1, because 0 would be no move and a negative speed would go up.
                    StartMove(std::max<int>(record_.settings.iScanSpeed, 1));
                    // Has to follow StartMove, which clears the flag.
                    record_.scanning = menu == VEK_4SCN;
                }
            }
            break;
        case KEY_5:
            StopMove();
            // Goes back one level per press and relies on the scan menus having values above
            // VEK_SETUP.
            if (menu > VEK_SETUP) menu = VEK_SETUP;
            else if (menu == VEK_SETUP) menu = VEK_MAIN;
            break;
        case KEY_6:
        case KEY_7: {
            // Index 0 is air, 1 is rinse. The key's value counts tenths of a second: 25 opens the
            // valve for 2500 ms, 0 shuts it at once.
            const int v = key.ucUVKeyPressed - KEY_6;
            const uint32_t duration = key.value * 100u;
            record_.valves.push_back({key.ucUVKeyPressed, now, duration});
            valveEnd_[v] = now + duration;
            (v == 0 ? record_.airOpen : record_.rinseOpen) = duration > 0;
            break;
        }
        default:
            break;
    }
    press.menuAfter = menu;
    // A packet without a key still gets its reply below but leaves no entry in the key list.
    if (key.ucUVKeyPressed != NO_KEY) record_.keys.push_back(press);
    UpdateRecord();
    Reply(key.ucUVKeyPressed);
}

// The menu is tested first, so outside SETUP a pending wrong-echo fault is not used up. Accepted
// values return to the host in the following CMD0 packets.
void ControllerSim::HandleSettings(const Cmd0SettingsPacket& p) {
    // A dropped packet leaves the settings as they were: no echo comes.
    if (record_.menuState != VEK_SETUP || TakeWrongEcho()) {
        ++record_.settingsPacketsRejected;
        return;
    }
    // Copied field by field, so the readings and piston values in the host's packet stay out of
    // the stored settings.
    Cmd0SettingsPacket& s = record_.settings;
    s.header = p.header;
    s.complement = p.complement;
    s.ucDutyCycleA = p.ucDutyCycleA;
    s.ucWavelenghtA = p.ucWavelenghtA;
    s.ucWavelenghtB = p.ucWavelenghtB;
    s.ucATODGain = p.ucATODGain;
    s.ucRotor = p.ucRotor;
    s.uiIntegrationTime = p.uiIntegrationTime;
    s.iScanSpeed = p.iScanSpeed;
    s.uiScanDist = p.uiScanDist;
    s.uiTubeTopPistonPos = p.uiTubeTopPistonPos;
    s.uiTubeEndPistonPos = p.uiTubeEndPistonPos;
    ++record_.settingsPacketsAccepted;
}

// The bits are active low: 0xFF means neither switch is reached, and a cleared bit means the
// piston is at that switch.
uint8_t ControllerSim::LimitFlags() const {
    uint8_t flags = 0xFF;
    if (position_ >= lowerLimit_) flags &= static_cast<uint8_t>(~kVekLowerLimitBit);
    if (position_ <= 0) flags &= static_cast<uint8_t>(~kVekUpperLimitBit);
    return flags;
}

void ControllerSim::Reply(uint8_t key) {
    Cmd1KeyPacket reply;
    reply.ucUVKeyPressed = key;
    reply.ucUVMenuStatus = static_cast<uint8_t>(record_.menuState);
    reply.ucUVMenuVersion = menuVersion_;
    reply.ucCntlInfo = LimitFlags();
    auto bytes = EncodeCmd1(reply);
    if (TakeCorrupt()) bytes[9] ^= 0x80;
    Send(bytes.data(), bytes.size());
    ++record_.packetsSent;
}

void ControllerSim::StartMove(double speed) {
    velocity_ = speed;
    record_.scanning = false;
}

void ControllerSim::StopMove() {
    velocity_ = 0;
    record_.scanning = false;
}

void ControllerSim::Tick(uint32_t now) {
    if (input_.size() >= 2 && now - lastInputAt_ >= kPartialPacketMs) ParseInput(now);
    // The first tick has no earlier time to measure from, so it moves nothing.
    const uint32_t dt = lastTick_ == 0 ? 0 : now - lastTick_;
    lastTick_ = now;
    if (velocity_ != 0 && dt > 0) {
        position_ += Travel(dt);
        // Tested after the step, so a long tick that overshoots still ends exactly on the switch.
        if (position_ <= 0) {
            position_ = 0;
            StopMove();
        } else if (position_ >= lowerLimit_) {
            position_ = lowerLimit_;
            StopMove();
        }
    }
    for (int v = 0; v < 2; ++v) {
        bool& open = v == 0 ? record_.airOpen : record_.rinseOpen;
        // Taking the difference as signed keeps the test right when the millisecond clock wraps.
        if (open && static_cast<int32_t>(now - valveEnd_[v]) >= 0) open = false;
    }
    UpdateRecord();
    SendStatus(now);
}

// Splits a tick that crosses the end of the quick stretch. With a quick speed of 1000, a set speed
// of 30 and 200 left to that end, a 500 ms tick runs 200 ms quick and 300 ms slow: 200 + 9 = 209.
double ControllerSim::Travel(uint32_t dt) const {
    const double set = velocity_ * dt / 1000.0;
    if (quickApproach_ <= velocity_ || velocity_ <= 0 || record_.menuState != VEK_MSCN) return set;
    // Quick up to where the slow end begins, however long the tick.
    const double quickEnd =
        DecodeScanDistance(record_.settings.uiScanDist) * 100.0 + zeroOffset_ - kQuickApproachEndHundredths;
    if (position_ >= quickEnd) return set;
    const double quickMs = std::min<double>(dt, (quickEnd - position_) * 1000.0 / quickApproach_);
    return quickApproach_ * quickMs / 1000.0 + velocity_ * (dt - quickMs) / 1000.0;
}

void ControllerSim::SendStatus(uint32_t now) {
    // Packets count from the zero set by key 2: 2000 with a zero of 500 goes out as 1500, while
    // the record keeps 2000.
    const int reported = static_cast<int>(std::lround(position_)) - zeroOffset_;
    const double wobble = std::sin(now / 1000.0);
    // CMD3 takes the place of CMD0 and CMD2 until the scan stops.
    if (record_.scanning) {
        if (static_cast<int32_t>(now - nextCmd3_) < 0) return;
        // Counted from now and not from the missed due time, so a late tick sends one packet and
        // no burst.
        nextCmd3_ = now + kCmd3IntervalMs;
        Cmd3ProbePacket p;
        p.probeA = static_cast<int32_t>(LiquidSample(900000 + static_cast<int32_t>(1000 * wobble)));
        p.probeB = static_cast<int32_t>(LiquidSample(950000 + static_cast<int32_t>(1000 * wobble)));
        p.probeC = 1200000;
        p.probeD = 1250000;
        p.iPistonPos = static_cast<int16_t>(reported);
        p.iPistonSpeed = static_cast<int16_t>(velocity_);
        auto bytes = EncodeCmd3(p);
        if (TakeCorrupt()) bytes[23] ^= 0x80;
        Send(bytes.data(), bytes.size());
        ++record_.packetsSent;
        return;
    }
    if (static_cast<int32_t>(now - nextCmd0_) >= 0) {
        nextCmd0_ = now + kCmd0IntervalMs;
        Cmd0SettingsPacket p = record_.settings;
        p.header = kCmd0Header;
        p.complement = 0xFF - kCmd0Header;
        p.readings[0] = LiquidSample(900000);
        // The added 1000 keeps the wobble between 0 and 2000, so the cast to unsigned gets no
        // negative value.
        p.readings[1] = LiquidSample(950000 + static_cast<uint32_t>(1000 + 1000 * wobble));
        p.readings[2] = 1200000;
        p.readings[3] = 1250000;
        p.ucCmd0CntlInfo = LimitFlags();
        p.ucPotPosition = record_.knob;
        p.uiPistonPos = static_cast<uint16_t>(reported);
        p.iPistonSpeed = static_cast<int16_t>(velocity_);
        auto bytes = EncodeCmd0(p);
        if (TakeCorrupt()) bytes[59] ^= 0x80;
        Send(bytes.data(), bytes.size());
        ++record_.packetsSent;
    }
    if (static_cast<int32_t>(now - nextCmd2_) >= 0) {
        nextCmd2_ = now + kCmd2IntervalMs;
        Cmd2DataPacket p;
        p.ulATODADataSample = LiquidSample(cmd2Channel_ == 1 ? 950000 : 900000);
        p.ulATODADataSource = cmd2Channel_ == 1 ? 1250000 : 1200000;
        p.ucCmd2CntlInfo = cmd2Channel_;
        p.uiPistonPos = static_cast<uint16_t>(reported);
        p.iPistonspeed = static_cast<int16_t>(velocity_);
        // The channels take turns, so one channel is renewed about every 500 ms.
        cmd2Channel_ = cmd2Channel_ == 1 ? 2 : 1;
        auto bytes = EncodeCmd2(p);
        if (TakeCorrupt()) bytes[15] ^= 0x80;
        Send(bytes.data(), bytes.size());
        ++record_.packetsSent;
    }
}

void ControllerSim::UpdateRecord() {
    record_.pistonPos = static_cast<int>(std::lround(position_));
    record_.pistonSpeed = static_cast<int>(velocity_);
    record_.atUpperLimit = position_ <= 0;
    record_.atLowerLimit = position_ >= lowerLimit_;
}

}  // namespace station_sim
