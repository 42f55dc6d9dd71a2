/*
 * Produces one sample per call: position first while recording, then an averaged reading that
 * passes the spike filter, the channel mapping and the calibration. The settings come with the
 * request, so one call uses the same mode throughout.
 */
#include "instrument/detector_sample_source.h"

#include "instrument/detector_channels.h"
#include "instrument/pelko_device.h"
#include "shell/detection_modes.h"

namespace instrument {

int DetectorSampleSource::Next(SampleRecord& s, const SampleRequest& request) {
    const RunSettings& run = request.run;
    if (request.recording) {
        // Before the read: the session writes the sample's row as it reads
        // it, and the row must carry this sample's position.
        const std::optional<Em1Settings> parameters = run.RunParameters();
        m_position.Estimate(s, parameters ? &*parameters : nullptr);
    }
    DetectorReading reading;
    // On failure the position may already be set, but the channel slots still hold what the caller
    // passed in.
    if (!m_detector.ReadAveragedSample(reading, DetectorDecoding{run.detectionMode, run.dualUvAlternating},
                                       request.goOn))
        return kZeroSource;
    m_detector.GetSpikeFilter().Apply(reading);

    const DetectionMode mode = run.detectionMode;
    DetectorChannels channels;
    const std::optional<ChannelMapSwitches> switches =
        run.header ? std::optional<ChannelMapSwitches>(ChannelMapSwitchesOf(*run.header)) : std::nullopt;
    // Points into the local optional above, which must outlive the mapping calls. Without a run
    // header the mapping gets null.
    const ChannelMapSwitches* map = switches ? &*switches : nullptr;
    if (m_detector.IsNewFirmware())
        MapDetectorChannelsNew(&reading, &channels, mode, map);
    else
        MapDetectorChannels(&reading, &channels, mode, map);
    const double zero1 = m_calibration.GetFluorescenceZero(1);
    const double zero2 = m_calibration.GetFluorescenceZero(2);
    s[kSlotSampleA] = channels.sampleA;
    s[kSlotSourceA] = channels.sourceA;
    s[kSlotSampleB] = channels.sampleB;
    s[kSlotSourceB] = channels.sourceB;
    // The plain channels are stored first, and fluorescence modes then overwrite slots with
    // zero-corrected values. ApplyOd works on the finished record, so it stays last.
    if (ModeTraits(mode).fluorInSampleB) s[kSlotSampleB] = channels.fluor1 - zero1;
    if (ModeHasTwoFluorescenceChannels(mode)) s[kSlotSourceB] = channels.fluor2 - zero2;
    if (ModeTraits(mode).ownFluorTrace) s[kSlotFluor] = channels.fluor1 - zero1;
    if (!ModeIsFluorescenceOnly(mode)) m_calibration.ApplyOd(s);
    return kSampleOk;
}

}  // namespace instrument
