/*
 * Answers each 0x20 byte from the host with a 33-byte block holding the current signal reading and
 * the trigger value, high bytes first, and ignores other bytes.
 */
#include "tools/station_sim/za1_sim.h"

#include "tools/station_sim/detector_sim.h"

namespace station_sim {

void Za1Sim::SetSignal(uint16_t baseline, std::vector<Peak> peaks) {
    baseline_ = baseline;
    peaks_ = std::move(peaks);
}

void Za1Sim::OnBytes(const uint8_t* data, size_t count, uint32_t now) {
    // Zero means not started; peak times then run from the first input, even if it is no request.
    if (start_ == 0) start_ = now;
    for (size_t i = 0; i < count; ++i) {
        if (data[i] != 0x20) continue;
        ++record_.requests;
        const uint16_t reading = static_cast<uint16_t>(PeakSignal(baseline_, peaks_, (now - start_) / 1000.0, 0xFFFF));
        std::vector<uint8_t> block(16 + 16 + 1, 0);
        block[0] = 0x01;  // one 16-byte payload block follows
        uint8_t* payload = &block[16];
        payload[0] = static_cast<uint8_t>(reading >> 8);
        payload[1] = static_cast<uint8_t>(reading);
        payload[2] = static_cast<uint8_t>(trigger_ >> 8);
        payload[3] = static_cast<uint8_t>(trigger_);
        uint8_t sum = 0;
        for (int k = 0; k < 16; ++k) sum = static_cast<uint8_t>(sum + payload[k]);
        // Reading 0x0102 with trigger 0x0003 sums to 0x06; a spoiled block carries 0x07.
        block[32] = TakeCorrupt() ? static_cast<uint8_t>(sum + 1) : sum;
        Send(block);
    }
}

}  // namespace station_sim
