// The scan run's controller sequences against the simulated controller: the
// drive up, the approach to the top of the tube, the scan travel with its
// pause and resume, the knob and the speed, and each ending in a clear
// failure on a pulled cable, then working again once it is back.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <stop_token>
#include <thread>
#include <vector>
#include <algorithm>

#include "instrument/controller_sequences.h"
#include "instrument/vek_device.h"
#include "instrument/vek_menus.h"
#include "platform/file_system.h"
#include "platform/text_file.h"
#include "tests/support/sim_station.h"

using namespace instrument;
using station_sim::SimDevice;

namespace {

class ControllerSequencesTest : public SimStationTest {
protected:
    void SetUp() override {
        SimStationTest::SetUp();
        ASSERT_TRUE(
            platform::AtomicReplace(platform::JoinPath(folder_, "prefs.cfg"), "[prefs]\r\nbaudrate 115200\r\n"));
        SetVekWarningHandler([](const std::string&) {});
        vek = std::make_unique<VekDevice>(folder_, Com(SimDevice::Controller), 115200, 2, nullptr);
        ASSERT_TRUE(vek->IsOpen());
    }
    void TearDown() override {
        vek.reset();
        SetVekWarningHandler(nullptr);
        SimStationTest::TearDown();
    }
    // Sends settings with this speed (hundredths) and scan distance; the
    // controller must echo them.
    void SendSettings(int16_t speedField, double distanceMm) {
        const SetupRead setup = EnterSetupAndRead(*vek, 3000, none);
        ASSERT_EQ(setup.step, SetupStep::kDone);
        Cmd0SettingsPacket s = setup.settings;
        s.iScanSpeed = speedField;
        s.uiScanDist = *EncodeScanDistance(distanceMm);
        ASSERT_TRUE(SendSettingsPacket(s, vek.get()));
        ASSERT_EQ(sim_->Controller().settings.iScanSpeed, speedField);
    }
    bool Moving() { return sim_->Controller().pistonSpeed != 0; }

    std::unique_ptr<VekDevice> vek;
    std::stop_token none;
};

}  // namespace

TEST_F(ControllerSequencesTest, DriveUpReachesTheUpperLimit) {
    sim_->SetPistonPosition(1500);
    sim_->SetManualUpSpeed(2000);
    ASSERT_EQ(StartDriveUp(*vek), DriveStep::kDone);
    EXPECT_EQ(sim_->Controller().menuState, VEK_MSCN);
    ASSERT_TRUE(WaitFor([&] { return vek->IsAtUpperLimit(); }, 10000));
    EXPECT_EQ(sim_->Controller().pistonPos, 0);
    // The data packets on the way up carried the position.
    const std::optional<Cmd2DataPacket> data = ReadDataWithin(*vek, 3000, none);
    ASSERT_TRUE(data);
    EXPECT_EQ(PistonPositionMm(data->uiPistonPos), 0.0);
}

TEST_F(ControllerSequencesTest, ApproachGoesDownAndZeroesWhereItStopped) {
    sim_->SetLowerLimit(9000);
    SendSettings(kApproachSpeedField, 5.0);
    ASSERT_EQ(StartApproach(*vek, 100), ApproachStep::kDone);
    EXPECT_EQ(sim_->Controller().menuState, VEK_MSCN);
    ASSERT_TRUE(WaitFor([&] { return Moving() && sim_->Controller().pistonPos > 100; }, 5000));
    EXPECT_EQ(sim_->Controller().pistonSpeed, kApproachSpeedField);
    // The watch follows it to 1 mm short of the top, the positions rising.
    std::vector<double> seen;
    ASSERT_EQ(WatchApproach(*vek, 3.0, 3000, {}, [&](double p) { seen.push_back(p); }, none),
              ApproachWatch::kArrived);
    ASSERT_FALSE(seen.empty());
    EXPECT_GE(seen.back(), 2.0);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    // Still moving when the approach ends: stopped, and its position is zero.
    ASSERT_TRUE(Moving());
    ASSERT_EQ(ZeroAtTopOfTube(*vek), ApproachStep::kDone);
    EXPECT_FALSE(Moving());
    const int stoppedAt = sim_->Controller().pistonPos;
    EXPECT_GT(stoppedAt, 100);
    ASSERT_TRUE(WaitFor(
        [&] {
            const std::optional<Cmd2DataPacket> data = ReadDataOnce(*vek);
            // The zero is taken at the stopped position, give or take the
            // one hundredth the controller rounds to.
            return data && std::abs(PistonPositionMm(data->uiPistonPos)) <= 0.01;
        },
        3000));
    EXPECT_EQ(sim_->Controller().pistonPos, stoppedAt) << "a stopped piston is not started again";
}

