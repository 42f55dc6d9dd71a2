#pragma once
// Key packets, menu walks and limit queries of the fractionator controller
// on a raw link, opening a controller by COM number and listing the FTDI
// COM numbers, and the settings packet's read-modify-send exchange. The
// driver (VekDevice) calls these with its own link and command lock; the
// connection dialog, the port search and the debug windows call them too.
//
// Every wait is bounded: a reply read gives up after 3000 ms, a walk after
// kMaxWalkKeys key presses, a lock after kVekLockWaitMs.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "instrument/controller_packet.h"
#include "platform/timed_mutex.h"

namespace platform {
class FtdiLink;
}

namespace instrument {

class VekDevice;

using VekLock = platform::RecursiveTimedMutex;

inline constexpr uint32_t kVekReplyWaitMs = 3000;
inline constexpr uint32_t kVekLockWaitMs = 30000;
inline constexpr int kMaxWalkKeys = 10;
inline constexpr uint32_t kRawPacingMs = 2;

// Opens the controller's device with this COM number (walking device
// indexes 0 to 5), set up at prefs.cfg's "baudrate" from the start folder,
// 8N1, time-outs of 100 ms, latency 2 ms, no flow control, purged. Null
// when there is no such device.
std::unique_ptr<platform::FtdiLink> OpenFtdiByComPort(int comNumber, const std::string& startDir);
// The same walk with an explicit baud rate.
std::unique_ptr<platform::FtdiLink> OpenControllerLink(int comNumber, int baud, uint32_t timeoutMs = 100);

// COM numbers of the attached FTDI devices (indexes 0 to 5), in index
// order. False when there is none.
bool EnumerateFtdiComPorts(std::vector<int>& comNumbers);

// Writes byte after byte, each at least delayMs after the one before.
bool WriteBytesPaced(platform::FtdiLink* link, const uint8_t* bytes, size_t count, size_t& written,
                     uint32_t delayMs);
bool SendCmd0Raw(platform::FtdiLink* link, const Cmd0Bytes& packet);
bool SendCmd1Raw(platform::FtdiLink* link, const Cmd1Bytes& packet);

// Key packets. A key other than NO_KEY reads (and discards) one reply.
bool SendVekKey(platform::FtdiLink* link, int menuState, uint8_t key, VekLock* lock);
// Valve keys with a duration of 0 to 25.5 s (value byte = tenths); the
// packet is sent up to three times until a reply comes.
bool SendVekKeyValue(platform::FtdiLink* link, int menuState, uint8_t key, float seconds, VekLock* lock);
// The first valid CMD1 in the stream within 3000 ms.
bool ReadVekReply(platform::FtdiLink* link, Cmd1KeyPacket& reply, VekLock* lock);

// The controller's menu state (a query repeated once); 0 without a reply.
int GetVekMenuState(platform::FtdiLink* link, VekLock* lock);
// Up to three status queries; true when a reply carries a menu state.
bool PingVek(platform::FtdiLink* link);
bool QueryLowerLimit(platform::FtdiLink* link, VekLock* lock);
bool QueryUpperLimit(platform::FtdiLink* link, VekLock* lock);

bool GoToVekMain(platform::FtdiLink* link, VekLock* lock);
bool GoToVekSetup(platform::FtdiLink* link, VekLock* lock);
bool GoToVekMscn(platform::FtdiLink* link, VekLock* lock);
bool GoToVek4Scn(platform::FtdiLink* link, VekLock* lock);

// Walks to SETUP and reads the controller's current settings (5000 ms).
bool WaitForSetupMode(Cmd0SettingsPacket& out, VekDevice* device);
// Sends a settings record (a decoded packet) and waits for its echo; up to
// six sends in all.
bool SendSettingsPacket(const Cmd0SettingsPacket& settings, VekDevice* device, int attempt = 0);
// The packet SendSettingsPacket builds from a settings record.
Cmd0Bytes BuildSettingsPacket(const Cmd0SettingsPacket& settings);

}  // namespace instrument
