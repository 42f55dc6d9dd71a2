#pragma once
// A plain serial port reached by its COM number (the controller wired as a
// COM port instead of through the FTDI library). COM numbers resolve through
// the ports known to ftdi_link.h (declared ports and FTDI devices), else to
// /dev/ttyS<n-1>.
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// Device path of a COM number; empty when none is known.
std::string ComPortPath(int comNumber);

class SerialPort {
public:
    SerialPort() = default;
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Opens exclusively, raw 8N1 at the baud rate, no flow control, DTR and
    // RTS left alone. False when the port is missing or busy.
    bool Open(int comNumber, int baud);
    bool OpenPath(const std::string& path, int baud);
    bool IsOpen() const { return fd_ >= 0; }
    void Close();

    void SetReadTimeout(uint32_t ms) { readTimeoutMs_ = ms; }
    bool PurgeReceive();
    // Returns as soon as at least one byte came (up to count), or after the
    // read time-out with got = 0. False on error or hang-up.
    bool Read(void* buffer, size_t count, size_t& got);
    bool Write(const void* buffer, size_t count, size_t& written);

private:
    int fd_ = -1;
    uint32_t readTimeoutMs_ = 1000;
};

}  // namespace platform
