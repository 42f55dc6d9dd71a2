// The sample sources that need no device, and the positions every source
// takes from SamplePosition. The controller, detector and ZA-1 sources are
// read against the simulator in session_sim_test.cpp.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "data/calibration_constants.h"
#include "data/run_settings.h"
#include "instrument/optical_density.h"
#include "instrument/sample_position.h"
#include "instrument/serial_sample_source.h"
#include "instrument/test_file_sample_source.h"
#include "platform/clock.h"
#include "platform/file_system.h"

namespace {

using namespace instrument;

// A session's calibration: k1 = k2 = 1 on both channels.
struct UnitCalibration : SampleCalibration {
    // With both constants at 1 the O.D. is simply minus the log of sample over source, so 1000
    // counts against 10000 give exactly 1.0.
    void ApplyOd(SampleRecord& s) const override {
        CalibrationConstants k;
        k[CalibrationConstants::kK1A] = k[CalibrationConstants::kK2A] = 1.0;
        k[CalibrationConstants::kK1B] = k[CalibrationConstants::kK2B] = 1.0;
        ApplyOpticalDensity(s, &k);
    }
    double GetFluorescenceZero(int) const override { return 0.0; }
};

const RunSettings kNoRun;

// Each call to Next consumes one line of the file, good or bad, so the rows must stay in file
// order. After the last line the fifth call reads the first one again.
TEST(TestFileSource, ReadsTheFixtureAndCyclesThroughIt) {
    TestFileSampleSource source(std::string(FIXTURES_DIR) + "/instrument/testFile.txt", 0);
    ASSERT_TRUE(source.HasLines());
    struct Row {
        int result;
        // The first six values follow the column order of a line in the file; its single position
        // column fills both position slots.
        double sampleA, sourceA, odA, sampleB, sourceB, odB, position;
    } rows[] = {
        {SampleSource::kSampleOk, 100, 1000, 0.5, 200, 1000, 0.25, 1.5},
        {SampleSource::kSampleOk, 300, 1000, 0.7, 400, 1000, 0.0, 2.5},  // a bare LF ends a line too
        {SampleSource::kBadLine, 0, 0, 0, 0, 0, 0, 0},
        {SampleSource::kSampleOk, 5.5, 60, 0.125, 7, 80, 0.5, -0.25},
        {SampleSource::kSampleOk, 100, 1000, 0.5, 200, 1000, 0.25, 1.5},  // from the top again
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.position);
        SampleRecord s;
        ASSERT_EQ(source.Next(s, SampleRequest{kNoRun, true}), r.result);
        // A line that fails to parse gives no values to compare, but it has still used up its
        // turn.
        if (r.result != SampleSource::kSampleOk) continue;
        // The numbers are taken from the text as they stand. The O.D. is not computed from the
        // counts: 100 against 1000 would be 1.0 with unit constants, yet the file's 0.5 is
        // expected.
        EXPECT_EQ(s[kSlotSampleA], r.sampleA);
        EXPECT_EQ(s[kSlotSourceA], r.sourceA);
        EXPECT_EQ(s[kSlotOdA], r.odA);
        EXPECT_EQ(s[kSlotSampleB], r.sampleB);
        EXPECT_EQ(s[kSlotSourceB], r.sourceB);
        EXPECT_EQ(s[kSlotOdB], r.odB);
        EXPECT_EQ(s[kSlotPosition], r.position);
        EXPECT_EQ(s[kSlotPosition2], r.position);
        // Only the ratio is worked out on reading, 0.5 / 0.25 = 2 for the first row. A zero O.D. B
        // needs its own branch because a NaN never compares equal, not even to itself.
        if (r.odB == 0.0)
            EXPECT_TRUE(std::isnan(s[kSlotRatio]));
        else
            EXPECT_DOUBLE_EQ(s[kSlotRatio], r.odA / r.odB);
    }
    // A missing file does not make the constructor fail; it shows in HasLines and in the result of
    // Next.
    TestFileSampleSource missing(std::string(FIXTURES_DIR) + "/instrument/noSuchFile.txt", 0);
    EXPECT_FALSE(missing.HasLines());
    SampleRecord s;
    EXPECT_EQ(missing.Next(s, SampleRequest{kNoRun, false}), SampleSource::kNoSource);
}

