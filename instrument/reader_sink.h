#pragma once
// Where the sample readers hand what they read. Called on the reader
// threads: implementations copy what they keep and never block for long.
#include "data/sample_record.h"
#include "shell/detection_modes.h"

namespace instrument {

class ReaderSink {
public:
    virtual ~ReaderSink() = default;
    // A sample, read in this detection mode (the run's frozen one in a run).
    virtual void TakeSample(const SampleRecord& sample, DetectionMode detectionMode) = 0;
    // A detector sample (the zero calibration takes these too).
    virtual void TakeDetectorSample(const SampleRecord& sample, DetectionMode detectionMode) = 0;
    // The device reader idles while this holds (the zero calibration reads
    // the detector alone), and the detector is read in shorter batches.
    virtual bool HoldsDeviceReader() = 0;
    // The recording run reached its end (total distance, or data stopped);
    // once per run.
    virtual void RunEndReached() = 0;
};

}  // namespace instrument
