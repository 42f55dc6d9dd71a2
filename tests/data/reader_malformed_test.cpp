// Malformed data files never crash or hang the reader: bad rows are skipped
// and counted, files without usable rows are refused with an "Error, ..."
// message, and numbers are read the same whatever the user's locale.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <random>
#include <string>

#include "data/data_set.h"
#include "data/export_file_format.h"
#include "platform/c_locale.h"
#include "tests/data/records_test_dir.h"

namespace {

std::string Fixture(const char* name) { return std::string(FIXTURES_DIR) + "/data/" + name; }

const char* kColumnLine = "Sample, Source, Position(mm), Absorbance, Fraction Number, Fraction Volume(ml)";

TEST(ReaderMalformed, RefusedFilesSayWhy) {
    const std::string folder = FreshTestFolder();
    std::string overlong = std::string(kColumnLine) + "\n" + std::string(1'000'000, '7') + "\n";
    std::string garbage;
    std::mt19937 rng(7);
    for (int i = 0; i < 4096; ++i) garbage += static_cast<char>(rng() & 0xFF);
    struct Case {
        const char* name;
        std::string text;  // memory text, written with CR LF
    };
    const Case cases[] = {
        {"empty", ""},
        {"binary", garbage},
        {"no_column_line", "Nivora Text Data File: x.csv\nUser: bob\n\nData Columns:\n1, 2, 3, 4, , \n"},
        {"only_bad_rows", std::string(kColumnLine) + "\nabc\n1, 2\n\xff\xfe, , ,\n"},
        {"overlong_row", overlong},
        {"blank_first_row", std::string(kColumnLine) + "\n\n1.0, 2.0, 3.0, 0.5, , \n"},
        {"torn_row_only", std::string(kColumnLine) + "\n1, 2, 3.000, 0.5, 1, 0.2"},
    };
    for (const Case& c : cases) {
        const std::string path = folder + "/" + c.name + ".csv";
        WriteDiskText(path, c.text);
        DataSet ds(path);
        EXPECT_FALSE(ds.m_loaded) << c.name;
        EXPECT_EQ(ds.GetReadMessage().rfind("Error, ", 0), 0u) << c.name << ": " << ds.GetReadMessage();
        EXPECT_EQ(ds.GetNodeCount(), 0) << c.name;
    }
    for (const char* name : {"header_only.csv", "column_line_no_rows.csv", "does_not_exist.csv"}) {
        DataSet ds(Fixture(name));
        EXPECT_FALSE(ds.m_loaded) << name;
        EXPECT_EQ(ds.GetReadMessage().rfind("Error, ", 0), 0u) << name;
    }
}

TEST(ReaderMalformed, BadRowsAreSkippedAndCounted) {
    DataSet ds(Fixture("bad_rows_single_od.csv"));
    ASSERT_TRUE(ds.m_loaded) << ds.GetReadMessage();
    // Good: the first row, the nan row (its absorbance missing), the one with
    // an extra field, the one whose absorbance is followed by text (scanf
    // rules take the number), and the last before the blank line. Bad: a
    // truncated row and a row of words. The row after the blank line is not
    // data.
    EXPECT_EQ(ds.GetSampleCount(), 5);
    EXPECT_EQ(ds.GetSkippedRowCount(), 2);
    EXPECT_NE(ds.GetReadMessage().find("2 invalid line(s)"), std::string::npos) << ds.GetReadMessage();
    EXPECT_NE(ds.GetReadMessage().find("1100.000, 2000.000, 0.50"), std::string::npos);
    EXPECT_DOUBLE_EQ(ds.GetPositionAt(1), 0.75);
    EXPECT_EQ(ds.GetAbsAAt(1), export_format::kMissingValue);
    EXPECT_DOUBLE_EQ(ds.GetPositionAt(4), 1.50);
}

// A "nan" cell (a ratio whose O.D. B was 0) is a missing value of its column;
// the row, its other values and its mark stay. Only the fraction cell's own
// letters make a mark: the "a" of "nan" is none.
TEST(ReaderMalformed, NotANumberCellsAreMissingValues) {
    const std::string dual =
        "SampleA, SourceA, SampleB, SourceB, Position, AbsA, AbsB, ratioA/B, Fraction Number, Fraction Volume (ml)\n"
        "1000, 2000, 1000, 2000, 0.50, 0.301030, 0.301030, 1.000000, , \n";
    const std::string single = std::string(kColumnLine) + "\n1000, 2000, 0.50, 0.301030, , \n";
    struct Case {
        const char* name;
        std::string text;
        int fraction;
        double volume;
    } cases[] = {
        {"ratio_unmarked", dual + "4000, 4000, 4000, 4000, 0.75, 0.000000, 0.000000, nan, , \n", -1, 0.0},
        {"ratio_numbered", dual + "4000, 4000, 4000, 4000, 0.75, 0.000000, 0.000000, nan, 3, 0.250\n", 3, 0.25},
        {"ratio_event", dual + "4000, 4000, 4000, 4000, 0.75, 0.000000, 0.000000, nan, M, 0.250\n", -4, 0.25},
        {"ratio_signed", dual + "4000, 4000, 4000, 4000, 0.75, 0.000000, 0.000000, -nan, R, 0.100\n", 0, 0.1},
        {"absorbance", single + "4000, 4000, 0.75, nan, 2, 0.500\n", 2, 0.5},
    };
    const std::string folder = FreshTestFolder();
    for (const Case& c : cases) {
        const std::string path = folder + "/" + c.name + ".csv";
        WriteDiskText(path, c.text);
        DataSet ds(path);
        ASSERT_TRUE(ds.m_loaded) << c.name << ": " << ds.GetReadMessage();
        ASSERT_EQ(ds.GetNodeCount(), 2) << c.name;
        EXPECT_EQ(ds.GetSkippedRowCount(), 0) << c.name;
        const NodeRef node = ds.GetNodeAt(1);
        EXPECT_DOUBLE_EQ(node->sample[kSlotPosition], 0.75) << c.name;
        EXPECT_EQ(node->sample[kSlotSampleA], 4000.0) << c.name;
        EXPECT_EQ(node->fraction, c.fraction) << c.name;
        EXPECT_DOUBLE_EQ(node->fractionVolume, c.volume) << c.name;
        if (c.text.starts_with("SampleA")) {
            EXPECT_TRUE(std::isnan(node->sample[kSlotRatio])) << c.name;
            EXPECT_EQ(node->sample[kSlotOdA], 0.0) << c.name;
        } else {
            EXPECT_EQ(node->sample[kSlotOdA], export_format::kMissingValue) << c.name;
        }
    }

    // A row without a position has no place: skipped and counted.
    const std::string path = folder + "/position.csv";
    WriteDiskText(path, single + "1, 2, nan, 0.5, 1, 0.2\n1, 2, inf, 0.5, , \n");
    DataSet ds(path);
    ASSERT_TRUE(ds.m_loaded) << ds.GetReadMessage();
    EXPECT_EQ(ds.GetNodeCount(), 1);
    EXPECT_EQ(ds.GetSkippedRowCount(), 2);
}

// A last line without its line end is a row whose write was cut short: its
// numbers are no sample and its cut-off cells no mark.
TEST(ReaderMalformed, RowWithoutLineEndIsNoRow) {
    const std::string folder = FreshTestFolder();
    const std::string head = std::string(kColumnLine) + "\n1000, 2000, 0.50, 0.301030, , \n";
    for (const std::string tail : {"1000, 2000, 0.75, 0.3", "1000, 2000, 0.75, 0.301030, 1", "  "}) {
        const std::string path = folder + "/torn.csv";
        platform::AtomicReplace(path, platform::ToDiskText(head) + tail);
        DataSet ds(path);
        ASSERT_TRUE(ds.m_loaded) << ds.GetReadMessage();
        EXPECT_EQ(ds.GetNodeCount(), 1) << tail;
        EXPECT_EQ(ds.GetSkippedRowCount(), tail == "  " ? 0 : 1) << tail;
    }
}

// The older layouts pass over every line that does not read (a wrong count,
// text, nan or inf) without a word, each alike; their last line is a row
// also without its line end.
TEST(ReaderMalformed, OlderLayoutsPassOverLinesThatDoNotReadWithoutAWord) {
    const std::string folder = FreshTestFolder();
    struct Case {
        const char* name;
        std::string text;
        int samples;
        double lastOdA;
    } cases[] = {
        {"18", "sampleA, sourceA, absA, sampleB, sourceB, absB\n1, 2, 0.3, 1, 2, 0.3\nbad, row\n1, 2, nan, 1, 2, 0.3\n"
               "1, 2, 0.3, 1, 2\n1, 2, 0.4, 1, 2, 0.3",
         2, 0.4},
        {"19", "rawA, refA, absA, rawB, refB, absB\n1, 2, inf, 1, 2, 0.3\n1, 2, 0.5, 1, 2, 0.3\n", 1, 0.5},
        {"20", "sampleA, sourceA, absA, sampleB, sourceB, absB, pos(mm)\n1, 2, 0.3, 1, 2, 0.3, 0.5\n1, 2, 0.3, 1, 2, 0.3\n"
               "1, 2, 0.6, 1, 2, 0.3, 1.0",
         2, 0.6},
        {"22", "Distance(mm), Absorbance, Event\n0.0, 0.10, 0\nnote\n1.0, 0.20, 1\n", 2, 0.2},
        {"25", "SampleA, SourceA, SampleB, SourceB, PositionA, AbsA, PositionB, Fluorescence\n1, 2, 3, 4, 5.5, 0.6, 5.7, 80\n"
               "not a row\n11, 12, 13, 14, 6.5, 0.7, 6.7, 90",
         2, 0.7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder + "/older.csv";
        platform::AtomicReplace(path, platform::ToDiskText(c.text));
        DataSet ds(path);
        ASSERT_TRUE(ds.m_loaded) << ds.GetReadMessage();
        ASSERT_EQ(ds.GetSampleCount(), c.samples);
        EXPECT_DOUBLE_EQ(ds.GetAbsAAt(c.samples - 1), c.lastOdA);
        EXPECT_EQ(ds.GetSkippedRowCount(), 0);
        EXPECT_EQ(ds.GetReadMessage(), "");
    }
}

TEST(ReaderMalformed, TruncatedFileKeepsCompleteRows) {
    std::string bytes;
    ASSERT_TRUE(platform::ReadFileBytes(Fixture("layout01_distance_dual_od.csv"), bytes));
    const std::string folder = FreshTestFolder();
    // Cut the file at every length through its last rows: never a crash, and
    // every accepted sample is one of the file's rows.
    const std::size_t columns = bytes.find("SampleA, SourceA, SampleB");
    ASSERT_NE(columns, std::string::npos);
    for (std::size_t len = columns; len <= bytes.size(); len += 7) {
        const std::string path = folder + "/cut.csv";
        platform::AtomicReplace(path, bytes.substr(0, len));
        DataSet ds(path);
        if (!ds.m_loaded) continue;
        for (int i = 0; i < ds.GetNodeCount(); ++i) {
            double p = ds.GetPositionAt(i);
            EXPECT_TRUE(p == 10.0 || p == 10.25 || p == 10.5 || p == 10.75) << p;
        }
    }
}

TEST(ReaderMalformed, NumbersReadInTheCLocaleWhateverTheUserLocale) {
    const char* old = std::setlocale(LC_ALL, nullptr);
    std::string saved = old != nullptr ? old : "C";
    if (std::setlocale(LC_ALL, "de_DE.utf8") == nullptr) GTEST_SKIP() << "no German locale installed";
    DataSet ds(Fixture("layout00_distance_single_od.csv"));
    std::setlocale(LC_ALL, saved.c_str());
    ASSERT_TRUE(ds.m_loaded);
    EXPECT_DOUBLE_EQ(ds.GetAbsAAt(0), 0.301030);
    EXPECT_DOUBLE_EQ(ds.GetEm1Settings()->speed, 0.5);
    EXPECT_DOUBLE_EQ(ds.GetZeros()[1], 15.5);
}

}  // namespace

// A file of many rows is parsed in parts side by side: its rows, marks, bad
// rows and the blank line that ends the data come out as from one pass, in
// file order, wherever the parts are cut.
TEST(ReaderMalformed, LargeFileReadsAsOnePass) {
    const std::string folder = FreshTestFolder();
    std::string text = std::string(kColumnLine) + "\n";
    constexpr int kLines = 60000, kBlankAfter = 50000;
    for (int i = 0; i < kLines; ++i) {
        if (i == 7)
            text += "bad row seven\n";
        else if (i == 40000 || i == kBlankAfter + 99)
            text += "1, 2\n";
        else
            text += platform::CFormat("%d.000, 2000.000, %.2f, 0.%06d, %s\n", 1000 + i, i * 0.01, i % 1000000,
                                      i % 1000 == 500 ? "7, 0.500" : ", ");
        if (i == kBlankAfter) text += "\n";
    }
    const std::string path = folder + "/large.csv";
    WriteDiskText(path, text);
    DataSet ds(path);
    ASSERT_TRUE(ds.m_loaded) << ds.GetReadMessage();
    ASSERT_EQ(ds.GetSampleCount(), kBlankAfter + 1 - 2);
    EXPECT_EQ(ds.GetSkippedRowCount(), 2);
    EXPECT_NE(ds.GetReadMessage().find("2 invalid line(s)"), std::string::npos) << ds.GetReadMessage();
    EXPECT_NE(ds.GetReadMessage().find("First: bad row seven"), std::string::npos) << ds.GetReadMessage();
    int marks = 0;
    for (int j = 0; j < ds.GetSampleCount(); ++j) {
        const int i = j < 7 ? j : j + 1 < 40000 ? j + 1 : j + 2;  // the line a sample came from
        ASSERT_NEAR(ds.GetPositionAt(j), i * 0.01, 1e-9) << j;
        ASSERT_EQ(ds.GetNodeAt(j)->fraction, i % 1000 == 500 ? 7 : -1) << j;
        marks += ds.GetNodeAt(j)->fraction == 7;
    }
    EXPECT_EQ(marks, kBlankAfter / 1000);
}

// Values that are not numbers (nan, inf) in a row are told when the file is
// read: the current layouts read them as missing values and count their rows
// (a ratio's own "nan" marker aside, which the recorder writes).
TEST(ReaderMalformed, RowsWithValuesThatAreNotNumbersAreTold) {
    const std::string folder = FreshTestFolder();
    const std::string single = std::string(kColumnLine) + "\n1000, 2000, 0.50, 0.301030, , \n";
    const std::string dual =
        "SampleA, SourceA, SampleB, SourceB, Position, AbsA, AbsB, ratioA/B, Fraction Number, Fraction Volume (ml)\n"
        "1000, 2000, 1000, 2000, 0.50, 0.301030, 0.301030, 1.000000, , \n";
    struct Case {
        const char* name;
        std::string text;
        int notNumbers;
        int skipped;
        const char* first;  // the row the message quotes
    } cases[] = {
        {"absorbance", single + "0, 2000, 0.75, inf, , \n1000, 2000, 1.00, 0.301030, , \n1000, nan, 1.25, -inf, , \n",
         2, 0, "0, 2000, 0.75, inf, ,"},
        {"ratio marker", dual + "4000, 4000, 4000, 4000, 0.75, 0.000000, 0.000000, nan, , \n", 0, 0, nullptr},
        {"ratio infinite", dual + "4000, 4000, 0, 4000, 0.75, 0.000000, 0.000000, inf, , \n", 1, 0,
         "4000, 4000, 0, 4000, 0.75, 0.000000, 0.000000, inf, ,"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder + "/not_numbers.csv";
        WriteDiskText(path, c.text);
        DataSet ds(path);
        ASSERT_TRUE(ds.m_loaded) << ds.GetReadMessage();
        EXPECT_EQ(ds.GetNotNumberRowCount(), c.notNumbers);
        EXPECT_EQ(ds.GetSkippedRowCount(), c.skipped);
        if (!c.first) {
            EXPECT_EQ(ds.GetReadMessage(), "");
            continue;
        }
        EXPECT_NE(ds.GetReadMessage().find(c.first), std::string::npos) << ds.GetReadMessage();
        if (c.notNumbers > 0)
            EXPECT_NE(ds.GetReadMessage().find(std::to_string(c.notNumbers) +
                                               " row(s) with values that are not numbers (nan, inf)"),
                      std::string::npos)
                << ds.GetReadMessage();
    }
}

// A fraction cell holding a whole number beyond int (a damaged file) is no
// fraction number: the row is read without a mark and the file's message
// quotes it; the fraction numbers that fit keep their marks.
TEST(ReaderMalformed, AFractionNumberOutOfRangeGivesNoMarkAndIsTold) {
    const std::string folder = FreshTestFolder();
    const std::string single = std::string(kColumnLine) + "\n";
    struct Case {
        const char* name;
        std::string text;
        const char* first;  // the row the message quotes
    } cases[] = {
        {"current layout", single + "1000, 2000, 0.50, 0.301030, 7, 0.100\n1000, 2000, 0.75, 0.301030, 99999999999, 0.200\n",
         "1000, 2000, 0.75, 0.301030, 99999999999, 0.200"},
        {"current layout without positions",
         single + "1000, 2000, , 0.301030, 7, \n1000, 2000, , 0.301030, -2147483649, \n",
         "1000, 2000, , 0.301030, -2147483649,"},
        {"older absorbance and fraction layout",
         "Distance(mm), Absorbance, Fraction Number, Fraction Volume(ml)\n10.00, 0.300000, 7, 0.100\n"
         "11.00, 0.300000, 4294967303, 0.200\n",
         "11.00, 0.300000, 4294967303, 0.200"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder + "/fraction_out_of_range.csv";
        WriteDiskText(path, c.text);
        DataSet ds(path);
        ASSERT_TRUE(ds.m_loaded) << ds.GetReadMessage();
        ASSERT_EQ(ds.GetNodeCount(), 2) << ds.GetReadMessage();
        EXPECT_EQ(ds.GetNodeAt(0)->fraction, 7);
        EXPECT_EQ(ds.GetNodeAt(1)->fraction, -1) << "4294967303 must not wrap to 7";
        EXPECT_EQ(ds.GetSkippedRowCount(), 0) << ds.GetReadMessage();
        EXPECT_NE(ds.GetReadMessage().find("1 row(s) whose fraction number is out of range; those rows have no mark. "
                                           "First: " +
                                           std::string(c.first)),
                  std::string::npos)
            << ds.GetReadMessage();
    }
}
