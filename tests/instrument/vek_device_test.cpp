// The controller driver and the menu functions against the simulated
// controller: walks, settings, manual travel between the limit switches,
// valves, auto mode, the receive ring, and faults ending in a clean failure.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "instrument/controller_packet.h"
#include "instrument/pelko_device.h"
#include "instrument/vek_device.h"
#include "instrument/vek_menus.h"
#include "platform/clock.h"
#include "platform/ftdi_link.h"
#include "platform/pseudo_terminal.h"
#include "platform/text_file.h"
#include "tests/support/sim_station.h"

using namespace instrument;
using station_sim::SimDevice;

namespace {

// Runs a VekDevice against the simulated controller and collects the warnings the driver raises.
// The base fixture supplies folder_ and sim_, so its SetUp goes first and its TearDown last.
class VekDeviceTest : public SimStationTest {
protected:
    void SetUp() override {
        SimStationTest::SetUp();
        ASSERT_TRUE(platform::AtomicReplace(platform::JoinPath(folder_, "prefs.cfg"), "[prefs]\r\nbaudrate 115200\r\n"));
        SetVekWarningHandler([this](const std::string& text) { warnings_.push_back(text); });
    }
    void TearDown() override {
        // The handler captured this fixture; left in place, it would write into a destroyed object
        // at the next warning.
        SetVekWarningHandler(nullptr);
        SimStationTest::TearDown();
    }
    // The baud rate is the one written to prefs.cfg in SetUp. The version is queried while the
    // device is made, so a test that wants another version or a quiet start must arrange it before
    // this call.
    std::unique_ptr<VekDevice> MakeDevice() {
        return std::make_unique<VekDevice>(folder_, Com(SimDevice::Controller), 115200, 2, nullptr);
    }
    // Host state bytes of the key presses the controller saw.
    std::vector<std::pair<int, int>> Keys() {
        // Reduced to plain pairs, so a whole walk can be compared with one list, order included.
        std::vector<std::pair<int, int>> keys;
        for (const auto& k : sim_->Controller().keys) keys.emplace_back(k.key, k.stateByte);
        return keys;
    }
    std::vector<std::string> warnings_;
};

}  // namespace

TEST_F(VekDeviceTest, MenuWalksSendTheRightKeysAndStateBytes) {
    // A bare link and a lock of the test's own, without a VekDevice, so the menu functions are
    // checked by themselves.
    auto link = OpenFtdiByComPort(Com(SimDevice::Controller), folder_);
    ASSERT_TRUE(link);
    VekLock lock;
    EXPECT_TRUE(PingVek(link.get()));
    EXPECT_EQ(GetVekMenuState(link.get(), &lock), VEK_MAIN);

    ASSERT_TRUE(GoToVek4Scn(link.get(), &lock));
    EXPECT_EQ(sim_->Controller().menuState, VEK_4SCN);
    // KEY_1 to SETUP, then KEY_2 with the state read before the walk (10).
    EXPECT_EQ(Keys(), (std::vector<std::pair<int, int>>{{KEY_1, 10}, {KEY_2, 10}}));

    ASSERT_TRUE(GoToVekSetup(link.get(), &lock));  // from 4SCN: KEY_5 with state 18
    EXPECT_EQ(Keys().back(), (std::pair<int, int>{KEY_5, 18}));
    // State bytes follow the menu a key is pressed in: 10 was read at MAIN, 18 at 4SCN, and 11
    // goes out with KEY_3 from SETUP.
    ASSERT_TRUE(GoToVekMscn(link.get(), &lock));
    EXPECT_EQ(sim_->Controller().menuState, VEK_MSCN);
    EXPECT_EQ(Keys().back(), (std::pair<int, int>{KEY_3, 11}));
    ASSERT_TRUE(GoToVekMain(link.get(), &lock));
    EXPECT_EQ(sim_->Controller().menuState, VEK_MAIN);
    EXPECT_TRUE(GoToVekMain(link.get(), &lock));  // already there: no key
    // KEY_5 is the last press of the walk from MSCN back to MAIN.
    EXPECT_EQ(Keys().back().first, KEY_5);
    EXPECT_EQ(OpenFtdiByComPort(99, folder_), nullptr);
}