// A STOP during the approach ends the watch at once; a stopped piston is
// not started again by the halt (KEY_4 would start it), and a silent
// controller ends the watch after its silence.
TEST_F(ControllerSequencesTest, ApproachWatchEndsOnStopAndOnSilence) {
    sim_->SetLowerLimit(9000);
    SendSettings(kApproachSpeedField, 40.0);
    ASSERT_EQ(StartApproach(*vek, 100), ApproachStep::kDone);
    std::stop_source stop;
    std::jthread stopper([&] {
        platform::SleepMs(400);
        stop.request_stop();
    });
    const uint32_t start = platform::TimeMs();
    EXPECT_EQ(WatchApproach(*vek, 30.0, 3000, {}, {}, stop.get_token()), ApproachWatch::kStopped);
    EXPECT_LT(platform::TimeMs() - start, 700u);
    ASSERT_TRUE(StopTravel(*vek));
    EXPECT_FALSE(Moving());
    ASSERT_TRUE(StopTravel(*vek));
    platform::SleepMs(300);
    EXPECT_FALSE(Moving()) << "a second halt leaves it standing";

    sim_->Stall(Index(SimDevice::Controller), 2000);
    const uint32_t stalled = platform::TimeMs();
    EXPECT_EQ(WatchApproach(*vek, 30.0, 500, {}, {}, none), ApproachWatch::kSilent);
    EXPECT_LT(platform::TimeMs() - stalled, 1500u);
}

TEST_F(ControllerSequencesTest, ScanTravelPausesKeepsItsEndAndResumes) {
    sim_->SetLowerLimit(9000);
    SendSettings(500, 40.0);
    ASSERT_TRUE(StartScanTravel(*vek));
    EXPECT_EQ(sim_->Controller().menuState, VEK_4SCN);
    ASSERT_TRUE(WaitFor([&] { return sim_->Controller().scanning && sim_->Controller().pistonPos > 200; }, 5000));

    // PAUSE: SETUP ends the travel and its settings tell the distance left.
    ASSERT_TRUE(StopTravel(*vek));
    EXPECT_FALSE(Moving());
    const std::optional<Cmd0SettingsPacket> paused = ReadSettingsWithin(*vek, 5000, none);
    ASSERT_TRUE(paused);
    const double at = PistonPositionMm(paused->uiPistonPos);
    EXPECT_GT(at, 2.0);
    EXPECT_DOUBLE_EQ(ScanDistanceLeftMm(*paused, DecodeScanDistance(paused->uiScanDist)), 40.0 - at);
    EXPECT_DOUBLE_EQ(ScanDistanceLeftMm(*paused, at - 1.0), 0.0) << "never below 0";

    // RESUME from SETUP: back in 4SCN and moving.
    ASSERT_TRUE(ResumeScanTravel(*vek));
    EXPECT_EQ(sim_->Controller().menuState, VEK_4SCN);
    ASSERT_TRUE(WaitFor([&] { return Moving(); }));
    ASSERT_TRUE(HaltPiston(*vek));
    EXPECT_FALSE(Moving());
}

TEST_F(ControllerSequencesTest, KnobIsReadFromTheSettingsPackets) {
    struct Case {
        uint8_t knob;
        KnobReading reading;
    };
    ASSERT_TRUE(vek->GoToSetupMenu());
    for (const Case& c : {Case{kKnobCounterclockwise, KnobReading::kCounterclockwise}, Case{64, KnobReading::kTurned},
                          Case{255, KnobReading::kTurned}, Case{kKnobUnreported, KnobReading::kNotReported}}) {
        SCOPED_TRACE(int(c.knob));
        sim_->SetKnob(c.knob);
        vek->Purge();  // packets of the knob before
        EXPECT_EQ(ReadKnob(*vek, 2000, none), c.reading);
    }
    // A stop asked for ends the read at once, with nothing read.
    std::stop_source stop;
    stop.request_stop();
    sim_->SetKnob(64);
    EXPECT_EQ(ReadKnob(*vek, 60000, stop.get_token()), KnobReading::kNotReported);
    EXPECT_FALSE(ReadSettingsWithin(*vek, 60000, stop.get_token()));
    EXPECT_FALSE(ReadDataWithin(*vek, 60000, stop.get_token()));
}

