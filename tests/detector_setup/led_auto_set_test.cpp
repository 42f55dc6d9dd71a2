// LED auto-set against the simulated detector, whose counts follow the
// on-times and the sensitivity: the on-time walk and the sensitivity step,
// the step back, a detector saturated from the start, dual UV's second phase
// and a cancel in it, and the modes without channel A.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "detector_setup/led_auto_set.h"
#include "instrument/detector_protocol.h"
#include "instrument/pelko_device.h"
#include "tests/support/mode_number.h"
#include "tests/support/sim_station.h"

using instrument::PelkoDevice;
using led_setup::AutoSetEnd;
using led_setup::AutoSetResult;
using led_setup::LedAutoSet;
using station_sim::SimDevice;

namespace {

class LedAutoSetTest : public SimStationTest {
protected:
    void SetUp() override {
        SimStationTest::SetUp();
        sim_->SetLedResponse(true);
    }

    // Short frames: SAMPLE A, SAMPLE B, SOURCE A, SOURCE B.
    static LedAutoSet::Hooks Hooks(int mode) {
        LedAutoSet::Hooks h;
        h.channelA = [mode](const instrument::DetectorReading& r) -> LedAutoSet::Pair {
            if (mode == 1) return std::nullopt;
            return std::pair(r.r[0], r.r[2]);
        };
        h.channelB = [mode](const instrument::DetectorReading& r) -> LedAutoSet::Pair {
            if (mode != 2) return std::nullopt;
            return std::pair(r.r[1], r.r[3]);
        };
        return h;
    }

    AutoSetResult Run(PelkoDevice& detector, int mode, uint32_t integrationMs, LedAutoSet::Hooks hooks) {
        detector.StopStreaming();
        EXPECT_TRUE(detector.SetSamplePeriod(integrationMs, integrationMs));
        detector.SetAveraging(1);
        commandsBefore_ = sim_->Detector().commands.size();
        return LedAutoSet(detector, ModeNumber(mode), cancel_, std::move(hooks)).Run();
    }

    // The values the detector was sent with this command, in order.
    std::vector<int> Sent(uint8_t command) const {
        std::vector<int> values;
        const auto commands = sim_->Detector().commands;
        for (size_t i = commandsBefore_; i < commands.size(); ++i)
            if (commands[i].bytes.size() >= 2 && commands[i].bytes[0] == command)
                values.push_back(command == instrument::PELKO_SENSITIVITY
                                     ? commands[i].bytes[1]
                                     : instrument::PelkoTimeFromWire(commands[i].bytes[1]));
        return values;
    }

    std::atomic<bool> cancel_{false};
    size_t commandsBefore_ = 0;
};

}  // namespace

TEST_F(LedAutoSetTest, WalksTheOnTimeThenStepsTheSensitivityAndStepsBackBeforeTheTarget) {
    PelkoDevice detector(Com(SimDevice::Detector), nullptr);
    ASSERT_TRUE(detector.IsOpen());
    // 20 ms integration: at setting 7 even 20 ms stays below the target, at 6
    // (twice as sensitive) it is reached on the way up. The driver runs the
    // detector at double rate, so the shortest on-time is 2 ms.
    ASSERT_TRUE(detector.IsDoubleRate());
    int reports = 0;
    LedAutoSet::Hooks hooks = Hooks(0);
    hooks.report = [&](const led_setup::AutoSetProgress& p) {
        ++reports;
        EXPECT_GE(p.percent, 0);
        EXPECT_LE(p.percent, 100);
    };
    const AutoSetResult r = Run(detector, 0, 20, hooks);
    EXPECT_EQ(r.end, AutoSetEnd::kDone);
    EXPECT_EQ(Sent(instrument::PELKO_SENSITIVITY), (std::vector<int>{7, 6}));
    const std::vector<int> led1 = Sent(instrument::PELKO_LED1_ON_TIME);
    ASSERT_GE(led1.size(), 12u);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(led1[static_cast<size_t>(i)], 2 * i + 2) << "step " << i;
    EXPECT_EQ(led1[10], 2) << "back to the shortest on-time at setting 6";
    // Counts at setting 6 grow by about 80000 a millisecond: 12 ms reaches
    // 900000, one step back is 10.
    EXPECT_EQ(led1.back(), 10);
    EXPECT_EQ(led1[led1.size() - 2], 12);
    EXPECT_EQ(r.sensitivity, 6);
    EXPECT_EQ(r.led1OnTime, 10u);
    EXPECT_EQ(sim_->Detector().led1Ms, 10);
    EXPECT_EQ(sim_->Detector().sensitivity, 6);
    EXPECT_TRUE(sim_->Detector().streaming);
    EXPECT_GE(reports, 1);
}

