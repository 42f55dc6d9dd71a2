/*
 * Queues the four set values and the current position as one text line whenever the device is
 * ticked and 100 ms have passed since the last line.
 */
#include "tools/station_sim/plain_com_sim.h"

#include <string>

namespace station_sim {

void PlainComSim::SetValues(int sampleA, int sampleB, int sourceA, int sourceB) {
    values_[0] = sampleA;
    values_[1] = sampleB;
    values_[2] = sourceA;
    values_[3] = sourceB;
}

void PlainComSim::Tick(uint32_t now) {
    // The signed difference keeps this check right when the millisecond counter wraps.
    if (static_cast<int32_t>(now - next_) < 0) return;
    next_ = now + 100;
    std::string line = std::to_string(values_[0]) + "," + std::to_string(values_[1]) + "," +
                       std::to_string(values_[2]) + "," + std::to_string(values_[3]) + "," +
                       std::to_string(position_ ? position_() : 0) + "\r\n";
    Send(reinterpret_cast<const uint8_t*>(line.data()), line.size());
    ++record_.linesSent;
}

}  // namespace station_sim
