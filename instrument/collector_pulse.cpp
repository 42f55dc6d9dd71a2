/*
 * Keeps one pulse's start time and on flag between calls and ends the pulse by comparing clock
 * readings, so Step or End must keep being called for it to go off.
 */
#include "instrument/collector_pulse.h"

#include "instrument/acquisition_session.h"
#include "instrument/event_marker.h"
#include "instrument/pelko_device.h"
#include "platform/clock.h"

namespace instrument {

void CollectorPulse::Step(EventMarker& marker, AcquisitionSession& session,
                          std::atomic<bool>& startMarkWithoutPulse) {
    const uint32_t now = platform::TimeMs();
    if (marker.IsMarkPending() && startMarkWithoutPulse) {
        startMarkWithoutPulse = false;
        marker.TakePendingMark(session.GetVekDevice(), &session);
        m_since = now;
    } else if (marker.IsMarkPending()) {
        // The mark is taken only after the detector reports the pulse on; otherwise it stays
        // pending and the next Step tries again.
        if (m_detector.CollectorPulseOn()) {
            marker.TakePendingMark(session.GetVekDevice(), &session);
            m_since = now;
            m_on = true;
        }
    } else if (m_on && now - m_since >= PelkoDevice::kPulseMs) {
        if (m_detector.CollectorPulseOff()) m_on = false;
    }
}

bool CollectorPulse::End(bool wait) {
    if (!m_on) return false;
    const uint32_t elapsed = platform::TimeMs() - m_since;
    if (elapsed < PelkoDevice::kPulseMs) {
        if (!wait) return false;
        platform::SleepMs(PelkoDevice::kPulseMs - elapsed);
    }
    // A failed switch-off leaves m_on set, so a later call tries again.
    if (m_detector.CollectorPulseOff(false)) m_on = false;
    return !m_on;
}

}  // namespace instrument
