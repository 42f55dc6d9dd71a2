// Read-only data-set queries on small files with known answers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/data_set.h"
#include "data/export_file_format.h"
#include "data/series_target.h"
#include "tests/data/dataset_test_files.h"
#include "tests/support/mode_number.h"

namespace {

// Stands in for a chart and keeps what the last plot call sent. The starting values -1 and 99 are
// ones the tests do not expect, so a setter that was not called is noticed.
struct RecordedSeries : SeriesTarget {
    std::vector<double> x, y;
    int series = -1, kind = -1;
    double yOffset = 99, xScale = 99, yScale = 99;
    // Copies both arrays, so the checks do not depend on how long the caller keeps its buffers.
    void SetSeriesData(const double* xs, const double* ys, int count, int s, int k, double) override {
        x.assign(xs, xs + count);
        y.assign(ys, ys + count);
        series = s;
        kind = k;
    }
    void SetSeriesYOffset(int, double o) override { yOffset = o; }
    void SetXScale(int, double f) override { xScale = f; }
    void SetYScale(int, double f) override { yScale = f; }
};

// Position, absorbance and fraction mark. Position equals row index, which makes results easy to
// follow, and the highest value, 0.90, is at row 5. Many expected numbers below depend on these
// rows.
const std::vector<TestRow> kRows = {
    {0.0, 0.10, "1"}, {1.0, 0.20, ""}, {2.0, 0.15, "2"}, {3.0, 0.40, "M"},
    {4.0, 0.30, ""},  {5.0, 0.90, "A"}, {6.0, 0.50, ""}, {7.0, 0.20, ""},
};

class QueriesTest : public ::testing::Test {
protected:
    // Each test gets a newly written file and its own data set, so a shift or offset set by one
    // test cannot reach another.
    void SetUp() override { ds = std::make_unique<DataSet>(WriteSingleOdFile(FreshTestFolder(), "q.csv", kRows)); }
    std::unique_ptr<DataSet> ds;
};

TEST_F(QueriesTest, ByIndex) {
    ASSERT_TRUE(ds->m_loaded) << ds->GetReadMessage();
    // Below the first row the first value is returned, but past the last row the answer is 0.0 and
    // not the last value.
    EXPECT_DOUBLE_EQ(ds->GetAbsAAt(-1), 0.10);
    EXPECT_DOUBLE_EQ(ds->GetAbsAAt(8), 0.0);
    EXPECT_EQ(ds->GetSampleAt(8), nullptr);
    EXPECT_DOUBLE_EQ(ds->GetPositionAt(3), 3.0);
    EXPECT_DOUBLE_EQ(ds->GetAbsBAt(2), 0.15);  // single OD copies A into B
    EXPECT_EQ(ds->GetNodeIndex(ds->GetLastNode()), 7);
    // Null gives 0, which is also the index of the first node, so the result alone does not tell
    // the two apart.
    EXPECT_EQ(ds->GetNodeIndex(nullptr), 0);
    SampleColumns strangers;
    strangers.push_back(DataSetNode{});
    // A node of another list gives 8, the number of nodes, although its index in its own list is
    // 0.
    EXPECT_EQ(ds->GetNodeIndex(NodeRef(&strangers, 0)), 8);
    EXPECT_DOUBLE_EQ(ds->GetFirstPosition(), 0.0);
}

TEST_F(QueriesTest, FractionsAndCounts) {
    // By position the row's mark decides: 2.2 takes the 2 of the row at 2.0, A gives -3, M gives
    // -4 and a row without a mark gives -1.
    EXPECT_EQ(ds->GetFractionAt(2.2, true), 2);
    EXPECT_EQ(ds->GetFractionAt(5.0, true), -3);
    EXPECT_EQ(ds->GetFractionAt(3.0, true), -4);
    EXPECT_EQ(ds->GetFractionAt(1.0, true), -1);
    // By index: the counter starts at 1 and rises after each node that opens
    // a fraction (here nodes 0 and 2).
    EXPECT_EQ(ds->GetFractionAt(0, false), 1);
    // Node 0 raised the counter from 1 to 2; node 2 raises it again, so index 3 gives 3.
    EXPECT_EQ(ds->GetFractionAt(1, false), 2);
    EXPECT_EQ(ds->GetFractionAt(3, false), 3);
    // Both ends belong to the range: the rows at 1, 2, 3 and 4.
    EXPECT_EQ(ds->CountSamplesBetween(1.0, 4.0), 4);
    EXPECT_EQ(ds->CountSamplesBetween(10.0, 20.0), 0);
    EXPECT_DOUBLE_EQ(ds->CountSamplesInSpan(3.0, 1.0), 3.0);
    // Past the data: width / speed x sample rate / X gain = 20 / 0.5 x 20.
    EXPECT_DOUBLE_EQ(ds->CountSamplesInSpan(20.0, 1.0), 800.0);
    // A negative gain gives 0 and not a negative count.
    EXPECT_DOUBLE_EQ(ds->CountSamplesInSpan(1.0, -5.0), 0.0);
}

TEST_F(QueriesTest, PeakSearch) {
    double peak = -1;
    // Sample numbers start at 1: 6 is index 5.
    EXPECT_EQ(ds->FindPeakInRange(6, 8, peak, true, true, false), 5);
    EXPECT_DOUBLE_EQ(peak, 5.0);
    EXPECT_EQ(ds->FindPeakInRange(3, 3, peak, true, true, false), 2);
    EXPECT_DOUBLE_EQ(peak, 2.0);
    // Now the limits are positions. The rows at 0 to 4 leave out the 0.90 at 5, so 0.40 at index 3
    // is the highest.
    EXPECT_EQ(ds->FindPeakInRange(0.0, 4.0, peak, false, true, false), 3);
    EXPECT_DOUBLE_EQ(peak, 3.0);
    // Out of the data on both sides: the whole list.
    EXPECT_EQ(ds->FindPeakInRange(-10.0, 100.0, peak, false, true, false), 5);
}

TEST_F(QueriesTest, RangesForTheAxes) {
    double lo = -7, hi = 7;
    // No row lies between 100 and 200, so the caller's limits must stay untouched even with
    // several channels asked for.
    ds->GetYRange(lo, hi, 100, 200, true, true, true, true, true, true, false, true, false, false, false, false, false,
                  false);
    EXPECT_EQ(lo, -7);
    EXPECT_EQ(hi, 7);
    // Abs A at positions 1 to 3 is 0.20, 0.15 and 0.40.
    ds->GetYRange(lo, hi, 1.0, 3.0, false, false, true, false, false, false, false, true, false, false, false, false,
                  false, false);
    EXPECT_DOUBLE_EQ(lo, 0.15);
    EXPECT_DOUBLE_EQ(hi, 0.40);
    // Channel A counts by sample number: samples 1 and 2 are rows 0 and 1, which hold 1000 and
    // 1001.
    ds->GetYRange(lo, hi, 1, 2, true, false, false, false, false, false, false, false, false, false, false, false,
                  false, false);
    EXPECT_DOUBLE_EQ(lo, 1000.0);
    EXPECT_DOUBLE_EQ(hi, 1001.0);
    // Only the seventh flag differs from the Abs A call above. With it the limits are powers of
    // ten instead of the data's own 0.15 and 0.40.
    ds->GetYRange(lo, hi, 1.0, 3.0, false, false, true, false, false, false, true, true, false, false, false, false,
                  false, false);
    EXPECT_DOUBLE_EQ(lo, 0.1);
    EXPECT_DOUBLE_EQ(hi, 1000.0);
    lo = -7, hi = 7;
    // A single OD file has no ratio to show, so the limits stay as they were.
    ds->GetYYRange(lo, hi, 0, 10, false, true, false, false, false, false, false, false, false, true);
    EXPECT_EQ(lo, -7);
    EXPECT_EQ(hi, 7);
}

// A dual-UV file whose O.D. cells hold the stored missing-value marker
// (-10000: a count of 0 gave no O.D.; the ratio of such a row too): the rows
// stay, the marker reads as the missing value of its column only, and the
// ranges of the axes pass over it.
TEST(Queries, StoredMissingValuesAreNoData) {
    DataSet ds(std::string(FIXTURES_DIR) + "/data/missing_od_dual.csv");
    ASSERT_TRUE(ds.m_loaded) << ds.GetReadMessage();
    ASSERT_EQ(ds.GetNodeCount(), 4);
    EXPECT_EQ(ds.GetSkippedRowCount(), 0);
    EXPECT_TRUE(export_format::IsMissing(ds.GetAbsAAt(1)));
    EXPECT_TRUE(export_format::IsMissing(ds.GetRatioAt(1)));
    // Row 1 lacks Abs A and therefore the ratio, but its Abs B and position are still good; row 2
    // is the reverse case.
    EXPECT_DOUBLE_EQ(ds.GetAbsBAt(1), 0.193820);
    EXPECT_DOUBLE_EQ(ds.GetPositionAt(1), 10.25);
    EXPECT_DOUBLE_EQ(ds.GetAbsAAt(2), 0.221849);
    EXPECT_TRUE(export_format::IsMissing(ds.GetAbsBAt(2)));
    EXPECT_EQ(ds.GetNodeAt(2)->fraction, 2);

    // If the marker were taken for a value, the lower limit would be -10000 in the Abs cases.
    struct Case {
        const char* name;
        bool absA, absB, sampleA;
        double lo, hi;
    };
    const Case cases[] = {
        {"Abs A", true, false, false, 0.221849, 0.346787},
        {"Abs B", false, true, false, 0.142668, 0.221849},
        {"both", true, true, false, 0.142668, 0.346787},
        {"counts and Abs A", true, false, true, 0.0, 1200.0},  // a count of 0 is a value
    };
    for (const Case& c : cases) {
        for (bool byPosition : {true, false}) {
            double lo = -7, hi = 7;
            // Positions 0 to 20 and sample numbers 1 to 4 both cover all four rows, so the same
            // limits are expected either way.
            const double from = byPosition ? 0.0 : 1.0, to = byPosition ? 20.0 : 4.0;
            ds.GetYRange(lo, hi, from, to, c.sampleA, false, c.absA, false, false, c.absB, false, byPosition, false,
                         false, false, false, false, false);
            EXPECT_DOUBLE_EQ(lo, c.lo) << c.name << " by position " << byPosition;
            EXPECT_DOUBLE_EQ(hi, c.hi) << c.name << " by position " << byPosition;
        }
    }
    // The right axis: the ratio, and Abs A moved there.
    double lo = -7, hi = 7;
    ds.GetYYRange(lo, hi, 0, 20, false, true, false, false, false, false, false, false, false, true);
    EXPECT_DOUBLE_EQ(lo, 1.356915);
    EXPECT_DOUBLE_EQ(hi, 2.430717);
    ds.GetYYRange(lo, hi, 0, 20, false, false, true, false, false, false, false, false, false, true);
    EXPECT_DOUBLE_EQ(lo, 0.221849);
    EXPECT_DOUBLE_EQ(hi, 0.346787);
    // Only missing values in the window: the range stays as it was.
    lo = -7, hi = 7;
    ds.GetYYRange(lo, hi, 10.2, 10.6, false, true, false, false, false, false, false, false, false, true);
    EXPECT_EQ(lo, -7);
    EXPECT_EQ(hi, 7);
}

TEST_F(QueriesTest, PlotArrays) {
    RecordedSeries g;
    // Applies to positions only: x[1] becomes 1.0 + 0.5 = 1.5, while the plot by sample number
    // below still starts at 1.0.
    ds->SetXShift(0.5);
    ds->PlotChannel(g, 9, true, true);
    EXPECT_EQ(g.kind, 3);
    EXPECT_EQ(g.series, 9);
    // Channel 9 draws the marks: 1 for a row with any mark text, here rows 0, 2, 3 and 5, and 0
    // for the others.
    EXPECT_EQ(g.y, (std::vector<double>{1, 0, 1, 1, 0, 1, 0, 0}));
    EXPECT_DOUBLE_EQ(g.x[1], 1.5);
    ds->PlotChannel(g, 0, false, true);
    EXPECT_EQ(g.kind, 1);
    EXPECT_DOUBLE_EQ(g.x[0], 1.0);  // sample numbers start at 1
    EXPECT_DOUBLE_EQ(g.y[5], 0.90);
    ds->SetYOffset(0.25);
    ds->PlotOverlayChannel(g, 0, 9, false);
    EXPECT_EQ(g.kind, 3);
    // The count of row 2 without the offset. The 0.25 goes to the target through its own setter
    // and must not be added to the data as well.
    EXPECT_DOUBLE_EQ(g.y[2], 1002.0);
    EXPECT_DOUBLE_EQ(g.yOffset, 0.25);
    EXPECT_DOUBLE_EQ(g.xScale, 1.0);
}

TEST(Queries, TextsAndFileHelpers) {
    DataSet none(std::string(FIXTURES_DIR) + "/data/no_such_file.csv");
    // Even with no data loaded, index 0 gives a zero time, while a higher index gives an empty
    // text.
    EXPECT_EQ(none.FormatSampleTime(0), "00:00:00");
    EXPECT_EQ(none.FormatSampleTime(3), "");
    EXPECT_EQ(none.FormatFileDate(), "");
    EXPECT_EQ(ShortenPath("C:\\data\\run1.csv"), "C:\\data\\run1.csv");
    // Longer paths keep the last two folders and the file name, with the separator they came with;
    // a path with one folder stays whole.
    EXPECT_EQ(ShortenPath("C:\\a\\b\\c\\d.csv"), "...\\b\\c\\d.csv");
    EXPECT_EQ(ShortenPath("/home/lab/data/runs/d.csv"), ".../data/runs/d.csv");
    EXPECT_EQ(ShortenPath("/data/run1.csv"), "/data/run1.csv");
    const std::string fixtures = std::string(FIXTURES_DIR) + "/data/";
    EXPECT_EQ(GetDataFileDetectionMode(fixtures + "layout00_distance_single_od.csv"), DetectionMode::kSingleUv);
    EXPECT_EQ(GetDataFileDetectionMode(fixtures + "layout01_distance_dual_od.csv"), DetectionMode::kDualUv);
    EXPECT_EQ(GetDataFileDetectionMode(fixtures + "layout04_distance_od_single_fluor.csv"), DetectionMode::kUvSingleFluorescence);
    // A readable file whose layout has no known mode and a file that cannot be read give different
    // results, so a caller can tell them apart.
    EXPECT_EQ(GetDataFileDetectionMode(fixtures + "layout09_time_single_od.csv"), kUnknownLayoutMode);
    EXPECT_EQ(GetDataFileDetectionMode(fixtures + "no_such_file.csv"), kUnreadableFileMode);

    DataSet ds(fixtures + "layout00_distance_single_od.csv");
    EXPECT_EQ(ds.GetName(), "layout00_distance_single_od");
    EXPECT_EQ(ds.GetFileTitle(), "layout00_distance_single_od.csv");
    // Only the lengths are compared, which ties the test to no particular date or time.
    EXPECT_EQ(ds.FormatFileDate().size(), 10u);
    EXPECT_EQ(ds.FormatFileTime().size(), 8u);
    EXPECT_DOUBLE_EQ(ds.GetDeadVolumeDistance(), 0.0);
}

}  // namespace
