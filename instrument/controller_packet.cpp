/*
 * Converts between packet structs and byte buffers in both directions and scales millimetre values
 * into 16-bit fields. The encoders lay fields out at fixed offsets and compute the check byte
 * last, over what they have just written; the IsValid functions read the same offsets back, so a
 * layout change has to be made in both. The Find functions slide the matching IsValid test over a
 * receive buffer to pick a packet out of surrounding bytes. No state is kept between calls, so a
 * result depends on the arguments alone.
 */
#include "instrument/controller_packet.h"

#include <cmath>

namespace instrument {

namespace {

void Put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}
void Put32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
// Each byte is widened to uint32_t first: shifted as a promoted int, a top byte of 0x80 or more
// would reach the sign bit.
uint32_t Get32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// The largest sum, 510, is 0xFE after the cast, so only exact bitwise complements pass, such as
// 0x40 and 0xBF.
bool PairAddsUp(const uint8_t* p) { return static_cast<uint8_t>(p[0] + p[1]) == 0xFF; }

// Tries the starts in order and stops at the first match, so 12 bytes and a 10-byte packet give
// starts 0, 1 and 2. A fresh candidate per start keeps fields decoded by a failed test out of the
// result; start and out change only on success.
template <size_t N, typename Packet, typename Validate>
bool FindPacket(const uint8_t* data, size_t count, size_t& start, Packet& out, Validate validate) {
    if (!data || count < N) return false;
    for (size_t i = 0; i + N <= count; ++i) {
        Packet candidate;
        if (validate(data + i, candidate)) {
            start = i;
            out = candidate;
            return true;
        }
    }
    return false;
}

}  // namespace

// Each data bit is XORed with register bit 6, and a 1 folds in the polynomial after the shift. Bit
// 7 is left over from the last shift and masked off on the next call: from 0, byte 0x10 gives
// 0x99, which the next step takes as 0x19.
uint8_t Crc7(uint8_t reg, uint8_t byte) {
    reg &= 0x7F;
    for (int bit = 7; bit >= 0; --bit) {
        const int feedback = ((byte >> bit) & 1) ^ ((reg >> 6) & 1);
        reg = static_cast<uint8_t>(reg << 1);
        if (feedback) reg ^= 0x09;
    }
    return reg;
}

uint8_t Crc7Of(const uint8_t* data, size_t count) {
    uint8_t reg = 0;
    for (size_t i = 0; i < count; ++i) reg = Crc7(reg, data[i]);
    return reg;
}

Cmd0Bytes EncodeCmd0(const Cmd0SettingsPacket& p, bool setCheck) {
    Cmd0Bytes b{};
    b[0] = p.header;
    b[1] = p.complement;
    b[2] = p.byte2;
    b[3] = p.ucDutyCycleA;
    b[4] = p.ucWavelenghtA;
    b[5] = p.ucWavelenghtB;
    b[6] = p.ucATODGain;
    b[7] = p.ucRotor;
    Put16(&b[8], p.bytes8);
    Put16(&b[10], p.uiIntegrationTime);
    Put16(&b[12], static_cast<uint16_t>(p.iScanSpeed));
    Put16(&b[14], p.uiScanDist);
    for (int i = 0; i < 8; ++i) Put32(&b[16 + 4 * i], p.readings[i]);
    b[48] = p.ucCmd0CntlInfo;
    b[49] = p.byte49;
    b[50] = p.ucPotPosition;
    Put16(&b[51], p.uiPistonPos);
    Put16(&b[53], static_cast<uint16_t>(p.iPistonSpeed));
    Put16(&b[55], p.uiTubeTopPistonPos);
    Put16(&b[57], p.uiTubeEndPistonPos);
    // The check byte covers bytes 0 to 58, so it has to follow all the other writes.
    b[59] = setCheck ? Crc7Of(b.data(), 59) : p.check;
    return b;
}

Cmd1Bytes EncodeCmd1(const Cmd1KeyPacket& p, bool setCheck) {
    Cmd1Bytes b{p.header, p.complement, p.ucUVKeyPressed, p.ucUVMenuStatus, p.ucUVMenuVersion,
                p.ucCntlInfo, p.value, p.byte7, p.byte8, 0};
    b[9] = setCheck ? Crc7Of(b.data(), 9) : p.check;
    return b;
}

