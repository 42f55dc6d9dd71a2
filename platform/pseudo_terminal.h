#pragma once
// The master side of a pseudo-terminal, for the station simulator: the slave
// path looks like a serial device to the program.
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

class PseudoTerminal {
public:
    PseudoTerminal() = default;
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    // Opens a new pair in raw mode. The slave is kept open by this object as
    // well, so the master never sees a hang-up when the program closes and
    // reopens its side.
    bool Open();
    void Close();  // the program's side then reads a hang-up
    bool IsOpen() const { return master_ >= 0; }
    const std::string& SlavePath() const { return slavePath_; }
    int MasterFd() const { return master_; }

    // Non-blocking: bytes the program wrote, up to count (0 when none).
    // False on error.
    bool Read(uint8_t* buffer, size_t count, size_t& got);
    // Writes all bytes, waiting at most timeoutMs for room. False on error
    // or time-out.
    bool Write(const uint8_t* data, size_t count, uint32_t timeoutMs = 1000);
    // Writes what fits now without waiting. False on error.
    bool WriteSome(const uint8_t* data, size_t count, size_t& written);

private:
    int master_ = -1;
    int slave_ = -1;
    std::string slavePath_;
};

// Waits until one of the file descriptors is readable or timeoutMs passes.
// Returns false on error.
bool WaitReadable(const int* fds, size_t count, uint32_t timeoutMs);

}  // namespace platform
