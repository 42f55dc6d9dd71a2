/*
 * Turns a controller packet into a sample record on a call to Next. While recording, the scan
 * packet's values go straight to the caller; otherwise a settings packet is merged with the stored
 * current sample, which is then what the caller gets. Reset only sets a flag, and the stored
 * samples are cleared when Next runs.
 */
#include "instrument/controller_sample_source.h"

#include "instrument/optical_density.h"
#include "instrument/sample_position.h"
#include "instrument/vek_device.h"

namespace instrument {

int ControllerSampleSource::Next(SampleRecord& out, const SampleRequest& request) {
    if (m_resetPending.exchange(false)) {
        m_current = SampleRecord{};
        m_previous = SampleRecord{};
    }
    if (request.recording) return FromScanPacket(out);
    const int result = FromSettingsPacket(out);
    // On kNoData m_current is unchanged, so the caller gets the last sample again; the result code
    // tells the two apart.
    out = m_current;
    return result;
}

void ControllerSampleSource::Reset() { m_resetPending = true; }

int ControllerSampleSource::FromScanPacket(SampleRecord& out) {
    Cmd3ProbePacket packet;
    // Without a packet, out keeps what the caller passed in, unlike on the settings path.
    if (!m_controller.ReadCmd3Packet(packet)) return kNoData;
    out[kSlotSampleB] = packet.probeA;
    out[kSlotSampleA] = packet.probeB;
    out[kSlotSourceB] = packet.probeC;
    out[kSlotSourceA] = packet.probeD;
    SamplePosition::FromScanPacket(out, packet.iPistonPos, m_controller.GetPositionZero());
    m_calibration.ApplyOd(out);
    return kSampleOk;
}

int ControllerSampleSource::FromSettingsPacket(SampleRecord& out) {
    Cmd0SettingsPacket packet;
    if (!m_controller.ReadCmd0Packet(packet)) return kNoData;
    out[kSlotSampleB] = static_cast<int32_t>(packet.readings[0]);
    out[kSlotSampleA] = static_cast<int32_t>(packet.readings[1]);
    out[kSlotSourceB] = static_cast<int32_t>(packet.readings[2]);
    out[kSlotSourceA] = static_cast<int32_t>(packet.readings[3]);
    m_calibration.ApplyOd(out);
    // The ratio pairs channel B with the mean of two A readings; the
    // positions still are the previous sample's here.
    const double odB = out[kSlotOdB];
    if (odB == 0.0) {
        out[kSlotRatio] = RatioNotANumber();
    } else {
        if (out[kSlotPosition] > out[kSlotPosition2])
            out[kSlotRatio] = ComputeOdRatio((m_current[kSlotOdA] + out[kSlotOdA]) * 0.5, odB);
        if (m_current[kSlotPosition2] >= m_current[kSlotPosition])
            m_current[kSlotRatio] = ComputeOdRatio((m_current[kSlotOdA] + out[kSlotOdA]) * 0.5, odB);
    }
    // Needs the previous sample, so it runs before m_current is replaced.
    SamplePosition::FromSettingsPacket(out, packet, m_controller.GetPositionZero(), m_current);
    const double keptRatio = m_current[kSlotRatio];
    m_previous = m_current;
    m_current = out;
    m_current[kSlotRatio] = keptRatio;
    // Tested after the store: a sample with a zero source is still kept and handed out, with
    // kZeroSource as the only sign.
    if (m_current[kSlotSourceA] == 0.0 || m_current[kSlotSourceB] == 0.0) return kZeroSource;
    return kSampleOk;
}

}  // namespace instrument