Cmd2Bytes EncodeCmd2(const Cmd2DataPacket& p, bool setCheck) {
    Cmd2Bytes b{};
    b[0] = p.header;
    b[1] = p.complement;
    Put32(&b[2], p.ulATODADataSample);
    Put32(&b[6], p.ulATODADataSource);
    b[10] = p.ucCmd2CntlInfo;
    Put16(&b[11], p.uiPistonPos);
    Put16(&b[13], static_cast<uint16_t>(p.iPistonspeed));
    b[15] = setCheck ? Crc7Of(b.data(), 15) : p.check;
    return b;
}

Cmd3Bytes EncodeCmd3(const Cmd3ProbePacket& p, bool setCheck) {
    Cmd3Bytes b{};
    b[0] = p.header;
    b[1] = p.complement;
    Put32(&b[2], static_cast<uint32_t>(p.probeA));
    Put32(&b[6], static_cast<uint32_t>(p.probeB));
    Put32(&b[10], static_cast<uint32_t>(p.probeC));
    Put32(&b[14], static_cast<uint32_t>(p.probeD));
    b[18] = p.byte18;
    Put16(&b[19], static_cast<uint16_t>(p.iPistonPos));
    Put16(&b[21], static_cast<uint16_t>(p.iPistonSpeed));
    b[23] = setCheck ? Crc7Of(b.data(), 23) : p.check;
    return b;
}

bool IsValidCmd0Packet(const uint8_t* b, Cmd0SettingsPacket& p) {
    if (!b || !PairAddsUp(b)) return false;
    // The result is only noted here so the fields still get decoded; it joins the gain and reading
    // tests at the end.
    const bool checkOk = Crc7Of(b, 59) == b[59];
    p.header = b[0];
    p.complement = b[1];
    p.byte2 = b[2];
    p.ucDutyCycleA = b[3];
    p.ucWavelenghtA = b[4];
    p.ucWavelenghtB = b[5];
    p.ucATODGain = b[6];
    p.ucRotor = b[7];
    p.bytes8 = Get16(&b[8]);
    p.uiIntegrationTime = Get16(&b[10]);
    p.iScanSpeed = static_cast<int16_t>(Get16(&b[12]));
    p.uiScanDist = Get16(&b[14]);
    bool wordsOk = true;
    for (int i = 0; i < 8; ++i) {
        p.readings[i] = Get32(&b[16 + 4 * i]);
        // The words are compared unsigned, so a negative 32-bit value fails too.
        if (p.readings[i] > kMaxReadingWord) wordsOk = false;
    }
    p.ucCmd0CntlInfo = b[48];
    p.byte49 = b[49];
    p.ucPotPosition = b[50];
    p.uiPistonPos = Get16(&b[51]);
    p.iPistonSpeed = static_cast<int16_t>(Get16(&b[53]));
    p.uiTubeTopPistonPos = Get16(&b[55]);
    p.uiTubeEndPistonPos = Get16(&b[57]);
    p.check = b[59];
    return checkOk && p.ucATODGain <= 7 && wordsOk;
}

bool IsValidCmd1Packet(const uint8_t* b, Cmd1KeyPacket& p) {
    if (!b || b[0] != kCmd1Header || b[1] != 0xFF - kCmd1Header) return false;
    p.header = b[0];
    p.complement = b[1];
    p.ucUVKeyPressed = b[2];
    p.ucUVMenuStatus = b[3];
    p.ucUVMenuVersion = b[4];
    p.ucCntlInfo = b[5];
    p.value = b[6];
    p.byte7 = b[7];
    p.byte8 = b[8];
    p.check = b[9];
    return Crc7Of(b, 9) == b[9];
}

bool IsValidCmd2Packet(const uint8_t* b, Cmd2DataPacket& p) {
    if (!b || b[0] != kCmd2Header || b[1] != 0xFF - kCmd2Header) return false;
    p.header = b[0];
    p.complement = b[1];
    p.ulATODADataSample = Get32(&b[2]);
    p.ulATODADataSource = Get32(&b[6]);
    p.ucCmd2CntlInfo = b[10];
    p.uiPistonPos = Get16(&b[11]);
    p.iPistonspeed = static_cast<int16_t>(Get16(&b[13]));
    p.check = b[15];
    return Crc7Of(b, 15) == b[15];
}

bool IsValidCmd3Packet(const uint8_t* b, Cmd3ProbePacket& p) {
    // A CMD0 header pair passes this test as well, so the check byte over 23 bytes is what tells a
    // CMD3 packet from other data.
    if (!b || !PairAddsUp(b)) return false;
    p.header = b[0];
    p.complement = b[1];
    p.probeA = static_cast<int32_t>(Get32(&b[2]));
    p.probeB = static_cast<int32_t>(Get32(&b[6]));
    p.probeC = static_cast<int32_t>(Get32(&b[10]));
    p.probeD = static_cast<int32_t>(Get32(&b[14]));
    p.byte18 = b[18];
    p.iPistonPos = static_cast<int16_t>(Get16(&b[19]));
    p.iPistonSpeed = static_cast<int16_t>(Get16(&b[21]));
    p.check = b[23];
    return Crc7Of(b, 23) == b[23];
}

