#pragma once
// The run room's answers to what the plot reads of the live run: the
// intake's run list and counts, the scan's state. Built by the page after
// both, and gone before them. GUI thread.
#include "graphpage/live_run_readings.h"

class LiveIntake;
class ScanControl;

class RunReadings final : public LiveRunReadings {
public:
    RunReadings(LiveIntake& intake, const ScanControl& scan) : m_intake(intake), m_scan(scan) {}

    size_t RunListSize() const override;
    std::vector<SampleRecord> CopyRunList() const override;
    std::vector<int> EventMarkIndices() const override;
    int RecordedCount() const override;
    int NotAdvancedCount() const override;
    bool IsScanStarted() const override;
    int ManualFractionCount() const override;

private:
    LiveIntake& m_intake;
    const ScanControl& m_scan;
};
