// The shared format tables: layouts recognised by their column lines, row
// number formats and the fraction cells of both writer styles.
#include <gtest/gtest.h>

#include <string>

#include "data/data_file_format.h"
#include "tests/support/mode_number.h"

namespace {

// Checks the format tables on their own, with no data file read. RecogniseLine returns an index
// into RecognitionOrder, not a layout number, so LayoutOf looks the entry up and returns its
// layout. A negative index becomes -100, which cannot be confused with a layout number or with the
// -1 of LayoutForMode. Beyond that the tests call the lookups directly: mode to layout, layout to
// column facts, and values to the text of a row.
int LayoutOf(std::string_view line) {
    int i = RecogniseLine(line);
    return i < 0 ? -100 : RecognitionOrder()[static_cast<std::size_t>(i)].layout;
}

// Feeding a layout's own column line back must give the number it started from, so a line claimed
// by another layout's entry fails here.
TEST(ReaderFormatTables, EveryColumnLineIsRecognisedAsItsOwnLayout) {
    for (int i = 0; i < kLayoutCount; ++i) {
        auto layout = static_cast<DataFileLayout>(i);
        EXPECT_EQ(LayoutInfo(layout).layout, layout);
        EXPECT_EQ(LayoutOf(ColumnLine(layout)), i) << ColumnLine(layout);
    }
}

TEST(ReaderFormatTables, RecognitionEdgeCases) {
    // Short older line with trailing text stays layout 18 below 51 characters.
    EXPECT_EQ(LayoutOf("sampleA, sourceA, absA, sampleB, sourceB, absB, x"), 18);
    // This line is 55 characters long and ends in a position column, so the same six opening names
    // now give 20.
    EXPECT_EQ(LayoutOf("sampleA, sourceA, absA, sampleB, sourceB, absB, pos(mm)"), 20);
    // One leading space is enough for the line to be refused.
    EXPECT_EQ(LayoutOf(" Sample, Source, Position(mm), Absorbance, Fraction Number, Fraction Volume(ml)"), -100);
    // Matching is case-sensitive: the same names in lower case are not recognised.
    EXPECT_EQ(LayoutOf("sample, source, position(mm), absorbance, fraction number, fraction volume(ml)"), -100);
    int nivora = RecogniseLine("Nivora Export File");
    // Stops the test before a negative index is cast to size_t and becomes a huge subscript.
    ASSERT_GE(nivora, 0);
    EXPECT_EQ(RecognitionOrder()[static_cast<std::size_t>(nivora)].exportFormat, 6);
    EXPECT_EQ(RecognitionOrder()[static_cast<std::size_t>(RecogniseLine("Morvesta Export File x"))].exportFormat, 0);
}

TEST(ReaderFormatTables, LayoutForModeAndColumnCounts) {
    // The second argument selects the time-based layouts; the last two mark channel A and channel
    // B as unused.
    EXPECT_EQ(LayoutForMode(ModeNumber(0), false, false, false), 0);
    EXPECT_EQ(LayoutForMode(ModeNumber(2), false, false, false), 1);
    EXPECT_EQ(LayoutForMode(ModeNumber(2), false, false, true), 2);
    EXPECT_EQ(LayoutForMode(ModeNumber(2), true, true, true), 12);  // channel A's mark wins
    EXPECT_EQ(LayoutForMode(ModeNumber(6), true, false, false), 14);
    EXPECT_EQ(LayoutForMode(ModeNumber(7), true, false, false), 17);
    // A mode above the known ones gives -1, so callers must check before casting the result to a
    // layout.
    EXPECT_EQ(LayoutForMode(ModeNumber(8), false, false, false), -1);
    // Layout 15 rows carry nine fields although the line names eleven.
    EXPECT_EQ(LayoutInfo(DataFileLayout::TimeOdDualFluor).valueColumnCount + 2, 9);
    // Written layouts are split at 9: lower numbers are by distance, the rest by time. A new
    // layout has to keep that split, and its first column has to agree with the timeBased flag.
    for (int i = 0; i < kWrittenLayoutCount; ++i) {
        const auto& info = LayoutInfo(static_cast<DataFileLayout>(i));
        EXPECT_EQ(info.timeBased, i >= 9);
        EXPECT_EQ(info.columns[0].kind == ColumnKind::Time, i >= 9);
    }
}

// Every mode's data-file layout, by distance and by time: the writer picks the
// column line from it and the reader recognises the file by that line.
TEST(ReaderFormatTables, EveryModesLayout) {
    using L = DataFileLayout;
    struct Row {
        int mode;
        L distance, time;
    };
    // Modes 1 and 6 share both layouts, so the layout alone cannot tell which of the two modes
    // wrote a file.
    const Row rows[] = {
        {0, L::DistanceSingleOd, L::TimeSingleOd},
        {1, L::DistanceSingleFluor, L::TimeSingleFluor},
        {2, L::DistanceDualOd, L::TimeDualOd},
        {3, L::DistanceOdSingleFluor, L::TimeOdSingleFluor},
        {4, L::DistanceOdDualFluor, L::TimeOdDualFluor},
        {5, L::DistanceDualFluor, L::TimeDualFluor},
        {6, L::DistanceSingleFluor, L::TimeSingleFluor},
        {7, L::DistanceDualOdSingleFluor, L::TimeDualOdSingleFluor},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.mode);
        EXPECT_EQ(LayoutForMode(ModeNumber(r.mode), false, false, false), static_cast<int>(r.distance));
        EXPECT_EQ(LayoutForMode(ModeNumber(r.mode), true, false, false), static_cast<int>(r.time));
        // The unused-channel marks belong to dual UV alone.
        if (r.mode != 2) {
            EXPECT_EQ(LayoutForMode(ModeNumber(r.mode), false, true, true), static_cast<int>(r.distance));
        }
    }
    // Marking channel A unused leaves the channel B layout, and the other way round on the next
    // line.
    EXPECT_EQ(LayoutForMode(ModeNumber(2), false, true, false), static_cast<int>(L::DistanceOdChannelB));
    EXPECT_EQ(LayoutForMode(ModeNumber(2), true, false, true), static_cast<int>(L::TimeOdChannelA));
    EXPECT_EQ(LayoutForMode(ModeNumber(-1), false, false, false), -1);
    EXPECT_EQ(LayoutForMode(ModeNumber(-1), true, false, false), -1);
}

