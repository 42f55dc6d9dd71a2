// The detector's collector pulse on a thread of its own: on, the pulse's
// time, off.
#include <chrono>
#include <mutex>

#include "instrument/detector_lock.h"
#include "instrument/pelko_device.h"
#include "platform/clock.h"

namespace instrument {

bool PelkoDevice::StartCollectorPulse(uint32_t ms) {
    if (m_pulseRunning) return false;
    if (m_pulseThread.joinable()) m_pulseThread.join();  // finished already
    m_pulseMs = ms;
    m_pulseRunning = true;
    m_pulseThread = std::thread([this] { CollectorPulseThread(); });
    return true;
}

bool PelkoDevice::WaitForCollectorPulse(uint32_t maxMs) { return WaitForEnd(m_pulseRunning, maxMs); }

void PelkoDevice::CollectorPulseThread() {
    bool on = false;
    {
        DetectorLock lock(m_detectorMutex);
        if (lock.owns_lock()) on = CollectorPulse(true, false);
    }
    if (on) {
        platform::SleepMs(m_pulseMs);
        DetectorLock lock(m_detectorMutex);
        if (lock.owns_lock() && CollectorPulse(false, false)) {
            ThreadEnded(m_pulseRunning);
            return;
        }
    }
    // A pulse left half done must not keep the spike filter's window open
    // for good: close it as a pulse end would.
    m_spikeFilter.SetPulse(false);
    // A lost link has told the user already; one failure, one message.
    if (!m_linkLost) Queue("Error, could not send the collector pulse through the Pelko detector.");
    ThreadEnded(m_pulseRunning);
}

}  // namespace instrument
