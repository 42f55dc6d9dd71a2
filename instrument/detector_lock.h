#pragma once
// The detector mutex taken the way every detector command takes it: waited
// for at most PelkoDevice::kLockWaitMs. Worker threads only.
#include <mutex>

#include "instrument/pelko_device.h"
#include "platform/timed_mutex.h"
#include "platform/try_lock_for.h"

namespace instrument {

class DetectorLock {
public:
    explicit DetectorLock(platform::TimedMutex& m) : m_lock(m, std::defer_lock) {
        platform::TryLockForMs(m_lock, PelkoDevice::kLockWaitMs);
    }
    bool owns_lock() const { return m_lock.owns_lock(); }

private:
    std::unique_lock<platform::TimedMutex> m_lock;
};

}  // namespace instrument