TEST(ReaderFormatTables, ValueFormatsAndFractionCells) {
    std::string row;
    AppendValueField(row, ColumnKind::Position, 12.345, false);
    row += kFieldSeparator;
    // The flag adds a third decimal to positions: 12.3456 becomes 12.346 here, while 12.345
    // without it became 12.35.
    AppendValueField(row, ColumnKind::Position, 12.3456, true);
    row += kFieldSeparator;
    AppendValueField(row, ColumnKind::Absorbance, 0.5, false);
    EXPECT_EQ(row, "12.35, 12.346, 0.500000");

    struct Case {
        FractionCellStyle style;
        int code;
        bool last;
        const char* expected;
    };
    // The styles read the same code differently: -2 is blank when Recording but 0 when Buffered,
    // and code 0 is the reverse. A blank pair still writes both separators, which keeps the field
    // count of a row constant. In the Recording style the last flag turns fraction 3 into "A" but
    // leaves 0 blank.
    const Case cases[] = {
        {FractionCellStyle::Recording, 7, false, ", 7, 1.250"},
        {FractionCellStyle::Recording, 0, false, ", 0, 1.250"},
        {FractionCellStyle::Recording, -2, false, ", , "},
        {FractionCellStyle::Recording, -3, false, ", , "},
        {FractionCellStyle::Recording, -4, false, ", M, 1.250"},
        {FractionCellStyle::Recording, -1, false, ", , "},
        {FractionCellStyle::Recording, 3, true, ", A, 1.250"},
        {FractionCellStyle::Recording, 0, true, ", , "},
        {FractionCellStyle::Buffered, 7, false, ", 7, 1.250"},
        {FractionCellStyle::Buffered, 0, false, ", , "},
        {FractionCellStyle::Buffered, -2, false, ", 0, 1.250"},
        {FractionCellStyle::Buffered, -3, false, ", A, 1.250"},
        {FractionCellStyle::Buffered, -4, false, ", M, 1.250"},
        {FractionCellStyle::Buffered, -9, false, ", , "},
    };
    for (const Case& c : cases) {
        std::string cells;
        AppendFractionFields(cells, c.style, c.code, 1.25, c.last);
        EXPECT_EQ(cells, c.expected) << c.code;
    }
    EXPECT_EQ(LedOnTimeLabel(2, 280), "LED2 (280 nm) On Time:");
    EXPECT_EQ(LedOnTimeLabel(1, 260, true), "PD1 (260 nm) On Time:");
}

}  // namespace
