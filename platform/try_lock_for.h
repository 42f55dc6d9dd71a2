#pragma once
// Takes a lock within a time-out by polling try_lock(). The timed waits of
// the standard mutexes go through a pthread call ThreadSanitizer does not
// follow; polling keeps every lock visible to it.
#include <chrono>
#include <cstdint>
#include <thread>

namespace platform {

template <class Lockable>
bool TryLockFor(Lockable& lock, std::chrono::microseconds timeout) {
    if (lock.try_lock()) return true;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::microseconds(50));
        if (lock.try_lock()) return true;
    }
    return false;
}

template <class Lockable>
bool TryLockForMs(Lockable& lock, uint32_t timeoutMs) {
    return TryLockFor(lock, std::chrono::milliseconds(timeoutMs));
}

}  // namespace platform
