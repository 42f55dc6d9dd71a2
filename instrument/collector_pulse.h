#pragma once
// The collector pulse as the detector reader times it: a pending fraction
// mark switches the pulse on through the detector and is taken; the pulse
// goes off once it has lasted PelkoDevice::kPulseMs. The reader's thread
// only; the caller holds the detector's mutex for Step.
#include <atomic>
#include <cstdint>

namespace instrument {

class AcquisitionSession;
class EventMarker;
class PelkoDevice;

class CollectorPulse {
public:
    explicit CollectorPulse(PelkoDevice& detector) : m_detector(detector) {}

    // After a read: takes a pending mark (without a pulse when
    // startMarkWithoutPulse was set, which it clears), or ends a pulse that
    // has lasted its time.
    void Step(EventMarker& marker, AcquisitionSession& session, std::atomic<bool>& startMarkWithoutPulse);
    // For the passes that read nothing (paused, suspended, stopping), so
    // that a pulse never outlasts its time there: ends a pulse that has
    // lasted; with wait, first waits out the rest of it. True when a pulse
    // went off.
    bool End(bool wait);
    bool IsOn() const { return m_on; }

private:
    PelkoDevice& m_detector;
    bool m_on = false;
    uint32_t m_since = 0;
};

}  // namespace instrument
