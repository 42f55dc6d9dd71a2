// DataSet construction, position lookups and the display adjustments.
#include <gtest/gtest.h>

#include <string>

#include "data/data_set.h"
#include "tests/data/dataset_test_files.h"

namespace {

// Five samples 1 mm apart starting at 0, so a node's index equals its position in mm. The expected
// indexes, the 4 mm span and the final range in the tests below are worked out from these rows.
const std::vector<TestRow> kEven = {{0.0, 0.1}, {1.0, 0.2}, {2.0, 0.3}, {3.0, 0.4}, {4.0, 0.5}};

TEST(DataSet, UnopenablePathLeavesAnEmptyUnloadedSet) {
    DataSet ds(std::string(TEST_OUTPUT_DIR) + "/nowhere/none.csv");
    EXPECT_FALSE(ds.m_loaded);
    EXPECT_EQ(ds.GetRunHeader(), nullptr);
    EXPECT_EQ(ds.GetEm1Settings(), nullptr);
    EXPECT_EQ(ds.GetNodeCount(), 0);
    EXPECT_EQ(ds.GetFirstNode(), nullptr);
    EXPECT_EQ(ds.GetLastNode(), nullptr);
    EXPECT_EQ(ds.FindNodeAtPosition(1.0), nullptr);
    EXPECT_EQ(ds.GetFractionAt(1.0, true), -1);
    EXPECT_FALSE(ds.HasPositionAxis());
    // rfind with start position 0 can match only at the beginning, so this tests for the prefix
    // and leaves the rest of the message free.
    EXPECT_EQ(ds.GetReadMessage().rfind("Error, ", 0), 0u);
}

TEST(DataSet, OffsetAtConstructionBecomesAShift) {
    const std::string folder = FreshTestFolder();
    const std::string path = WriteSingleOdFile(folder, "even.csv", kEven);
    DataSet shifted(path, 2.0);
    ASSERT_TRUE(shifted.m_loaded);
    EXPECT_DOUBLE_EQ(shifted.GetXOffset(), 2.0);
    EXPECT_DOUBLE_EQ(shifted.GetXShift(), 2.0);
    // An offset this close to zero counts as none: both shifts stay exactly 0 instead of taking
    // the tiny value.
    DataSet tiny(path, 0.00005);
    EXPECT_DOUBLE_EQ(tiny.GetXShift(), 0.0);
    EXPECT_DOUBLE_EQ(tiny.GetXShift2(), 0.0);
    EXPECT_TRUE(shifted.HasPositionAxis());
}

TEST(DataSet, FindNodeAtPosition) {
    const std::string folder = FreshTestFolder();
    DataSet ds(WriteSingleOdFile(folder, "even.csv", kEven));
    EXPECT_EQ(ds.GetNodeIndex(ds.FindNodeAtPosition(1.5)), 2);  // halfway: the later node
    EXPECT_EQ(ds.GetNodeIndex(ds.FindNodeAtPosition(1.4)), 1);
    EXPECT_EQ(ds.GetNodeIndex(ds.FindNodeAtPosition(4.0)), 4);
    EXPECT_EQ(ds.FindNodeAtPosition(4.5), nullptr);
    EXPECT_EQ(ds.FindNodeAtPosition(-0.1), nullptr);
    // The lookup works on displayed positions: with a gain of 2 the sample at 3.0 mm is found at
    // 6.0.
    ds.SetXGain(2.0);
    EXPECT_EQ(ds.GetNodeIndex(ds.FindNodeAtPosition(6.0)), 3);

    DataSet legacy(std::string(FIXTURES_DIR) + "/data/legacy22_absorbance_event.csv");
    ASSERT_TRUE(legacy.m_loaded);
    // The first node at or above x unless its predecessor is strictly nearer.
    EXPECT_EQ(legacy.GetNodeIndex(legacy.FindNodeAtPosition(1.5)), 2);
    EXPECT_EQ(legacy.GetNodeIndex(legacy.FindNodeAtPosition(1.4)), 1);
    EXPECT_EQ(legacy.GetNodeIndex(legacy.FindNodeAtPosition(3.9)), 3);  // within 1 mm past the end
    EXPECT_EQ(legacy.FindNodeAtPosition(4.1), nullptr);
    EXPECT_EQ(legacy.GetNodeIndex(legacy.FindNodeAtPosition(-5.0)), 0);
}

TEST(DataSet, OffsetsAndShiftsStayConsistent) {
    const std::string folder = FreshTestFolder();
    DataSet ds(WriteSingleOdFile(folder, "even.csv", kEven));
    // The shifts take the value in any case, but the offset stays 0 because no data lies at
    // position 100. The next call names position 1.0, inside the data, and there the offset is
    // stored too.
    ds.ApplyXOffset(1.5, true, 100.0);  // a position outside the data
    EXPECT_DOUBLE_EQ(ds.GetXOffset(), 0.0);
    EXPECT_DOUBLE_EQ(ds.GetXShift(), 1.5);
    EXPECT_DOUBLE_EQ(ds.GetXShift2(), 1.5);
    ds.ApplyXOffset(2.0, true, 1.0);
    EXPECT_DOUBLE_EQ(ds.GetXOffset(), 2.0);
    // From position 2 only two samples with positive positions follow:
    // the mean spacing (4 mm / 5 samples) x 3.
    ds.SetXShiftFromSamples(3.0, 2.0);
    EXPECT_DOUBLE_EQ(ds.GetXShift(), 4.0 / 5.0 * 3.0);
    EXPECT_DOUBLE_EQ(ds.GetXShift2(), 4.0 / 5.0 * 3.0);
    // Two samples back from position 3, at the 1 mm spacing of the rows, make -2.0 mm. The call
    // replaces the earlier 2.4 instead of adding to it.
    ds.SetXShiftFromSamples(-2.0, 3.0);
    EXPECT_DOUBLE_EQ(ds.GetXShift(), -2.0);
    ds.ApplyXOffset(1.0, false, 0.0);
    EXPECT_DOUBLE_EQ(ds.GetXOffset(), 1.0);
    EXPECT_DOUBLE_EQ(ds.GetXShift(), 1.0);
    EXPECT_FALSE(ds.SetYOffset(0.1));  // no document
    ds.SetYGain(3.0);
    ds.ResetAdjustments();
    EXPECT_DOUBLE_EQ(ds.GetYGain(), 1.0);
    EXPECT_DOUBLE_EQ(ds.GetYOffset(), 0.0);
    EXPECT_DOUBLE_EQ(ds.GetXOffset(), 0.0);
    EXPECT_DOUBLE_EQ(ds.GetXShift(), 1.0);  // shifts keep their values
    double lo = 0, hi = 0;
    // The range includes the shift that outlived the reset: 0 to 4 mm moved by 1.0 gives 1 to 5.
    ds.GetPositionRange(lo, hi);
    EXPECT_DOUBLE_EQ(lo, 1.0);
    EXPECT_DOUBLE_EQ(hi, 5.0);
}

}  // namespace
