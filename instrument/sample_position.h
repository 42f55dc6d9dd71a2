#pragma once
// Where a sample was taken: piston travel in mm from the run's zero, in both
// position slots. Every sample source gets its position from here, so the
// controller's packets, a serial line, the detector's clock estimate and the
// ZA-1's run clock agree on units and zero.
#include <cstdint>
#include <mutex>

#include "data/em1_settings.h"
#include "data/sample_record.h"
#include "instrument/controller_packet.h"

namespace instrument {

class SamplePosition {
public:
    // Both slots at mm.
    static void Set(SampleRecord& s, double mm);
    // The scan (probe) packet's piston position, in hundredths of a mm,
    // less the controller's zero.
    static void FromScanPacket(SampleRecord& s, int32_t pistonHundredths, double zero);
    // The settings packet: each LED's slot is the piston position half way
    // through its on time (integration time x duty cycle) at the packet's
    // speed, less the zero; a slot the packet does not flag keeps previous's.
    static void FromSettingsPacket(SampleRecord& s, const Cmd0SettingsPacket& packet, double zero,
                                   const SampleRecord& previous);
    // The ZA-1's run clock position (EventMarker): the first slot only, as
    // the ZA-1 gives one trace.
    static void FromRunClock(SampleRecord& s, double mm) { s[kSlotPosition] = mm; }
    // A plain serial line's position field, in hundredths of a mm.
    static void FromSerialHundredths(SampleRecord& s, int hundredths);
    // Travel at speed (mm/s) over elapsedMs from start, e.g. the ZA-1's run
    // clock (start: minus the dead volume's travel).
    static double AfterTime(double start, double speed, uint32_t elapsedMs);

    // The detector's estimate: travel at the run's speed from a base set
    // when the piston starts, capped at the run's total distance. A base
    // time of 0 sets the base at the next estimate. Any thread.
    void SetBase(double mm, uint32_t timeMs);
    void Estimate(SampleRecord& s, const Em1Settings* run);

private:
    std::mutex m_mutex;
    double m_base = 0.0;
    uint32_t m_baseTime = 0;
};

}  // namespace instrument