TEST_F(LedAutoSetTest, AlreadySaturatedEndsAtOnceWithNothingChanged) {
    sim_->SetLedResponse(false);
    sim_->SetChannelBaseline(0, 950000);
    PelkoDevice detector(Com(SimDevice::Detector), nullptr);
    ASSERT_TRUE(detector.IsOpen());
    const AutoSetResult r = Run(detector, 0, 20, Hooks(0));
    EXPECT_EQ(r.end, AutoSetEnd::kDone);
    // The step back to setting 8 is refused: only the starting values went out.
    EXPECT_EQ(Sent(instrument::PELKO_SENSITIVITY), (std::vector<int>{7}));
    EXPECT_EQ(Sent(instrument::PELKO_LED1_ON_TIME), (std::vector<int>{2}));
    EXPECT_EQ(r.sensitivity, 7);
    EXPECT_EQ(r.led1OnTime, 2u);
    EXPECT_TRUE(sim_->Detector().streaming) << "streaming goes on after a refused step";
}

TEST_F(LedAutoSetTest, DualUvRaisesLed2InASecondPhaseAndACancelThereStopsAtOnce) {
    PelkoDevice detector(Com(SimDevice::Detector), nullptr);
    ASSERT_TRUE(detector.IsOpen());
    {
        // Without a cancel: the sensitivity stays where LED1 left it.
        const AutoSetResult r = Run(detector, 2, 40, Hooks(2));
        EXPECT_EQ(r.end, AutoSetEnd::kDone);
        EXPECT_EQ(Sent(instrument::PELKO_SENSITIVITY), (std::vector<int>{7})) << "LED1 reaches the target at 7";
        EXPECT_EQ(r.led1OnTime, 22u) << "24 ms reaches 900000 at setting 7";
        const std::vector<int> led2 = Sent(instrument::PELKO_LED2_ON_TIME);
        ASSERT_GE(led2.size(), 2u);
        EXPECT_EQ(led2.front(), 2);
        // Channel B is weaker: LED2 ends at the integration time.
        EXPECT_EQ(r.led2OnTime, 40u);
    }
    {
        // Cancelled as soon as LED2 has moved: no further LED2 step goes out.
        LedAutoSet::Hooks hooks = Hooks(2);
        hooks.report = [&](const led_setup::AutoSetProgress&) {
            if (detector.GetLed2OnTime() >= 4) cancel_ = true;
        };
        auto channelB = hooks.channelB;
        hooks.channelB = [&, channelB](const instrument::DetectorReading& reading) {
            if (detector.GetLed2OnTime() >= 4) cancel_ = true;
            return channelB(reading);
        };
        const AutoSetResult r = Run(detector, 2, 200, hooks);
        EXPECT_EQ(r.end, AutoSetEnd::kCancelled);
        EXPECT_EQ(r.led2OnTime, 4u);
        const std::vector<int> led2 = Sent(instrument::PELKO_LED2_ON_TIME);
        EXPECT_EQ(led2.back(), 4);
    }
}

// Single fluorescence has no channel A: the walk fails in its first pass and
// puts back the on-time and setting it started from (and the window).
TEST_F(LedAutoSetTest, ModesWithoutChannelAFailInTheFirstPassAndPutBackTheStart) {
    PelkoDevice detector(Com(SimDevice::Detector), nullptr);
    ASSERT_TRUE(detector.IsOpen());
    detector.StopStreaming();
    ASSERT_TRUE(detector.SetSamplePeriod(20, 20));
    ASSERT_TRUE(detector.SetSensitivity(5));
    ASSERT_TRUE(detector.SetLed1OnTime(6, -1));
    detector.SetAveraging(4);
    commandsBefore_ = sim_->Detector().commands.size();
    const AutoSetResult r = LedAutoSet(detector, ModeNumber(1), cancel_, Hooks(1)).Run();
    EXPECT_EQ(r.end, AutoSetEnd::kFailed);
    EXPECT_TRUE(r.restored);
    EXPECT_EQ(Sent(instrument::PELKO_LED1_ON_TIME), (std::vector<int>{2, 6}));
    EXPECT_EQ(Sent(instrument::PELKO_SENSITIVITY), (std::vector<int>{7, 5}));
    EXPECT_EQ(r.led1OnTime, 6u);
    EXPECT_EQ(r.sensitivity, 5);
    EXPECT_EQ(sim_->Detector().led1Ms, 6);
    EXPECT_EQ(sim_->Detector().sensitivity, 5);
    EXPECT_EQ(detector.GetAveraging(), 4);
}

TEST(LedAutoSetProgress, IsTheShareOfTheTargetAtMost100) {
    const struct {
        double sample, source;
        int percent;
    } cases[] = {{0, 0, 0}, {450000, 10, 50}, {10, 899999, 99}, {900000, 0, 100}, {1044175, 1044175, 100}, {-5, -5, 0}};
    for (const auto& c : cases) EXPECT_EQ(LedAutoSet::ProgressPercent(c.sample, c.source), c.percent) << c.sample;
}
