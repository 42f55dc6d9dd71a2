#pragma once
// One simulated device on its own pseudo-terminal: the byte plumbing and the
// faults every device shares (unplug, garbage, stall, slow bytes, a byte
// rate limit). Devices override OnBytes and Tick. Called only with the
// simulator's lock held.
#include <cstdint>
#include <deque>
#include <random>
#include <vector>

#include "platform/pseudo_terminal.h"
#include "tools/station_sim/station_sim.h"

namespace station_sim {

class SimPortDevice {
public:
    explicit SimPortDevice(SimPort port) : port_(std::move(port)) {}
    virtual ~SimPortDevice() = default;

    bool Plug();    // opens a new pty
    void Unplug();  // closes it; pending output is lost
    bool IsPlugged() const { return pty_.IsOpen(); }
    int Fd() const { return pty_.MasterFd(); }
    // A stalled device reads nothing: its input must not wake the loop.
    bool IsStalled(uint32_t now) const { return stalled_ && static_cast<int32_t>(now - stallUntil_) < 0; }
    const SimPort& Port() const { return port_; }

    // One pass of the simulation: read input, run the device, send output.
    void Step(uint32_t now);

    void InjectGarbage(size_t count);
    void Stall(uint32_t now, uint32_t ms) { stallUntil_ = now + ms; stalled_ = true; }
    void SetSlowBytes(uint32_t msPerByte) { slowMsPerByte_ = msPerByte; }
    void CorruptChecks(int count) { corruptCount_ = count; }
    void WrongEcho(int count) { wrongEchoCount_ = count; }
    const std::deque<uint8_t>& Received() const { return received_; }

protected:
    virtual void OnBytes(const uint8_t* data, size_t count, uint32_t now) = 0;
    virtual void Tick(uint32_t now) {}
    // A device plugged in again starts afresh.
    virtual void OnPlugged() {}

    void Send(const uint8_t* data, size_t count);
    void Send(const std::vector<uint8_t>& bytes) { Send(bytes.data(), bytes.size()); }
    void ClearOutput() { output_.clear(); }
    size_t PendingOutput() const { return output_.size(); }
    // Bytes per second the line carries (0: as fast as the pty takes them).
    void SetByteRate(uint32_t bytesPerSec) { byteRate_ = bytesPerSec; }
    // Takes one from the corrupt-check count; true when this packet is to be spoiled.
    bool TakeCorrupt();
    bool TakeWrongEcho();
    std::mt19937& Random() { return random_; }

private:
    void Pump(uint32_t now);

    SimPort port_;
    platform::PseudoTerminal pty_;
    std::deque<uint8_t> output_;
    std::deque<uint8_t> received_;
    uint32_t stallUntil_ = 0;
    bool stalled_ = false;
    uint32_t slowMsPerByte_ = 0;
    uint32_t lastByteAt_ = 0;
    uint32_t byteRate_ = 0;
    double byteCredit_ = 0;
    uint32_t lastPump_ = 0;
    int corruptCount_ = 0;
    int wrongEchoCount_ = 0;
    std::mt19937 random_{12345};
};

}  // namespace station_sim
