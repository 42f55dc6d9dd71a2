/*
 * Keeps a ring of the last ten r0/r2 pairs and judges new readings against their ratios while a
 * pulse window is open. SetPulse opens the window or starts the hold-off; the window closes later,
 * when a push or a check finds the hold-off over. The public calls take the mutex once and work
 * through helpers that expect it held, so a helper must not call back into a public method.
 */
#include "instrument/spike_filter.h"

#include <cmath>

#include "instrument/detector_reading.h"
#include "platform/clock.h"

namespace instrument {

void SpikeFilter::Reset() {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (int i = 0; i < kSlots; ++i) {
        m_numerators[i] = 0.0;
        m_denominators[i] = 0.0;
    }
    m_next = 0;
    m_count = 0;
    m_window = false;
    m_holdOff = false;
    m_holdOffStart = 0;
}

void SpikeFilter::SetPulse(bool on) { SetPulse(on, platform::TimeMs()); }

void SpikeFilter::SetPulse(bool on, uint32_t nowMs) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (on) {
        m_window = true;
        m_holdOff = false;
        m_holdOffStart = 0;
    } else {
        m_holdOff = true;
        m_holdOffStart = nowMs;
    }
}

bool SpikeFilter::IsPulseWindow() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_window;
}

int SpikeFilter::StoredCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_count;
}

void SpikeFilter::EndHoldOffIfDue(uint32_t nowMs) {
    // Unsigned difference: the millisecond clock wraps.
    if (m_holdOff && static_cast<uint32_t>(nowMs - m_holdOffStart) >= kHoldOffMs) {
        m_window = false;
        m_holdOff = false;
        m_holdOffStart = 0;
    }
}

void SpikeFilter::PushLocked(double numerator, double denominator, uint32_t nowMs) {
    m_numerators[m_next] = numerator;
    m_denominators[m_next] = denominator;
    m_next = (m_next + 1) % kSlots;
    if (m_count < kSlots) ++m_count;
    EndHoldOffIfDue(nowMs);
}

void SpikeFilter::Push(const DetectorReading& reading) { Push(reading, platform::TimeMs()); }

void SpikeFilter::Push(const DetectorReading& reading, uint32_t nowMs) {
    std::lock_guard<std::mutex> lock(m_mutex);
    PushLocked(reading.r[0], reading.r[2], nowMs);
}

bool SpikeFilter::RejectSpike(DetectorReading& reading) { return RejectSpike(reading, platform::TimeMs()); }

bool SpikeFilter::RejectSpike(DetectorReading& reading, uint32_t nowMs) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return RejectLocked(reading, nowMs);
}

// Needs the mutex held and a full history; with fewer than ten pairs every reading passes. A
// hold-off found to be over closes the window here, and the reading passes unjudged.
bool SpikeFilter::RejectLocked(DetectorReading& reading, uint32_t nowMs) {
    if (m_count < kSlots) return false;
    if (m_holdOff && static_cast<uint32_t>(nowMs - m_holdOffStart) >= kHoldOffMs) {
        EndHoldOffIfDue(nowMs);
        return false;
    }
    double ratios[kSlots];
    double mean = 0.0;
    for (int i = 0; i < kSlots; ++i) {
        ratios[i] = m_numerators[i] / m_denominators[i];
        // A remembered reading with a zero or broken count gives no basis to
        // judge by; let the reading through rather than invent a spread.
        if (!std::isfinite(ratios[i])) return false;
        mean += ratios[i];
    }
    mean /= kSlots;
    double sumSquares = 0.0;
    for (double q : ratios) sumSquares += (q - mean) * (q - mean);
    // Five ratios of 1.0 and five of 1.2 give mean 1.1, a square sum of 0.1 and a spread of about
    // 0.0316, so a ratio about 0.095 or more from the mean is a spike.
    const double spread = std::sqrt(sumSquares) / 10.0;

    const double x = reading.r[0] / reading.r[2];
    bool spike;
    if (!std::isfinite(x)) {
        spike = true;  // a zero denominator in the pulse window is exactly what to repair
    } else if (spread == 0.0) {
        spike = x != mean;  // identical history: any other ratio stands out
    } else {
        spike = std::fabs(x - mean) / spread >= 3.0;
    }
    if (!spike) return false;
    // The newest pair sits just before m_next, wrapping round: m_next 0 gives slot 9. Only r2 is
    // replaced; r0 stays as measured.
    const int last = (m_next + kSlots - 1) % kSlots;
    reading.r[2] = m_denominators[last];
    return true;
}

bool SpikeFilter::Apply(DetectorReading& reading) { return Apply(reading, platform::TimeMs()); }

bool SpikeFilter::Apply(DetectorReading& reading, uint32_t nowMs) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // A corrected reading skips the push, so a series of spikes is judged against the same history
    // and cannot shift its mean.
    if (m_window && RejectLocked(reading, nowMs)) return true;
    PushLocked(reading.r[0], reading.r[2], nowMs);
    return false;
}

}  // namespace instrument