TEST(ControllerSequences, PistonSpeedIsCheckedAndEncoded) {
    Cmd0SettingsPacket settings;
    settings.uiScanDist = 1234;
    settings.uiIntegrationTime = 7;
    struct Case {
        double speed;
        std::optional<int16_t> field;
    };
    for (const Case& c : {Case{0.0, std::nullopt}, Case{-1.0, std::nullopt}, Case{6.51, std::nullopt},
                          Case{std::numeric_limits<double>::quiet_NaN(), std::nullopt}, Case{6.5, int16_t{649}},
                          Case{0.02, int16_t{1}}, Case{1.0, int16_t{99}}}) {
        SCOPED_TRACE(c.speed);
        const std::optional<Cmd0SettingsPacket> packet = WithPistonSpeed(settings, c.speed);
        ASSERT_EQ(packet.has_value(), c.field.has_value());
        if (!packet) continue;
        EXPECT_EQ(packet->iScanSpeed, *c.field);
        EXPECT_EQ(packet->uiIntegrationTime, kSpeedChangeIntegrationTime);
        EXPECT_EQ(packet->uiScanDist, 1234) << "the rest kept";
    }
}

TEST_F(ControllerSequencesTest, PulledCableFailsEachStepThenWorksWhenBack) {
    const int port = Index(SimDevice::Controller);
    ASSERT_TRUE(SendIdleKey(*vek));
    ASSERT_TRUE(sim_->Unplug(port));
    EXPECT_FALSE(SendIdleKey(*vek));
    EXPECT_EQ(EnterSetupAndRead(*vek, 3000, none).step, SetupStep::kNoSetupMenu);
    EXPECT_EQ(StartDriveUp(*vek), DriveStep::kNoManualMenu);
    EXPECT_EQ(StartApproach(*vek, 100), ApproachStep::kNoManualMenu);
    EXPECT_EQ(ZeroAtTopOfTube(*vek), ApproachStep::kNoManualMenu);
    EXPECT_FALSE(StartScanTravel(*vek));
    EXPECT_FALSE(ResumeScanTravel(*vek));
    EXPECT_FALSE(HaltPiston(*vek));
    EXPECT_FALSE(StopTravel(*vek));

    // Plugged in again and reopened: the run's sequences work again.
    ASSERT_TRUE(sim_->Replug(port));
    ASSERT_TRUE(vek->Reopen());
    EXPECT_TRUE(SendIdleKey(*vek));
    sim_->SetPistonPosition(300);
    ASSERT_EQ(StartDriveUp(*vek), DriveStep::kDone);
    ASSERT_TRUE(WaitFor([&] { return vek->IsAtUpperLimit(); }, 10000));
    SendSettings(500, 20.0);
    ASSERT_TRUE(StartScanTravel(*vek));
    EXPECT_TRUE(WaitFor([&] { return sim_->Controller().scanning; }));
}

TEST_F(ControllerSequencesTest, GarbledRepliesAreRetriedOrReported) {
    const int port = Index(SimDevice::Controller);
    // Every reply spoiled: the scan menu is never confirmed, and no key goes.
    sim_->CorruptChecks(port, 1000);
    EXPECT_FALSE(StartScanTravel(*vek));
    EXPECT_FALSE(sim_->Controller().scanning);
    sim_->CorruptChecks(port, 0);
    // Garbage on the line before the walk: the sequence still goes through.
    SendSettings(500, 20.0);
    sim_->InjectGarbage(port, 300);
    ASSERT_TRUE(StartScanTravel(*vek));
    EXPECT_TRUE(WaitFor([&] { return sim_->Controller().scanning; }));
}
