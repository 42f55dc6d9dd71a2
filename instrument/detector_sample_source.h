#pragma once
// Samples from the detector: averaged frames, spike-filtered, mapped onto the
// sample's channels by the run's detection mode and LED switches, with the
// fluorescence zeros taken off and O.D. from the calibration. While a run
// records, the position is estimated from the run clock (the detector has no
// piston of its own).
#include "instrument/sample_position.h"
#include "instrument/sample_source.h"

namespace instrument {

class PelkoDevice;

class DetectorSampleSource : public SampleSource {
public:
    DetectorSampleSource(PelkoDevice& detector, const SampleCalibration& calibration)
        : m_detector(detector), m_calibration(calibration) {}
    // The caller holds the detector's mutex.
    int Next(SampleRecord& out, const SampleRequest& request) override;
    // The run clock's start: the piston at mm at timeMs (0: at the next
    // estimate).
    void SetPositionBase(double mm, uint32_t timeMs) { m_position.SetBase(mm, timeMs); }

private:
    PelkoDevice& m_detector;
    const SampleCalibration& m_calibration;
    SamplePosition m_position;
};

}  // namespace instrument
