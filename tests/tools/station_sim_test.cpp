// The simulator's own behaviour: controller menus, piston travel between the
// limit switches, valves, the ports file across unplug and replug, the frame
// pace of the detector and the command-line program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "instrument/controller_packet.h"
#include "instrument/detector_protocol.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/ftdi_link.h"
#include "platform/serial_ports_file.h"
#include "tests/support/sim_station.h"

using namespace instrument;
using station_sim::SimDevice;

namespace {

class StationSimTest : public SimStationTest {
protected:
    std::unique_ptr<platform::FtdiLink> Open(SimDevice kind) {
        auto link = platform::FtdiLink::OpenBySerialNumber(sim_->Port(kind).serialNumber);
        if (link) link->SetTimeouts(100, 100);
        return link;
    }
    // The detector's link, streaming on an LED cycle of cycleMs (null when
    // it does not start).
    std::unique_ptr<platform::FtdiLink> StartStreaming(int cycleMs) {
        auto link = Open(SimDevice::Detector);
        const uint8_t cycle[] = {PELKO_LED_CYCLE, PelkoTimeToWire(cycleMs), PELKO_START_STREAMING};
        size_t n = 0;
        if (!link || !link->Write(cycle, sizeof cycle, n) || !WaitFor([&] { return sim_->Detector().streaming; }))
            return nullptr;
        return link;
    }
    // A settings packet sent in SETUP, once the simulator took it.
    bool SendSettings(platform::FtdiLink& link, Cmd0SettingsPacket s) {
        s.ucATODGain = 1;
        s.uiIntegrationTime = 100;
        const Cmd0Bytes b = EncodeCmd0(s);
        size_t n = 0;
        const int before = sim_->Controller().settingsPacketsAccepted;
        return link.Write(b.data(), b.size(), n) &&
               WaitFor([&] { return sim_->Controller().settingsPacketsAccepted == before + 1; });
    }
    // Sends a key and returns the menu state of the reply (0 without one).
    int Key(platform::FtdiLink& link, uint8_t key, uint8_t value = 0) {
        link.Purge(platform::kFtdiPurgeRx);
        const Cmd1Bytes b = EncodeCmd1(MakeKeyPacket(key, 10, value));
        size_t n = 0;
        if (!link.Write(b.data(), b.size(), n)) return 0;
        std::vector<uint8_t> got;
        for (int i = 0; i < 30; ++i) {
            uint8_t chunk[10];
            if (!link.Read(chunk, sizeof chunk, n)) return 0;
            got.insert(got.end(), chunk, chunk + n);
            size_t at = 0;
            Cmd1KeyPacket reply;
            if (FindCmd1Packet(got.data(), got.size(), at, reply)) return reply.ucUVMenuStatus;
        }
        return 0;
    }
};

}  // namespace

TEST_F(StationSimTest, MenusFollowTheKeys) {
    auto link = Open(SimDevice::Controller);
    ASSERT_TRUE(link);
    struct Step {
        uint8_t key;
        int menu;
    } steps[] = {{NO_KEY, 10}, {KEY_3, 10}, {KEY_1, 11}, {KEY_3, 12}, {KEY_5, 11},
                 {KEY_2, 18}, {KEY_5, 11}, {KEY_5, 10}, {KEY_5, 10}};
    for (const auto& s : steps) EXPECT_EQ(Key(*link, s.key), s.menu) << int(s.key);
    const auto rec = sim_->Controller();
    ASSERT_EQ(rec.keys.size(), 8u);  // status queries are not key presses
    EXPECT_EQ(rec.keys[1].menuBefore, 10);
    EXPECT_EQ(rec.keys[1].menuAfter, 11);
}