// The same bytes give the same samples however the port splits them.
TEST(SerialSource, LinesParseTheSameInAnySplit) {
    // 4294968296 is 2^32 + 1000: no int, not a wrapped 1000.
    const std::string bytes = "1000,300,10000,3000,1234\r\n4294968296,300,10000,3000,1234\r\n12,34\r\n" +
                              std::string(300, '7') +
                              "\r\n500,50,1000,1000,-250\n\n1,2,3,4,5,6\r\n700,70,1000,1000,99";
    const UnitCalibration calibration;
    // Feeds the bytes in the given pieces and parses after each piece until only an unfinished
    // line is left. Each call uses a new source, so nothing buffered by one split can reach the
    // next.
    auto readAll = [&](const std::vector<size_t>& splits) {
        SerialSampleSource source(nullptr, calibration);
        std::vector<std::vector<double>> samples;
        std::vector<int> results;
        size_t offset = 0;
        for (size_t n : splits) {
            source.Feed(reinterpret_cast<const uint8_t*>(bytes.data()) + offset, n);
            offset += n;
            for (;;) {
                SampleRecord s;
                const int r = source.ParseLine(s);
                if (r == SampleSource::kPartialLine) break;
                results.push_back(r);
                // Every finished line leaves a result, but only good ones leave a sample, so a
                // comparison of both lists covers the order of refusals as well as the values.
                if (r == SampleSource::kSampleOk)
                    samples.push_back({s[kSlotSampleA], s[kSlotSampleB], s[kSlotSourceA], s[kSlotSourceB],
                                       s[kSlotPosition], s[kSlotPosition2], s[kSlotOdA]});
            }
        }
        // Only the 300 sevens count as dropped. The three bad lines, with the oversized number,
        // two numbers and six numbers, are reported but not counted here.
        EXPECT_EQ(source.DroppedLines(), 1);
        return std::make_pair(results, samples);
    };
    const auto whole = readAll({bytes.size()});
    // The empty line between the two line feeds gives no result at all, which is why there are six
    // results and not seven.
    EXPECT_EQ(whole.first, (std::vector<int>{SampleSource::kSampleOk, SampleSource::kBadLine, SampleSource::kBadLine,
                                             SampleSource::kLongLine, SampleSource::kSampleOk,
                                             SampleSource::kBadLine}))
        << "the last line has no end yet";
    ASSERT_EQ(whole.second.size(), 2u);
    // The fifth number on the wire is in hundredths, so 1234 becomes 12.34 in both position slots.
    // The last value is the O.D. of 1000 against 10000.
    EXPECT_EQ(whole.second[0], (std::vector<double>{1000, 300, 10000, 3000, 12.34, 12.34, 1.0}));
    EXPECT_EQ(whole.second[1][4], -2.5);

    // Pieces of one byte also part every CR from its LF, which must not produce an extra line.
    std::vector<size_t> byteByByte(bytes.size(), 1);
    EXPECT_EQ(readAll(byteByByte), whole);
    // The fixed seed gives the same splits on every run, so a failing round can be repeated.
    std::mt19937 random(23);
    for (int round = 0; round < 20; ++round) {
        std::vector<size_t> splits;
        for (size_t left = bytes.size(); left > 0;) {
            // Pieces are 1 to 40 bytes long, cut to what remains. The sizes must add up to the
            // length of the text, or Feed would read past its end.
            const size_t n = std::min<size_t>(left, 1 + random() % 40);
            splits.push_back(n);
            left -= n;
        }
        EXPECT_EQ(readAll(splits), whole) << "round " << round;
    }

    // Without a port the parser can still be fed by hand, as above, but Next has nothing to read
    // from.
    SerialSampleSource closed(nullptr, calibration);
    SampleRecord s;
    EXPECT_EQ(closed.Next(s, SampleRequest{kNoRun, false}), SampleSource::kNoSource) << "no port";
}

