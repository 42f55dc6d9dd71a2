/*
 * Turns the detector's bytes into readings and back. The version reply is searched for known
 * version strings, which settle the frame length, the phase marker and the commands a caller may
 * use. A frame of that length is checked for its end byte and checksum, unpacked into 20-bit
 * channel values and reordered into a DetectorReading. Alternating frames also need the frame
 * before them, because some readings come from the marked frame of a pair and others from the
 * unmarked one. Packing and frame building use the same layout in reverse.
 */
#include "instrument/detector_protocol.h"
#include "shell/detection_modes.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace instrument {

namespace {

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

bool ContainsAny(const std::string& text, std::initializer_list<const char*> parts) {
    for (const char* p : parts)
        if (Contains(text, p)) return true;
    return false;
}

struct Values {
    uint32_t ch[6] = {};
};

// Checks nothing itself, so the frame must already be known to hold 10 or 15 data bytes. For the
// short frames ch[4] and ch[5] stay 0.
Values FrameValues(const uint8_t* frame, size_t frameLength) {
    Values v;
    UnpackDetectorValues(frame, frameLength >= 17 ? 6 : 4, v.ch);
    return v;
}

}  // namespace

bool PelkoCommandHasValue(uint8_t command) {
    return (command >= PELKO_LED_CYCLE && command <= PELKO_SENSITIVITY) || command == PELKO_LED3_ON_TIME;
}

// A command outside the enum falls through to SameByte, the rule with the plain comparison.
PelkoEcho PelkoEchoRule(uint8_t command) {
    if (command == PELKO_COLLECTOR_ON || command == PELKO_COLLECTOR_OFF) return PelkoEcho::AnyByte;
    if (command == PELKO_VERSION) return PelkoEcho::VersionText;
    if (PelkoCommandHasValue(command)) return PelkoEcho::ValueByte;
    return PelkoEcho::SameByte;
}

// The value counts only for commands that carry one: 0x05 sent with 50 expects 50 back, not 5.
// Version text passes here for any byte, as its content is judged by IsPlausibleDetectorVersion.
bool PelkoEchoMatches(uint8_t command, uint8_t value, uint8_t answer) {
    switch (PelkoEchoRule(command)) {
        case PelkoEcho::SameByte: return answer == command;
        case PelkoEcho::ValueByte: return answer == value;
        case PelkoEcho::AnyByte:
        case PelkoEcho::VersionText: return true;
    }
    return false;
}

uint8_t PelkoTimeToWire(int ms) {
    if (ms <= 0) return 0;
    // Clamped before the cast, or 512 ms would become 256 units and wrap to 0. Odd times round
    // down: 101 ms travels as 50 and reads back as 100.
    if (ms / 2 > 255) return 255;
    return static_cast<uint8_t>(ms / 2);
}

int PelkoTimeFromWire(uint8_t unit) { return unit * 2; }

// Filters first and parses afterwards, so digits from separate places run together: "V0.61 r2"
// becomes "0.612" and gives 0.612.
double DetectorVersionNumber(const std::string& text) {
    std::string digits;
    for (char c : text)
        if ((c >= '0' && c <= '9') || c == '.') digits += c;
    if (digits.empty()) return 0;
    // Read in the C locale's way: digits, one point, digits; stop at a second point.
    double value = 0, scale = 0;
    for (char c : digits) {
        if (c == '.') {
            if (scale != 0) break;
            scale = 1;
            continue;
        }
        // A scale of 0 means the point has not come yet; after it, scale is the place value of the
        // last digit. "0.61" adds 6 * 0.1, then 1 * 0.01.
        if (scale == 0) {
            value = value * 10 + (c - '0');
        } else {
            scale /= 10;
            value += (c - '0') * scale;
        }
    }
    return value;
}

DetectorFirmware IdentifyDetectorFirmware(const std::string& textIn) {
    DetectorFirmware fw;
    // Without a zero byte find returns npos, the largest size_t, so the minimum is then the
    // 32-byte limit.
    fw.versionText = textIn.substr(0, std::min(textIn.find('\0'), kVersionReplyMax));
    const std::string& t = fw.versionText;
    fw.versionNumber = DetectorVersionNumber(t);
    fw.longFrame = ContainsAny(t, {"0.02", "0.61", "0.62", "0.63"});
    // The marked versions are looked up within the family already chosen. "0.62" gives 18 bytes,
    // "0.02" gives 17, "0.41" gives 13, and unrecognised text ends up with 12.
    const bool marked =
        fw.longFrame ? ContainsAny(t, {"0.61", "0.62", "0.63"}) : ContainsAny(t, {"0.41", "0.42", "0.43"});
    fw.frameLength = fw.longFrame ? (marked ? 18 : 17) : (marked ? 13 : 12);
    fw.phaseMarker = marked;
    fw.gutterCommand = ContainsAny(t, {"0.43", "0.63"});
    fw.alternatingCommands = ContainsAny(t, {"0.41", "0.61", "0.42", "0.62", "0.43", "0.63"});
    return fw;
}

