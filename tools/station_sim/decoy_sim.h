#pragma once
// A port that answers every byte it receives with random garbage: the
// device the port search must not mistake for a controller or a detector.
#include "tools/station_sim/sim_port_device.h"

namespace station_sim {

class DecoySim : public SimPortDevice {
public:
    explicit DecoySim(SimPort port) : SimPortDevice(std::move(port)) {}

protected:
    void OnBytes(const uint8_t* data, size_t count, uint32_t now) override;
};

}  // namespace station_sim
