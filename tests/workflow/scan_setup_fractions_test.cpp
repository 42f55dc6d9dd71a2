/*
 * Checks the fraction arithmetic as plain calls, with no page or device involved. The first three
 * tests walk tables of inputs and expected results, where an empty optional means the input gives
 * no usable value. The rest compare single calls, including the fallbacks for zero or negative
 * results.
 */
#include <gtest/gtest.h>

#include "workflow/scan_setup_fractions.h"

using namespace scan_setup;

TEST(ScanSetupFractions, CountsCoverTheStretch) {
    struct Case {
        double span, d;
        // The two differ only just past a boundary: 40.005 / 5 = 8.001 gives 9 to cover the span,
        // but 8 for a stop.
        std::optional<int> covering, forStop;
    } cases[] = {
        {42.0, 5.0, 9, 9},       // 8.4 rounded up
        {40.0, 5.0, 8, 8},       // whole: no extra fraction
        {42.005, 5.0, 9, 9},     // a stop just past 42 keeps 9
        {40.005, 5.0, 9, 8},     // within 0.01 mm of a boundary: no extra on a stop change
        {42.0, 0.0, std::nullopt, std::nullopt},  // no division by zero
        {0.0, 5.0, std::nullopt, std::nullopt},
        {-3.0, 5.0, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.span << " / " << c.d);
        EXPECT_EQ(FractionsCovering(c.span, c.d), c.covering);
        EXPECT_EQ(FractionsForStop(c.span, c.d), c.forStop);
    }
}

TEST(ScanSetupFractions, WholeLastFractionNeverPassesTheTubeBottom) {
    struct Case {
        // With start 2.5 and no dead volume, 30 leaves r = 27.5, so 5 whole fractions; one more
        // gives 6 x 5 + 2.5 = 32.5.
        double total, bottom, d, start, dead;
        std::optional<double> result;
    } cases[] = {
        {40, 50, 6, 0, 3, 45.0},           // r = 37, 6 whole: 7 x 6 + 3
        {40, 44, 6, 0, 3, 44.0},           // would pass the bottom: stops there
        {40, 43, 6, 0, 3, std::nullopt},   // 40 is not below 43 - 3
        {42, 50, 6, 0, 0, std::nullopt},   // already whole
        {40, 50, 0, 0, 3, std::nullopt},   // no fraction distance
        {30, 100, 5, 2.5, 0, 32.5},        // from a start of 2.5
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.total << " in " << c.bottom);
        std::optional<double> got = WholeLastFraction(c.total, c.bottom, c.d, c.start, c.dead);
        // ASSERT ends the test on a mismatch, so c.result is known to hold a value when the next
        // line dereferences it.
        ASSERT_EQ(got.has_value(), c.result.has_value());
        if (got) EXPECT_NEAR(*got, *c.result, 1e-9);
    }
}

TEST(ScanSetupFractions, RunTimeNeedsHoursAndMinutes) {
    struct Case {
        const char* text;
        // Hours may pass 99 (100 x 60 + 39 = 6039), while a well-formed 00:00 is refused.
        std::optional<int> minutes;
    } cases[] = {{"01:30", 90}, {"00:01", 1}, {"100:39", 6039}, {"0130", std::nullopt}, {"90", std::nullopt},
                 {"00:00", std::nullopt}, {"a:10", std::nullopt}, {"1:", std::nullopt}, {"", std::nullopt},
                 {"-1:30", std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseRunTime(c.text), c.minutes);
    }
    EXPECT_EQ(RunTimeText(90), "01:30");
    EXPECT_EQ(RunTimeText(6039), "100:39");
}

TEST(ScanSetupFractions, DeadVolumeAndTubingLength) {
    EXPECT_DOUBLE_EQ(DeadVolume(100, 0.1, 0.002), 0.3);
    // Without tubing even the fixed 0.1 drops out.
    EXPECT_DOUBLE_EQ(DeadVolume(0, 0.1, 0.002), 0.0);
    // The inverse of the first check: (0.3 - 0.1) / 0.002 = 100.
    EXPECT_NEAR(TubingLength(0.3, 0.1, 0.002, 290), 100.0, 1e-9);
    EXPECT_DOUBLE_EQ(TubingLength(0.05, 0.1, 0.002, 290), 290.0) << "negative: the default";
    EXPECT_DOUBLE_EQ(TubingLength(0.3, 0.1, 0.0, 290), 290.0) << "no volume per mm: no division";
}

TEST(ScanSetupFractions, SpinStepsGrowWhenFast) {
    EXPECT_DOUBLE_EQ(SpinStep(50, 1, false), 1.0);
    // Fast steps are 20 % of the value, but at least the base step: 50 gives 10, while 2 would
    // give 0.4 and stays at 1.
    EXPECT_DOUBLE_EQ(SpinStep(50, 1, true), 10.0);
    EXPECT_DOUBLE_EQ(SpinStep(2, 1, true), 1.0);
    EXPECT_EQ(SpinStepInt(50, true), 10);
    EXPECT_EQ(SpinStepInt(9, true), 1) << "20 % below 2 stays 1";
    EXPECT_EQ(SpinStepInt(50, false), 1);
}
