/*
 * Resolves a COM number to a device path and does raw serial I/O on one exclusively opened
 * descriptor. Open is a lookup followed by OpenPath, which drops an earlier port first and leaves
 * fd_ at -1 on failure. Reads wait up to the configurable time-out, while writes have a fixed
 * limit of their own.
 */
#include "platform/serial_port.h"

#include <termios.h>
#include <unistd.h>

#include "platform/file_system.h"
#include "platform/ftdi_link.h"
#include "platform/serial_ports_file.h"
#include "platform/tty_util.h"

namespace platform {

std::string ComPortPath(int comNumber) {
    if (comNumber <= 0) return {};
    // The order of the lookups sets the precedence: a declared port hides an FTDI device with the
    // same number, and both hide a built-in port.
    for (const auto& p : ReadPortsFile(JoinPath(SerialConfigFolder(), kPortsFileName)))
        if (p.comNumber == comNumber) return p.path;
    for (const auto& d : ListFtdiDevices())
        if (d.comNumber == comNumber) return d.path;
    // COM numbers count from 1 and ttyS devices from 0, so COM1 is /dev/ttyS0. Only the existence
    // of the node is tested, not whether it can be opened.
    const std::string builtIn = "/dev/ttyS" + std::to_string(comNumber - 1);
    return ::access(builtIn.c_str(), F_OK) == 0 ? builtIn : std::string();
}

SerialPort::~SerialPort() { Close(); }

bool SerialPort::Open(int comNumber, int baud) {
    const std::string path = ComPortPath(comNumber);
    return !path.empty() && OpenPath(path, baud);
}

bool SerialPort::OpenPath(const std::string& path, int baud) {
    Close();
    fd_ = OpenTtyExclusive(path);
    if (fd_ < 0) return false;
    if (!ConfigureRawTty(fd_, baud)) {
        Close();
        return false;
    }
    return true;
}

void SerialPort::Close() {
    CloseTty(fd_);
    fd_ = -1;
}

// Discards bytes received but not yet read; pending output is untouched.
bool SerialPort::PurgeReceive() { return fd_ >= 0 && ::tcflush(fd_, TCIFLUSH) == 0; }

bool SerialPort::Read(void* buffer, size_t count, size_t& got) {
    got = 0;
    if (fd_ < 0) return false;
    long n = ReadSome(fd_, buffer, count);
    if (n < 0) return false;
    // Nothing was waiting, so wait once and read once more. A quiet line is a success with got =
    // 0, which callers must tell apart from an error.
    if (n == 0) {
        const WaitResult w = WaitFd(fd_, false, readTimeoutMs_);
        if (w == WaitResult::TimedOut) return true;
        if (w != WaitResult::Ready) return false;
        n = ReadSome(fd_, buffer, count);
        if (n < 0) return false;
    }
    got = static_cast<size_t>(n);
    return true;
}

bool SerialPort::Write(const void* buffer, size_t count, size_t& written) {
    return WriteWithin(fd_, buffer, count, 1000, written);
}

}  // namespace platform
