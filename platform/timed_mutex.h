#pragma once
// Mutexes whose timed waits block for real and that ThreadSanitizer follows.
// The standard timed mutexes wait through pthread_mutex_clocklock, which
// ThreadSanitizer (clang 14) does not see; these wait on a condition
// variable over a plain mutex instead, both of which it does see.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <type_traits>

namespace platform {

class TimedMutex {
public:
    TimedMutex() = default;
    TimedMutex(const TimedMutex&) = delete;
    TimedMutex& operator=(const TimedMutex&) = delete;

    void lock() {
        std::unique_lock<std::mutex> guard(m_mutex);
        m_free.wait(guard, [this] { return !m_locked; });
        m_locked = true;
    }
    bool try_lock() {
        std::lock_guard<std::mutex> guard(m_mutex);
        if (m_locked) return false;
        m_locked = true;
        return true;
    }
    template <class Rep, class Period>
    bool try_lock_for(const std::chrono::duration<Rep, Period>& timeout) {
        return try_lock_until(std::chrono::steady_clock::now() + timeout);
    }
    template <class Clock, class Duration>
    bool try_lock_until(const std::chrono::time_point<Clock, Duration>& deadline) {
        std::unique_lock<std::mutex> guard(m_mutex);
        if (!m_free.wait_until(guard, deadline, [this] { return !m_locked; })) return false;
        m_locked = true;
        return true;
    }
    void unlock() {
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_locked = false;
        }
        m_free.notify_one();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_free;
    bool m_locked = false;
};

// The same, taken again by the thread that holds it.
class RecursiveTimedMutex {
public:
    RecursiveTimedMutex() = default;
    RecursiveTimedMutex(const RecursiveTimedMutex&) = delete;
    RecursiveTimedMutex& operator=(const RecursiveTimedMutex&) = delete;

    void lock() {
        std::unique_lock<std::mutex> guard(m_mutex);
        const std::thread::id self = std::this_thread::get_id();
        m_free.wait(guard, [&] { return m_depth == 0 || m_owner == self; });
        Take(self);
    }
    bool try_lock() {
        std::lock_guard<std::mutex> guard(m_mutex);
        const std::thread::id self = std::this_thread::get_id();
        if (m_depth != 0 && m_owner != self) return false;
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
        if (!m_free.wait_until(guard, deadline, [&] { return m_depth == 0 || m_owner == self; })) return false;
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
    void Take(std::thread::id self) {
        m_owner = self;
        ++m_depth;
    }

    std::mutex m_mutex;
    std::condition_variable m_free;
    std::thread::id m_owner;
    unsigned m_depth = 0;
};

// True for the mutexes above and unique_locks of them.
template <class Lockable>
struct WaitsForReal : std::false_type {};
template <>
struct WaitsForReal<TimedMutex> : std::true_type {};
template <>
struct WaitsForReal<RecursiveTimedMutex> : std::true_type {};
template <class Mutex>
struct WaitsForReal<std::unique_lock<Mutex>> : WaitsForReal<Mutex> {};

}  // namespace platform
