#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>

#include "data/node_ref.h"
#include "data/sample_columns.h"

namespace {

uint64_t Bits(double v) { return std::bit_cast<uint64_t>(v); }

void ExpectSameRows(const SampleColumns& columns, const std::vector<DataSetNode>& rows) {
    ASSERT_EQ(columns.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        const DataSetNode got = columns[i];
        for (int s = 0; s < kSampleSlotCount; ++s)
            EXPECT_EQ(Bits(got.sample.slot[static_cast<size_t>(s)]), Bits(rows[i].sample.slot[static_cast<size_t>(s)]))
                << "slot " << s;
        EXPECT_EQ(got.sample.mark, rows[i].sample.mark);
        EXPECT_EQ(got.fraction, rows[i].fraction);
        EXPECT_EQ(Bits(got.fractionVolume), Bits(rows[i].fractionVolume));
        EXPECT_EQ(columns.Fraction(i), rows[i].fraction);
        EXPECT_EQ(columns.Value(i, kSlotMark), rows[i].sample.mark);
    }
}

// Rows whose slots start one way and change later: a slot zero at first that
// takes values, copies of another slot that stop being copies (also in a
// chain), negative zero, the ratio's NaN marker, rare marks and volumes.
std::vector<DataSetNode> ChangingRows() {
    std::vector<DataSetNode> rows;
    for (int i = 0; i < 300; ++i) {
        DataSetNode n;
        SampleRecord& s = n.sample;
        s[kSlotSampleA] = 1000.0 + i;
        s[kSlotSourceA] = 2000.0 + i % 7;
        s[kSlotSampleB] = s[kSlotSampleA];                       // a copy of A ...
        s[kSlotSourceB] = i < 150 ? s[kSlotSampleB] : 5.0;      // ... and a copy of the copy, until 150
        s[kSlotOdA] = i == 0 ? 0.0 : 0.001 * i;                  // zero in the first row only
        s[kSlotOdB] = i == 77 ? -0.0 : 0.0;                      // negative zero once
        s[kSlotRatio] = i % 50 == 3 ? RatioNotANumber() : 0.5;
        s[kSlotPosition] = 0.01 * i;
        s[kSlotPosition2] = i < 200 ? s[kSlotPosition] : 9.0;   // the second position parts at 200
        if (i % 100 == 99) s.mark = 1, n.fraction = i / 100 + 1, n.fractionVolume = 0.125 * i;
        rows.push_back(n);
    }
    return rows;
}

}  // namespace

// Rows read back bit for bit however their slots start and later change.
TEST(SampleColumns, RowsReadBackExactly) {
    const std::vector<DataSetNode> rows = ChangingRows();
    SampleColumns columns;
    columns.reserve(rows.size());
    for (const DataSetNode& n : rows) columns.push_back(n);
    ExpectSameRows(columns, rows);

    // Iteration, front, back and the node references read the same rows.
    size_t i = 0;
    for (const DataSetNode& n : columns) EXPECT_EQ(n.sample[kSlotSampleA], rows[i++].sample[kSlotSampleA]);
    EXPECT_EQ(i, rows.size());
    EXPECT_EQ(columns.back().fraction, 3);
    EXPECT_EQ(NodeRef(&columns, 99)->fraction, 1);
    EXPECT_EQ((*NodeRef(&columns, 199)).sample[kSlotPosition2], rows[199].sample[kSlotPosition]);
    EXPECT_FALSE(NodeRef());
    EXPECT_TRUE(NodeRef() == nullptr);

    columns.clear();
    EXPECT_TRUE(columns.empty());
    EXPECT_EQ(columns.MemoryBytes(), 0u);
}

// Slots that are zero or copies in every row take no memory: a single UV
// file (channel B copies channel A, the second position copies the first)
// holds four values and the fraction a row.
TEST(SampleColumns, ZeroAndCopiedSlotsTakeNoMemory) {
    constexpr size_t kRows = 10000;
    SampleColumns columns;
    columns.reserve(kRows);
    for (size_t i = 0; i < kRows; ++i) {
        DataSetNode n;
        SampleRecord& s = n.sample;
        s[kSlotSampleA] = s[kSlotSampleB] = 1000.0 + static_cast<double>(i % 91);
        s[kSlotSourceA] = s[kSlotSourceB] = 2000.0 + static_cast<double>(i % 37);
        s[kSlotOdA] = s[kSlotOdB] = 0.0001 * static_cast<double>(i);
        s[kSlotPosition] = s[kSlotPosition2] = 0.01 * static_cast<double>(i);
        columns.push_back(n);
    }
    EXPECT_EQ(columns.MemoryBytes(), kRows * (4 * sizeof(double) + sizeof(int32_t)));
    EXPECT_EQ(columns.Value(kRows - 1, kSlotOdB), 0.0001 * static_cast<double>(kRows - 1));
}

// Two lists joined read back as the rows pushed one by one, wherever the
// second starts: its slots may settle like the first's (joined whole) or
// differently (joined row by row); a list emptied for reuse joins the same.
TEST(SampleColumns, AppendedListsReadBackAsOne) {
    const std::vector<DataSetNode> rows = ChangingRows();
    SampleColumns reused;
    for (size_t split : {0, 1, 2, 100, 150, 151, 199, 200, 250, 299, 300}) {
        SCOPED_TRACE(split);
        SampleColumns first;
        for (size_t i = 0; i < split; ++i) first.push_back(rows[i]);
        reused.ClearRows();
        for (size_t i = split; i < rows.size(); ++i) reused.push_back(rows[i]);
        first.Append(reused);
        ExpectSameRows(first, rows);
    }
}
