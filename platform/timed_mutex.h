#pragma once
// Mutexes whose timed waits block for real and that ThreadSanitizer follows.
// The standard timed mutexes wait through pthread_mutex_clocklock, which
// ThreadSanitizer (clang 14) does not see; these wait on a condition
// variable over a plain mutex instead, both of which it does see.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <type_traits>

namespace platform {

// kRecursive: the holding thread may take it again (and unlocks as often).
template <bool kRecursive>
class BasicTimedMutex {
public:
    BasicTimedMutex() = default;
    BasicTimedMutex(const BasicTimedMutex&) = delete;
    BasicTimedMutex& operator=(const BasicTimedMutex&) = delete;

    void lock() {
        std::unique_lock<std::mutex> guard(m_mutex);
        const std::thread::id self = std::this_thread::get_id();
        m_free.wait(guard, [&] { return FreeFor(self); });
        Take(self);
    }
    bool try_lock() {
        std::lock_guard<std::mutex> guard(m_mutex);
        const std::thread::id self = std::this_thread::get_id();
        if (!FreeFor(self)) return false;
        Take(self);
        return true;
    }
    template <class Rep, class Period>
    bool try_lock_for(const std::chrono::duration<Rep, Period>& timeout) {
        return try_lock_until(std::chrono::steady_clock::now() + timeout);
    }
    template <class Clock, class Duration>
    bool try_lock_until(const std::chrono::time_point<Clock, Duration>& deadline) {
        std::unique_lock<std::mutex> guard(m_mutex);
        const std::thread::id self = std::this_thread::get_id();
        if (!m_free.wait_until(guard, deadline, [&] { return FreeFor(self); })) return false;
        Take(self);
        return true;
    }
    void unlock() {
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            if (--m_depth != 0) return;
            m_owner = std::thread::id();
        }
        m_free.notify_one();
    }

private:
    bool FreeFor(std::thread::id self) const { return m_depth == 0 || (kRecursive && m_owner == self); }
    void Take(std::thread::id self) {
        m_owner = self;
        ++m_depth;
    }

    std::mutex m_mutex;
    std::condition_variable m_free;
    std::thread::id m_owner;
    unsigned m_depth = 0;
};

using TimedMutex = BasicTimedMutex<false>;
using RecursiveTimedMutex = BasicTimedMutex<true>;

// True for the mutexes above and unique_locks of them.
template <class Lockable>
struct WaitsForReal : std::false_type {};
template <bool kRecursive>
struct WaitsForReal<BasicTimedMutex<kRecursive>> : std::true_type {};
template <class Mutex>
struct WaitsForReal<std::unique_lock<Mutex>> : WaitsForReal<Mutex> {};

}  // namespace platform
