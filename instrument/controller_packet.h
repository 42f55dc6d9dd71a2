#pragma once
// Wire format of the fractionator controller's four packets (CMD0..CMD3):
// header byte and its complement, big-endian fields packed without
// alignment, and a CRC-7 check byte (all 8 register bits) over the rest.
// Plain functions on byte buffers; no I/O.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace instrument {

inline constexpr size_t kCmd0Size = 60;
inline constexpr size_t kCmd1Size = 10;
inline constexpr size_t kCmd2Size = 16;
inline constexpr size_t kCmd3Size = 24;

inline constexpr uint8_t kCmd0Header = 0x40;
inline constexpr uint8_t kCmd1Header = 0x41;
inline constexpr uint8_t kCmd2Header = 0x42;
inline constexpr uint8_t kCmd3Header = 0x43;  // any pair adding up to 0xFF is accepted
inline constexpr uint8_t kHostMenuVersion = 26;
inline constexpr uint32_t kMaxReadingWord = 2000000;

// One CRC step: clears bit 7 of the register, then shifts the byte in MSB
// first with polynomial 0x09. Returns all 8 bits.
uint8_t Crc7(uint8_t reg, uint8_t byte);
// Check byte of a buffer (register starting at 0).
uint8_t Crc7Of(const uint8_t* data, size_t count);

enum VekKey : uint8_t {
    NO_KEY = 0,
    KEY_1 = 1,   // MAIN -> SETUP
    KEY_2 = 2,   // SETUP -> 4SCN; position reset
    KEY_3 = 3,   // SETUP -> MSCN; in MSCN: up to the upper limit
    KEY_4 = 4,   // start / stop travel
    KEY_5 = 5,   // back one menu level
    KEY_6 = 6,   // air valve for value/10 s
    KEY_7 = 7,   // rinse valve for value/10 s
    KEY_8 = 8,
    KEY_9 = 9,
    KEY_10 = 10,
};

enum VekMenuState : int {
    VEK_NO_STATE = 0,  // below 10: no valid state
    VEK_MAIN = 10,
    VEK_SETUP = 11,
    VEK_MSCN = 12,
    VEK_4SCN = 18,
};

// Bits of VekLimitFlags (byte 5 of a CMD1 reply): a clear bit means the
// piston is at that limit switch.
inline constexpr uint8_t kVekLowerLimitBit = 0x01;
inline constexpr uint8_t kVekUpperLimitBit = 0x02;

// Settings and status packet, fields in host order. iScanSpeed travels
// big-endian like every other field.
struct Cmd0SettingsPacket {
    uint8_t header = kCmd0Header;
    uint8_t complement = 0xFF - kCmd0Header;
    uint8_t byte2 = 0;
    uint8_t ucDutyCycleA = 0;
    uint8_t ucWavelenghtA = 0;
    uint8_t ucWavelenghtB = 0;
    uint8_t ucATODGain = 0;
    uint8_t ucRotor = 0;
    uint16_t bytes8 = 0;
    uint16_t uiIntegrationTime = 0;
    int16_t iScanSpeed = 0;
    uint16_t uiScanDist = 0;
    uint32_t readings[8] = {};  // ulATODADataA0, A1, word 2, word 3, B1, B0, 6, 7
    uint8_t ucCmd0CntlInfo = 0;
    uint8_t byte49 = 0;
    uint8_t ucPotPosition = 0;
    uint16_t uiPistonPos = 0;
    int16_t iPistonSpeed = 0;
    uint16_t uiTubeTopPistonPos = 0;
    uint16_t uiTubeEndPistonPos = 0;
    uint8_t check = 0;
};

struct Cmd1KeyPacket {
    uint8_t header = kCmd1Header;
    uint8_t complement = 0xFF - kCmd1Header;
    uint8_t ucUVKeyPressed = NO_KEY;
    uint8_t ucUVMenuStatus = VEK_MAIN;
    uint8_t ucUVMenuVersion = kHostMenuVersion;
    uint8_t ucCntlInfo = 0;
    uint8_t value = 0;
    uint8_t byte7 = 0;
    uint8_t byte8 = 0;
    uint8_t check = 0;
};

struct Cmd2DataPacket {
    uint8_t header = kCmd2Header;
    uint8_t complement = 0xFF - kCmd2Header;
    uint32_t ulATODADataSample = 0;
    uint32_t ulATODADataSource = 0;
    uint8_t ucCmd2CntlInfo = 0;  // 1 = channel A
    uint16_t uiPistonPos = 0;
    int16_t iPistonspeed = 0;
    uint8_t check = 0;
};

