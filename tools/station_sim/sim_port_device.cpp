#include "tools/station_sim/sim_port_device.h"

#include <algorithm>

namespace station_sim {

namespace {
constexpr size_t kReceivedKept = 65536;
constexpr size_t kOutputKept = 16384;
// While the program does not read, the line's buffer (the pty) is full and
// only the adapter's own small one holds more: that is all of the old bytes
// that outlasts the program's purge.
constexpr size_t kBlockedKept = 256;
}

bool SimPortDevice::Plug() {
    output_.clear();
    if (!pty_.Open()) return false;
    port_.path = pty_.SlavePath();
    port_.pluggedIn = true;
    stalled_ = false;
    slowMsPerByte_ = 0;
    corruptCount_ = 0;
    wrongEchoCount_ = 0;
    OnPlugged();
    return true;
}

void SimPortDevice::Unplug() {
    pty_.Close();
    output_.clear();
    port_.pluggedIn = false;
}

void SimPortDevice::Step(uint32_t now) {
    if (!pty_.IsOpen()) return;
    if (stalled_ && static_cast<int32_t>(now - stallUntil_) < 0) return;
    stalled_ = false;
    uint8_t buffer[512];
    for (;;) {
        size_t got = 0;
        if (!pty_.Read(buffer, sizeof buffer, got) || got == 0) break;
        for (size_t i = 0; i < got; ++i) received_.push_back(buffer[i]);
        while (received_.size() > kReceivedKept) received_.pop_front();
        OnBytes(buffer, got, now);
        if (got < sizeof buffer) break;
    }
    Tick(now);
    Pump(now);
}

void SimPortDevice::Send(const uint8_t* data, size_t count) {
    output_.insert(output_.end(), data, data + count);
    // A device's send buffer is small: when nobody reads, the oldest bytes go.
    while (output_.size() > kOutputKept) output_.pop_front();
}

void SimPortDevice::InjectGarbage(size_t count) {
    std::uniform_int_distribution<int> byte(0, 255);
    for (size_t i = 0; i < count; ++i) output_.push_back(static_cast<uint8_t>(byte(random_)));
}

bool SimPortDevice::TakeCorrupt() {
    if (corruptCount_ <= 0) return false;
    --corruptCount_;
    return true;
}

bool SimPortDevice::TakeWrongEcho() {
    if (wrongEchoCount_ <= 0) return false;
    --wrongEchoCount_;
    return true;
}

void SimPortDevice::Pump(uint32_t now) {
    const uint32_t elapsed = lastPump_ == 0 ? 0 : now - lastPump_;
    lastPump_ = now;
    if (output_.empty()) {
        byteCredit_ = 0;
        return;
    }
    size_t allowed = output_.size();
    if (slowMsPerByte_ > 0) {
        if (now - lastByteAt_ < slowMsPerByte_) return;
        allowed = 1;
        lastByteAt_ = now;
    } else if (byteRate_ > 0) {
        byteCredit_ = std::min(byteCredit_ + elapsed * byteRate_ / 1000.0, 4096.0);
        allowed = std::min(allowed, static_cast<size_t>(byteCredit_));
        if (allowed == 0) return;
    }
    std::vector<uint8_t> chunk(output_.begin(), output_.begin() + static_cast<long>(allowed));
    size_t written = 0;
    // A full pty (the program is not reading) takes fewer bytes; the rest waits.
    if (!pty_.WriteSome(chunk.data(), chunk.size(), written)) return;
    output_.erase(output_.begin(), output_.begin() + static_cast<long>(written));
    if (byteRate_ > 0) byteCredit_ -= static_cast<double>(written);
    if (written < chunk.size()) {
        while (output_.size() > kBlockedKept) output_.pop_front();
        byteCredit_ = 0;  // a blocked line owes no catch-up burst
    }
}

}  // namespace station_sim
