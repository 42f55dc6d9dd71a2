// The timed mutexes: exclusion, time-outs that end, waits that end as soon
// as the holder lets go, and re-entry by the holding thread only.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/clock.h"
#include "platform/timed_mutex.h"
#include "platform/try_lock_for.h"

namespace {

using namespace std::chrono_literals;

// Each TYPED_TEST below runs once per mutex type, so it may use only what both types offer and
// must not re-enter the lock.
template <class Mutex>
class TimedMutexTest : public ::testing::Test {};

using Mutexes = ::testing::Types<platform::TimedMutex, platform::RecursiveTimedMutex>;
TYPED_TEST_SUITE(TimedMutexTest, Mutexes);

TYPED_TEST(TimedMutexTest, HeldByAnotherThreadTimesOutThenIsTakenOnceFree) {
    TypeParam mutex;
    std::atomic<bool> held{false}, release{false};
    std::thread holder([&] {
        mutex.lock();
        // Set only after lock() returns, so the main thread cannot try the mutex before it is
        // really taken.
        held = true;
        while (!release) platform::SleepMs(1);
        mutex.unlock();
    });
    while (!held) platform::SleepMs(1);
    // The attempts come from a thread that is not the holder, so the recursive mutex must refuse
    // them too.
    EXPECT_FALSE(mutex.try_lock());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(platform::TryLockFor(mutex, 30ms));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 30ms) << "the time-out is waited out";

    // A long wait ends when the holder lets go, not at its time-out.
    std::thread releaser([&] {
        // The delay lets the main thread start its long wait before the mutex is freed.
        platform::SleepMs(50);
        release = true;
    });
    const auto waitStart = std::chrono::steady_clock::now();
    EXPECT_TRUE(platform::TryLockForMs(mutex, 60000));
    // Half of the 60 s time-out: generous for a slow machine, yet a wait that ran its full time
    // would still fail.
    EXPECT_LT(std::chrono::steady_clock::now() - waitStart, 30s);
    mutex.unlock();
    releaser.join();
    holder.join();
}

TYPED_TEST(TimedMutexTest, CountsStayExactUnderContention) {
    TypeParam mutex;
    // A plain long on purpose: only the mutex orders the increments, so a gap in exclusion can
    // show up as a total below 3 * 2000 = 6000.
    long counter = 0;
    auto work = [&] {
        for (int i = 0; i < 2000; ++i) {
            // Deferred, so the lock starts out not owned and is then taken by the timed or the
            // plain path in turn; its destructor unlocks either way.
            std::unique_lock<TypeParam> lock(mutex, std::defer_lock);
            if (i % 2 == 0) {
                ASSERT_TRUE(platform::TryLockFor(lock, 10s));
            } else {
                lock.lock();
            }
            ++counter;
        }
    };
    std::thread a(work), b(work), c(work);
    a.join();
    b.join();
    c.join();
    EXPECT_EQ(counter, 6000);
}

TEST(RecursiveTimedMutex, TheHolderReentersOthersWaitForTheLastUnlock) {
    platform::RecursiveTimedMutex mutex;
    mutex.lock();
    ASSERT_TRUE(mutex.try_lock());
    ASSERT_TRUE(platform::TryLockForMs(mutex, 10));
    std::atomic<int> taken{0};
    // Has to run on a thread of its own, since the holder's try_lock would succeed. It records 1
    // when the mutex was free and 2 when refused.
    auto other = [&] {
        if (mutex.try_lock()) {
            taken = 1;
            mutex.unlock();
        } else {
            taken = 2;
        }
    };
    std::thread first(other);
    first.join();
    EXPECT_EQ(taken, 2);
    // Three locks need three unlocks: after these two one hold remains, so the second thread is
    // still refused, and the third gets in only after the last unlock.
    mutex.unlock();
    mutex.unlock();
    std::thread second(other);
    second.join();
    EXPECT_EQ(taken, 2) << "still held once";
    mutex.unlock();
    std::thread third(other);
    third.join();
    EXPECT_EQ(taken, 1);
}

}  // namespace
