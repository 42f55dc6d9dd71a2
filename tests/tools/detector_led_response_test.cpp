// The simulated detector's counts follow the LED timing the driver sets:
// more on-time and more sensitivity give more counts, up to the converter's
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
    // Sample A (channel 0) and LED2's sample (channel 1) averaged with this timing.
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
        double sampleA, sampleB;  // channel 0 baseline 400000, channel 1 300000
    } cases[] = {
        {10, 10, 7, 100, 400000, 300000},
        {20, 4, 7, 100, 800000, 120000},
        {10, 10, 6, 100, 200000, 150000},
        {40, 2, 7, 100, 1048575, 60000},  // full scale: saturated
        {40, 40, 7, 20, 800000, 600000},  // the cycle limits the light
        {0, 10, 7, 100, 0, 300000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.led1 << "/" << c.led2 << " ms, sensitivity " << c.sensitivity
                                        << ", cycle " << c.cycle);
        const auto [a, b] = Counts(detector, c.led1, c.led2, c.sensitivity, c.cycle);
        EXPECT_NEAR(a, c.sampleA, c.sampleA * 0.01 + 1);
        EXPECT_NEAR(b, c.sampleB, c.sampleB * 0.01 + 1);
    }
    EXPECT_EQ(sim_->Detector().led1Ms, 0);
    EXPECT_EQ(sim_->Detector().sensitivity, 7);
}

TEST_F(DetectorLedResponse, OffByDefaultTheConfiguredSignalStays) {
    PelkoDevice detector(Com(SimDevice::Detector), nullptr);
    ASSERT_TRUE(detector.IsOpen());
    detector.SetAveraging(1);
    ASSERT_TRUE(detector.SetLed1OnTime(40, -1));
    ASSERT_TRUE(detector.StartStreaming());
    instrument::DetectorReading r;
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(detector.ReadAveragedSample(r));
    EXPECT_NEAR(r.r[0], 400000, 1);
}
