#pragma once
// Wire format of the detector: one- and two-byte commands answered by an
// echo, the version reply, the frames of the four firmware families (sum
// checksum, CR end byte, optional phase marker) and the 20-bit value
// packing, with decoding into DetectorReading. Plain functions; no I/O.
#include <cstddef>
#include <cstdint>
#include <string>

#include "instrument/detector_reading.h"
#include "shell/detection_modes.h"

namespace instrument {

enum PelkoCommand : uint8_t {
    PELKO_STOP_STREAMING = 0x00,
    PELKO_START_STREAMING = 0x01,
    PELKO_COLLECTOR_ON = 0x02,
    PELKO_COLLECTOR_OFF = 0x03,
    PELKO_LED_CYCLE = 0x04,
    PELKO_LED1_ON_TIME = 0x05,
    PELKO_LED2_ON_TIME = 0x06,
    PELKO_PX2_ON_TIME = 0x07,
    PELKO_SENSITIVITY = 0x08,
    PELKO_VERSION = 0x09,
    PELKO_LED3_ON_TIME = 0x0A,
    PELKO_ALTERNATING_ON = 0x0B,
    PELKO_ALTERNATING_OFF = 0x0C,
    PELKO_GUTTER_ON = 0x0D,
    PELKO_GUTTER_OFF = 0x0E,
};
inline constexpr uint8_t kPelkoLastCommand = PELKO_GUTTER_OFF;

enum class PelkoEcho {
    SameByte,     // one byte equal to the command
    AnyByte,      // one byte, value not compared (collector pulse)
    ValueByte,    // one byte equal to the value byte sent after the command
    VersionText,  // up to 32 bytes of text
};

inline constexpr size_t kVersionReplyMax = 32;
inline constexpr uint8_t kFrameEnd = 0x0D;
inline constexpr uint8_t kPhaseMarker = 0x0B;
inline constexpr size_t kMaxFrameLength = 18;

bool PelkoCommandHasValue(uint8_t command);  // 0x04..0x08 and 0x0A
PelkoEcho PelkoEchoRule(uint8_t command);
// Whether the answer byte satisfies the command's echo rule.
bool PelkoEchoMatches(uint8_t command, uint8_t value, uint8_t answer);

// Times travel as milliseconds / 2 (one unit = 2 ms, at most 510 ms).
uint8_t PelkoTimeToWire(int ms);  // ms < 0 -> 0, above 510 -> 255
int PelkoTimeFromWire(uint8_t unit);

struct DetectorFirmware {
    std::string versionText;   // up to the first zero byte, at most 32 bytes
    double versionNumber = 0;  // digits and '.' in order, read as one number
    bool longFrame = false;    // "0.02", "0.61", "0.62", "0.63"
    int frameLength = 12;      // 12, 13, 17 or 18
    bool phaseMarker = false;  // 13- and 18-byte frames
    bool gutterCommand = false;        // "0.43", "0.63"
    bool alternatingCommands = false;  // "0.41".."0.43", "0.61".."0.63"
};

// Firmware identification from the raw version reply.
DetectorFirmware IdentifyDetectorFirmware(const uint8_t* reply, size_t count);
DetectorFirmware IdentifyDetectorFirmware(const std::string& text);
double DetectorVersionNumber(const std::string& text);

// Whether a version reply looks like a detector's rather than line noise:
// printable text holding a "digit.digit" version above 0. The port search
// accepts a detector only on such a reply, so a port that answers garbage
// is never taken for one.
bool IsPlausibleDetectorVersion(const DetectorFirmware& fw);

// Data bytes of a frame: 10 for 12/13-byte frames, 15 for 17/18.
size_t FrameDataBytes(size_t frameLength);
uint8_t FrameChecksum(const uint8_t* data, size_t count);
// A frame of this length is valid when it ends in 0x0D and its checksum
// byte equals the sum of its data bytes. Unknown lengths are never valid.
bool IsValidDetectorFrame(const uint8_t* frame, size_t frameLength);

// The 20-bit values ch0..ch(count-1) of the big-endian bit string
// (count 4 reads 10 bytes, count 6 reads 15 bytes).
void UnpackDetectorValues(const uint8_t* data, int count, uint32_t* values);
// The reverse, for the simulator and tests; values are masked to 20 bits.
void PackDetectorValues(const uint32_t* values, int count, uint8_t* data);
// A whole frame of the given length (values: 4 or 6 of them by length),
// with the checksum and end byte; the phase marker only where the length
// has one. False for an unknown length.
bool BuildDetectorFrame(size_t frameLength, const uint32_t* values, uint8_t marker, uint8_t* out);

// Decodes a valid frame with alternating mode off:
// short frames r0..r3 = ch0..ch3; long frames r0..r5 = ch0, ch4, ch1, ch5, ch2, ch3.
// False (reading untouched) when the frame is not valid.
bool DecodeDetectorFrame(const uint8_t* frame, size_t frameLength, DetectorReading& out);

// Alternating mode: the current frame C (13 or 18 bytes) is combined with
// the previous frame P by C's phase marker, the dual-UV alternating setting
// and the detection mode. Readings the combination leaves unset are 0.
// False when C is not valid or has no phase marker.
bool DecodeAlternatingFrame(const uint8_t* previous, const uint8_t* current, size_t frameLength,
                            bool dualUvAlternating, DetectionMode detectionMode, DetectorReading& out);

// Whether alternating mode is switched on (0x0B) rather than off (0x0C)
// for this firmware and mode; firmware without the commands gets neither.
bool WantsAlternatingMode(const DetectorFirmware& fw, DetectionMode detectionMode, bool dualUvAlternating);

}  // namespace instrument