TEST_F(VekDeviceTest, MenuVersionGivesTextAndWarnings) {
    struct Case {
        // 26 is the matching version. 24 and 25 both count as older but have texts of their own,
        // and 27 stands for the newer side.
        uint8_t version;
        const char* text;
        bool older, newer;
    } cases[] = {{26, "4.210", false, false}, {24, "4.202 or earlier", true, false},
                 {25, "4.207", true, false},  {27, "Higher than 4.210", false, true}};
    for (const auto& c : cases) {
        // The fixture keeps warnings for the whole test, so the list is emptied for each version;
        // otherwise the size check below would count those of earlier rounds.
        warnings_.clear();
        sim_->SetMenuVersion(c.version);
        auto vek = MakeDevice();
        ASSERT_TRUE(vek->IsOpen());
        EXPECT_EQ(vek->FirmwareVersionText(), c.text);
        EXPECT_EQ(vek->FirmwareOlder(), c.older);
        EXPECT_EQ(vek->FirmwareNewer(), c.newer);
        EXPECT_EQ(warnings_.size(), (c.older || c.newer) ? 1u : 0u) << int(c.version);
        if (c.older) EXPECT_EQ(warnings_[0], "Warning: UV unit firmware should be upgraded to match Nivora software!");
        if (c.newer) EXPECT_EQ(warnings_[0], "Warning: Nivora software should be upgraded to match UV firmware!");
    }
    // No device is at port 42. The object is still made, and its calls return false instead of
    // needing a check by the caller first.
    VekDevice missing(folder_, 42, 115200, 2, nullptr);
    EXPECT_FALSE(missing.IsOpen());
    Cmd0SettingsPacket p;
    EXPECT_FALSE(missing.ReadCmd0Packet(p));
    EXPECT_FALSE(missing.PressKey(KEY_1));
    EXPECT_FALSE(missing.EnterAutoMode());
    EXPECT_FALSE(missing.IsInAutoMode());
}

TEST_F(VekDeviceTest, SettingsAreSentEchoedAndReadBack) {
    auto vek = MakeDevice();
    ASSERT_TRUE(vek->IsOpen());
    Cmd0SettingsPacket current;
    // Brings the controller to SETUP and fills current with the settings it holds, so the edits
    // below change a few fields of a real set and leave the others as they were.
    ASSERT_TRUE(WaitForSetupMode(current, vek.get()));
    EXPECT_EQ(sim_->Controller().menuState, VEK_SETUP);
    EXPECT_EQ(current.uiIntegrationTime, sim_->Controller().settings.uiIntegrationTime);

    current.ucATODGain = 0;  // sent as 1
    current.ucDutyCycleA = 67;
    current.uiScanDist = 0x1234;
    current.iScanSpeed = 0x0150;  // 3.36 mm/s: above 0xFF, so byte order matters
    current.uiTubeTopPistonPos = 0x0203;
    ASSERT_TRUE(SendSettingsPacket(current, vek.get()));
    const auto rec = sim_->Controller();
    // Exactly one accepted packet: the settings arrived without being sent a second time.
    EXPECT_EQ(rec.settingsPacketsAccepted, 1);
    EXPECT_EQ(rec.settings.ucATODGain, 1);
    EXPECT_EQ(rec.settings.ucDutyCycleA, 67);
    EXPECT_EQ(rec.settings.uiScanDist, 0x1234);
    EXPECT_EQ(rec.settings.iScanSpeed, 0x0150);
    EXPECT_EQ(rec.settings.uiTubeTopPistonPos, 0x0203);
    const Cmd0Bytes built = BuildSettingsPacket(current);
    // The speed goes out high byte first, so 0x0150 becomes 0x01 at place 12 and 0x50 at place 13.
    // A value below 0x100 would leave the high byte zero and show less.
    EXPECT_EQ(built[12], 0x01);
    EXPECT_EQ(built[13], 0x50);
    EXPECT_EQ(built[6], 1);
    // The test has read no packet since sending, yet the driver's last Cmd0 already carries the
    // new speed.
    ASSERT_TRUE(vek->GetLastCmd0());
    EXPECT_EQ(vek->GetLastCmd0()->iScanSpeed, 0x0150);
}

