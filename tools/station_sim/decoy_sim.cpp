/*
 * Sends 1 to 40 bytes of garbage, a fresh random length per received byte.
 */
#include "tools/station_sim/decoy_sim.h"

namespace station_sim {

void DecoySim::OnBytes(const uint8_t*, size_t count, uint32_t) {
    std::uniform_int_distribution<size_t> length(1, 40);
    for (size_t i = 0; i < count; ++i) InjectGarbage(length(Random()));
}

}  // namespace station_sim
