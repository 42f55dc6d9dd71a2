#pragma once
// Driver of the fractionator controller: opens it by COM number, gathers
// its packet stream in a receive ring and picks valid CMD0, CMD2 and CMD3
// packets out of it, sends settings and key packets, walks the menus into
// manual and automatic scan mode, asks the limit switches, opens the valves
// and owns the detector driver when a detector port is configured.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "instrument/controller_packet.h"
#include "instrument/vek_menus.h"
#include "platform/timed_mutex.h"

namespace platform {
class FtdiLink;
}

namespace instrument {

// Where the menu-version warnings go; the default shows the program-wide
// message box. Tests and the port search may replace it.
using VekWarningHandler = std::function<void(const std::string& text)>;
void SetVekWarningHandler(VekWarningHandler handler);

class VekDevice {
public:
    static constexpr size_t kRingSize = 4096;
    static constexpr uint32_t kReadLockWaitMs = 100;
    static constexpr uint32_t kPurgeLockWaitMs = 5000;
    static constexpr uint32_t kEchoWaitMs = 3000;

    // Opens and sets up the device (a missing device leaves it closed; every
    // operation then answers false) and, when open, checks the controller's
    // menu version.
    VekDevice(const std::string& folder, int comNumber, int baud, int interByteDelayMs,
              platform::TimedMutex* externalLock);
    ~VekDevice();
    VekDevice(const VekDevice&) = delete;
    VekDevice& operator=(const VekDevice&) = delete;

    // Closes and searches the device again (after the user switched it off
    // and on, or its cable was plugged back in); the last piston reading goes.
    bool Reopen();

    // One read step each; true with a new valid packet (decoded).
    bool ReadCmd3Packet(Cmd3ProbePacket& out);
    bool ReadCmd2Packet(Cmd2DataPacket& out);
    // Stored even when its integration time is 0 or its scan speed not
    // above 0, but then the answer is false.
    bool ReadCmd0Packet(Cmd0SettingsPacket& out);
    std::optional<Cmd0SettingsPacket> GetLastCmd0() const;
    // A whole CMD0 packet's bytes wait in the link, so that a read step
    // takes them without waiting (false when the read lock stayed busy).
    bool Cmd0Waiting();
    std::optional<Cmd3ProbePacket> GetLastCmd3() const;
    std::optional<Cmd2DataPacket> GetLastCmd2() const;
    // Where the piston is, as the controller last told it (hundredths of
    // a mm from its own count's zero, and its speed field), from whichever
    // packet came last. A key 2 that zeroes the count (a stopped piston in
    // a scan menu) makes it 0 at once: the packets before count from the
    // old zero.
    enum class ReadingSource : uint8_t { kZeroed, kSettings, kData, kScan };
    struct PistonReading {
        int16_t position = 0;
        int16_t speed = 0;
        ReadingSource source = ReadingSource::kZeroed;
    };
    std::optional<PistonReading> GetLastPistonReading() const;
    // True when within 3000 ms a valid CMD0 repeats the sent settings.
    bool WaitForCmd0Echo(const Cmd0SettingsPacket& sent);

    bool SendCmd0Packet(const Cmd0Bytes& packet);  // walks to SETUP first
    bool SendCmd1Packet(const Cmd1Bytes& packet);
    void StoreSettingsPacket(const Cmd0Bytes& packet);

    bool PressKey(uint8_t key);
    bool SendValveCommand(uint8_t key, float seconds);  // KEY_6 air, KEY_7 rinse
    // The same for a caller that holds the session's lock (the external lock) already.
    bool SendValveCommandLocked(uint8_t key, float seconds);
    // The program leaves: closes each valve a command of this driver opened
    // whose time has not run out (a valve left open would go on blowing air
    // or rinse through the tube), and opens none from then on. True when
    // every such valve took its close.
    bool ShutValvesForExit();
    bool EnterAutoMode();
    bool GoTo4ScnMenu();
    bool GoToMscnMenu();
    bool GoToSetupMenu();
    bool IsAtLowerLimit();
    bool IsAtUpperLimit();
    bool IsInAutoMode() const { return false; }

