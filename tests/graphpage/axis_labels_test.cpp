// The texts around the GRAPH page's plot: tick formats by span, time and
// position ticks with and without run parameters, the window-size edits in
// mm, ml, samples and hours-minutes, the spin steps and their refusals, and
// the live position ticks that follow the recorded positions.
#include "graphpage/plot/axis_labels.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace axis_labels;

namespace {

TEST(AxisLabels, NumberFormatsFollowTheSpan) {
    struct Case {
        double span;
        bool log;
        const char *y, *yy, *yEdit, *yyEdit;
    };
    // Spans 1, 10 and 10.5 pin the edges between formats: 1 already takes the coarser formats, and
    // 10 gives whole numbers on the y ticks but still one decimal on the yy ticks, which drop it
    // only above 10. At 10.5 the yy edit keeps its decimal although the yy ticks have lost theirs.
    const Case cases[] = {
        {0.5, false, "%.3f", "%.3f", "%.3f", "%.3f"},  {5, false, "%.3f", "%.2f", "%.1f", "%.2f"},
        // Below a span of 1 the ticks and the edits carry the digits the
        // quarter steps need.
        {0.04, false, "%.3f", "%.3f", "%.3f", "%.3f"}, {0.01, false, "%.4f", "%.4f", "%.4f", "%.4f"},
        {0.0004, false, "%.5f", "%.5f", "%.5f", "%.5f"}, {1e-9, false, "%.6f", "%.6f", "%.6f", "%.6f"},
        {10, false, "%.0f", "%.1f", "%.0f", "%.1f"},   {10.5, false, "%.0f", "%.0f", "%.0f", "%.1f"},
        {5, true, "%.6f", "%.3f", "%.6f", "%.6f"},     {1, false, "%.3f", "%.2f", "%.1f", "%.2f"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.span);
        EXPECT_STREQ(YTickFormat(c.span, c.log), c.y);
        EXPECT_STREQ(YYTickFormat(c.span, c.log), c.yy);
        EXPECT_STREQ(YRangeEditFormat(c.span, c.log), c.yEdit);
        EXPECT_STREQ(YYRangeEditFormat(c.span, c.log), c.yyEdit);
    }
    // A span of exactly 1 belongs to the two-decimal side and 0.99 to the three-decimal side. On a
    // log scale even a span of 100 gets six decimals.
    EXPECT_STREQ(RangeValueFormat(1, false), "%.2f");
    EXPECT_STREQ(RangeValueFormat(0.99, false), "%.3f");
    EXPECT_STREQ(RangeValueFormat(0.001, false), "%.5f");
    EXPECT_STREQ(RangeValueFormat(100, true), "%.6f");
}

TEST(AxisLabels, TickTextsOfTheYAndYYAxes) {
    EXPECT_EQ(YTickTexts(0, 0.5, false), (std::vector<std::string>{"0.000", "0.125", "0.250", "0.375", "0.500"}));
    // The span is about 0.0179, so a quarter step is about 0.0045 and the labels need a fourth
    // decimal.
    EXPECT_EQ(YTickTexts(0.182138, 0.2, false),
              (std::vector<std::string>{"0.1821", "0.1866", "0.1911", "0.1955", "0.2000"}));
    EXPECT_EQ(YTickTexts(0, 5, false), (std::vector<std::string>{"0.000", "1.250", "2.500", "3.750", "5.000"}));
    // The ticks at 2.5 and 7.5 are exact halves in binary, and printf-style rounding takes them to
    // the even neighbour, hence "2" and "8".
    EXPECT_EQ(YTickTexts(0, 10, false), (std::vector<std::string>{"0", "2", "5", "8", "10"}));
    EXPECT_EQ(YYTickTexts(0, 10, false), (std::vector<std::string>{"0.0", "2.5", "5.0", "7.5", "10.0"}));
    EXPECT_EQ(YYTickTexts(0, 10.5, false), (std::vector<std::string>{"0", "3", "5", "8", "10"}));
    // Log scale: decades from the minimum whatever the maximum.
    EXPECT_EQ(YTickTexts(0.001, 2, true),
              (std::vector<std::string>{"0.001000", "0.010000", "0.100000", "1.000000", "10.000000"}));
    // Each value adds one step to the one before it.
    const std::vector<double> x = TickValues(0, 3000, kPositionTickCount, false);
    // Stops the test on a wrong length, so that x[10] below is not read past the end. Eleven ticks
    // make ten steps of 300.
    ASSERT_EQ(x.size(), 11u);
    EXPECT_DOUBLE_EQ(x[10], 3000);
}

TEST(AxisLabels, TimeAxisTicksWithAndWithoutRunParameters) {
    TimeAxisRun plain;  // not a time-based run: sample numbers
    EXPECT_EQ(TimeTickText(1234.7, plain), "1235");
    // Labels less than a sample apart carry the decimals that keep them
    // apart: a span of 3, 1 or 0.05 over five steps; of 7 whole numbers.
    struct Span {
        double span;
        std::vector<std::string> labels;
    } spans[] = {
        {3, {"0.0", "0.6", "1.2", "1.8", "2.4", "3.0"}},
        {1, {"0.0", "0.2", "0.4", "0.6", "0.8", "1.0"}},
        {0.05, {"0.00", "0.01", "0.02", "0.03", "0.04", "0.05"}},
        {7, {"0", "1", "3", "4", "6", "7"}},
    };
    for (const Span& s : spans) {
        TimeAxisRun run;
        // TimeTickText sees one value at a time, so the distance between ticks has to reach it
        // through the run. A span of 7 gives a step of 1.4, more than a sample, so 2.8 may print
        // as "3"; a span of 3 gives 0.6 and needs a decimal.
        run.step = s.span / (kTimeTickCount - 1);
        std::vector<std::string> labels;
        for (double v : TickValues(0, s.span, kTimeTickCount, false)) labels.push_back(TimeTickText(v, run));
        EXPECT_EQ(labels, s.labels) << s.span;
    }

    TimeAxisRun live;
    live.timeBased = true;
    live.samplesPerSecond = 10;
    EXPECT_EQ(TimeTickText(36000, live), "01:00:00");
    EXPECT_EQ(TimeTickText(36004, live), "01:00:00");  // 3600.4 s
    EXPECT_EQ(TimeTickText(36005, live), "01:00:01");  // half a second rounds up

    TimeAxisRun file = live;
    // Sample 830 at 10 per second is 83 s, the same time as the file's text, so only the fraction
    // shows that the label came from the callback. The "?" would reveal a lookup with a wrong
    // index.
    file.fileSampleTime = [](int i) { return i == 830 ? std::string("00:01:23.456") : std::string("?"); };
    EXPECT_EQ(TimeTickText(830, file), "00:01:23.4") << "with run parameters the file's text loses two characters";
    file.samplesPerSecond.reset();
    EXPECT_EQ(TimeTickText(830, file), "00:01:23.456") << "without them it stays whole";

    // Time-based, but with neither a sample rate nor file times to convert with: the label falls
    // back to the sample number.
    TimeAxisRun nothing;
    nothing.timeBased = true;
    EXPECT_EQ(TimeTickText(42, nothing), "42");
    EXPECT_EQ(ShortSampleTime("00:01:02"), "00:01:02");
}

TEST(AxisLabels, PositionTicksAndWindowEditsInMmMlSamplesAndHoursMinutes) {
    EXPECT_EQ(PositionTickText(12.345, nullptr), "12.35");
    Em1Settings run;
    run.speed = 0.5;          // mm/s
    run.flow_rate = 3.0;      // ml/min: 0.05 ml/s, so 1 mm is 0.1 ml
    run.samples_per_sec = 2;
    run.runtime_minutes = 30;
    // 25 mm at 0.5 mm/s take 50 s, and 50 s at 0.05 ml/s are 2.50 ml.
    EXPECT_EQ(PositionTickText(25, &run), "2.50");

    EXPECT_EQ(WindowMmText(90, nullptr), "90.00");
    EXPECT_EQ(WindowMmText(90, &run), "9.00") << "ml for a time-based run";
    EXPECT_EQ(WindowMmText(0, &run), std::nullopt) << "no volume: the edit keeps its text";
    // With no speed a distance has no travel time, so no volume can be worked out and the result
    // is empty.
    Em1Settings noSpeed = run;
    noSpeed.speed = 0;
    EXPECT_EQ(WindowMmText(90, &noSpeed), std::nullopt);

    EXPECT_EQ(WindowCountText(3000, nullptr), "3000");
    EXPECT_EQ(WindowCountText(3600, &run), "00:30") << "3600 samples at 2 per second";
    EXPECT_EQ(WindowCountText(7199, &run), "01:00") << "59:59.5 rounds to the hour";
    EXPECT_EQ(FormatLiveSampleTime(36000, 10), "01:00:00");
}

TEST(AxisLabels, SpinStepsAndTheirRefusals) {
    // One spin moves the value by a quarter of the range, here 1.25. Text that is not a number
    // gives no value instead of counting as 0.
    EXPECT_EQ(AxisSpinValue("5", 0, 5, true), 6.25);
    EXPECT_EQ(AxisSpinValue("5", 0, 5, false), 3.75);
    EXPECT_EQ(AxisSpinValue("abc", 0, 5, true), std::nullopt);
    EXPECT_EQ(AxisSpinValue("", 0, 5, true), std::nullopt);

    EXPECT_EQ(XSpinValue("100", 0, 1000, true), 350);
    EXPECT_EQ(XSpinValue("100", 0, 2, false), 99) << "a quarter of 2 rounds to 1";
    EXPECT_EQ(XSpinValue("x", 0, 10, true), std::nullopt);

    struct Count {
        const char* text;
        bool up;
        std::optional<int> result;
    };
    // The step is a quarter of the count but at least 1, so 3 goes up to 4. Stepping down from 1
    // would reach 0, which is refused.
    const Count counts[] = {{"3", true, 4},           {"100", true, 125}, {"100", false, 75},
                            {"1", false, std::nullopt}, {"abc", true, std::nullopt}};
    for (const Count& c : counts) EXPECT_EQ(WindowCountSpinValue(c.text, c.up, nullptr), c.result) << c.text;
    Em1Settings run;
    run.samples_per_sec = 10;  // one minute is 600 samples
    // 00:02 is 1200 samples. A quarter of that is 300, only half a minute in a field that shows
    // hours and minutes, so a full minute of 600 is added. Ten minutes are 6000 samples, and their
    // quarter of 1500 is enough alone.
    EXPECT_EQ(WindowCountSpinValue("00:02", true, &run), 2100) << "two minutes step up by 600 + 300";
    EXPECT_EQ(WindowCountSpinValue("00:10", true, &run), 7500) << "ten minutes step by a quarter";
    EXPECT_EQ(WindowCountSpinValue("garbage", false, &run), std::nullopt);

    // Zero is the floor for stepping down. Going up, a quarter of 0 would not move at all, so the
    // step is 1; empty text counts as 0 here, unlike in AxisSpinValue.
    EXPECT_EQ(WindowMmSpinValue("0", false), 0.0);
    EXPECT_EQ(WindowMmSpinValue("0", true), 1.0);
    EXPECT_EQ(WindowMmSpinValue("", true), 1.0);
    EXPECT_EQ(WindowMmSpinValue("80", true), 100.0);
    EXPECT_EQ(WindowMmSpinValue("80", false), 60.0);

    // Number parsers in the strtod family accept "nan" and "inf", so these must be refused
    // separately. Text after a leading number is ignored.
    EXPECT_EQ(ReadDouble("nan"), std::nullopt);
    EXPECT_EQ(ReadDouble("inf"), std::nullopt);
    EXPECT_EQ(ReadDouble("2.5mm"), 2.5);
}

TEST(AxisLabels, LivePositionTicksFollowTheRecordedPositions) {
    double xMin = 5, xMax = 50;
    std::vector<NodePositions> none;
    // Without recorded positions the tick's own index is returned, whatever xMin and xMax hold.
    EXPECT_EQ(LiveTickPosition(3, none, 100, false, xMin, xMax), 3);
    EXPECT_EQ(xMax, 50);
    EXPECT_EQ(LiveTickPosition(10, none, 100, false, xMin, xMax), 10);
    EXPECT_EQ(xMax, 10) << "the last tick of an empty list sets the maximum";

    // 21 nodes 0.5 mm apart; a window of 100 samples wants 10 per tick.
    std::vector<NodePositions> nodes;
    // The second value of each pair lies 0.1 after the first; the last node is {10.0, 10.1}.
    for (int i = 0; i < 21; ++i) nodes.push_back({i * 0.5, i * 0.5 + 0.1});
    xMin = 2.0;
    xMax = 0;
    EXPECT_DOUBLE_EQ(LiveTickPosition(0, nodes, 100, false, xMin, xMax), 2.0) << "anchored on the node at 2 mm";
    EXPECT_DOUBLE_EQ(xMin, 2.0);
    // The node at 2 mm has index 4. Ten nodes counted from it end at index 13, whose second value
    // is 6.6.
    EXPECT_DOUBLE_EQ(LiveTickPosition(1, nodes, 100, false, xMin, xMax), 2.0 + 9 * 0.5 + 0.1);
    // Tick 5 needs 50 nodes from 2 mm: extrapolated by the mean spacing.
    const double mean = (10.1 - 2.0) / 17;
    // Nodes 4 to 20 are 17 nodes covering 2.0 to 10.1, about 0.476 mm each, so 50 of them end near
    // 25.8 mm, beyond the last recorded position.
    EXPECT_NEAR(LiveTickPosition(5, nodes, 100, false, xMin, xMax), 2.0 + 50 * mean, 1e-9);
    const double last = LiveTickPosition(10, nodes, 100, false, xMin, xMax);
    // xMax is passed by reference and started at 0, so this shows that the last tick writes its
    // own position back as the new maximum.
    EXPECT_DOUBLE_EQ(xMax, last);

    double pMin = 0, pMax = 100;
    // The nodes are passed but have no effect: tick 4 of ten equal steps over 0 to 100 is 40.
    EXPECT_EQ(LiveTickPosition(4, nodes, 100, true, pMin, pMax), 40) << "paused: an even grid";
}

}  // namespace
