#pragma once
// Helpers shared by the serial link, the plain serial port and the
// pseudo-terminal: raw line set-up, exclusive opening, bounded waits.
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// Opens a tty for reading and writing, non-blocking, exclusively (an
// advisory lock every opener of these ports takes). -1 when it cannot.
int OpenTtyExclusive(const std::string& path);
void CloseTty(int fd);

// Raw mode, 8 data bits, no flow control, receiver on, modem control lines
// ignored. baud 0 leaves the speed alone. False when the speed is not one
// the system offers or the settings cannot be applied.
bool ConfigureRawTty(int fd, int baud);
bool SetTtyDataCharacteristics(int fd, int wordLength, int stopBits, int parity);

enum class WaitResult { Ready, TimedOut, HungUp, Error };
// True at once when the other side has hung up (a vanished device, a closed
// pseudo-terminal) or the descriptor is bad; never waits.
bool IsTtyHungUp(int fd);
// Waits for POLLIN (or POLLOUT with forWrite) at most timeoutMs.
WaitResult WaitFd(int fd, bool forWrite, uint32_t timeoutMs);

// Non-blocking read and write of what is possible now. Returns the count,
// 0 when nothing is possible now, -1 on error or hang-up.
long ReadSome(int fd, void* buffer, size_t count);
long WriteSome(int fd, const void* buffer, size_t count);

// Writes count bytes, waiting for room at most timeoutMs in all. True with
// a short count at the time-out; false on error or hang-up.
bool WriteWithin(int fd, const void* buffer, size_t count, uint32_t timeoutMs, size_t& written);

}  // namespace platform