TEST_F(StationSimTest, PistonStopsAtTheLimitSwitches) {
    sim_->SetLowerLimit(400);
    sim_->SetPistonPosition(100);
    auto link = Open(SimDevice::Controller);
    ASSERT_TRUE(link);
    ASSERT_EQ(Key(*link, KEY_1), 11);
    // A fast scan speed so the travel takes a moment.
    Cmd0SettingsPacket s;
    s.iScanSpeed = 1500;
    ASSERT_TRUE(SendSettings(*link, s));
    ASSERT_EQ(Key(*link, KEY_3), 12);
    ASSERT_EQ(Key(*link, KEY_4), 12);  // down at the scan speed
    ASSERT_TRUE(WaitFor([&] { return sim_->Controller().atLowerLimit; }));
    EXPECT_EQ(sim_->Controller().pistonPos, 400);
    EXPECT_EQ(sim_->Controller().pistonSpeed, 0);
    ASSERT_EQ(Key(*link, KEY_3), 12);  // up to the upper limit switch
    ASSERT_TRUE(WaitFor([&] { return sim_->Controller().atUpperLimit; }));
    EXPECT_EQ(sim_->Controller().pistonPos, 0);
}

// A quick approach goes down fast until 4 mm short of the scan distance set
// (counted from the zero KEY_2 took), then at the set speed; its packets and
// record still give the set speed.
TEST_F(StationSimTest, QuickApproachKeepsTheSetSpeedForItsLastFourMillimetres) {
    sim_->SetPistonPosition(200);
    sim_->SetQuickApproach(4000);
    auto link = Open(SimDevice::Controller);
    ASSERT_TRUE(link);
    ASSERT_EQ(Key(*link, KEY_1), 11);
    Cmd0SettingsPacket s;
    s.iScanSpeed = 255;  // 2.56 mm/s
    s.uiScanDist = *EncodeScanDistance(10.0);
    ASSERT_TRUE(SendSettings(*link, s));
    ASSERT_EQ(Key(*link, KEY_3), 12);
    ASSERT_EQ(Key(*link, KEY_2), 12);  // zero at 2 mm
    const uint32_t start = platform::TimeMs();
    ASSERT_EQ(Key(*link, KEY_4), 12);
    // 5 mm at the set speed takes 1.95 s.
    ASSERT_TRUE(WaitFor([&] { return sim_->Controller().pistonPos >= 700; }, 5000));
    EXPECT_LT(platform::TimeMs() - start, 1500u) << "the quick part";
    EXPECT_EQ(sim_->Controller().pistonSpeed, 255);
    // Past 6 mm below the zero: the set speed, 2.5 mm in no less than 0.97 s.
    ASSERT_TRUE(WaitFor([&] { return sim_->Controller().pistonPos >= 850; }, 5000));
    const uint32_t slowFrom = platform::TimeMs();
    const int slowAt = sim_->Controller().pistonPos;
    ASSERT_LE(slowAt, 900);
    ASSERT_TRUE(WaitFor([&] { return sim_->Controller().pistonPos >= slowAt + 250; }, 5000));
    EXPECT_GE(platform::TimeMs() - slowFrom, 950u) << "the last millimetres at the set speed";
    sim_->SetQuickApproach(0);
}

TEST_F(StationSimTest, SettingsOnlyInSetupAndValvesTimed) {
    auto link = Open(SimDevice::Controller);
    ASSERT_TRUE(link);
    Cmd0SettingsPacket s;
    s.uiScanDist = 4321;
    const Cmd0Bytes b = EncodeCmd0(s);
    size_t n = 0;
    ASSERT_TRUE(link->Write(b.data(), b.size(), n));  // in MAIN: refused
    ASSERT_TRUE(WaitFor([&] { return sim_->Controller().settingsPacketsRejected == 1; }));
    EXPECT_NE(sim_->Controller().settings.uiScanDist, 4321);

    EXPECT_EQ(Key(*link, KEY_6, 3), 10);  // air for 0.3 s
    EXPECT_TRUE(sim_->Controller().airOpen);
    ASSERT_TRUE(WaitFor([&] { return !sim_->Controller().airOpen; }, 2000));
    EXPECT_EQ(Key(*link, KEY_7, 0), 10);
    const auto rec = sim_->Controller();
    ASSERT_EQ(rec.valves.size(), 2u);
    EXPECT_EQ(rec.valves[0].durationMs, 300u);
    EXPECT_EQ(rec.valves[1].key, KEY_7);
    EXPECT_FALSE(rec.rinseOpen);
}

