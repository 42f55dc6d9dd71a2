#pragma once
// What the plot room reads of the live run, below the run and plot rooms so
// that neither includes the other: the run room answers it
// (run/run_readings.h) and the page hands that to the X axis. GUI thread.
#include <cstddef>
#include <vector>

#include "data/sample_record.h"

class LiveRunReadings {
public:
    // The run list, position order, head first; its size without a copy.
    virtual size_t RunListSize() const = 0;
    virtual std::vector<SampleRecord> CopyRunList() const = 0;
    // The display slots of the FRAC ADV presses made while not recording.
    virtual std::vector<int> EventMarkIndices() const = 0;
    // Samples the run list took as its new tail; samples since the last
    // such one (it merged or went back by position).
    virtual int RecordedCount() const = 0;
    virtual int NotAdvancedCount() const = 0;
    // START began a scan that has not ended.
    virtual bool IsScanStarted() const = 0;
    // FRAC ADV presses while recording, this run.
    virtual int ManualFractionCount() const = 0;

protected:
    ~LiveRunReadings() = default;
};
