#pragma once
// The simulated fractionator controller: answers key packets, walks its
// menus, takes settings packets in SETUP, moves the piston between its
// limit switches, opens the valves and streams CMD0/CMD2 packets (CMD3
// while a 4SCN scan runs).
#include "tools/station_sim/liquid_column.h"
#include "tools/station_sim/sim_port_device.h"

namespace station_sim {

class ControllerSim : public SimPortDevice {
public:
    explicit ControllerSim(SimPort port, uint8_t menuVersion);

    const ControllerRecord& Record() const { return record_; }
    void SetKnob(uint8_t position) { record_.knob = position; }
    void SetPistonPosition(int pos);
    void SetLowerLimit(int pos) { lowerLimit_ = pos > 0 ? pos : 1; }
    void SetManualUpSpeed(int speed) { upSpeed_ = speed > 0 ? speed : 1; }
    void SetQuickApproach(int speed) { quickApproach_ = speed > 0 ? speed : 0; }
    void SetMenuState(int state) { record_.menuState = state; }
    void SetMenuVersion(uint8_t version) { menuVersion_ = version; }
    // Absolute piston position, for the plain COM port's lines.
    int PistonPosition() const { return static_cast<int>(position_); }
    // The tube's liquid (outlives this device): the SAMPLE readings step below its surface.
    void SetLiquid(const LiquidColumn* liquid) { liquid_ = liquid; }

protected:
    void OnBytes(const uint8_t* data, size_t count, uint32_t now) override;
    void Tick(uint32_t now) override;

private:
    void ParseInput(uint32_t now);
    void HandleKey(const instrument::Cmd1KeyPacket& key, uint32_t now);
    void HandleSettings(const instrument::Cmd0SettingsPacket& p);
    void Reply(uint8_t key);
    void StartMove(double speed);
    void StopMove();
    void SendStatus(uint32_t now);
    void UpdateRecord();
    double Travel(uint32_t dt) const;  // hundredths of a mm moved in dt ms
    uint8_t LimitFlags() const;
    uint32_t LiquidSample(uint32_t counts) const;

    ControllerRecord record_;
    std::vector<uint8_t> input_;
    uint32_t lastInputAt_ = 0;
    uint8_t menuVersion_;
    double position_ = 2000;  // hundredths of a mm below the upper limit switch
    double velocity_ = 0;     // hundredths of a mm/s, positive = down
    int zeroOffset_ = 0;
    int lowerLimit_ = 9000;
    int upSpeed_ = 1000;
    int quickApproach_ = 0;  // 0: the manual travel down keeps its set speed
    uint32_t lastTick_ = 0;
    uint32_t nextCmd0_ = 0;
    uint32_t nextCmd2_ = 0;
    uint32_t nextCmd3_ = 0;
    uint8_t cmd2Channel_ = 1;
    uint32_t valveEnd_[2] = {0, 0};
    const LiquidColumn* liquid_ = nullptr;
};

}  // namespace station_sim
