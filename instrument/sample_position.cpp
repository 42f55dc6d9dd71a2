/*
 * Turns each source's raw position into millimetres and writes it to the sample's position slots.
 * The static conversions keep no state. SetBase and Estimate share the base and its time under the
 * mutex, so one thread may set the base while another estimates.
 */
#include "instrument/sample_position.h"

#include <algorithm>

#include "platform/clock.h"

namespace instrument {

void SamplePosition::Set(SampleRecord& s, double mm) {
    s[kSlotPosition] = mm;
    s[kSlotPosition2] = mm;
}

void SamplePosition::FromScanPacket(SampleRecord& s, int32_t pistonHundredths, double zero) {
    Set(s, pistonHundredths / 100.0 - zero);
}

void SamplePosition::FromSettingsPacket(SampleRecord& s, const Cmd0SettingsPacket& packet, double zero,
                                        const SampleRecord& previous) {
    const double p = PistonPositionMm(packet.uiPistonPos);
    const double speed = packet.iPistonSpeed / 100.0 + 0.01;
    const double duty = packet.ucDutyCycleA / 100.0;
    const double t = packet.uiIntegrationTime / 1000.0;
    // With iPistonSpeed 199 (speed 2.0), duty 25 and 1000 ms, the first slot goes back 0.25 * 1 *
    // 0.5 * 2 = 0.25 mm and the second 0.75 mm, each a further 0.02 mm.
    s[kSlotPosition] = (packet.ucCmd0CntlInfo & 1) ? p - duty * t * 0.5 * speed - speed * 0.01 - zero
                                                   : previous[kSlotPosition];
    s[kSlotPosition2] = (packet.ucCmd0CntlInfo & 2) ? p - (1 - duty) * t * 0.5 * speed - speed * 0.01 - zero
                                                    : previous[kSlotPosition2];
}

void SamplePosition::FromSerialHundredths(SampleRecord& s, int hundredths) { Set(s, hundredths * 0.01); }

double SamplePosition::AfterTime(double start, double speed, uint32_t elapsedMs) {
    return start + speed * elapsedMs / 1000.0;
}

void SamplePosition::SetBase(double mm, uint32_t timeMs) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_base = mm;
    m_baseTime = timeMs;
}

void SamplePosition::Estimate(SampleRecord& s, const Em1Settings* run) {
    // Without a run the speed and the cap are 0: the sample stays at the base, uncapped.
    const double speed = run ? run->speed : 0.0;
    const double cap = run ? run->total_distance : 0.0;
    const uint32_t now = platform::TimeMs();
    double x;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_baseTime != 0) {
            // Signed, so a base time just after now counts as no travel rather than a huge span.
            const int32_t elapsed = static_cast<int32_t>(now - m_baseTime);
            x = elapsed > 0 ? AfterTime(m_base, speed, static_cast<uint32_t>(elapsed)) : m_base;
        } else {
            x = m_base;
            m_base = 0.0;
            m_baseTime = now == 0 ? 1 : now;  // 0 means "not set"
        }
    }
    if (cap > 0) x = std::min(x, cap);
    Set(s, x);
}

}  // namespace instrument