TEST_F(StationSimTest, PortsFileFollowsUnplugAndReplug) {
    const std::string file = sim_->PortsFilePath();
    const int port = Index(SimDevice::Detector);
    ASSERT_EQ(platform::ReadPortsFile(file).size(), 5u);
    ASSERT_TRUE(sim_->Unplug(port));
    auto ports = platform::ReadPortsFile(file);
    ASSERT_EQ(ports.size(), 4u);
    for (const auto& p : ports) EXPECT_NE(p.serialNumber, "SIMPLK01");
    ASSERT_TRUE(sim_->Replug(port));
    ports = platform::ReadPortsFile(file);
    ASSERT_EQ(ports.size(), 5u);
    EXPECT_EQ(sim_->Port(SimDevice::Detector).comNumber, 6);
    sim_->Stop();
    EXPECT_FALSE(platform::FileExists(file));
}

TEST_F(StationSimTest, DetectorStreamsTwoFramesPerCycle) {
    auto link = StartStreaming(10);
    ASSERT_TRUE(link);
    // Counted over the time that really passed: a loaded machine oversleeps.
    uint32_t start = platform::TimeMs();
    const uint64_t before = sim_->Detector().framesSent;
    platform::SleepMs(500);
    const uint64_t frames = sim_->Detector().framesSent - before;
    // A 10 ms cycle: a frame every 5 ms. A busy machine may run the
    // simulator late; it catches up in bursts.
    EXPECT_GE(frames, 50u);
    EXPECT_LE(frames, (platform::TimeMs() - start) / 5 + 20u);
    // Bytes on the line never exceed 230400 baud.
    start = platform::TimeMs();
    link->Purge(platform::kFtdiPurgeRx);
    platform::SleepMs(200);
    const size_t bytes = link->BytesAvailable();
    EXPECT_LE(bytes, 23040u * (platform::TimeMs() - start) / 1000 + 18u);
}

// Frames unread for seconds fill the line; beyond it only the adapter's own
// small buffer holds more. A purge then leaves almost nothing old to read.
TEST_F(StationSimTest, APurgeDropsTheFramesTheDetectorStillHeld) {
    constexpr uint32_t kOld = 1000, kNew = 90000;
    sim_->SetChannelBaseline(0, kOld);
    // A 2 ms cycle fills the line's buffer, then the adapter's.
    auto link = StartStreaming(2);
    ASSERT_TRUE(link);
    platform::SleepMs(2500);
    sim_->SetChannelBaseline(0, kNew);
    ASSERT_TRUE(link->Purge(platform::kFtdiPurgeRx));

    std::vector<uint8_t> got;
    size_t n = 0;
    const uint32_t start = platform::TimeMs();
    while (platform::TimeMs() - start < 500) {
        uint8_t chunk[512];
        ASSERT_TRUE(link->Read(chunk, sizeof chunk, n));
        got.insert(got.end(), chunk, chunk + n);
    }
    const size_t length = static_cast<size_t>(IdentifyDetectorFirmware(sim_->Detector().version).frameLength);
    int oldFrames = 0, newFrames = 0;
    for (size_t at = 0; at + length <= got.size();) {
        DetectorReading reading;
        if (!DecodeDetectorFrame(&got[at], length, reading)) {
            ++at;
            continue;
        }
        (reading.r[0] == kNew ? newFrames : oldFrames) += 1;
        at += length;
    }
    // Before the mend, all of the half second was frames held from before.
    EXPECT_GT(newFrames, 20);
    EXPECT_LT(oldFrames, newFrames);
}

TEST(StationSimProgram, WritesPortsFileAndStopsCleanly) {
    const std::string folder = platform::JoinPath(TEST_OUTPUT_DIR, "sim_program");
    platform::RemoveFolderTree(folder);
    const std::string file = platform::JoinPath(folder, platform::kPortsFileName);
    const std::string command =
        std::string(SIM_BINARY) + " --folder '" + folder + "' --duration-ms 1000 </dev/null >/dev/null 2>&1 &";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const uint32_t start = platform::TimeMs();
    while (!platform::FileExists(file) && platform::TimeMs() - start < 5000) platform::SleepMs(10);
    ASSERT_TRUE(platform::FileExists(file));
    const auto ports = platform::ReadPortsFile(file);
    ASSERT_EQ(ports.size(), 5u);
    EXPECT_EQ(ports[0].comNumber, 5);
    while (platform::FileExists(file) && platform::TimeMs() - start < 10000) platform::SleepMs(20);
    EXPECT_FALSE(platform::FileExists(file));
}
