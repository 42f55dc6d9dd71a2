/*
 * Finds FTDI serial adapters and drives one of them as a Linux tty. The device list joins the
 * ttyUSB ports found in sysfs with those declared in the ports file. Opening searches that list by
 * serial number and configures the tty before a link object takes over its descriptor. From then
 * on the methods work on that descriptor, with -1 for a closed link, and stored timeouts apply to
 * later reads and writes.
 */
#include "platform/ftdi_link.h"

#include <linux/serial.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/serial_ports_file.h"
#include "platform/text_file.h"
#include "platform/tty_util.h"

namespace platform {

namespace {

std::string Trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
    return s;
}

std::string ReadSysfsText(const std::string& path) {
    std::string text;
    ReadFileBytes(path, text);
    return Trimmed(text);
}

std::string RealPath(const std::string& path) {
    char buffer[PATH_MAX];
    if (!::realpath(path.c_str(), buffer)) return {};
    return buffer;
}

// Needs a name of at least six characters, which ScanSysfs checks before it calls this.
int TtyNumber(const std::string& name) { return std::atoi(name.c_str() + 6); }  // after "ttyUSB"

struct SysfsDevice {
    int number;
    FtdiDeviceInfo info;
};

std::vector<SysfsDevice> ScanSysfs() {
    std::vector<SysfsDevice> found;
    const std::string root = SysfsRoot();
    if (root.empty()) return found;
    const std::string ttyClass = JoinPath(root, "class/tty");
    for (const auto& entry : ListFolder(ttyClass, "ttyUSB*")) {
        const std::string& name = entry.name;
        // ListFolder ignores case and lets '*' match nothing, so the exact prefix and at least one
        // character after it are checked here.
        if (name.size() <= 6 || name.compare(0, 6, "ttyUSB") != 0) continue;
        // The real path is needed because the walk below reaches parent folders by cutting
        // components off the text, which would go wrong on a symbolic link. A failed lookup gives
        // an empty path, and the port is then skipped.
        std::string dir = RealPath(JoinPath(JoinPath(ttyClass, name), "device"));
        // Walk up from the usb-serial port to the USB device that carries the ids.
        std::string usb;
        for (int depth = 0; depth < 4 && dir.size() > 1; ++depth) {
            if (FileExists(JoinPath(dir, "idVendor"))) {
                usb = dir;
                break;
            }
            dir = dir.substr(0, dir.find_last_of('/'));
        }
        if (usb.empty() || ReadSysfsText(JoinPath(usb, "idVendor")) != "0403") continue;
        SysfsDevice d;
        d.number = TtyNumber(name);
        d.info.path = "/dev/" + name;
        d.info.serialNumber = ReadSysfsText(JoinPath(usb, "serial"));
        // The tty name stands in for a missing serial number, so that the device can still be
        // opened through OpenBySerialNumber.
        if (d.info.serialNumber.empty()) d.info.serialNumber = name;
        d.info.description = ReadSysfsText(JoinPath(usb, "product"));
        found.push_back(d);
    }
    // Sorted by number because the folder listing is in text order, which puts ttyUSB10 before
    // ttyUSB2.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.number < b.number; });
    return found;
}

}  // namespace

std::vector<FtdiDeviceInfo> ListFtdiDevices() {
    const auto declared = ReadPortsFile(JoinPath(SerialConfigFolder(), kPortsFileName));
    // Holds the number of every declared port, even one that is absent or not marked ftdi, before
    // any scanned adapter asks for its own.
    std::vector<int> taken;
    for (const auto& p : declared) taken.push_back(p.comNumber);
    std::vector<FtdiDeviceInfo> devices;
    for (auto& d : ScanSysfs()) {
        d.info.comNumber = ComNumberForSerial(d.info.serialNumber, taken);
        devices.push_back(d.info);
    }
    for (const auto& p : declared) {
        // A declared port is listed only while its path exists.
        if (!p.ftdi || ::access(p.path.c_str(), F_OK) != 0) continue;
        devices.push_back({p.serialNumber, p.description, p.path, p.comNumber});
    }
    return devices;
}

bool FtdiListSerialByIndex(int index, std::string& serialNumber) {
    // The list is built anew on each call, so an index stays valid only while the set of devices
    // does not change.
    const auto devices = ListFtdiDevices();
    if (index < 0 || index >= static_cast<int>(devices.size())) return false;
    serialNumber = devices[index].serialNumber;
    return true;
}

FtdiLink::~FtdiLink() { Close(); }

std::unique_ptr<FtdiLink> FtdiLink::OpenBySerialNumber(const std::string& serialNumber) {
    for (const auto& d : ListFtdiDevices()) {
        // The first device with this serial number decides: if it fails to open or configure, no
        // later one is tried.
        if (d.serialNumber != serialNumber) continue;
        const int fd = OpenTtyExclusive(d.path);
        if (fd < 0) return nullptr;
        if (!ConfigureRawTty(fd, 9600)) {
            // No link object owns the descriptor yet, so it has to be closed here.
            CloseTty(fd);
            return nullptr;
        }
        return std::unique_ptr<FtdiLink>(new FtdiLink(fd, d));
    }
    return nullptr;
}

