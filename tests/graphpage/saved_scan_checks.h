#pragma once
// What a saved simulator scan (2 mm/s over 8 mm, a mark every 2 mm, peaks
// on SAMPLE A) must hold once read back: positions that never go back and
// end inside the run, fraction marks, and the simulated peak.
#include <gtest/gtest.h>

#include <algorithm>

#include "data/data_set.h"
#include "graphpage/run/live_intake.h"

// The moment for a test's STOP: rows enough for those checks and the piston
// past the first mark, with half the run still to go. Judged by the run's
// own position, not by a count of rows or a time: a loaded machine records
// fewer rows a second while the piston keeps its pace to the run's end.
inline bool MidRun(const LiveIntake& intake) {
    return intake.RecordedCount() > 20 && intake.LatestSample()[kSlotPosition] >= 3.0;
}

inline void ExpectMarkedScanWithPeak(const DataSet& data) {
    int marks = 0;
    double last = -1.0, peak = 0.0;
    for (const DataSetNode& node : data.Nodes()) {
        EXPECT_GE(node.sample[kSlotPosition], last) << "positions never go back";
        last = node.sample[kSlotPosition];
        if (node.fraction > 0) ++marks;
        peak = std::max(peak, node.sample[kSlotSampleA]);
    }
    EXPECT_GT(last, 2.0);
    EXPECT_LT(last, 8.0);
    EXPECT_GE(marks, 1) << "fraction boundaries carry marks";
    EXPECT_GT(peak, 395600.0 + 100000.0) << "the simulated peak";
}