struct Cmd3ProbePacket {
    uint8_t header = kCmd3Header;
    uint8_t complement = 0xFF - kCmd3Header;
    int32_t probeA = 0;  // "Probe Channel A": channel B SAMPLE
    int32_t probeB = 0;  // "Probe Channel B": channel A SAMPLE
    int32_t probeC = 0;  // "Probe Channel C": channel B SOURCE
    int32_t probeD = 0;  // "Probe Channel D": channel A SOURCE
    uint8_t byte18 = 0;
    int16_t iPistonPos = 0;
    int16_t iPistonSpeed = 0;
    uint8_t check = 0;
};

using Cmd0Bytes = std::array<uint8_t, kCmd0Size>;
using Cmd1Bytes = std::array<uint8_t, kCmd1Size>;
using Cmd2Bytes = std::array<uint8_t, kCmd2Size>;
using Cmd3Bytes = std::array<uint8_t, kCmd3Size>;

// Encoders write every field big-endian and, with setCheck, the check byte
// over the bytes before it (otherwise the struct's check byte).
Cmd0Bytes EncodeCmd0(const Cmd0SettingsPacket& p, bool setCheck = true);
Cmd1Bytes EncodeCmd1(const Cmd1KeyPacket& p, bool setCheck = true);
Cmd2Bytes EncodeCmd2(const Cmd2DataPacket& p, bool setCheck = true);
Cmd3Bytes EncodeCmd3(const Cmd3ProbePacket& p, bool setCheck = true);

// Validity tests and decoders. Each reads exactly its packet's size from
// data. The decoded fields are filled whenever the header test holds, even
// when a later test fails; the answer is whether the packet is valid:
// CMD0: header pair adds up to 0xFF, check byte, gain <= 7, each reading
//       word <= 2,000,000;
// CMD1: 0x41 0xBE and check byte; CMD2: 0x42 0xBD and check byte;
// CMD3: header pair adds up to 0xFF and check byte.
bool IsValidCmd0Packet(const uint8_t* data, Cmd0SettingsPacket& out);
bool IsValidCmd1Packet(const uint8_t* data, Cmd1KeyPacket& out);
bool IsValidCmd2Packet(const uint8_t* data, Cmd2DataPacket& out);
bool IsValidCmd3Packet(const uint8_t* data, Cmd3ProbePacket& out);

// Search of a receive buffer: the first start (0, 1, ...) where a whole
// valid packet lies. True with its start and the decoded packet; false
// when none of the count - size + 1 starts holds one.
bool FindCmd0Packet(const uint8_t* data, size_t count, size_t& start, Cmd0SettingsPacket& out);
bool FindCmd1Packet(const uint8_t* data, size_t count, size_t& start, Cmd1KeyPacket& out);
bool FindCmd2Packet(const uint8_t* data, size_t count, size_t& start, Cmd2DataPacket& out);
bool FindCmd3Packet(const uint8_t* data, size_t count, size_t& start, Cmd3ProbePacket& out);

// A host key packet: state values of 10 or less are sent as 10; menu
// version 26, control info 0.
Cmd1KeyPacket MakeKeyPacket(uint8_t key, int menuState, uint8_t value = 0);

// The piston position of a packet in mm. The field counts hundredths from
// the last position zero and goes below 0 above that point (the drive up to
// the upper limit after a run): it is read as signed.
inline double PistonPositionMm(uint16_t raw) { return static_cast<int16_t>(raw) / 100.0; }

// The settings packet's scan fields, for every sender: a distance travels as
// (D + 0.2) x 100 in uiScanDist, a speed as (v - 0.01) x 100 in iScanSpeed,
// each rounded to the nearest hundredth. A value that does not fit its
// 16-bit field (or is not finite) gives nothing: it is never wrapped.
std::optional<uint16_t> EncodeScanDistance(double mm);
double DecodeScanDistance(uint16_t field);
std::optional<int16_t> EncodeScanSpeed(double mmPerSec);
// A tube position (uiTubeTopPistonPos, uiTubeEndPistonPos): hundredths of a
// mm from the upper limit switch, rounded; nothing when it does not fit.
std::optional<uint16_t> EncodeTubePosition(double mm);
// Speeds of the settings and data packets: hundredths, + 0.01 when moving down.
double DecodeSpeed(int field);

// Settings comparison of the settings exchange: gain, duty cycle, rotor,
// both wavelengths, integration time and scan distance. The scan speed and
// the tube positions are not compared: the controller's echo is not bound to
// repeat them as sent.
bool SettingsEchoMatches(const Cmd0SettingsPacket& sent, const Cmd0SettingsPacket& received);

// Names the debug windows and messages use ("NO_KEY", "KEY_1" ...; "MAIN",
// "SETUP", "MSCN", "4SCN", or "" for other states).
const char* VekKeyName(uint8_t key);
const char* VekMenuName(int state);

}  // namespace instrument
