// The detector's warm-up thread: starts the detector with the user's settings
// (or the defaults), then stops the stream after the inactivity time-out and
// starts it again on activity.
#include <chrono>
#include <optional>
#include <string>

#include "instrument/detector_lock.h"
#include "instrument/detector_services.h"
#include "instrument/pelko_device.h"
#include "platform/clock.h"
#include "platform/thread_cpu.h"
#include "platform/try_lock_for.h"
#include "shell/filedata.h"

namespace instrument {

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kSessionTryMs = 100;

}  // namespace

bool PelkoDevice::StartWarmUpThread() {
    if (m_warmUpRunning) return false;
    if (m_warmUpThread.joinable()) m_warmUpThread.join();  // ended already
    {
        std::lock_guard<std::mutex> lock(m_stopMutex);
        m_stopWarmUp = false;
    }
    m_warmUpRunning = true;
    m_warmUpThread = std::thread([this] { WarmUpThread(); });
    return true;
}

bool PelkoDevice::StopWarmUpThread(uint32_t maxMs) {
    {
        std::lock_guard<std::mutex> lock(m_stopMutex);
        m_stopWarmUp = true;
    }
    m_stopCv.notify_all();
    if (!WaitForEnd(m_warmUpRunning, maxMs)) return false;
    if (m_warmUpThread.joinable()) m_warmUpThread.join();
    return true;
}

bool PelkoDevice::WaitForStop(uint32_t ms) {
    std::unique_lock<std::mutex> lock(m_stopMutex);
    return m_stopCv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_stopWarmUp; });
}

bool PelkoDevice::WarmUpShouldEnd() {
    {
        std::lock_guard<std::mutex> lock(m_stopMutex);
        if (m_stopWarmUp) return true;
    }
    return !m_services || m_services->IsQuitting() || m_services->IsDeviceReaderStopRequested();
}

void PelkoDevice::WarmUpThread() {
    platform::NameCurrentThread("warm-up");
    WarmUp();
    ThreadEnded(m_warmUpRunning);
}

// Start or stop the stream the way the warm-up thread does: under the
// detector mutex, then the session mutex (the lock order is detector before
// session), each waited for in 100 ms tries that give up when the page quits.
bool PelkoDevice::WithSessionLock(bool (PelkoDevice::*command)()) {
    std::unique_lock<platform::TimedMutex> detector(m_detectorMutex, std::defer_lock);
    while (!platform::TryLockForMs(detector, kSessionTryMs)) {
        if (WarmUpShouldEnd()) return false;
    }
    platform::TimedMutex* session = m_services ? m_services->GetSessionMutex() : nullptr;
    if (!session) return false;
    // Tries of 100 ms with 1 s pauses, at most kLockWaitMs in all; a page
    // that quits, or a session held that long, gets the command without it.
    std::unique_lock<platform::TimedMutex> sessionLock(*session, std::defer_lock);
    const auto deadline = Clock::now() + std::chrono::milliseconds(kLockWaitMs);
    while (!platform::TryLockForMs(sessionLock, kSessionTryMs)) {
        if (WarmUpShouldEnd() || Clock::now() >= deadline || WaitForStop(1000)) break;
    }
    return (this->*command)();
}

int PelkoDevice::WarmUp() {
    DetectorServices* s = m_services;
    if (!s) return 2;
    std::string path;
    if (std::optional<std::string> user = s->GetRunUserName(); user && !user->empty()) {
        path = s->GetUserSettingsPath(*user);
    } else {
        const std::string lastUser = s->GetLastUserFolder();
        path = lastUser.empty() ? std::string() : lastUser + "/settings.txt";
        if (path.empty() || filedata::QueryFileSize(path) <= 0) {
            path.clear();
            LedTimingSettings defaults;
            defaults.cycle = 10;
            defaults.period = 500;
            defaults.led1OnTime = defaults.led2OnTime = defaults.led3OnTime = defaults.px2OnTime = 10;
            defaults.sensitivity = 7;
            bool started;
            {
                DetectorLock lock(m_detectorMutex);
                started = lock.owns_lock() && ApplyLedTiming(defaults, DetectionMode::kUvDualFluorescence) && StartStreaming();
            }
            if (!started) {
                Queue("Error, could not start Pelko with default settings.");
                return 4;
            }
        }
    }
    if (!path.empty() && !ApplyUserSettings(path)) {
        Queue("Error, could not start Pelko with settings from user file: " + path);
        return 3;
    }

    const uint32_t timeout = s->GetInactivityTimeoutMs();
    uint32_t deadline = platform::TimeMs() + timeout;
    while (!WarmUpShouldEnd()) {
        const uint32_t now = platform::TimeMs();
        if (s->TakeUserActivity() || s->IsLiveViewShown()) {
            deadline = now + timeout;
            if (m_stopped && s->GetSessionMutex()) WithSessionLock(&PelkoDevice::StartStreaming);
        } else if (static_cast<int32_t>(now - deadline) > 0) {
            if (m_streaming && s->GetSessionMutex()) WithSessionLock(&PelkoDevice::StopStreaming);
        } else if (m_stopped && !s->IsLedSetupPageOpen() && s->GetSessionMutex()) {
            WithSessionLock(&PelkoDevice::StartStreaming);
        }
        if (WarmUpShouldEnd() || WaitForStop(1000)) break;
    }
    return 0;
}

}  // namespace instrument