bool FindCmd0Packet(const uint8_t* data, size_t count, size_t& start, Cmd0SettingsPacket& out) {
    return FindPacket<kCmd0Size>(data, count, start, out, IsValidCmd0Packet);
}
bool FindCmd1Packet(const uint8_t* data, size_t count, size_t& start, Cmd1KeyPacket& out) {
    return FindPacket<kCmd1Size>(data, count, start, out, IsValidCmd1Packet);
}
bool FindCmd2Packet(const uint8_t* data, size_t count, size_t& start, Cmd2DataPacket& out) {
    return FindPacket<kCmd2Size>(data, count, start, out, IsValidCmd2Packet);
}
bool FindCmd3Packet(const uint8_t* data, size_t count, size_t& start, Cmd3ProbePacket& out) {
    return FindPacket<kCmd3Size>(data, count, start, out, IsValidCmd3Packet);
}

Cmd1KeyPacket MakeKeyPacket(uint8_t key, int menuState, uint8_t value) {
    Cmd1KeyPacket p;
    p.ucUVKeyPressed = key;
    // Caps the state at 255 instead of letting the cast wrap it: 300 would otherwise go out as 44.
    p.ucUVMenuStatus = static_cast<uint8_t>(menuState <= VEK_MAIN ? VEK_MAIN : (menuState > 255 ? 255 : menuState));
    p.ucUVMenuVersion = kHostMenuVersion;
    p.value = value;
    // Encoding once yields the check byte, so the struct matches its wire form even when later
    // sent with setCheck false. Changing a field afterwards makes it stale.
    p.check = EncodeCmd1(p)[9];
    return p;
}

std::optional<uint16_t> EncodeScanDistance(double mm) {
    // 50 mm becomes 5020. The range is tested on the double, before the cast, because converting
    // an out-of-range or NaN value to an integer is undefined; the largest distance that fits is
    // about 655.15 mm.
    const double field = std::round((mm + 0.2) * 100.0);
    if (!std::isfinite(field) || field < 0.0 || field > 65535.0) return std::nullopt;
    return static_cast<uint16_t>(field);
}

double DecodeScanDistance(uint16_t field) { return field * 0.01 - 0.2; }

std::optional<int16_t> EncodeScanSpeed(double mmPerSec) {
    // 1.00 mm/s travels as 99, and DecodeSpeed turns 99 back into 1.00.
    const double field = std::round((mmPerSec - 0.01) * 100.0);
    if (!std::isfinite(field) || field < -32768.0 || field > 32767.0) return std::nullopt;
    return static_cast<int16_t>(field);
}

std::optional<uint16_t> EncodeTubePosition(double mm) {
    const double field = std::round(mm * 100.0);
    if (!std::isfinite(field) || field < 0.0 || field > 65535.0) return std::nullopt;
    return static_cast<uint16_t>(field);
}

double DecodeSpeed(int field) {
    const double v = field * 0.01;
    return v > 0 ? v + 0.01 : v;
}

bool SettingsEchoMatches(const Cmd0SettingsPacket& s, const Cmd0SettingsPacket& r) {
    return s.ucATODGain == r.ucATODGain && s.ucDutyCycleA == r.ucDutyCycleA && s.ucRotor == r.ucRotor &&
           s.ucWavelenghtA == r.ucWavelenghtA && s.ucWavelenghtB == r.ucWavelenghtB &&
           s.uiIntegrationTime == r.uiIntegrationTime && s.uiScanDist == r.uiScanDist;
}

const char* VekKeyName(uint8_t key) {
    static const char* const names[] = {"NO_KEY", "KEY_1", "KEY_2", "KEY_3", "KEY_4", "KEY_5",
                                        "KEY_6",  "KEY_7", "KEY_8", "KEY_9", "KEY_10"};
    // The table is indexed by key value, so the names must stay in the order of VekKey; the bound
    // keeps larger bytes from reading past its end.
    return key <= KEY_10 ? names[key] : "";
}

const char* VekMenuName(int state) {
    switch (state) {
        case VEK_MAIN: return "MAIN";
        case VEK_SETUP: return "SETUP";
        case VEK_MSCN: return "MSCN";
        case VEK_4SCN: return "4SCN";
        default: return "";
    }
}

}  // namespace instrument