bool FtdiLink::GetComPortNumber(int& comNumber) const {
    if (fd_ < 0 || info_.comNumber <= 0) return false;
    comNumber = info_.comNumber;
    return true;
}

// This and ResetDevice send nothing to the device; the result only tells whether the link is open.
bool FtdiLink::SetBitMode(uint8_t, uint8_t) { return fd_ >= 0; }
bool FtdiLink::ResetDevice() { return fd_ >= 0; }

bool FtdiLink::SetBaudRate(int baud) {
    if (fd_ < 0) return false;
    termios t{};
    if (::tcgetattr(fd_, &t) != 0) return false;
    return ConfigureRawTty(fd_, baud);
}

bool FtdiLink::SetDataCharacteristics(int wordLength, int stopBits, int parity) {
    return fd_ >= 0 && SetTtyDataCharacteristics(fd_, wordLength, stopBits, parity);
}

// Mode 0 is the only one accepted; another value returns false and leaves the port as it was.
bool FtdiLink::SetFlowControl(int mode) { return fd_ >= 0 && mode == 0; }

bool FtdiLink::SetTimeouts(uint32_t readMs, uint32_t writeMs) {
    if (fd_ < 0) return false;
    readTimeoutMs_ = readMs;
    writeTimeoutMs_ = writeMs;
    return true;
}

bool FtdiLink::SetLatencyTimer(uint8_t ms) {
    if (fd_ < 0) return false;
    const std::string& path = info_.path;
    if (path.compare(0, 11, "/dev/ttyUSB") == 0) {
        // substr(5) drops "/dev/", so "/dev/ttyUSB0" looks for the timer under "ttyUSB0".
        const std::string timer = JoinPath(SysfsRoot(), "bus/usb-serial/devices/" + path.substr(5) + "/latency_timer");
        if (AppendToFile(timer, std::to_string(ms))) return true;
    }
    // Reached when the port is no ttyUSB or its timer file could not be written. The value of ms
    // plays no part here; the flag only asks the driver for low latency.
    serial_struct ss{};
    if (::ioctl(fd_, TIOCGSERIAL, &ss) == 0) {
        ss.flags |= ASYNC_LOW_LATENCY;
        ::ioctl(fd_, TIOCSSERIAL, &ss);
    }
    return true;  // a port without either knob simply keeps its latency
}

bool FtdiLink::Purge(int mask) {
    if (fd_ < 0) return false;
    const bool rx = mask & kFtdiPurgeRx, tx = mask & kFtdiPurgeTx;
    if (!rx && !tx) return true;
    return ::tcflush(fd_, rx && tx ? TCIOFLUSH : (rx ? TCIFLUSH : TCOFLUSH)) == 0;
}

// Running out of time is no failure: the result is true with got below count, so callers must look
// at got. After an error, got still tells how many bytes had arrived.
bool FtdiLink::Read(void* buffer, size_t count, size_t& got) {
    got = 0;
    if (fd_ < 0) return false;
    auto* out = static_cast<uint8_t*>(buffer);
    const uint32_t start = TimeMs();
    while (got < count) {
        const long n = ReadSome(fd_, out + got, count - got);
        if (n < 0) return false;
        got += static_cast<size_t>(n);
        if (got == count) break;
        // The unsigned difference survives the wrap of the clock: from 4294967290 to 4 it is 10.
        // The limit covers the whole call, so each wait gets only what is left, and a timeout of 0
        // still makes one read.
        const uint32_t elapsed = TimeMs() - start;
        if (elapsed >= readTimeoutMs_) break;
        const WaitResult w = WaitFd(fd_, false, readTimeoutMs_ - elapsed);
        if (w == WaitResult::TimedOut) break;
        if (w != WaitResult::Ready) return false;
    }
    return true;
}

bool FtdiLink::Write(const void* buffer, size_t count, size_t& written) {
    return WriteWithin(fd_, buffer, count, writeTimeoutMs_, written);
}

size_t FtdiLink::BytesAvailable() const {
    int n = 0;
    // A closed link or a failed query also gives 0, the same as an empty input queue.
    if (fd_ < 0 || ::ioctl(fd_, FIONREAD, &n) != 0 || n < 0) return 0;
    return static_cast<size_t>(n);
}

bool FtdiLink::SetModemLine(int bit, bool on) {
    if (fd_ < 0) return false;
    // TIOCMBIS and TIOCMBIC change only the lines set in this mask, so switching DTR leaves RTS
    // alone.
    int bits = bit;
    if (::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bits) == 0) return true;
    return errno == ENOTTY || errno == EINVAL;  // no modem lines on this port
}

bool FtdiLink::SetDtr() { return SetModemLine(TIOCM_DTR, true); }
bool FtdiLink::ClrDtr() { return SetModemLine(TIOCM_DTR, false); }
bool FtdiLink::SetRts() { return SetModemLine(TIOCM_RTS, true); }
bool FtdiLink::ClrRts() { return SetModemLine(TIOCM_RTS, false); }

bool FtdiLink::IsHungUp() const { return IsTtyHungUp(fd_); }

void FtdiLink::Close() {
    CloseTty(fd_);
    // With -1 stored, later calls fail their check, and the destructor cannot close a descriptor
    // number that has since been given to another file.
    fd_ = -1;
}

}  // namespace platform
