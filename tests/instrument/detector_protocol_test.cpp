/*
 * Checks the detector's wire rules on bytes in memory, with no device: command echoes and times,
 * what a version text says about the firmware, and how one frame or a pair of frames becomes a
 * reading. Most tests walk a table of cases and name the failing row. Frames are mostly built by
 * the protocol's own builder and decoded back; one frame written out by hand pins the bit packing
 * independently of that builder. The tests share no state.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "instrument/detector_protocol.h"
#include "tests/support/mode_number.h"

using namespace instrument;

namespace {

// The list is a copy and is padded with zeros to six values, so a four-value list can be used with
// the long frames' builder input too.
std::vector<uint8_t> Frame(size_t length, std::vector<uint32_t> values, uint8_t marker = 0) {
    std::vector<uint8_t> f(length);
    values.resize(6);
    EXPECT_TRUE(BuildDetectorFrame(length, values.data(), marker, f.data()));
    return f;
}

}  // namespace

TEST(DetectorProtocolCommands, EchoRulesAndTimes) {
    struct Case {
        uint8_t cmd;
        bool hasValue;
        PelkoEcho rule;
    } cases[] = {
        {0x00, false, PelkoEcho::SameByte},  {0x01, false, PelkoEcho::SameByte},
        {0x02, false, PelkoEcho::AnyByte},   {0x03, false, PelkoEcho::AnyByte},
        {0x04, true, PelkoEcho::ValueByte},  {0x07, true, PelkoEcho::ValueByte},
        {0x08, true, PelkoEcho::ValueByte},  {0x09, false, PelkoEcho::VersionText},
        {0x0A, true, PelkoEcho::ValueByte},  {0x0B, false, PelkoEcho::SameByte},
        {0x0E, false, PelkoEcho::SameByte},
    };
    // The command is printed through int because a uint8_t would be streamed as a character.
    for (const auto& c : cases) {
        EXPECT_EQ(PelkoCommandHasValue(c.cmd), c.hasValue) << int(c.cmd);
        EXPECT_EQ(PelkoEchoRule(c.cmd), c.rule) << int(c.cmd);
    }
    // Command 5 must be answered with the value sent, 25, and not with its own code. Command 2
    // accepts whatever byte comes back.
    EXPECT_TRUE(PelkoEchoMatches(0x05, 25, 25));
    EXPECT_FALSE(PelkoEchoMatches(0x05, 25, 0x05));
    EXPECT_TRUE(PelkoEchoMatches(0x02, 0, 0x77));
    EXPECT_FALSE(PelkoEchoMatches(0x0B, 0, 0x0C));
    // The wire carries half the time, rounded down and held within one byte: 51 becomes 25, 600
    // stops at 255, -4 becomes 0. Going back doubles it, so 51 returns as 50.
    EXPECT_EQ(PelkoTimeToWire(51), 25);
    EXPECT_EQ(PelkoTimeToWire(510), 255);
    EXPECT_EQ(PelkoTimeToWire(600), 255);
    EXPECT_EQ(PelkoTimeToWire(-4), 0);
    EXPECT_EQ(PelkoTimeFromWire(25), 50);
}

TEST(DetectorProtocolVersion, FirmwareFamilies) {
    // The number is found behind leading letters and before a line end. Text without a number
    // gives 0, and both that and the unlisted 1.5 fall back to the 12-byte frame with no extra
    // commands.
    struct Case {
        std::string text;
        double number;
        bool longFrame;
        int length;
        bool gutter;
        bool alternating;
    } cases[] = {
        {"T0.01", 0.01, false, 12, false, false}, {"V0.41", 0.41, false, 13, false, true},
        {"V0.43", 0.43, false, 13, true, true},   {"T0.02", 0.02, true, 17, false, false},
        {"x0.63", 0.63, true, 18, true, true},    {"Tamsel 0.62\r\n", 0.62, true, 18, false, true},
        {"hello", 0, false, 12, false, false},    {"", 0, false, 12, false, false},
        {"1.5", 1.5, false, 12, false, false},
    };
    for (const auto& c : cases) {
        const DetectorFirmware fw = IdentifyDetectorFirmware(c.text);
        EXPECT_DOUBLE_EQ(fw.versionNumber, c.number) << c.text;
        EXPECT_EQ(fw.longFrame, c.longFrame) << c.text;
        EXPECT_EQ(fw.frameLength, c.length) << c.text;
        EXPECT_EQ(fw.gutterCommand, c.gutter) << c.text;
        EXPECT_EQ(fw.alternatingCommands, c.alternating) << c.text;
    }
    // The reply is text up to its first zero byte, at most 32 bytes.
    const uint8_t reply[] = {'V', '0', '.', '4', '1', 0, '0', '.', '6', '3'};
    // Only V0.41 in front of the zero byte counts, hence 13. Reading on to 0.63 would have given
    // 18.
    EXPECT_EQ(IdentifyDetectorFirmware(reply, sizeof reply).frameLength, 13);
    std::vector<uint8_t> longReply(40, 'A');
    // The digit lies at index 33, past the 32 bytes that are kept, so it must not turn up as a
    // version number.
    longReply[33] = '5';
    EXPECT_EQ(IdentifyDetectorFirmware(longReply.data(), longReply.size()).versionText.size(), 32u);
    EXPECT_DOUBLE_EQ(IdentifyDetectorFirmware(longReply.data(), longReply.size()).versionNumber, 0);
}

TEST(DetectorProtocolVersion, PlausibleReplies) {
    // A plausible text has a nonzero number with a decimal point and no stray control or high
    // bytes; a trailing line end is fine. The split literals stop the hex escapes from swallowing
    // the digits that follow them.
    struct Case {
        std::string text;
        bool plausible;
    } cases[] = {{"Tamsel 0.63", true}, {"V1.2\r\n", true}, {"0.01", true},  {"12", false},
                 {"a\x01" "0.63", false}, {"", false},        {"\xff\x80" "3.1", false}, {"0.0", false}};
    for (const auto& c : cases) EXPECT_EQ(IsPlausibleDetectorVersion(IdentifyDetectorFirmware(c.text)), c.plausible) << c.text;
}

TEST(DetectorProtocolFrames, DecodeEveryFamily) {
    // The worked 12-byte frame.
    std::vector<uint8_t> f12 = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0x01, 0x23, 0, 0x0D};
    f12[10] = FrameChecksum(f12.data(), 10);
    DetectorReading r;
    ASSERT_TRUE(DecodeDetectorFrame(f12.data(), 12, r));
    // Values are 20 bits, high bits first, so five bytes hold two: 01 23 45 67 89 splits into
    // 0x01234 and 0x56789.
    EXPECT_EQ(r.r[0], 0x01234);
    EXPECT_EQ(r.r[1], 0x56789);
    EXPECT_EQ(r.r[2], 0xABCDE);
    EXPECT_EQ(r.r[3], 0xF0123);

    // Short frames fill r0 to r3 in wire order and leave r4 and r5 at 0. Long frames are
    // reordered: wire values 0, 4, 1, 5, 2, 3 become r0 to r5, so 10 to 15 read as 10, 14, 11, 15,
    // 12, 13.
    struct Case {
        size_t length;
        std::vector<uint32_t> values;
        std::vector<double> want;
    } cases[] = {
        {12, {1, 2, 3, 4}, {1, 2, 3, 4, 0, 0}},
        {13, {0xFFFFF, 0xFFFFF, 0xFFFFF, 0xFFFFF}, {0xFFFFF, 0xFFFFF, 0xFFFFF, 0xFFFFF, 0, 0}},
        {17, {10, 11, 12, 13, 14, 15}, {10, 14, 11, 15, 12, 13}},
        {18, {0xFFFFF, 0x80000, 1, 0x7FFFF, 0xFFFFF, 0x12345}, {0xFFFFF, 0xFFFFF, 0x80000, 0x12345, 1, 0x7FFFF}},
    };
    for (const auto& c : cases) {
        const auto f = Frame(c.length, c.values, kPhaseMarker);
        EXPECT_EQ(f.back(), 0x0D);
        DetectorReading out;
        ASSERT_TRUE(DecodeDetectorFrame(f.data(), c.length, out)) << c.length;
        for (int i = 0; i < 6; ++i) EXPECT_EQ(out.r[i], c.want[i]) << c.length << " r" << i;
        // Unpacking alone keeps the wire order, so it must give back exactly what was built.
        uint32_t back[6] = {};
        UnpackDetectorValues(f.data(), c.length >= 17 ? 6 : 4, back);
        for (size_t i = 0; i < (c.length >= 17 ? 6u : 4u); ++i) EXPECT_EQ(back[i], c.values[i]);
    }
}

TEST(DetectorProtocolFrames, RejectsBadFrames) {
    auto f = Frame(18, {1, 2, 3, 4, 5, 6});
    DetectorReading r;
    // A sentinel, to show that a failed decode leaves the caller's reading alone.
    r.r[0] = 99;
    auto bad = f;
    bad[15] ^= 1;  // checksum
    EXPECT_FALSE(DecodeDetectorFrame(bad.data(), 18, r));
    EXPECT_EQ(r.r[0], 99);  // untouched
    bad = f;
    bad[17] = 0x0A;  // end byte
    EXPECT_FALSE(IsValidDetectorFrame(bad.data(), 18));
    bad = f;
    bad[16] = 0x77;  // the phase marker is not covered by the checksum
    EXPECT_TRUE(IsValidDetectorFrame(bad.data(), 18));
    EXPECT_FALSE(IsValidDetectorFrame(f.data(), 14));
    EXPECT_FALSE(IsValidDetectorFrame(nullptr, 12));
}

TEST(DetectorProtocolFrames, AlternatingCombinations) {
    const auto P13 = Frame(13, {1, 2, 3, 4});
    const auto C13m = Frame(13, {11, 12, 13, 14}, kPhaseMarker);
    const auto C13 = Frame(13, {11, 12, 13, 14}, 0);
    const auto P18 = Frame(18, {1, 2, 3, 4, 5, 6});
    const auto C18m = Frame(18, {11, 12, 13, 14, 15, 16}, kPhaseMarker);
    const auto C18 = Frame(18, {11, 12, 13, 14, 15, 16}, 0);
    // The earlier frame holds 1 to 6 and the current one 11 to 16, so each wanted number names its
    // source: 12 is the current frame's second value, 2 the earlier frame's. The marker decides
    // which side a channel comes from. The rows hold references, so the frames above must outlive
    // the table.
    struct Case {
        const char* name;
        const std::vector<uint8_t>& c;
        const std::vector<uint8_t>& p;
        bool dual;
        int mode;
        std::vector<double> want;
    } cases[] = {
        {"13 dual marked", C13m, P13, true, 2, {1, 12, 3, 14, 0, 0}},
        {"13 dual other", C13, P13, true, 2, {11, 2, 13, 4, 0, 0}},
        {"13 single marked", C13m, P13, false, 0, {11, 2, 13, 14, 0, 0}},
        {"13 single other", C13, P13, false, 0, {11, 12, 3, 14, 0, 0}},
        {"18 dual marked", C18m, P18, true, 2, {1, 11, 0, 6, 0, 14}},
        {"18 dual other", C18, P18, true, 2, {11, 1, 0, 16, 0, 4}},
        {"18 mode 5 marked", C18m, P18, false, 5, {11, 15, 2, 16, 13, 14}},
        {"18 mode 5 other", C18, P18, false, 5, {11, 15, 12, 16, 3, 14}},
        {"18 mode 4 marked", C18m, P18, false, 4, {11, 5, 12, 16, 13, 14}},
        {"18 mode 4 other", C18, P18, false, 4, {11, 15, 2, 16, 13, 14}},
        {"18 mode 2 unset", C18, P18, false, 2, {0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        DetectorReading r;
        ASSERT_TRUE(DecodeAlternatingFrame(c.p.data(), c.c.data(), c.c.size(), c.dual, ModeNumber(c.mode), r)) << c.name;
        for (int i = 0; i < 6; ++i) EXPECT_EQ(r.r[i], c.want[i]) << c.name << " r" << i;
    }
    DetectorReading r;
    // 17 bytes is a valid frame length but has no alternating form.
    EXPECT_FALSE(DecodeAlternatingFrame(P18.data(), C18.data(), 17, false, ModeNumber(5), r));
}

TEST(DetectorProtocolFrames, AlternatingModeChoice) {
    const auto longFw = IdentifyDetectorFirmware("V0.63");
    const auto shortFw = IdentifyDetectorFirmware("V0.43");
    // The long-frame firmware alternates in modes 4 and 5 without the dual flag. The short-frame
    // one refuses mode 4 and alternates in mode 2 when the flag is set.
    EXPECT_TRUE(WantsAlternatingMode(longFw, ModeNumber(5), false));
    EXPECT_TRUE(WantsAlternatingMode(longFw, ModeNumber(4), false));
    EXPECT_FALSE(WantsAlternatingMode(shortFw, ModeNumber(4), false));
    EXPECT_TRUE(WantsAlternatingMode(shortFw, ModeNumber(2), true));
    EXPECT_FALSE(WantsAlternatingMode(longFw, ModeNumber(2), false));
}