TEST_F(VekDeviceTest, ManualTravelStopsAtTheLimitSwitches) {
    // Positions grow downwards: the piston starts at 200, the lower limit is 600 and the upper
    // limit is 0.
    sim_->SetLowerLimit(600);
    sim_->SetPistonPosition(200);
    auto vek = MakeDevice();
    ASSERT_TRUE(vek->IsOpen());
    Cmd0SettingsPacket s;
    ASSERT_TRUE(WaitForSetupMode(s, vek.get()));
    s.iScanSpeed = 1000;  // 10 mm/s
    // The echo does not compare the speed: a field it compares changes too,
    // so only this packet's echo counts (a packet lost on a loaded machine
    // is sent again).
    s.uiScanDist = static_cast<uint16_t>(s.uiScanDist + 1);
    ASSERT_TRUE(SendSettingsPacket(s, vek.get()));
    ASSERT_EQ(sim_->Controller().settings.iScanSpeed, 1000);
    // Keys depend on the menu. In MSCN, KEY_4 drives down and KEY_3 up, whereas KEY_3 in SETUP
    // opens MSCN and KEY_4 in 4SCN starts a scan, so the menu has to be reached before the travel
    // keys are pressed.
    ASSERT_TRUE(vek->GoToMscnMenu());
    EXPECT_FALSE(vek->IsAtLowerLimit());
    EXPECT_FALSE(vek->IsAtUpperLimit());
    ASSERT_TRUE(vek->PressKey(KEY_4));
    std::vector<int> positions;
    const uint32_t start = platform::TimeMs();
    // Ends at the first packet that reports 600, or after 3 s. A failed read adds nothing and is
    // simply tried again.
    while (platform::TimeMs() - start < 3000 && (positions.empty() || positions.back() < 600)) {
        Cmd0SettingsPacket p;
        if (vek->ReadCmd0Packet(p)) positions.push_back(p.uiPistonPos);
    }
    // Several positions are needed to show the travel itself; a single packet at 600 would make
    // the order check below empty.
    ASSERT_GE(positions.size(), 3u);
    EXPECT_EQ(positions.back(), 600);
    // Equal neighbours are allowed, since two packets may report the same place; a step back
    // upwards is not.
    for (size_t i = 1; i < positions.size(); ++i) EXPECT_GE(positions[i], positions[i - 1]);
    EXPECT_TRUE(vek->IsAtLowerLimit());
    ASSERT_TRUE(vek->PressKey(KEY_3));  // up to the upper limit switch
    ASSERT_TRUE(WaitFor([&] { return vek->IsAtUpperLimit(); }, 5000));
    EXPECT_EQ(sim_->Controller().pistonPos, 0);
}

TEST_F(VekDeviceTest, ValvesAndAutoMode) {
    auto vek = MakeDevice();
    ASSERT_TRUE(vek->IsOpen());
    EXPECT_TRUE(vek->SendValveCommand(KEY_6, 25.5f));
    EXPECT_TRUE(vek->SendValveCommand(KEY_7, 0.3f));
    // KEY_5 is refused as a valve key. Durations of 25.6 s and -0.1 s are refused as well, while
    // 25.5 s above is still taken.
    EXPECT_FALSE(vek->SendValveCommand(KEY_5, 1.0f));
    EXPECT_FALSE(vek->SendValveCommand(KEY_6, 25.6f));
    EXPECT_FALSE(vek->SendValveCommand(KEY_6, -0.1f));
    auto rec = sim_->Controller();
    // Two entries, although five commands were tried: the refused ones did not reach the
    // controller.
    ASSERT_EQ(rec.valves.size(), 2u);
    EXPECT_EQ(rec.valves[0].key, KEY_6);
    EXPECT_EQ(rec.valves[0].durationMs, 25500u);
    EXPECT_TRUE(rec.airOpen);
    EXPECT_EQ(rec.valves[1].durationMs, 300u);
    // No closing command is sent. The rinse valve has to be shut again by itself once its 300 ms
    // are over.
    ASSERT_TRUE(WaitFor([&] { return !sim_->Controller().rinseOpen; }, 2000));

    ASSERT_TRUE(vek->EnterAutoMode());
    EXPECT_EQ(sim_->Controller().menuState, VEK_4SCN);
    std::string log;
    ASSERT_TRUE(platform::ReadFileBytes(platform::JoinPath(folder_, "pressKeyLog.txt"), log));
    // Searched for anywhere in the file, because the log may hold other entries around this one.
    EXPECT_NE(log.find("entering auto mode."), std::string::npos);
    ASSERT_TRUE(vek->GoToSetupMenu());
    ASSERT_TRUE(vek->EnterAutoMode());  // from SETUP: KEY_2 at once
    EXPECT_EQ(sim_->Controller().menuState, VEK_4SCN);
}

