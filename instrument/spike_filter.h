#pragma once
// Corrects readings spoiled by the collector pulse: outside a pulse it only
// remembers the last ten r0/r2 pairs; inside the pulse window (and 2 s after
// the pulse ends) a reading whose r0/r2 ratio lies three or more spreads away
// from the remembered ones gets its r2 replaced by the last remembered one.
#include <cstdint>
#include <mutex>

namespace instrument {
struct DetectorReading;

class SpikeFilter {
public:
    static constexpr int kSlots = 10;
    static constexpr uint32_t kHoldOffMs = 2000;

    SpikeFilter() { Reset(); }

    void Reset();

    // on opens the window; off starts the 2 s hold-off after which it closes.
    void SetPulse(bool on);
    void SetPulse(bool on, uint32_t nowMs);
    bool IsPulseWindow() const;

    void Push(const DetectorReading& reading);
    void Push(const DetectorReading& reading, uint32_t nowMs);

    // True when the reading was a spike; its r2 has then been replaced.
    bool RejectSpike(DetectorReading& reading);
    bool RejectSpike(DetectorReading& reading, uint32_t nowMs);

    // What the session does with every averaged reading: a spike inside the
    // window is corrected and not remembered; anything else is remembered.
    // Returns true when the reading was corrected.
    bool Apply(DetectorReading& reading);
    bool Apply(DetectorReading& reading, uint32_t nowMs);

    int StoredCount() const;

private:
    void EndHoldOffIfDue(uint32_t nowMs);
    void PushLocked(double numerator, double denominator, uint32_t nowMs);
    bool RejectLocked(DetectorReading& reading, uint32_t nowMs);

    // The pulse thread and the detector reader both touch the filter.
    mutable std::mutex m_mutex;
    double m_numerators[kSlots];
    double m_denominators[kSlots];
    int m_next = 0;
    int m_count = 0;
    bool m_window = false;
    bool m_holdOff = false;
    uint32_t m_holdOffStart = 0;
};

}  // namespace instrument
