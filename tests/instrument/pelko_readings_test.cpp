// Averaging, dark-count subtraction, channel mapping and LED cycle of the
// detector, without a link.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>

#include "data/led_timing_settings.h"
#include "instrument/detector_averager.h"
#include "instrument/detector_channels.h"
#include "instrument/detector_reading.h"
#include "tests/support/mode_number.h"

namespace {

using namespace instrument;

// Puts the same value in all of f.r, so a test may check whichever index it likes; only the
// long/short frame flag can then make r4 and r5 differ from the rest.
DetectorReading Frame(double v, uint32_t t) {
    DetectorReading f{};
    for (double& r : f.r) r = v;
    f.timeMs = t;
    return f;
}

// Hands out the queued frames and counts how many were asked for.
struct FrameQueue {
    // Shared by every source made from this queue, so a second ReadAveraged call continues with
    // the frame after the last one taken.
    std::deque<DetectorReading> frames;
    int taken = 0;
    // The returned function captures this, so the queue must outlive it. An empty queue gives
    // nullopt and leaves taken unchanged, which is how a missing frame is simulated.
    DetectorAverager::FrameSource Source() {
        return [this]() -> std::optional<DetectorReading> {
            if (frames.empty()) return std::nullopt;
            ++taken;
            DetectorReading f = frames.front();
            frames.pop_front();
            return f;
        };
    }
};

TEST(PelkoReadingsTest, PairIsMeanMinusDarkFlooredAtZero) {
    struct Case {
        double a, b, expected;
    };
    // The dark offset is 4400. 10000 and 12000 average to 11000 and leave 6600; 5400 and 3400
    // average to exactly 4400 and leave 0; 4000 twice would give -400 and is floored at 0.
    const Case cases[] = {{4000, 4000, 0.0}, {5400, 3400, 0.0}, {10000, 12000, 6600.0}, {4400, 4402, 1.0}};
    for (const Case& c : cases) {
        DetectorReading pair = DetectorAverager::CombinePair(Frame(c.a, 10), Frame(c.b, 21), true);
        for (double r : pair.r) EXPECT_EQ(r, c.expected) << c.a << "," << c.b;
        // The pair's time is the midpoint of both frames in whole milliseconds: (10 + 21) / 2 =
        // 15.5, cut to 15.
        EXPECT_EQ(pair.timeMs, 15u);
    }
    // Short frames carry four values: r4 and r5 contribute 0.
    DetectorReading shortPair = DetectorAverager::CombinePair(Frame(9400, 0), Frame(9400, 0), false);
    EXPECT_EQ(shortPair.r[3], 5000.0);
    EXPECT_EQ(shortPair.r[4], 0.0);
    EXPECT_EQ(shortPair.r[5], 0.0);
}

// The arguments are cycle, then period. The quotient is cut, not rounded (500 / 18 = 27.8 gives
// 27), and never falls below 1: a zero cycle, a zero period or a cycle longer than the period
// still yields one pair, so an entry always has something to average.
TEST(PelkoReadingsTest, PairsPerEntryFollowPeriodOverCycle) {
    EXPECT_EQ(DetectorAverager::PairsPerEntry(50, 500), 10);
    EXPECT_EQ(DetectorAverager::PairsPerEntry(18, 500), 27);
    EXPECT_EQ(DetectorAverager::PairsPerEntry(500, 500), 1);
    EXPECT_EQ(DetectorAverager::PairsPerEntry(0, 500), 1);
    EXPECT_EQ(DetectorAverager::PairsPerEntry(50, 0), 1);
    EXPECT_EQ(DetectorAverager::PairsPerEntry(600, 500), 1);
}

TEST(PelkoReadingsTest, FirstCallFillsTheWindowLaterCallsReadOneEntry) {
    DetectorAverager averager;
    averager.SetWindow(5);
    FrameQueue queue;
    // Starting at 4400 keeps every pair mean above the dark offset, so the floor at zero never
    // distorts the expected averages.
    for (int i = 0; i < 100; ++i) queue.frames.push_back(Frame(4400.0 + i, static_cast<uint32_t>(i)));
    DetectorReading out{};
    ASSERT_TRUE(averager.ReadAveraged(queue.Source(), 2, true, out));
    EXPECT_EQ(queue.taken, 20);  // 5 entries x 2 pairs x 2 frames
    // Entry e averages frames 4e..4e+3: value 4e + 1.5 after the dark offset.
    EXPECT_DOUBLE_EQ(out.r[0], (1.5 + 5.5 + 9.5 + 13.5 + 17.5) / 5);
    // With the history full, one new entry is enough: 2 pairs x 2 frames brings the count from 20
    // to 24. Frames 20..23 give 21.5, and the oldest entry, 1.5, drops out.
    ASSERT_TRUE(averager.ReadAveraged(queue.Source(), 2, true, out));
    EXPECT_EQ(queue.taken, 24);
    EXPECT_DOUBLE_EQ(out.r[5], (5.5 + 9.5 + 13.5 + 17.5 + 21.5) / 5);
}

// The window is left at its default. 50 into 500 gives 10 pairs, so 20 frames taken means the
// first call filled just one entry; a window of two would have used up all 40.
TEST(PelkoReadingsTest, PeriodFiveHundredCycleFiftyAveragesTwentyFrames) {
    DetectorAverager averager;
    FrameQueue queue;
    for (int i = 0; i < 40; ++i) queue.frames.push_back(Frame(5400.0, 0));
    DetectorReading out{};
    ASSERT_TRUE(averager.ReadAveraged(queue.Source(), DetectorAverager::PairsPerEntry(50, 500), false, out));
    EXPECT_EQ(queue.taken, 20);
    EXPECT_EQ(out.r[0], 1000.0);
}

TEST(PelkoReadingsTest, ReportedTimeIsHalfTheWindowBeforeTheNewest) {
    DetectorAverager averager;
    averager.SetWindow(4);
    // Six entries in a window of four leave times 300..600. The mean of those would be 450, so the
    // expected 400 shows that the time is picked from a stored entry, not averaged.
    for (uint32_t t = 1; t <= 6; ++t) averager.AddEntry(Frame(0, t * 100));
    DetectorReading out{};
    ASSERT_TRUE(averager.Output(out));
    EXPECT_EQ(out.timeMs, 400u);  // newest 600, two places before: 400
}

TEST(PelkoReadingsTest, MissingFrameFailsAndKeepsCompletedEntries) {
    DetectorAverager averager;
    averager.SetWindow(3);
    FrameQueue queue;
    // At one pair per entry, frames one and two complete an entry and the third has no partner.
    // The call fails there, but the finished entry stays in the history.
    for (int i = 0; i < 3; ++i) queue.frames.push_back(Frame(5000, 0));
    DetectorReading out = Frame(-1, 7);
    EXPECT_FALSE(averager.ReadAveraged(queue.Source(), 1, true, out));
    EXPECT_EQ(averager.HistorySize(), 1);
    EXPECT_EQ(out.r[0], -1.0) << "output untouched on failure";
}

TEST(PelkoReadingsTest, EmptyHistoryNeverDividesByZero) {
    DetectorAverager averager;
    // The 3 is a marker: finding it afterwards shows that a failed Output leaves the caller's
    // reading alone.
    DetectorReading out = Frame(3, 3);
    EXPECT_FALSE(averager.Output(out));
    EXPECT_EQ(out.r[0], 3.0);
}

TEST(PelkoReadingsTest, ShrinkingTheWindowKeepsTheNewestEntries) {
    DetectorAverager averager;
    averager.SetWindow(5);
    for (int v = 1; v <= 7; ++v) averager.AddEntry(Frame(v, static_cast<uint32_t>(v)));  // holds 3..7
    averager.SetWindow(3);
    DetectorReading out{};
    ASSERT_TRUE(averager.Output(out));
    EXPECT_DOUBLE_EQ(out.r[0], 6.0);  // 5, 6, 7
    averager.AddEntry(Frame(8, 8));
    ASSERT_TRUE(averager.Output(out));
    EXPECT_DOUBLE_EQ(out.r[0], 7.0);  // 6, 7, 8
    // Half of the window of 3 is cut to 1, so the time comes from one entry before the newest: 7,
    // not 8.
    EXPECT_EQ(out.timeMs, 7u);
    // Both sizes are out of range and ignored; the window stays at 3.
    averager.SetWindow(0);
    averager.SetWindow(501);
    EXPECT_EQ(averager.Window(), 3);
}

// r_i = 10 + i makes every mapped value name its photodiode.
DetectorReading Indexed() {
    DetectorReading reading{};
    for (int i = 0; i < 6; ++i) reading.r[i] = 10.0 + i;
    reading.timeMs = 77;
    return reading;
}

// longFrame selects the function under test: MapDetectorChannelsNew when true, MapDetectorChannels
// when false.
struct MapCase {
    const char* name;
    bool longFrame;
    int mode;
    ChannelMapSwitches switches;
    DetectorChannels expected;
};

TEST(PelkoReadingsTest, ChannelMappingByModeAndFirmware) {
    // Readings run from 10 to 15 and some modes write 0, so -1 can only mean a channel that was
    // not written.
    const double n = -1;  // "left as the caller cleared it"
    ChannelMapSwitches all{};
    ChannelMapSwitches twoPds{};
    // In the long mapping fluor1 becomes 14.5, midway between r4 and r5, instead of r4 alone; in
    // the short one mode 1 gives 12 instead of 13.
    twoPds.twoPdsForFluor = true;
    ChannelMapSwitches led1Off{};
    led1Off.led1Off = true;
    ChannelMapSwitches led12Off{};
    led12Off.led1Off = led12Off.led2Off = true;
    ChannelMapSwitches uv280{};
    // In mode 3 this moves the A channels from r0 and r2 to r1 and r3, while fluorescence still
    // depends on LED3 being on.
    uv280.wavelengthB = 280.0;
    ChannelMapSwitches uv280Led3Off = uv280;
    uv280Led3Off.led3Off = true;
    ChannelMapSwitches led23Off{};
    led23Off.led2Off = led23Off.led3Off = true;

    // The last number separates two kinds of empty result: mode 6 fills no channel but still
    // copies the time, 77, whereas a mode outside the mapping's range (8 long, 7 or -1 short)
    // leaves even the time at 0.
    const MapCase cases[] = {
        {"new 0 LED1", true, 0, all, {10, 12, n, n, n, n, 77}},
        {"new 0 LED2", true, 0, led1Off, {11, 13, n, n, n, n, 77}},
        {"new 0 none", true, 0, led12Off, {n, n, n, n, n, n, 77}},
        {"new 1", true, 1, all, {0, 0, n, n, 14, n, 77}},
        {"new 1 two PDs", true, 1, twoPds, {0, 0, n, n, 14.5, n, 77}},
        {"new 1 LEDs off", true, 1, led23Off, {0, 0, n, n, n, n, 77}},
        {"new 2", true, 2, all, {10, 12, 11, 13, n, n, 77}},
        {"new 3 fluor B", true, 3, all, {10, 12, n, n, 14, n, 77}},
        {"new 3 UV on B overrides A", true, 3, uv280Led3Off, {11, 13, n, n, n, n, 77}},
        {"new 3 UV on B and LED3", true, 3, uv280, {11, 13, n, n, 14, n, 77}},
        {"new 4", true, 4, all, {10, 12, n, n, 14, 15, 77}},
        {"new 5", true, 5, all, {0, 0, n, n, 14, 15, 77}},
        {"new 6", true, 6, all, {n, n, n, n, n, n, 77}},
        {"new 7", true, 7, twoPds, {10, 12, 11, 13, 14.5, 0, 77}},
        {"new 8", true, 8, all, {n, n, n, n, n, n, 0}},
        {"old 0", false, 0, all, {10, 12, n, n, n, n, 77}},
        {"old 1", false, 1, all, {0, 0, n, n, 13, n, 77}},
        {"old 1 two PDs", false, 1, twoPds, {0, 0, n, n, 12, n, 77}},
        {"old 2", false, 2, all, {10, 12, 11, 13, n, n, 77}},
        {"old 3", false, 3, all, {10, 12, n, n, 13, n, 77}},
        {"old 4", false, 4, all, {n, n, n, n, n, n, 77}},
        {"old 5", false, 5, all, {0, 0, n, n, 11, 12, 77}},
        {"old 6", false, 6, all, {n, n, n, n, n, n, 77}},
        {"old 7", false, 7, all, {n, n, n, n, n, n, 0}},
        {"old -1", false, -1, all, {n, n, n, n, n, n, 0}},
    };
    const DetectorReading reading = Indexed();
    for (const MapCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared afresh for each case, otherwise values from the previous one would pass as
        // written.
        DetectorChannels out{n, n, n, n, n, n, 0};
        if (c.longFrame)
            MapDetectorChannelsNew(&reading, &out, ModeNumber(c.mode), &c.switches);
        else
            MapDetectorChannels(&reading, &out, ModeNumber(c.mode), &c.switches);
        EXPECT_EQ(out.sampleA, c.expected.sampleA);
        EXPECT_EQ(out.sourceA, c.expected.sourceA);
        EXPECT_EQ(out.sampleB, c.expected.sampleB);
        EXPECT_EQ(out.sourceB, c.expected.sourceB);
        EXPECT_EQ(out.fluor1, c.expected.fluor1);
        EXPECT_EQ(out.fluor2, c.expected.fluor2);
        EXPECT_EQ(out.timeMs, c.expected.timeMs);
    }
}

TEST(PelkoReadingsTest, MappingWithoutRunHeaderDoesNothing) {
    const DetectorReading reading = Indexed();
    DetectorChannels out{};
    MapDetectorChannelsNew(&reading, &out, ModeNumber(2), nullptr);
    MapDetectorChannels(&reading, &out, ModeNumber(2), nullptr);
    EXPECT_EQ(out.sampleA, 0.0);
    EXPECT_EQ(out.timeMs, 0u);
    ChannelMapSwitches all{};
    // Nothing is compared after these two calls; the requirement is that a null reading or a null
    // output returns without being dereferenced.
    MapDetectorChannels(nullptr, &out, ModeNumber(2), &all);
    MapDetectorChannelsNew(&reading, nullptr, ModeNumber(2), &all);
}

TEST(PelkoReadingsTest, LedCycleForRateAndOnTimes) {
    struct Case {
        const char* name;
        double rate;
        LedTimingSettings block;
        uint32_t cycle;
    };
    LedTimingSettings tens{};
    tens.led1OnTime = tens.led2OnTime = tens.led3OnTime = tens.px2OnTime = 10;
    LedTimingSettings led80{};
    led80.led1OnTime = 80;
    LedTimingSettings alternating = led80;
    alternating.led1OnTime = 30;
    alternating.alternating = 1;
    LedTimingSettings none{};
    // The expected cycles fit the period, 1000 / rate, split into as many whole slots as the
    // longest on-time allows. At rate 2, 500 / 18 gives 27 slots, and 500 / 27 is cut to 18. At
    // rate 10, 80 fits once and keeps 100, while 30 fits three times: 33, plus one for
    // alternating. Without on-times the whole period remains, 250 at rate 4.
    const Case cases[] = {
        {"rate 2, px2 counts 8 more", 2.0, tens, 18},
        {"rate 10, LED1 80 keeps the period", 10.0, led80, 100},
        {"alternating adds one", 10.0, alternating, 34},
        {"no on-times", 4.0, none, 250},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy, because ComputeLedCycle takes the block by reference and may shorten its
        // on-times.
        LedTimingSettings block = c.block;
        uint32_t cycle = 0;
        EXPECT_TRUE(ComputeLedCycle(c.rate, block, cycle));
        EXPECT_EQ(cycle, c.cycle);
    }
    LedTimingSettings tooLong{};
    tooLong.led2OnTime = 300;
    tooLong.px2OnTime = 400;
    uint32_t cycle = 0;
    // Rate 5 gives a period of 200, so on-times of 300 and 400 are both cut to 200 in the caller's
    // block and the cycle fills the period.
    ComputeLedCycle(5.0, tooLong, cycle);
    EXPECT_EQ(tooLong.led2OnTime, 200u);
    EXPECT_EQ(tooLong.px2OnTime, 200u);
    EXPECT_EQ(cycle, 200u);
    ComputeLedCycle(0.0, tooLong, cycle);  // no rate: no division by zero
    EXPECT_GT(cycle, 0u);
}

}  // namespace
