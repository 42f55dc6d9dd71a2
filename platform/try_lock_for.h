#pragma once
// Takes a lock within a time-out by polling try_lock(). The timed waits of
// the standard mutexes go through a pthread call ThreadSanitizer does not
// follow; polling keeps every lock visible to it.
#include <chrono>
#include <cstdint>
#include <thread>

namespace platform {

template <class Lockable>
bool TryLockForMs(Lockable& lock, uint32_t timeoutMs) {
    if (lock.try_lock()) return true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::microseconds(50));
        if (lock.try_lock()) return true;
    }
    return false;
}

}  // namespace platform