// The reply needs no terminating zero. A null or empty one yields the 12-byte defaults with
// version number 0, which IsPlausibleDetectorVersion refuses.
DetectorFirmware IdentifyDetectorFirmware(const uint8_t* reply, size_t count) {
    if (!reply) count = 0;
    if (count > kVersionReplyMax) count = kVersionReplyMax;
    size_t n = 0;
    while (n < count && reply[n] != 0) ++n;
    return IdentifyDetectorFirmware(std::string(reinterpret_cast<const char*>(reply), n));
}

bool IsPlausibleDetectorVersion(const DetectorFirmware& fw) {
    const std::string& t = fw.versionText;
    bool dotted = false;
    for (size_t i = 0; i < t.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(t[i]);
        if ((c < 0x20 || c > 0x7E) && c != '\r' && c != '\n' && c != '\t') return false;
        // The index tests come first so that both neighbours exist before they are read. The casts
        // matter because isdigit is undefined for negative char values.
        if (i >= 1 && i + 1 < t.size() && c == '.' && std::isdigit(static_cast<unsigned char>(t[i - 1])) &&
            std::isdigit(static_cast<unsigned char>(t[i + 1])))
            dotted = true;
    }
    return dotted && fw.versionNumber > 0;
}

// The result is also the index of the checksum byte. An 18-byte frame is 15 data bytes, checksum,
// marker and end byte; the 17-byte one lacks the marker. Callers take 0 as "unknown length".
size_t FrameDataBytes(size_t frameLength) {
    switch (frameLength) {
        case 12:
        case 13: return 10;
        case 17:
        case 18: return 15;
        default: return 0;
    }
}

// The sum is kept modulo 256: data bytes 200 and 100 give 44.
uint8_t FrameChecksum(const uint8_t* data, size_t count) {
    uint8_t sum = 0;
    for (size_t i = 0; i < count; ++i) sum = static_cast<uint8_t>(sum + data[i]);
    return sum;
}

bool IsValidDetectorFrame(const uint8_t* frame, size_t frameLength) {
    const size_t data = FrameDataBytes(frameLength);
    // Must precede the indexing below, where a length of 0 would reach before the buffer. The
    // phase marker lies outside the checksum.
    if (!frame || data == 0) return false;
    return frame[frameLength - 1] == kFrameEnd && frame[data] == FrameChecksum(frame, data);
}

// Two values share five bytes, the middle one split between them: 12 34 56 78 9A (hex) gives
// 0x12345 and 0x6789A. With an odd count the last value still reads three bytes.
void UnpackDetectorValues(const uint8_t* d, int count, uint32_t* v) {
    for (int pair = 0; pair * 2 < count; ++pair) {
        const uint8_t* b = d + pair * 5;
        v[pair * 2] = (uint32_t(b[0]) << 12) | (uint32_t(b[1]) << 4) | (b[2] >> 4);
        if (pair * 2 + 1 < count) v[pair * 2 + 1] = (uint32_t(b[2] & 0x0F) << 16) | (uint32_t(b[3]) << 8) | b[4];
    }
}

void PackDetectorValues(const uint32_t* v, int count, uint8_t* d) {
    for (int pair = 0; pair * 2 < count; ++pair) {
        uint8_t* b = d + pair * 5;
        const uint32_t a = v[pair * 2] & 0xFFFFF;
        // Without the mask, bits above the 20th would spill into the first value's low nibble in
        // b[2]. A missing partner packs as 0.
        const uint32_t c = pair * 2 + 1 < count ? (v[pair * 2 + 1] & 0xFFFFF) : 0;
        b[0] = static_cast<uint8_t>(a >> 12);
        b[1] = static_cast<uint8_t>(a >> 4);
        b[2] = static_cast<uint8_t>(((a & 0x0F) << 4) | (c >> 16));
        b[3] = static_cast<uint8_t>(c >> 8);
        b[4] = static_cast<uint8_t>(c);
    }
}

