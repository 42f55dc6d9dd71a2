#pragma once
// Samples from the fractionator controller's packets: while a run records,
// its scan (probe) packets; otherwise its settings packets, whose readings
// carry two LED phases with positions of their own.
#include <atomic>

#include "instrument/sample_source.h"

namespace instrument {

class VekDevice;

class ControllerSampleSource : public SampleSource {
public:
    ControllerSampleSource(VekDevice& controller, const SampleCalibration& calibration)
        : m_controller(controller), m_calibration(calibration) {}
    int Next(SampleRecord& out, const SampleRequest& request) override;
    void Reset() override;

private:
    int FromScanPacket(SampleRecord& out);
    int FromSettingsPacket(SampleRecord& out);

    VekDevice& m_controller;
    const SampleCalibration& m_calibration;
    // The settings packets' last two samples (the ratio spans them); the
    // reader's own, cleared by it when a reset is pending.
    SampleRecord m_current;
    SampleRecord m_previous;
    std::atomic<bool> m_resetPending{false};
};

}  // namespace instrument
