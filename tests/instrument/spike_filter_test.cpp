/*
 * Feeds SpikeFilter made-up readings and made-up millisecond times, so no test waits for a real
 * clock. A reading is judged by its ratio r[0] / r[2] against ten stored ratios, and then only
 * while the pulse window is open. Push fills that history and SetPulse opens the window.
 * RejectSpike judges a reading and mends its r[2], while Apply also stores a reading that it left
 * alone.
 */
#include <gtest/gtest.h>

#include "instrument/detector_reading.h"
#include "instrument/spike_filter.h"

namespace {

using namespace instrument;

DetectorReading Ratio(double r0, double r2) {
    DetectorReading reading{};
    reading.r[0] = r0;
    reading.r[2] = r2;
    return reading;
}

// Ten remembered ratios alternating 1.0 and 1.1 (m = 1.05, d = 0.0158).
void FillAlternating(SpikeFilter& filter, uint32_t now) {
    // Five ratios of each kind lie 0.05 from the mean, so d is 0.05 / sqrt(10) = 0.0158. Ratio 1.1
    // is then 0.05 / 0.0158 = 3.16 spreads away and 1.09 is 2.53.
    for (int i = 0; i < 10; ++i) filter.Push(Ratio(i % 2 ? 110.0 : 100.0, 100.0), now);
}

TEST(SpikeFilterTest, JudgesRatiosAgainstTheTenRemembered) {
    struct Case {
        const char* name;
        double r0;
        double r2;
        bool spike;
    };
    const Case cases[] = {
        {"ratio 1.1 is 3.16 spreads away", 110.0, 100.0, true},
        {"ratio 1.09 is 2.53 spreads away", 109.0, 100.0, false},
        {"ratio at the mean", 105.0, 100.0, false},
        {"far below", 50.0, 100.0, true},
        {"zero denominator", 100.0, 0.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpikeFilter filter;
        FillAlternating(filter, 1000);
        filter.SetPulse(true, 1000);
        DetectorReading reading = Ratio(c.r0, c.r2);
        EXPECT_EQ(filter.RejectSpike(reading, 1100), c.spike);
        EXPECT_EQ(reading.r[0], c.r0) << "r0 is never touched";
        // The last remembered denominator replaces r2 of a spike.
        EXPECT_EQ(reading.r[2], c.spike ? 100.0 : c.r2);
    }
}

TEST(SpikeFilterTest, FewerThanTenRememberedNeverJudges) {
    SpikeFilter filter;
    for (int i = 0; i < 9; ++i) filter.Push(Ratio(100.0, 100.0), 0);
    filter.SetPulse(true, 0);
    // Ratio 1e6 against a history of 1.0 still passes, because one stored ratio is lacking.
    DetectorReading wild = Ratio(1e6, 1.0);
    EXPECT_FALSE(filter.RejectSpike(wild, 10));
    EXPECT_EQ(wild.r[2], 1.0);
}

TEST(SpikeFilterTest, EqualHistoryFlagsOnlyOtherRatios) {
    SpikeFilter filter;
    // Ten equal ratios of 2.0 have no spread. 400 / 200 is 2.0 again and passes although both
    // values doubled; 401 / 200 = 2.005 is a spike.
    for (int i = 0; i < 10; ++i) filter.Push(Ratio(200.0, 100.0), 0);
    filter.SetPulse(true, 0);
    DetectorReading same = Ratio(400.0, 200.0);
    EXPECT_FALSE(filter.RejectSpike(same, 1));
    DetectorReading other = Ratio(401.0, 200.0);
    EXPECT_TRUE(filter.RejectSpike(other, 1));
    EXPECT_EQ(other.r[2], 100.0);
}

TEST(SpikeFilterTest, ApplyRemembersOnlyWhatItDidNotCorrect) {
    SpikeFilter filter;
    FillAlternating(filter, 0);
    // Closed window: even a wild reading is remembered, unchanged.
    DetectorReading outside = Ratio(500.0, 100.0);
    EXPECT_FALSE(filter.Apply(outside, 10));
    EXPECT_EQ(outside.r[2], 100.0);

    SpikeFilter pulsed;
    FillAlternating(pulsed, 0);
    pulsed.SetPulse(true, 0);
    DetectorReading spike = Ratio(500.0, 50.0);
    EXPECT_TRUE(pulsed.Apply(spike, 10));
    EXPECT_EQ(spike.r[2], 100.0);
    // The spike was not stored: the history still judges 1.09 as no spike.
    DetectorReading fine = Ratio(109.0, 100.0);
    EXPECT_FALSE(pulsed.Apply(fine, 20));
}

TEST(SpikeFilterTest, WindowStaysOpenTwoSecondsAfterPulseOff) {
    SpikeFilter filter;
    FillAlternating(filter, 0);
    filter.SetPulse(true, 100);
    filter.SetPulse(false, 1000);
    EXPECT_TRUE(filter.IsPulseWindow());

    DetectorReading at1999 = Ratio(110.0, 100.0);
    // 2999 is 1999 ms after the pulse went off, so the window is still open; at 3000 the same
    // ratio passes.
    EXPECT_TRUE(filter.RejectSpike(at1999, 2999));
    EXPECT_TRUE(filter.IsPulseWindow());

    DetectorReading at2000 = Ratio(110.0, 100.0);
    EXPECT_FALSE(filter.Apply(at2000, 3000));
    EXPECT_EQ(at2000.r[2], 100.0);
    EXPECT_FALSE(filter.IsPulseWindow());
}

TEST(SpikeFilterTest, HoldOffSurvivesClockWrap) {
    SpikeFilter filter;
    // Off time plus 2000 would wrap to 0x6D0, so elapsed time has to be the unsigned 32-bit
    // difference: 0x800 - 0xFFFFFF00 = 0x900, or 2304.
    filter.SetPulse(true, 0xFFFFFF00u);
    filter.SetPulse(false, 0xFFFFFF00u);
    filter.Push(Ratio(1.0, 1.0), 0x00000100u);  // 512 ms later, across the wrap
    EXPECT_TRUE(filter.IsPulseWindow());
    filter.Push(Ratio(1.0, 1.0), 0x00000800u);  // 2304 ms later
    EXPECT_FALSE(filter.IsPulseWindow());
}

TEST(SpikeFilterTest, ResetForgetsEverything) {
    SpikeFilter filter;
    FillAlternating(filter, 0);
    filter.SetPulse(true, 0);
    filter.Reset();
    EXPECT_FALSE(filter.IsPulseWindow());
    EXPECT_EQ(filter.StoredCount(), 0);
}

}  // namespace
