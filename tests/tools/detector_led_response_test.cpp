// The simulated detector's counts follow the LED timing the driver sets:
// more on-time and a more sensitive (lower) setting give more counts, up to the converter's
// full scale; a cycle shorter than the on-time limits the light.
#include <gtest/gtest.h>

#include "instrument/pelko_device.h"
#include "platform/clock.h"
#include "tests/support/sim_station.h"

using instrument::PelkoDevice;
using station_sim::SimDevice;

namespace {

class DetectorLedResponse : public SimStationTest {
protected:
    // Sample A (LED1) and sample B (LED2) averaged with this timing.
    std::pair<double, double> Counts(PelkoDevice& detector, int led1, int led2, int sensitivity, int cycle = 100) {
        detector.StopStreaming();
        EXPECT_TRUE(detector.SetSamplePeriod(cycle, 100));
        EXPECT_TRUE(detector.SetLed1OnTime(led1, -1));
        EXPECT_TRUE(detector.SetLed2OnTime(led2, -1));
        EXPECT_TRUE(detector.SetSensitivity(sensitivity));
        EXPECT_TRUE(detector.StartStreaming());
        instrument::DetectorReading r;
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(detector.ReadAveragedSample(r));  // past the old timing's frames
        return {r.r[0], r.r[1]};
    }
};

}  // namespace

TEST_F(DetectorLedResponse, CountsFollowOnTimeSensitivityAndSaturate) {
    sim_->SetLedResponse(true);
    PelkoDevice detector(Com(SimDevice::Detector), nullptr);
    ASSERT_TRUE(detector.IsOpen());
    detector.SetAveraging(1);
    const struct {
        int led1, led2, sensitivity, cycle;
        double sampleA, sampleB;  // as a share of the reading at 10 ms and sensitivity 7
    } cases[] = {
        {20, 4, 7, 100, 2.0, 0.4},
        {10, 10, 6, 100, 2.0, 2.0},  // one setting lower: twice as sensitive
        {40, 2, 7, 100, -1, 0.2},  // full scale: saturated
        {40, 40, 7, 20, 2.0, 2.0},  // the cycle limits the light
        {0, 10, 7, 100, 0, 1.0},
    };
    const auto [a10, b10] = Counts(detector, 10, 10, 7);
    EXPECT_GT(a10, 300000);
    EXPECT_GT(b10, 30000);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.led1 << "/" << c.led2 << " ms, sensitivity " << c.sensitivity
                                        << ", cycle " << c.cycle);
        const auto [a, b] = Counts(detector, c.led1, c.led2, c.sensitivity, c.cycle);
        // The reading path takes a small offset off every count.
        if (c.sampleA < 0)
            EXPECT_GE(a, 1048575 - 10000) << "saturated";
        else
            EXPECT_NEAR(a, c.sampleA * a10, a10 * 0.03 + 5000);
        EXPECT_NEAR(b, c.sampleB * b10, b10 * 0.03 + 5000);
    }
    EXPECT_EQ(sim_->Detector().led1Ms, 0);
    EXPECT_EQ(sim_->Detector().sensitivity, 7);
}

TEST_F(DetectorLedResponse, OffTheConfiguredSignalStays) {
    sim_->SetLedResponse(false);
    PelkoDevice detector(Com(SimDevice::Detector), nullptr);
    ASSERT_TRUE(detector.IsOpen());
    detector.SetAveraging(1);
    ASSERT_TRUE(detector.SetLed1OnTime(40, -1));
    ASSERT_TRUE(detector.StartStreaming());
    instrument::DetectorReading r;
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(detector.ReadAveragedSample(r));
    EXPECT_NEAR(r.r[0], 400000, 10000) << "as configured, whatever the on-time";
}

namespace {
// The simulator with the options `./run` starts it with.
class DetectorLedResponseAsRun : public DetectorLedResponse {
protected:
    station_sim::SimOptions Options() override { return {}; }
};
}  // namespace

TEST_F(DetectorLedResponseAsRun, CountsFollowTheOnTimeUnlessAskedOtherwise) {
    PelkoDevice detector(Com(SimDevice::Detector), nullptr);
    ASSERT_TRUE(detector.IsOpen());
    detector.SetAveraging(1);
    const auto [a10, b10] = Counts(detector, 10, 10, 7);
    const auto [a20, b20] = Counts(detector, 20, 10, 7);
    EXPECT_NEAR(a20, 2 * a10, a10 * 0.03 + 5000);
    EXPECT_NEAR(b20, b10, b10 * 0.03 + 5000);
}