TEST_F(VekDeviceTest, WorksBesideTheDetectorDriver) {
    auto vek = MakeDevice();
    PelkoDevice detector(Com(SimDevice::Detector), nullptr);
    EXPECT_TRUE(detector.IsOpen());
    EXPECT_EQ(detector.GetVersionText(), "Tamsel 0.63");
    EXPECT_TRUE(detector.PurgeReceive());
    // Controller and detector calls alternate from here on. The last walk takes place while the
    // detector has already been told to stream, so neither driver may depend on the other being
    // idle.
    EXPECT_TRUE(vek->GoToSetupMenu());  // both links work side by side
    EXPECT_TRUE(detector.StartStreaming());
    EXPECT_TRUE(detector.ReadFrame().has_value());
    EXPECT_TRUE(vek->GoTo4ScnMenu());
}

TEST_F(VekDeviceTest, ScanStreamOfCmd3PacketsThroughGarbage) {
    auto vek = MakeDevice();
    ASSERT_TRUE(vek->GoTo4ScnMenu());
    ASSERT_TRUE(vek->PressKey(KEY_4));
    ASSERT_TRUE(WaitFor([&] { return sim_->Controller().scanning; }));
    // Drops what arrived before the faults are set up, so that old good packets do not fill the
    // count of five.
    vek->Purge();
    sim_->InjectGarbage(Index(SimDevice::Controller), 100);
    sim_->CorruptChecks(Index(SimDevice::Controller), 2);
    int packets = 0;
    const uint32_t start = platform::TimeMs();
    while (packets < 5 && platform::TimeMs() - start < 3000) {
        Cmd3ProbePacket p;
        // A failed read does not end the loop; good packets are counted until there are five or 3
        // s have passed. The reader must therefore find the start of a packet again after the
        // garbage and the spoiled checks.
        if (vek->ReadCmd3Packet(p)) ++packets;
    }
    EXPECT_EQ(packets, 5);
    ASSERT_TRUE(vek->GetLastCmd3());
    EXPECT_GT(vek->GetLastCmd3()->probeB, 0);
}

TEST_F(VekDeviceTest, FaultsEndInAClearFailure) {
    auto vek = MakeDevice();
    ASSERT_TRUE(vek->IsOpen());
    // The simulator's faults take its own index of the device, not the COM number used to open it.
    const int port = Index(SimDevice::Controller);

    // Spoiled check bytes: no reply ever counts; two queries of one reply
    // wait each, and no more (room left for a loaded machine).
    sim_->CorruptChecks(port, 1000);
    uint32_t start = platform::TimeMs();
    // 0 means that no menu state could be read.
    EXPECT_EQ(GetVekMenuState(vek->GetFtdiHandle(), &vek->CommandLock()), 0);
    // Two queries of one reply wait each, times three as slack for a slow machine.
    EXPECT_LT(platform::TimeMs() - start, 3 * 2 * kVekReplyWaitMs);
    sim_->CorruptChecks(port, 0);
    EXPECT_TRUE(vek->GoToSetupMenu());

    // A stall far longer than the reply wait fails the query within that
    // wait, then the controller answers again.
    sim_->Stall(port, 60000);
    start = platform::TimeMs();
    // The false comes from the failed query, not from the piston's place: the result alone does
    // not tell "not at the limit" from "no answer".
    EXPECT_FALSE(vek->IsAtUpperLimit());
    EXPECT_LT(platform::TimeMs() - start, 3 * kVekReplyWaitMs);
    sim_->Stall(port, 0);
    // The walk is tried repeatedly for up to 15 s, since the first tries after a stall may still
    // fail.
    ASSERT_TRUE(WaitFor([&] { return vek->GoToMscnMenu(); }, 15000));

    // Unplugged in the middle of a walk: the next step fails at once.
    std::atomic<bool> walked{true};
    // walked starts as true, so a false after the join can only be the walk's own result.
    std::thread walker([&] { walked = vek->GoTo4ScnMenu(); });
    // Gives the walk time to get under way before the port disappears.
    platform::SleepMs(30);
    sim_->Unplug(port);
    walker.join();
    EXPECT_FALSE(walked);
    start = platform::TimeMs();
    EXPECT_FALSE(vek->IsAtUpperLimit());
    EXPECT_LT(platform::TimeMs() - start, 1000u) << "not after a reply wait";
    // Plugged in again and reopened: back in business.
    ASSERT_TRUE(sim_->Replug(port));
    // The same VekDevice is used again: Reopen gives it a working link, and no new object is
    // needed.
    ASSERT_TRUE(vek->Reopen());
    EXPECT_TRUE(vek->GoToSetupMenu());
}

