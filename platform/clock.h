#pragma once
// Millisecond clock, sleeping and local time.
#include <cstdint>
#include <ctime>
#include <functional>

namespace platform {

// Milliseconds since an arbitrary start; wraps around at 2^32 like the
// instrument firmware's own tick, so differences must be taken unsigned.
uint32_t TimeMs();

void SleepMs(uint32_t ms);
// Fuzz hook: makes SleepMs return at once (a loader that waits for a device
// would otherwise slow each input down).
void SetSleepsSkippedForTest(bool skipped);

struct LocalTime {
    int year = 1970;   // e.g. 2026
    int month = 1;     // 1..12
    int day = 1;       // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
    int dayOfWeek = 4; // 0 = Sunday
};

// The current local time (or the test clock when one is set).
LocalTime Now();
// A time in seconds since 1970 on the local calendar (milliseconds 0).
LocalTime LocalTimeOf(int64_t seconds);

// Seconds since 1970 for a local date and time (daylight saving decided by
// the system); 0 when the values form no valid date and time.
int64_t MakeLocalTime(int year, int month, int day, int hour, int minute, int second);

// Replaces Now() for tests; pass an empty function to restore the real clock.
void SetTestClock(std::function<LocalTime()> clock);

}  // namespace platform
