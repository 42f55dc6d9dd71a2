#pragma once
// A controller wired as a plain COM port: sends a text line of five
// comma-separated integers (SAMPLE A, SAMPLE B, SOURCE A, SOURCE B,
// position in hundredths of a mm) ten times a second.
#include <functional>

#include "tools/station_sim/sim_port_device.h"

namespace station_sim {

class PlainComSim : public SimPortDevice {
public:
    PlainComSim(SimPort port, std::function<int()> position)
        : SimPortDevice(std::move(port)), position_(std::move(position)) {}

    const PlainComRecord& Record() const { return record_; }
    void SetValues(int sampleA, int sampleB, int sourceA, int sourceB);

protected:
    void OnBytes(const uint8_t*, size_t, uint32_t) override {}
    void Tick(uint32_t now) override;

private:
    PlainComRecord record_;
    std::function<int()> position_;
    int values_[4] = {950000, 900000, 1250000, 1200000};
    uint32_t next_ = 0;
};

}  // namespace station_sim
