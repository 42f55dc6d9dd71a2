/*
 * Pins the wire format of the controller's packets CMD0 to CMD3 without any device. Packets are
 * filled in, encoded to bytes and compared at fixed offsets, then given to the matching validity
 * check, which also decodes them into its output argument. To test a rule by itself, bytes are
 * altered and the check byte is computed again, so that only the rule in question can refuse the
 * packet. The remaining tests find packets inside a noisy stream, convert millimetres to wire
 * fields and compare a settings echo with what was sent.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "instrument/controller_packet.h"

using namespace instrument;

namespace {

std::vector<uint8_t> Bytes(std::initializer_list<int> list) {
    std::vector<uint8_t> v;
    for (int b : list) v.push_back(static_cast<uint8_t>(b));
    return v;
}

}  // namespace

// The third and fourth inputs are the first nine bytes of the status query and of the KEY_5
// packet, so their results return as byte 9 in the CMD1 test below. Empty input gives 0.
TEST(ControllerPacketCrc7, KnownVectors) {
    struct Case {
        std::vector<uint8_t> data;
        uint8_t crc;
    } cases[] = {
        {Bytes({'1', '2', '3', '4', '5', '6', '7', '8', '9'}), 0x75},
        {Bytes({'a', 'b', 'c'}), 0xBE},  // bit 7 set and kept
        {Bytes({0x41, 0xBE, 0x00, 0x0A, 0x1A, 0, 0, 0, 0}), 0xF9},
        {Bytes({0x41, 0xBE, 0x05, 0x0A, 0x1A, 0, 0, 0, 0}), 0xA5},
        {{}, 0x00},
    };
    for (const auto& c : cases) EXPECT_EQ(Crc7Of(c.data.data(), c.data.size()), c.crc);
}

// States 0 and 7 go out as 10, while 12 and 18 pass unchanged. A caller therefore can't count on
// the state it passed being the one sent.
TEST(ControllerPacketCmd1, KeyPacketsAndValidation) {
    struct Case {
        uint8_t key;
        int state;
        uint8_t value;
        uint8_t wantState;
    } cases[] = {
        {NO_KEY, 10, 0, 10}, {KEY_5, 0, 0, 10}, {KEY_5, 7, 0, 10}, {KEY_3, 12, 0, 12}, {KEY_6, 18, 255, 18},
    };
    for (const auto& c : cases) {
        // Ten bytes: the header and its complement, which add up to 0xFF, then key, state and the
        // rest, with the check byte last at index 9.
        const Cmd1Bytes b = EncodeCmd1(MakeKeyPacket(c.key, c.state, c.value));
        EXPECT_EQ(b[0], 0x41);
        EXPECT_EQ(b[1], 0xBE);
        EXPECT_EQ(b[2], c.key);
        EXPECT_EQ(b[3], c.wantState);
        EXPECT_EQ(b[4], 26);
        EXPECT_EQ(b[6], c.value);
        Cmd1KeyPacket back;
        EXPECT_TRUE(IsValidCmd1Packet(b.data(), back));
        EXPECT_EQ(back.ucUVKeyPressed, c.key);
    }
    // The status query's check byte as the controller expects it.
    EXPECT_EQ(EncodeCmd1(MakeKeyPacket(NO_KEY, 10))[9], 0xF9);
    EXPECT_EQ(EncodeCmd1(MakeKeyPacket(KEY_5, 10))[9], 0xA5);

    Cmd1Bytes b = EncodeCmd1(MakeKeyPacket(KEY_1, 10));
    Cmd1KeyPacket out;
    b[9] ^= 0x80;  // bits 0..6 still match: a mismatch all the same
    EXPECT_FALSE(IsValidCmd1Packet(b.data(), out));
    // Flipping the same bit again restores the check byte, so the next case starts from a valid
    // packet.
    b[9] ^= 0x80;
    b[0] = 0x43;
    b[1] = 0xBC;  // adds up to 0xFF but is not the CMD1 header
    // The check byte is made right for the altered header, which leaves the header as the only
    // reason for refusal.
    b[9] = Crc7Of(b.data(), 9);
    EXPECT_FALSE(IsValidCmd1Packet(b.data(), out));
}

TEST(ControllerPacketCmd0, FieldsAtOddOffsetsRoundTrip) {
    // Most multi-byte fields get different high and low bytes, so a swapped pair can't pass
    // unnoticed. The negative speeds test the sign: -2 travels as FF FE and -300 as FE D4.
    Cmd0SettingsPacket p;
    p.ucDutyCycleA = 67;
    p.ucWavelenghtA = 26;
    p.ucWavelenghtB = 28;
    p.ucATODGain = 7;
    p.ucRotor = 0x9C;
    p.uiIntegrationTime = 0xA1B2;
    p.iScanSpeed = -2;
    p.uiScanDist = 0xC3D4;
    // The eight readings end at 1999997, just under the limit of 2000000 that the validity check
    // applies, so the packet can be decoded again below.
    for (int i = 0; i < 8; ++i) p.readings[i] = 1999990 + i;
    p.ucCmd0CntlInfo = 0xFD;
    p.ucPotPosition = 128;
    p.uiPistonPos = 0xE5F6;
    p.iPistonSpeed = -300;
    p.uiTubeTopPistonPos = 0x0102;
    p.uiTubeEndPistonPos = 0xFEDC;
    const Cmd0Bytes b = EncodeCmd0(p);
    // Big-endian fields, 16-bit ones at odd offsets 51..58.
    EXPECT_EQ(b[10], 0xA1);
    EXPECT_EQ(b[11], 0xB2);
    EXPECT_EQ(b[12], 0xFF);
    EXPECT_EQ(b[13], 0xFE);
    EXPECT_EQ(b[16], 0x00);
    EXPECT_EQ(b[17], 0x1E);
    EXPECT_EQ(b[18], 0x84);
    EXPECT_EQ(b[19], 0x76);  // 1999990 = 0x1E8476
    EXPECT_EQ(b[50], 128);
    EXPECT_EQ(b[51], 0xE5);
    EXPECT_EQ(b[52], 0xF6);
    EXPECT_EQ(b[53], 0xFE);
    EXPECT_EQ(b[54], 0xD4);
    EXPECT_EQ(b[57], 0xFE);
    EXPECT_EQ(b[58], 0xDC);
    // The check byte is the last of the 60 and covers the 59 before it.
    EXPECT_EQ(b[59], Crc7Of(b.data(), 59));

    Cmd0SettingsPacket back;
    ASSERT_TRUE(IsValidCmd0Packet(b.data(), back));
    EXPECT_EQ(back.uiIntegrationTime, 0xA1B2);
    EXPECT_EQ(back.iScanSpeed, -2);
    EXPECT_EQ(back.uiScanDist, 0xC3D4);
    EXPECT_EQ(back.readings[7], 1999997u);
    EXPECT_EQ(back.uiPistonPos, 0xE5F6);
    EXPECT_EQ(back.iPistonSpeed, -300);
    EXPECT_EQ(back.uiTubeEndPistonPos, 0xFEDC);
    // Decoding then encoding gives back the received bytes.
    EXPECT_EQ(EncodeCmd0(back, false), b);
}

// Encoding doesn't refuse a value out of range and still writes a fitting check byte, so these
// cases are decided by the header and the values. The limits are inclusive: 2000000 passes and
// 2000001 does not, and gain 7 passes in the round trip above while 8 fails here. CMD0 accepts 43
// BC as a second header; 40 BE fails because the two add up to 0xFE.
TEST(ControllerPacketCmd0, ValidityRules) {
    struct Case {
        const char* name;
        void (*change)(Cmd0SettingsPacket&);
        bool valid;
    } cases[] = {
        {"plain", [](Cmd0SettingsPacket&) {}, true},
        {"gain 8", [](Cmd0SettingsPacket& p) { p.ucATODGain = 8; }, false},
        {"word 2000001", [](Cmd0SettingsPacket& p) { p.readings[3] = 2000001; }, false},
        {"word 2000000", [](Cmd0SettingsPacket& p) { p.readings[3] = 2000000; }, true},
        {"header 43 BC", [](Cmd0SettingsPacket& p) { p.header = 0x43; p.complement = 0xBC; }, true},
        {"header 40 BE", [](Cmd0SettingsPacket& p) { p.complement = 0xBE; }, false},
    };
    for (const auto& c : cases) {
        Cmd0SettingsPacket p;
        // A gain known to be accepted, so that the one change under test decides the outcome.
        p.ucATODGain = 1;
        c.change(p);
        const Cmd0Bytes b = EncodeCmd0(p);
        Cmd0SettingsPacket out;
        EXPECT_EQ(IsValidCmd0Packet(b.data(), out), c.valid) << c.name;
    }
    // A bad check byte still leaves the packet decoded.
    Cmd0SettingsPacket p;
    p.uiScanDist = 1234;
    Cmd0Bytes b = EncodeCmd0(p);
    // Only the top bit of the check byte is changed, so the fields themselves are intact and can
    // be compared after the refusal.
    b[59] ^= 0x80;
    Cmd0SettingsPacket out;
    EXPECT_FALSE(IsValidCmd0Packet(b.data(), out));
    EXPECT_EQ(out.uiScanDist, 1234);
}

TEST(ControllerPacketCmd2Cmd3, FieldsAndHeaders) {
    Cmd2DataPacket d;
    // The top bit is set, which would turn the sample negative if it were ever handled as signed.
    d.ulATODADataSample = 0x89ABCDEF;
    d.ulATODADataSource = 0x01020304;
    d.ucCmd2CntlInfo = 1;
    d.uiPistonPos = 0xFFEE;
    d.iPistonspeed = -1;
    Cmd2Bytes b2 = EncodeCmd2(d);
    EXPECT_EQ(b2[2], 0x89);
    EXPECT_EQ(b2[11], 0xFF);
    EXPECT_EQ(b2[12], 0xEE);
    Cmd2DataPacket d2;
    ASSERT_TRUE(IsValidCmd2Packet(b2.data(), d2));
    EXPECT_EQ(d2.ulATODADataSample, 0x89ABCDEFu);
    EXPECT_EQ(d2.uiPistonPos, 0xFFEE);
    EXPECT_EQ(d2.iPistonspeed, -1);
    b2[0] = 0x43;
    b2[1] = 0xBC;
    // The check byte fits again, so the refusal comes from the header: the pair 43 BC is valid for
    // CMD0 but not for CMD2.
    b2[15] = Crc7Of(b2.data(), 15);
    EXPECT_FALSE(IsValidCmd2Packet(b2.data(), d2));

    Cmd3ProbePacket p;
    p.header = 0x10;
    p.complement = 0xEF;
    // The probes are signed 32-bit values, so a negative one and the largest positive one are both
    // sent through the round trip. The piston position is signed here too: -100 gives the bytes FF
    // 9C checked below.
    p.probeA = -5;
    p.probeB = 1000000;
    p.probeC = 0x7FFFFFFF;
    p.probeD = 42;
    p.iPistonPos = -100;
    p.iPistonSpeed = 0x1234;
    const Cmd3Bytes b3 = EncodeCmd3(p);
    EXPECT_EQ(b3[19], 0xFF);
    EXPECT_EQ(b3[20], 0x9C);
    EXPECT_EQ(b3[21], 0x12);
    EXPECT_EQ(b3[22], 0x34);
    Cmd3ProbePacket p3;
    ASSERT_TRUE(IsValidCmd3Packet(b3.data(), p3));
    EXPECT_EQ(p3.probeA, -5);
    EXPECT_EQ(p3.probeC, 0x7FFFFFFF);
    EXPECT_EQ(p3.iPistonPos, -100);
    EXPECT_EQ(p3.iPistonSpeed, 0x1234);
}

TEST(ControllerPacketSearch, FindsPacketAfterNoiseInEveryChunking) {
    std::vector<uint8_t> stream;
    // Repeatable noise. Its bytes rise in steps of 7 and no two neighbours add up to 0xFF, so no
    // header and complement pair can occur within it.
    for (int i = 0; i < 37; ++i) stream.push_back(static_cast<uint8_t>(i * 7 + 3));
    Cmd3ProbePacket p;
    p.probeB = 777;
    const Cmd3Bytes b = EncodeCmd3(p);
    stream.insert(stream.end(), b.begin(), b.end());
    // A byte after the packet: the search must not depend on the packet ending the buffer. The
    // prefixes tried further down stop one byte short of the complete packet at most.
    stream.push_back(0x55);
    size_t start = 0;
    Cmd3ProbePacket out;
    ASSERT_TRUE(FindCmd3Packet(stream.data(), stream.size(), start, out));
    EXPECT_EQ(start, 37u);
    EXPECT_EQ(out.probeB, 777);
    // Any prefix that cuts the packet finds nothing.
    for (size_t n = 0; n < 37 + kCmd3Size; ++n) EXPECT_FALSE(FindCmd3Packet(stream.data(), n, start, out)) << n;

    Cmd1Bytes reply = EncodeCmd1(MakeKeyPacket(KEY_2, 11));
    // Takes only the 37 noise bytes, leaving out the CMD3 packet, so the reply again starts at
    // offset 37.
    std::vector<uint8_t> s1(stream.begin(), stream.begin() + 37);
    s1.insert(s1.end(), reply.begin(), reply.end());
    Cmd1KeyPacket k;
    ASSERT_TRUE(FindCmd1Packet(s1.data(), s1.size(), start, k));
    EXPECT_EQ(start, 37u);
    EXPECT_EQ(k.ucUVKeyPressed, KEY_2);
}

// A number past the last name gives an empty string, not a null pointer, so the result can be
// printed without a test.
TEST(ControllerPacketNames, KeysAndMenus) {
    EXPECT_STREQ(VekKeyName(NO_KEY), "NO_KEY");
    EXPECT_STREQ(VekKeyName(KEY_10), "KEY_10");
    EXPECT_STREQ(VekKeyName(11), "");
    EXPECT_STREQ(VekMenuName(VEK_4SCN), "4SCN");
    EXPECT_STREQ(VekMenuName(13), "");
}

// A distance is sent in hundredths of a millimetre plus 20: 40 mm gives 4000 + 20 = 4020. The
// offset lets -0.2 mm through as 0, while -0.3 would be -10 and is refused. At the top, 656 mm
// would need 65620, more than 16 bits hold.
TEST(ControllerPacketScanFields, OneEncodingForEverySender) {
    struct Distance {
        double mm;
        std::optional<uint16_t> field;
    } distances[] = {
        {40.0, 4020}, {80.0, 8020}, {120.0, 12020}, {100.0, 0x2724}, {0.0, 20},
        {-0.2, 0},    {-0.3, std::nullopt}, {655.0, 65520}, {656.0, std::nullopt}, {std::nan(""), std::nullopt},
    };
    for (const Distance& d : distances) {
        SCOPED_TRACE(d.mm);
        EXPECT_EQ(EncodeScanDistance(d.mm), d.field);
        if (d.field) EXPECT_NEAR(DecodeScanDistance(*d.field), d.mm, 1e-9);
    }
    // A speed is sent in hundredths less one, so 6.5 mm/s becomes 649 and decoding adds the one
    // back. 400 mm/s would need 39999, beyond a signed 16-bit field. Zero and upward speeds decode
    // without the extra one, as the last two checks show.
    struct Speed {
        double mmPerSec;
        std::optional<int16_t> field;
    } speeds[] = {
        {1.0, 99}, {6.5, 649}, {2.0, 199}, {0.2, 19}, {2.56, 255}, {400.0, std::nullopt}, {INFINITY, std::nullopt},
    };
    for (const Speed& s : speeds) {
        SCOPED_TRACE(s.mmPerSec);
        EXPECT_EQ(EncodeScanSpeed(s.mmPerSec), s.field);
        if (s.field) EXPECT_NEAR(DecodeSpeed(*s.field), s.mmPerSec, 1e-9);
    }
    EXPECT_EQ(DecodeSpeed(-1000), -10.0) << "moving up: no offset";
    EXPECT_EQ(DecodeSpeed(0), 0.0);
}

// Tube positions are plain hundredths without the 20 that scan distances carry: 120.2 mm is 12020
// here, the same field as a scan distance of 120 mm. 655.36 mm would be 65536, one more than the
// field can hold.
TEST(ControllerPacketScanFields, TubePositionsAndWireBytes) {
    struct Position {
        double mm;
        std::optional<uint16_t> field;
    } positions[] = {{5.25, 525}, {120.2, 12020}, {0.0, 0}, {-0.01, std::nullopt}, {655.36, std::nullopt}};
    for (const Position& p : positions) {
        SCOPED_TRACE(p.mm);
        EXPECT_EQ(EncodeTubePosition(p.mm), p.field);
    }
    // 100 mm travels high byte first; a speed of 199 (2 mm/s) and one above
    // 150 go out as they are, never swapped.
    Cmd0SettingsPacket p;
    p.uiScanDist = *EncodeScanDistance(100.0);
    p.iScanSpeed = 199;
    Cmd0Bytes b = EncodeCmd0(p);
    EXPECT_EQ(b[14], 0x27);
    EXPECT_EQ(b[15], 0x24);
    EXPECT_EQ(b[12], 0x00);
    EXPECT_EQ(b[13], 199);
    p.iScanSpeed = 5120;  // 51.21 mm/s
    b = EncodeCmd0(p);
    EXPECT_EQ(b[12], 0x14);
    EXPECT_EQ(b[13], 0x00);
    Cmd0SettingsPacket back;
    ASSERT_TRUE(IsValidCmd0Packet(b.data(), back));
    EXPECT_EQ(back.iScanSpeed, 5120);
}

// The echo must repeat gain, duty cycle, rotor, both wavelengths, integration time and scan
// distance. The swapped speed is 199 = 0x00C7 returned as 0xC700, and it still counts as a match.
// The scan distance has no tolerance: 8000 for 8020 is refused.
TEST(ControllerPacketScanFields, EchoRepeatsTheSettingsButNeedNotRepeatSpeedOrTubePositions) {
    Cmd0SettingsPacket sent;
    sent.ucATODGain = 2;
    sent.ucDutyCycleA = 50;
    sent.ucRotor = 3;
    sent.ucWavelenghtA = 26;
    sent.ucWavelenghtB = 28;
    sent.uiIntegrationTime = 500;
    sent.uiScanDist = 8020;
    sent.iScanSpeed = 199;
    sent.uiTubeTopPistonPos = 100;
    sent.uiTubeEndPistonPos = 9000;
    struct Case {
        const char* field;
        void (*change)(Cmd0SettingsPacket&);
        bool matches;
    };
    const Case cases[] = {
        {"nothing", [](Cmd0SettingsPacket&) {}, true},
        {"speed, bytes swapped", [](Cmd0SettingsPacket& p) { p.iScanSpeed = static_cast<int16_t>(0xC700); }, true},
        {"tube top", [](Cmd0SettingsPacket& p) { p.uiTubeTopPistonPos = 0; }, true},
        {"tube end", [](Cmd0SettingsPacket& p) { p.uiTubeEndPistonPos = 0; }, true},
        {"gain", [](Cmd0SettingsPacket& p) { p.ucATODGain = 1; }, false},
        {"duty cycle", [](Cmd0SettingsPacket& p) { p.ucDutyCycleA = 49; }, false},
        {"rotor", [](Cmd0SettingsPacket& p) { p.ucRotor = 4; }, false},
        {"wavelength A", [](Cmd0SettingsPacket& p) { p.ucWavelenghtA = 25; }, false},
        {"wavelength B", [](Cmd0SettingsPacket& p) { p.ucWavelenghtB = 29; }, false},
        {"integration time", [](Cmd0SettingsPacket& p) { p.uiIntegrationTime = 499; }, false},
        {"scan distance", [](Cmd0SettingsPacket& p) { p.uiScanDist = 8000; }, false},
    };
    for (const Case& c : cases) {
        // Each case starts from an exact copy of the sent packet, so one changed field alone
        // decides the result.
        Cmd0SettingsPacket echo = sent;
        c.change(echo);
        EXPECT_EQ(SettingsEchoMatches(sent, echo), c.matches) << c.field;
    }
}
