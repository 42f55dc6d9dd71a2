/*
 * Checks the settings packet sent to the controller, which is built from the controller's own last
 * packet plus a new speed. Some fields are carried over, others are replaced or zeroed, and the 60
 * bytes end in a checksum. The encoded bytes are also parsed back, to show that the receiving
 * check accepts them.
 */
#include <gtest/gtest.h>

#include "detector_setup/led_setup_packet.h"

using namespace instrument;

namespace {

// The field values differ from one another, so a swapped or wrongly copied field shows up in the
// bytes.
Cmd0SettingsPacket ControllerPacket() {
    Cmd0SettingsPacket last;
    last.ucDutyCycleA = 33;
    last.ucWavelenghtA = 26;
    last.ucWavelenghtB = 28;
    last.ucATODGain = 5;
    last.ucRotor = 3;
    last.bytes8 = 0x1234;
    last.uiIntegrationTime = 250;
    last.iScanSpeed = 77;
    last.uiScanDist = 0x0102;
    last.readings[0] = 123456;
    last.ucCmd0CntlInfo = 9;
    last.ucPotPosition = 4;
    last.uiPistonPos = 0x0A0B;
    last.iPistonSpeed = 42;
    last.uiTubeTopPistonPos = 0x0304;
    last.uiTubeEndPistonPos = 0x0506;
    return last;
}

}  // namespace

// The index is speed * 100 less 1 with the fraction dropped: 0.256 gives 24.6, then 24.
TEST(LedSetupPacket, SpeedIndexTruncatesAfterTheSmallNudge) {
    struct Case {
        double speed;
        int index;
    } cases[] = {{0.2, 19}, {0.01, 0}, {1.0, 99}, {0.254, 24}, {0.256, 24}, {6.5, 649}, {0.3, 29}, {0.07, 6}};
    for (const Case& c : cases) EXPECT_EQ(led_setup::SpeedIndex(c.speed), c.index) << c.speed;
}

TEST(LedSetupPacket, BytesFromTheControllersLastPacket) {
    const Cmd0Bytes b = led_setup::EncodeSettingsPacket(ControllerPacket(), 0.2);
    EXPECT_EQ(b[0], 0x40);
    EXPECT_EQ(b[1], 0xBF);
    EXPECT_EQ(b[2], 0);
    EXPECT_EQ(b[3], 50) << "duty cycle";
    EXPECT_EQ(b[4], 26);
    EXPECT_EQ(b[5], 28);
    EXPECT_EQ(b[6], 5);
    EXPECT_EQ(b[7], 3);
    EXPECT_EQ(b[8], 0);
    EXPECT_EQ(b[9], 0);
    EXPECT_EQ(b[10], 0x00) << "integration 60 ms";
    EXPECT_EQ(b[11], 0x3C);
    // The program's senders all put the speed index most significant byte first.
    EXPECT_EQ(b[12], 0);
    EXPECT_EQ(b[13], 19);
    EXPECT_EQ(b[14], 0x01);
    EXPECT_EQ(b[15], 0x02);
    // The readings, piston position and piston speed set in the last packet are not echoed.
    for (int i = 16; i <= 54; ++i) EXPECT_EQ(b[i], 0) << "byte " << i;
    EXPECT_EQ(b[55], 0x03);
    EXPECT_EQ(b[56], 0x04);
    EXPECT_EQ(b[57], 0x05);
    EXPECT_EQ(b[58], 0x06);
    // The checksum covers bytes 0 to 58 and sits right after them.
    EXPECT_EQ(b[59], Crc7Of(b.data(), 59));
    Cmd0SettingsPacket back;
    EXPECT_TRUE(IsValidCmd0Packet(b.data(), back)) << "the controller takes it";
    EXPECT_EQ(back.iScanSpeed, 19);
}

TEST(LedSetupPacket, IntegrationTimeKeptWithinTheControllersRange) {
    struct Case {
        uint16_t asked, sent;
    } cases[] = {{10, 60}, {59, 60}, {60, 60}, {300, 300}, {500, 500}, {510, 500}};
    for (const Case& c : cases)
        EXPECT_EQ(led_setup::MakeSettingsPacket(ControllerPacket(), 0.2, c.asked).uiIntegrationTime, c.sent) << c.asked;
}
