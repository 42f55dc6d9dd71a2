#pragma once
// What a saved simulator scan (2 mm/s over 8 mm, a mark every 2 mm, peaks
// on SAMPLE A) must hold once read back: positions that never go back and
// end inside the run, fraction marks, and the simulated peak.
#include <gtest/gtest.h>

#include <algorithm>

#include "data/data_set.h"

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
