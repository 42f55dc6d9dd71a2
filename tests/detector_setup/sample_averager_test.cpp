// Timed averaging: sums, means and ratios of sums, new live samples told
// apart by their numbers, and a run that counts down and can be stopped.
#include <gtest/gtest.h>

#include <atomic>
#include <stop_token>
#include <thread>

#include "detector_setup/sample_averager.h"
#include "tests/support/mode_number.h"

namespace {

// Feeds hand-made counts into the averager and into the averaging loop, and checks what comes out.
// Readings pass from a read function, which says whether it brought a new one, into sums, from
// which the means and ratios are formed. The loop ends when its time is up or a stop is requested,
// and reports its countdown through a shared AveragingProgress.
SampleRecord Counts(double sampleA, double sourceA, double sampleB, double sourceB) {
    SampleRecord s;
    s[kSlotSampleA] = sampleA;
    s[kSlotSourceA] = sourceA;
    s[kSlotSampleB] = sampleB;
    s[kSlotSourceB] = sourceB;
    return s;
}

}  // namespace

TEST(SampleAverager, RatiosAreQuotientsOfSums) {
    SampleAverager a;
    a.Add(Counts(1, 3, 10, 20), false, 0, 0);
    // Channel B sums to 40 / 40. The mean of its two quotients, 0.5 and 1.5, is 1.0 too, so only
    // channel A's 0.5 tells the two methods apart.
    a.Add(Counts(3, 5, 30, 20), false, 0, 0);
    const SampleAverages r = a.Result();
    using S = SampleAverages;
    EXPECT_EQ(r.readings, 2);
    EXPECT_DOUBLE_EQ(r[S::kRatioA], 0.5);  // 4 / 8, not (1/3 + 3/5) / 2
    EXPECT_DOUBLE_EQ(r[S::kRatioB], 1.0);
    EXPECT_DOUBLE_EQ(r[S::kSampleA], 2.0);
    EXPECT_DOUBLE_EQ(r[S::kSourceA], 4.0);
    EXPECT_DOUBLE_EQ(r[S::kSampleB], 20.0);
    EXPECT_DOUBLE_EQ(r[S::kSourceB], 20.0);
    EXPECT_EQ(r[S::kFluor1], 0.0) << "no fluorescence outside the fluorescence modes";
    EXPECT_FALSE(r.sourceSumAZero);
}

TEST(SampleAverager, NoReadingsOrAZeroSourceSumGiveNoRatio) {
    const SampleAverages none = SampleAverager().Result();
    EXPECT_EQ(none.readings, 0);
    for (double v : none.value) EXPECT_EQ(v, 0.0);

    SampleAverager dark;
    dark.Add(Counts(5, 0, 7, 0), true, 7, 0);
    const SampleAverages r = dark.Result();
    EXPECT_TRUE(r.sourceSumAZero);
    EXPECT_TRUE(r.sourceSumBZero);
    EXPECT_EQ(r[SampleAverages::kRatioA], 0.0) << "never infinity";
    EXPECT_EQ(r[SampleAverages::kFluor1], 7.0);
}

TEST(SampleAverager, CountdownText) {
    EXPECT_EQ(TimeRemainingText(5.0), "Time Remaining: 5 sec");
    EXPECT_EQ(TimeRemainingText(0.4), "Time Remaining: 0 sec");
}

TEST(SampleAverager, LiveSamplesCountOnceEachByNumberEvenWithEqualValues) {
    NumberedSample latest{Counts(1, 2, 3, 4), 7};
    // The reader takes number 7 as already seen when it is made, so only a later number counts.
    auto read = NewLiveSamples([&] { return latest; });
    SampleRecord out;
    EXPECT_FALSE(read(out)) << "the sample there before the averaging does not count";
    latest.number = 8;  // same values, a new reading
    EXPECT_TRUE(read(out));
    EXPECT_FALSE(read(out));
    latest.sample[kSlotOdA] = 0.5;  // only the O.D. changed: no new reading
    EXPECT_FALSE(read(out));
    latest.number = 9;
    EXPECT_TRUE(read(out));
    EXPECT_EQ(out[kSlotOdA], 0.5);
}

TEST(SampleAverager, AveragingRunsForItsTimeWithACountdownAndStops) {
    AveragingProgress progress;
    int reads = 0;
    // The record is filled on odd passes too, but these return false and must not be counted.
    auto read = [&](SampleRecord& out) {
        out = Counts(2, 4, 0, 0);
        return ++reads % 2 == 0;  // every other pass brings a reading
    };
    bool cancelled = true;
    // A default stop token can never be stopped, so this run ends by its time alone. The flag
    // starts as true to prove that the call clears it.
    const SampleAverages r = AverageReadings(0.3, ModeNumber(0), read, std::stop_token{}, progress, &cancelled);
    EXPECT_FALSE(cancelled);
    EXPECT_GT(r.readings, 3);
    EXPECT_DOUBLE_EQ(r[SampleAverages::kRatioA], 0.5);
    EXPECT_EQ(progress.Get().remaining, 0.0);
    EXPECT_EQ(progress.Get().count, r.readings);

    std::stop_source stop;
    // The stop comes after about 0.1 s of a 10 s run, so nearly 9.9 s remain. The limits of 3 s
    // and 8 s leave room for a slow machine.
    std::jthread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        stop.request_stop();
    });
    const auto started = std::chrono::steady_clock::now();
    AverageReadings(10.0, ModeNumber(0), read, stop.get_token(), progress, &cancelled);
    EXPECT_TRUE(cancelled);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
    EXPECT_GT(progress.Get().remaining, 8.0);
}
