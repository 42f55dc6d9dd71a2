// The time line of the run-settings summary on a 12-hour clock.
#include <gtest/gtest.h>

#include "graphpage/plot/settings_summary.h"

TEST(SettingsSummary, TimeLineReadsAsATwelveHourClock) {
    const struct {
        int hour, minute, second;
        const char* text;
    } cases[] = {
        {0, 5, 0, "Time: 12:05:00 AM"},  {1, 0, 9, "Time:  1:00:09 AM"},  {11, 59, 59, "Time: 11:59:59 AM"},
        {12, 30, 0, "Time: 12:30:00 PM"}, {13, 5, 0, "Time:  1:05:00 PM"}, {23, 0, 0, "Time: 11:00:00 PM"},
    };
    for (const auto& c : cases) EXPECT_EQ(SummaryTimeLine(c.hour, c.minute, c.second), c.text) << c.hour;
}
