#include "platform/clock.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace platform {
namespace {
std::mutex g_testClockMutex;
std::function<LocalTime()> g_testClock;
// mktime re-reads TZ and replaces the C library's copy of it under a lock
// the thread sanitizer cannot see: data files read on several threads made
// it report (and stall every thread while it looked the report up). One
// lock of our own makes the hand-over visible.
std::mutex g_mktimeMutex;
}  // namespace

uint32_t TimeMs() {
    using namespace std::chrono;
    auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    return static_cast<uint32_t>(static_cast<uint64_t>(ms));
}

namespace {
std::atomic<bool> g_sleepsSkipped{false};
}  // namespace

void SleepMs(uint32_t ms) {
    if (g_sleepsSkipped) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void SetSleepsSkippedForTest(bool skipped) { g_sleepsSkipped = skipped; }

LocalTime Now() {
    {
        std::lock_guard<std::mutex> lock(g_testClockMutex);
        if (g_testClock) return g_testClock();
    }
    using namespace std::chrono;
    auto now = system_clock::now();
    LocalTime lt = LocalTimeOf(static_cast<int64_t>(system_clock::to_time_t(now)));
    lt.millisecond = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    return lt;
}

LocalTime LocalTimeOf(int64_t seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    LocalTime lt;
    if (!localtime_r(&t, &tm)) return lt;
    lt.year = tm.tm_year + 1900;
    lt.month = tm.tm_mon + 1;
    lt.day = tm.tm_mday;
    lt.hour = tm.tm_hour;
    lt.minute = tm.tm_min;
    lt.second = tm.tm_sec;
    lt.dayOfWeek = tm.tm_wday;
    return lt;
}

int64_t MakeLocalTime(int year, int month, int day, int hour, int minute, int second) {
    if (year < 1970 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 ||
        minute < 0 || minute > 59 || second < 0 || second > 60)
        return 0;
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    std::time_t t;
    {
        std::lock_guard<std::mutex> lock(g_mktimeMutex);
        t = mktime(&tm);
    }
    if (t == static_cast<std::time_t>(-1)) return 0;
    // mktime normalises 31 February into March: such a date is not valid.
    if (tm.tm_mday != day || tm.tm_mon != month - 1) return 0;
    return static_cast<int64_t>(t);
}

void SetTestClock(std::function<LocalTime()> clock) {
    std::lock_guard<std::mutex> lock(g_testClockMutex);
    g_testClock = std::move(clock);
}

}  // namespace platform
