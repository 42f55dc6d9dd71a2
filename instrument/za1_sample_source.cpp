/*
 * Fills a record from one event marker reading; a failed read returns kNoData before out is
 * touched.
 */
#include "instrument/za1_sample_source.h"

#include "instrument/event_marker.h"
#include "instrument/sample_position.h"

namespace instrument {

int Za1SampleSource::Next(SampleRecord& out, const SampleRequest&) {
    double reading = 0;
    int trigger = 0, third = 0;
    if (!m_marker.ReadEm1Sample(reading, trigger, third)) return kNoData;
    out[kSlotSampleA] = reading;
    // On the raw scale a reading of 65535 gives 1.0.
    out[kSlotOdA] = m_marker.UsesRawEm1Scale() ? reading / 65535.0 : m_marker.ScaleEm1Reading(reading);
    out[kSlotSampleB] = trigger;
    SamplePosition::FromRunClock(out, m_marker.GetPosition());
    return kSampleOk;
}

}  // namespace instrument