    void Purge();
    // Purge for a caller that holds the external lock.
    void PurgeHeld();
    bool IsOpen() const { return open_; }  // never waits
    // No link, or its port hung up (the cable pulled): nothing to wait for.
    bool IsUnplugged() const;
    // Counts the opens of the link (Reopen adds one).
    uint32_t LinkOpens() const { return linkOpens_; }
    platform::FtdiLink* GetFtdiHandle() const { return link_.get(); }
    int ComNumber() const { return comNumber_; }
    int InterByteDelayMs() const { return interByteDelayMs_; }
    VekLock& CommandLock() { return commandLock_; }

    void SetPositionZero(double mm) { positionZero_ = mm; }
    double GetPositionZero() const { return positionZero_; }
    void SetTubeTopDistance(double mm) { tubeTopDistance_ = mm; }
    double GetTubeTopDistance() const { return tubeTopDistance_; }

    // Read once when the driver opens.
    bool FirmwareOlder() const { return firmwareOlder_; }
    bool FirmwareNewer() const { return firmwareNewer_; }
    const std::string& FirmwareVersionText() const { return firmwareVersion_; }

    // Packet debug windows: each receives the packets the driver reads.
    // Unregister (pass an empty function) before the window goes away.
    void SetCmd0Observer(std::function<void(const Cmd0SettingsPacket&)> observer);
    void SetCmd2Observer(std::function<void(const Cmd2DataPacket&)> observer);
    void SetCmd1Observer(std::function<void(const Cmd1Bytes&)> observer);

    // Ring counters, for tests.
    uint32_t RingWritten() const {
        std::lock_guard<platform::TimedMutex> lock(readLock_);
        return written_;
    }
    uint32_t RingConsumed() const {
        std::lock_guard<platform::TimedMutex> lock(readLock_);
        return consumed_;
    }

private:
    // Drops what came in (the ring and the link's input); the output too
    // with kFtdiPurgeTx in linkMask.
    void PurgeInput();
    void ClearInput(int linkMask);

    bool Open();
    void CheckMenuVersion();
    // Reads up to n bytes into the ring; false on a failed or empty read.
    bool FillRing(size_t n);
    void CopyUnread(uint8_t* out, size_t offset, size_t count) const;

    std::string folder_;
    int comNumber_;
    int baud_;
    int interByteDelayMs_;
    std::unique_ptr<platform::FtdiLink> link_;
    std::atomic<bool> open_{false};  // link_ is set, for IsOpen
    std::atomic<uint32_t> linkOpens_{0};
    platform::TimedMutex* externalLock_;
    VekLock commandLock_;
    mutable platform::TimedMutex readLock_;

    uint8_t ring_[kRingSize] = {};
    uint32_t written_ = 0;
    uint32_t consumed_ = 0;

    mutable std::mutex packetsMutex_;
    std::optional<Cmd0SettingsPacket> lastCmd0_;
    std::optional<Cmd2DataPacket> lastCmd2_;
    std::optional<Cmd3ProbePacket> lastCmd3_;
    std::optional<PistonReading> lastReading_;
    std::optional<Cmd0Bytes> storedSettings_;
    std::function<void(const Cmd0SettingsPacket&)> cmd0Observer_;
    std::function<void(const Cmd2DataPacket&)> cmd2Observer_;
    std::function<void(const Cmd1Bytes&)> cmd1Observer_;

    // Per valve (air, rinse): whether a command of ours opened it, and until when (TimeMs).
    bool NoteValveCommand(uint8_t key, float seconds, bool sent);
    bool SendValveKey(uint8_t key, float seconds);
    std::atomic<bool> valveOpen_[2] = {false, false};
    std::atomic<uint32_t> valveOpenUntil_[2] = {0, 0};
    std::atomic<bool> valvesShut_{false};

    std::atomic<double> positionZero_{0};
    std::atomic<double> tubeTopDistance_{0};
    bool firmwareOlder_ = false;
    bool firmwareNewer_ = false;
    std::string firmwareVersion_;
};

// Builds a short-lived driver on the port (no external lock) and answers
// whether the controller could be walked to SETUP.
bool ProbeControllerPort(int comNumber, const std::string& folder, int baud, int interByteDelayMs);

}  // namespace instrument