// The buffer must hold frameLength bytes. The checksum is taken from the packed bytes, so packing
// has to come first.
bool BuildDetectorFrame(size_t frameLength, const uint32_t* values, uint8_t marker, uint8_t* out) {
    const size_t data = FrameDataBytes(frameLength);
    if (data == 0 || !out) return false;
    PackDetectorValues(values, data == 15 ? 6 : 4, out);
    out[data] = FrameChecksum(out, data);
    if (frameLength == 13 || frameLength == 18) out[data + 1] = marker;
    out[frameLength - 1] = kFrameEnd;
    return true;
}

bool DecodeDetectorFrame(const uint8_t* frame, size_t frameLength, DetectorReading& out) {
    if (!IsValidDetectorFrame(frame, frameLength)) return false;
    const Values c = FrameValues(frame, frameLength);
    DetectorReading r;
    if (frameLength <= 13) {
        for (int i = 0; i < 4; ++i) r.r[i] = c.ch[i];
    } else {
        // Indexed by reading, holding the channel: r[1] takes ch4 and r[3] takes ch5.
        static const int map[6] = {0, 4, 1, 5, 2, 3};
        for (int i = 0; i < 6; ++i) r.r[i] = c.ch[map[i]];
    }
    // A frame carries no time, so the caller's timestamp is kept when the reading is replaced.
    r.timeMs = out.timeMs;
    out = r;
    return true;
}

// The previous frame is tested only for null; the caller must supply an accepted frame of the same
// length and opposite phase. Long frames in other modes without dual UV return true with six
// zeros, but WantsAlternatingMode answers false for those.
bool DecodeAlternatingFrame(const uint8_t* previous, const uint8_t* current, size_t len, bool dualUv, DetectionMode mode,
                            DetectorReading& out) {
    if (!previous || (len != 13 && len != 18) || !IsValidDetectorFrame(current, len)) return false;
    const Values C = FrameValues(current, len);
    const Values P = FrameValues(previous, len);
    const bool marked = current[FrameDataBytes(len) + 1] == kPhaseMarker;
    DetectorReading r;
    auto set = [&r](int i, uint32_t v) { r.r[i] = v; };
    if (len == 13) {
        if (dualUv) {
            // Readings 0 and 2 come from the unmarked frame of the pair, 1 and 3 from the marked
            // one, whichever arrived last.
            if (marked) { set(0, P.ch[0]); set(1, C.ch[1]); set(2, P.ch[2]); set(3, C.ch[3]); }
            else        { set(0, C.ch[0]); set(1, P.ch[1]); set(2, C.ch[2]); set(3, P.ch[3]); }
        } else {
            if (marked) { set(0, C.ch[0]); set(1, P.ch[1]); set(2, C.ch[2]); set(3, C.ch[3]); }
            else        { set(0, C.ch[0]); set(1, C.ch[1]); set(2, P.ch[2]); set(3, C.ch[3]); }
        }
    } else if (dualUv) {
        // One channel serves two readings here: ch0 of the unmarked frame is r[0], ch0 of the
        // marked frame is r[1].
        if (marked) { set(0, P.ch[0]); set(1, C.ch[0]); set(3, P.ch[5]); set(5, C.ch[3]); }
        else        { set(0, C.ch[0]); set(1, P.ch[0]); set(3, C.ch[5]); set(5, P.ch[3]); }
    } else if (IsMode(mode, DetectionMode::kDualFluorescence)) {
        set(0, C.ch[0]); set(1, C.ch[4]); set(3, C.ch[5]); set(5, C.ch[3]);
        if (marked) { set(2, P.ch[1]); set(4, C.ch[2]); }
        else        { set(2, C.ch[1]); set(4, P.ch[2]); }
    } else if (IsMode(mode, DetectionMode::kUvDualFluorescence)) {
        set(0, C.ch[0]); set(3, C.ch[5]); set(4, C.ch[2]); set(5, C.ch[3]);
        if (marked) { set(1, P.ch[4]); set(2, C.ch[1]); }
        else        { set(1, C.ch[4]); set(2, P.ch[1]); }
    }
    r.timeMs = out.timeMs;
    out = r;
    return true;
}

// Does not look at fw.alternatingCommands, so the caller has to test that before sending either
// command.
bool WantsAlternatingMode(const DetectorFirmware& fw, DetectionMode detectionMode, bool dualUvAlternating) {
    return IsMode(detectionMode, DetectionMode::kDualFluorescence) || dualUvAlternating ||
           (fw.longFrame && IsMode(detectionMode, DetectionMode::kUvDualFluorescence));
}

}  // namespace instrument
