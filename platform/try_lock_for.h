#pragma once
// Takes a lock within a time-out. The mutexes of timed_mutex.h (and
// unique_locks of them) wait for real; any other lockable is polled with
// try_lock, which only suits locks held for a few microseconds (the standard
// timed mutexes wait through a call ThreadSanitizer does not follow).
#include <chrono>
#include <cstdint>
#include <thread>

#include "platform/timed_mutex.h"

namespace platform {

template <class Lockable>
bool TryLockFor(Lockable& lock, std::chrono::microseconds timeout) {
    if constexpr (WaitsForReal<Lockable>::value) {
        return lock.try_lock_for(timeout);
    } else {
        if (lock.try_lock()) return true;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::microseconds(50));
            if (lock.try_lock()) return true;
        }
        return false;
    }
}

template <class Lockable>
bool TryLockForMs(Lockable& lock, uint32_t timeoutMs) {
    return TryLockFor(lock, std::chrono::milliseconds(timeoutMs));
}

}  // namespace platform
