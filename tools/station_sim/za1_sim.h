#pragma once
// The simulated ZA-1 converter: answers each request byte 0x20 with a
// 16-byte header, one 16-byte payload block and its sum byte.
#include "tools/station_sim/sim_port_device.h"

namespace station_sim {

class Za1Sim : public SimPortDevice {
public:
    explicit Za1Sim(SimPort port) : SimPortDevice(std::move(port)) {}

    const Za1Record& Record() const { return record_; }
    void SetSignal(uint16_t baseline, std::vector<Peak> peaks);
    void SetTrigger(uint16_t trigger) { trigger_ = trigger; }

protected:
    void OnBytes(const uint8_t* data, size_t count, uint32_t now) override;

private:
    Za1Record record_;
    uint16_t baseline_ = 1000;
    std::vector<Peak> peaks_;
    uint16_t trigger_ = 0;
    uint32_t start_ = 0;
};

}  // namespace station_sim