TEST(SamplePositionTest, SettingsPacketPlacesEachLedHalfWayThroughItsOnTime) {
    Cmd0SettingsPacket packet;
    // The expected 20.0 - 0.05 - 0.01 comes from these fields: half of the on time, 0.5 x 0.5 x
    // 0.2 s at 1 mm/s, is 0.05 mm, and a further 0.01 s at that speed is 0.01 mm.
    packet.uiPistonPos = 2000;     // 20 mm
    packet.iPistonSpeed = 99;      // 1 mm/s
    packet.ucDutyCycleA = 50;      // half the integration time
    packet.uiIntegrationTime = 200;
    SampleRecord previous;
    previous[kSlotPosition] = 7.0;
    previous[kSlotPosition2] = 8.0;
    // Bit 0 of the flags gives the first position a new value and bit 1 the second. A position
    // whose bit is clear is carried over from the previous sample, without the zero being taken
    // off.
    struct Case {
        uint8_t flags;
        double zero, first, second;
    } cases[] = {
        {0, 0.0, 7.0, 8.0},  // neither LED measured: both keep the previous sample's
        {1, 0.0, 20.0 - 0.05 - 0.01, 8.0},
        {2, 0.0, 7.0, 20.0 - 0.05 - 0.01},
        {3, 5.0, 15.0 - 0.05 - 0.01, 15.0 - 0.05 - 0.01},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.flags));
        packet.ucCmd0CntlInfo = c.flags;
        // The record is new for each case, so a 7.0 or 8.0 in it can only have come from the
        // previous sample.
        SampleRecord s;
        SamplePosition::FromSettingsPacket(s, packet, c.zero, previous);
        EXPECT_NEAR(s[kSlotPosition], c.first, 1e-12);
        EXPECT_NEAR(s[kSlotPosition2], c.second, 1e-12);
    }
    SampleRecord s;
    // Hundredths less the position zero: -1.50 - 2.0 = -3.5.
    SamplePosition::FromScanPacket(s, -150, 2.0);
    EXPECT_DOUBLE_EQ(s[kSlotPosition], -3.5);
    EXPECT_DOUBLE_EQ(s[kSlotPosition2], -3.5);
    SamplePosition::FromSerialHundredths(s, 1234);
    EXPECT_DOUBLE_EQ(s[kSlotPosition2], 12.34);
    // A value planted to show that the run clock writes the first position only.
    s[kSlotPosition2] = 1.0;
    SamplePosition::FromRunClock(s, 4.0);
    EXPECT_EQ(s[kSlotPosition], 4.0);
    EXPECT_EQ(s[kSlotPosition2], 1.0) << "the ZA-1 gives one trace";
    // Start plus speed times time in milliseconds: -2.0 + 0.5 x 3 s = -0.5.
    EXPECT_DOUBLE_EQ(SamplePosition::AfterTime(-2.0, 0.5, 3000), -0.5);
}

TEST(SamplePositionTest, EstimateFollowsElapsedTimeAndStopsAtTheTotal) {
    SamplePosition position;
    Em1Settings run;
    run.speed = 2.0;
    run.total_distance = 1.0;
    SampleRecord sample;
    position.SetBase(0, 0);
    position.Estimate(sample, &run);  // sets the base at now
    EXPECT_EQ(sample[kSlotPosition], 0.0);
    platform::SleepMs(250);
    position.Estimate(sample, &run);
    // 2.0 mm/s for 0.25 s is 0.5 mm. The tolerance of 0.1 mm allows the sleep to end 50 ms late.
    EXPECT_NEAR(sample[kSlotPosition], 0.5, 0.1);
    EXPECT_EQ(sample[kSlotPosition2], sample[kSlotPosition]);
    // At least 650 ms have now passed since the base, which would be 1.3 mm without the cap.
    platform::SleepMs(400);
    position.Estimate(sample, &run);
    EXPECT_EQ(sample[kSlotPosition], 1.0) << "capped at the total distance";
    position.Estimate(sample, nullptr);
    EXPECT_EQ(sample[kSlotPosition], 0.0) << "no parameters: no speed";
}

}  // namespace