// A plain TEST without the simulator: the test writes each byte itself through a pseudo terminal,
// so it knows exactly where a packet lies in the ring.
TEST(VekDeviceRing, GarbageSkippingAndStraddlingTheRingEnd) {
    const std::string folder = platform::JoinPath(TEST_OUTPUT_DIR, "vek_ring");
    platform::RemoveFolderTree(folder);
    ASSERT_TRUE(platform::MakeFolders(folder));
    // These settings hold for the whole process. They make port 5 resolve through the ports file
    // written below, and the sysfs root names a folder that was not made, so adapters of the real
    // machine stay out of it.
    platform::SetSerialConfigFolder(folder);
    platform::SetSysfsRootForTest(platform::JoinPath(folder, "no-sysfs"));
    platform::PseudoTerminal pty;
    ASSERT_TRUE(pty.Open());
    ASSERT_TRUE(platform::WritePortsFile(platform::JoinPath(folder, platform::kPortsFileName),
                                         {{pty.SlavePath(), "RING1", "Vek", 5, true}}));
    // The unanswered version query may raise a warning while the device is made; the empty handler
    // swallows it.
    SetVekWarningHandler([](const std::string&) {});
    VekDevice vek(folder, 5, 115200, 0, nullptr);  // nobody answers the version query
    SetVekWarningHandler(nullptr);
    ASSERT_TRUE(vek.IsOpen());
    vek.Purge();

    // ASSERT_TRUE in a lambda leaves only the lambda, so after a failed write the test itself runs
    // on to its next check.
    auto feed = [&](const std::vector<uint8_t>& bytes) { ASSERT_TRUE(pty.Write(bytes.data(), bytes.size())); };
    auto readUntil = [&](Cmd3ProbePacket& p) {
        // One read may give up before the bytes have come through the terminal, hence the many
        // tries.
        for (int i = 0; i < 400; ++i)
            if (vek.ReadCmd3Packet(p)) return true;
        return false;
    };
    Cmd3ProbePacket sent;
    sent.probeA = 123456;
    const Cmd3Bytes packet = EncodeCmd3(sent);
    std::vector<uint8_t> stream(37, 0x11);
    stream.insert(stream.end(), packet.begin(), packet.end());
    stream.insert(stream.end(), {1, 2, 3, 4, 5});
    feed(stream);
    Cmd3ProbePacket got;
    ASSERT_TRUE(readUntil(got));
    EXPECT_EQ(got.probeA, 123456);
    EXPECT_EQ(vek.RingConsumed(), 37u + 24u);  // just past the packet; what follows stays unread

    // Fill the ring to place 4090, then a packet across its end.
    vek.Purge();
    std::vector<uint8_t> zeros(4090, 0);
    feed(zeros);
    // Zeros form no packet; the reads below merely move bytes into the ring, until 4090 have been
    // written.
    Cmd3ProbePacket p;
    while (vek.RingWritten() < 4090) vek.ReadCmd3Packet(p);
    ASSERT_EQ(vek.RingWritten(), 4090u);
    sent.probeA = -77;
    const Cmd3Bytes across = EncodeCmd3(sent);
    feed(std::vector<uint8_t>(across.begin(), across.end()));
    ASSERT_TRUE(readUntil(got));
    EXPECT_EQ(got.probeA, -77);
    // The count runs on past the ring's end and is not wrapped: 4090 + 24 = 4114.
    EXPECT_EQ(vek.RingConsumed(), 4090u + 24u);

    // Put back for tests that run later in the same process.
    platform::SetSysfsRootForTest("/sys");
    platform::SetSerialConfigFolder(platform::CurrentFolder());
}
