#pragma once
// FTDI-style serial links. On Linux the devices are /dev/ttyUSB* of the
// kernel's ftdi_sio driver, found through sysfs (USB vendor 0403), plus any
// port declared in the ports file (serial_ports_file.h), which is how the
// station simulator's pseudo-terminals appear as FTDI devices.
//
// The operations mirror what the drivers expect of an FTDI library: list by
// index, open by serial number, COM number, line set-up, time-outs, purge,
// reads and writes that return short counts at their time-out, DTR/RTS.
// A hang-up or a vanished device makes a read or write fail at once.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

struct FtdiDeviceInfo {
    std::string serialNumber;
    std::string description;  // USB product text, or the declared description
    std::string path;         // /dev/ttyUSB0, /dev/pts/5, ...
    int comNumber = 0;        // stable across restarts (COM number table)
};

// Every attached device in index order: sysfs devices sorted by tty number,
// then the declared ports whose paths exist, in file order.
std::vector<FtdiDeviceInfo> ListFtdiDevices();

// Serial number of the device at an index; false when there is none.
bool FtdiListSerialByIndex(int index, std::string& serialNumber);

enum FtdiPurgeMask : int { kFtdiPurgeRx = 1, kFtdiPurgeTx = 2 };

class FtdiLink {
public:
    ~FtdiLink();
    FtdiLink(const FtdiLink&) = delete;
    FtdiLink& operator=(const FtdiLink&) = delete;

    // Opens the device with this serial number exclusively, raw 8N1, no flow
    // control, 9600 baud, time-outs of 300 ms. Null when it is missing, busy
    // or cannot be opened.
    static std::unique_ptr<FtdiLink> OpenBySerialNumber(const std::string& serialNumber);

    bool GetComPortNumber(int& comNumber) const;
    const FtdiDeviceInfo& Info() const { return info_; }

    bool SetBitMode(uint8_t mask, uint8_t mode);  // accepted, no effect
    bool SetBaudRate(int baud);                   // exact rates incl. 230400
    // Word length 7 or 8, stop bits 0 (one) or 2 (two), parity 0 none / 1 odd / 2 even.
    bool SetDataCharacteristics(int wordLength, int stopBits, int parity);
    bool SetFlowControl(int mode);  // 0 = none; anything else is refused
    bool SetTimeouts(uint32_t readMs, uint32_t writeMs);
    // Sets the ftdi_sio latency timer through sysfs where writable, else asks
    // for low latency; failing both is not an error.
    bool SetLatencyTimer(uint8_t ms);
    bool Purge(int mask);  // kFtdiPurgeRx | kFtdiPurgeTx

    // Reads up to count bytes, waiting at most the read time-out for all of
    // them. True with got < count at the time-out; false on a hang-up, a
    // vanished device or any other error (got then holds what came before).
    bool Read(void* buffer, size_t count, size_t& got);
    // Writes count bytes within the write time-out; true with a short count
    // at the time-out, false on error or hang-up.
    bool Write(const void* buffer, size_t count, size_t& written);
    // Bytes waiting in the receive buffer (0 on error).
    size_t BytesAvailable() const;

    // Modem lines; ports without them (pseudo-terminals) accept and ignore.
    bool SetDtr();
    bool ClrDtr();
    bool SetRts();
    bool ClrRts();
    bool ResetDevice();  // accepted, no effect

    bool IsOpen() const { return fd_ >= 0; }
    // The device has gone (unplugged) or the link is closed; never waits.
    bool IsHungUp() const;
    void Close();

private:
    FtdiLink(int fd, FtdiDeviceInfo info) : fd_(fd), info_(std::move(info)) {}
    bool SetModemLine(int bit, bool on);

    int fd_ = -1;
    FtdiDeviceInfo info_;
    uint32_t readTimeoutMs_ = 300;
    uint32_t writeTimeoutMs_ = 300;
};

}  // namespace platform
