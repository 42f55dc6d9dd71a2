// Data files of the written and older layouts read into data sets: layout
// flags, records and samples, from small fixtures.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "data/data_set.h"
#include "data/export_file.h"
#include "platform/c_locale.h"
#include "tests/data/records_test_dir.h"

namespace {

// Reads whole data files through the DataSet constructor, which loads the file at once, and checks
// what came out. Each test first asserts m_loaded, then looks at the layout, the samples by slot,
// the fraction marks on the nodes and, where the file has them, the header settings. Most tests
// use small fixtures found through Fixture; the last two build their own text in a fresh folder,
// because they need exact bytes or many rows.
std::string Fixture(const char* name) { return std::string(FIXTURES_DIR) + "/data/" + name; }

TEST(ReaderLayouts, DistanceSingleOdWithFractionCells) {
    DataSet ds(Fixture("layout00_distance_single_od.csv"));
    ASSERT_TRUE(ds.m_loaded) << ds.GetReadMessage();
    EXPECT_EQ(ds.Layout(), DataFileLayout::DistanceSingleOd);
    EXPECT_EQ(ds.Family(), LayoutFamily::SingleOd);
    EXPECT_FALSE(ds.IsTimeBased() || ds.HasNoPositions() || ds.IsChannelBOnly());
    ASSERT_EQ(ds.GetSampleCount(), 6);
    EXPECT_EQ(ds.GetSkippedRowCount(), 0);
    EXPECT_TRUE(ds.GetReadMessage().empty());
    const SampleRecord& s0 = *ds.GetSampleAt(0);
    EXPECT_DOUBLE_EQ(s0[kSlotSampleA], 1000.0);
    EXPECT_DOUBLE_EQ(s0[kSlotSourceA], 2000.0);
    // The three cells agree with one another: log10(2000 / 1000) is 0.301030, source over sample.
    EXPECT_DOUBLE_EQ(s0[kSlotOdA], 0.301030);
    // Single OD copies channel A into the B slots.
    EXPECT_DOUBLE_EQ(s0[kSlotSampleB], 1000.0);
    EXPECT_DOUBLE_EQ(s0[kSlotOdB], 0.301030);
    // A letter cell keeps the volume written after it.
    struct Row {
        int index;
        int fraction;
        double volume;
        double position;
    };
    // Fraction codes on a node: -1 is no mark, -3 is "A", -4 is "M", and 0 or more is the number
    // itself. Row 0 therefore has a real fraction 0, while row 1 has none and volume 0.
    for (Row r : {Row{0, 0, 0.984, 0.0}, Row{1, -1, 0.0, 0.5}, Row{2, 1, 0.984, 1.0}, Row{3, -4, 0.0, 1.5},
                  Row{5, -3, 0.25, 2.5}}) {
        const NodeRef n = ds.GetNodeAt(r.index);
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->fraction, r.fraction) << r.index;
        EXPECT_DOUBLE_EQ(n->fractionVolume, r.volume) << r.index;
        EXPECT_DOUBLE_EQ(n->sample[kSlotPosition], r.position) << r.index;
    }
    EXPECT_EQ(ds.GetDetectionMode(), DetectionMode::kSingleUv);
    // Settings are reached through pointers, so the null check has to stop the test before the
    // reads below.
    ASSERT_NE(ds.GetEm1Settings(), nullptr);
    EXPECT_DOUBLE_EQ(ds.GetEm1Settings()->speed, 0.5);
    EXPECT_DOUBLE_EQ(ds.GetEm1Settings()->samples_per_sec, 20.0);
    EXPECT_EQ(ds.GetEm1Settings()->num_fractions, 10);
    EXPECT_DOUBLE_EQ(ds.GetVolumePerMm(), 0.123);
    EXPECT_DOUBLE_EQ(ds.GetZeros()[0], 12.0);
    EXPECT_DOUBLE_EQ(ds.GetZeros()[1], 15.5);
}

TEST(ReaderLayouts, DualOdKeepsBothChannelsAndSecondPosition) {
    DataSet ds(Fixture("layout01_distance_dual_od.csv"));
    ASSERT_TRUE(ds.m_loaded) << ds.GetReadMessage();
    EXPECT_EQ(ds.Family(), LayoutFamily::DualOd);
    ASSERT_EQ(ds.GetSampleCount(), 4);
    const SampleRecord& s = *ds.GetSampleAt(2);
    EXPECT_DOUBLE_EQ(s[kSlotSampleB], 1700.0);
    EXPECT_DOUBLE_EQ(s[kSlotSourceB], 2500.0);
    // Channel B has values of its own here, unlike single OD: log10(2500 / 1700) is 0.167491.
    EXPECT_DOUBLE_EQ(s[kSlotOdB], 0.167491);
    EXPECT_DOUBLE_EQ(s[kSlotRatio], 1.324544);
    EXPECT_DOUBLE_EQ(s[kSlotPosition2], 10.5);
    EXPECT_EQ(ds.GetNodeAt(2)->fraction, 2);
    ASSERT_NE(ds.GetRunHeader(), nullptr);
    EXPECT_EQ(ds.GetRunHeader()->wavelength_type, DetectionMode::kDualUv);
    EXPECT_DOUBLE_EQ(ds.GetRunHeader()->wavelength_b, 280.0);
    // The zeros of a dual run continue at index 2 and 3, after the two that a single run also has.
    EXPECT_DOUBLE_EQ(ds.GetZeros()[2], 13.0);
    EXPECT_DOUBLE_EQ(ds.GetZeros()[3], 16.5);
    ASSERT_NE(ds.GetLedTiming(), nullptr);
    EXPECT_EQ(ds.GetLedTiming()->led2OnTime, 11u);
}

TEST(ReaderLayouts, TimeBasedRowsComputePositionFromVolume) {
    DataSet ds(Fixture("layout09_time_single_od.csv"));
    ASSERT_TRUE(ds.m_loaded) << ds.GetReadMessage();
    EXPECT_EQ(ds.Family(), LayoutFamily::SingleOd);
    EXPECT_TRUE(ds.IsTimeBased());
    ASSERT_EQ(ds.GetSampleCount(), 4);
    const SampleRecord& s = *ds.GetSampleAt(1);
    EXPECT_DOUBLE_EQ(s[kSlotTime], 1.0);
    // With a flow rate of 0.6 per minute, or 0.01 per second, this volume takes 1 second; at speed
    // 0.2 that puts the row at position 0.2.
    EXPECT_DOUBLE_EQ(s[kSlotVolume], 0.010);
    // volume / (flow rate / 60) x speed 0.2 (time-based runs)
    EXPECT_NEAR(s[kSlotPosition], 0.010 / (0.6 / 60.0) * 0.2, 1e-12);
    ASSERT_NE(ds.GetStandaloneSettings(), nullptr);
    EXPECT_EQ(ds.GetStandaloneSettings()->column_matrix, "Superose 6");
    EXPECT_EQ(ds.GetStandaloneSettings()->eluant1, "Tris buffer");
    EXPECT_EQ(ds.GetStandaloneSettings()->eluant2, "NaCl 1M");
    EXPECT_DOUBLE_EQ(ds.GetStandaloneSettings()->column_size_length, 30.0);
    EXPECT_DOUBLE_EQ(ds.GetEm1Settings()->runtime_minutes, 90.0);
    EXPECT_DOUBLE_EQ(ds.GetEm1Settings()->flow_rate, 0.6);
    // The text stands for 1 hour, 2 minutes and 5.5 seconds: hours are padded to two digits and
    // the seconds carry three decimals.
    EXPECT_EQ(ds.FormatSampleTime(3), "01:02:05.500");
}

TEST(ReaderLayouts, OdWithFluorescenceReadsTheDyeAndFilters) {
    DataSet ds(Fixture("layout04_distance_od_single_fluor.csv"));
    ASSERT_TRUE(ds.m_loaded) << ds.GetReadMessage();
    EXPECT_EQ(ds.Family(), LayoutFamily::OdSingleFluor);
    EXPECT_EQ(ds.GetDetectionMode(), DetectionMode::kUvSingleFluorescence);
    // In a UV and fluorescence file the channel B sample slot holds the fluorescence, not a second
    // light reading.
    EXPECT_DOUBLE_EQ(ds.GetSampleAt(1)->Value(kSlotSampleB), 456.0);
    const FluorLEDEntry* f = ds.GetFluorEntry(0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->name, "FITC");
    EXPECT_DOUBLE_EQ(f->excitationWavelength, 470.0);
    EXPECT_DOUBLE_EQ(f->exFilterCentre, 470.0);
    EXPECT_DOUBLE_EQ(f->emFilterWidth, 50.0);
    // The file describes one dye, so the next index gives null; callers have to test the pointer
    // before using it.
    EXPECT_EQ(ds.GetFluorEntry(1), nullptr);
    EXPECT_TRUE(ds.HasFluorescence());
}

// A dual-UV run on a flat light: O.D. B is 0 in every row, so every ratio
// cell is "nan". The rows keep their positions, marks and the appended
// dead-volume fraction.
TEST(ReaderLayouts, DualOdRowsWhoseRatiosAreAllNanKeepTheirPositions) {
    DataSet ds(Fixture("dual_od_flat_light_nan_ratios.csv"));
    ASSERT_TRUE(ds.m_loaded) << ds.GetReadMessage();
    EXPECT_EQ(ds.Family(), LayoutFamily::DualOd);
    // Missing ratios must not be taken for missing positions, which would switch the file to a
    // sample number axis.
    EXPECT_FALSE(ds.HasNoPositions());
    ASSERT_EQ(ds.GetSampleCount(), 12);
    EXPECT_DOUBLE_EQ(ds.GetSampleAt(0)->Value(kSlotPosition), 1.03);
    EXPECT_DOUBLE_EQ(ds.GetSampleAt(10)->Value(kSlotPosition), 11.17);
    EXPECT_DOUBLE_EQ(ds.GetSampleAt(10)->Value(kSlotPosition2), 11.17);
    EXPECT_EQ(ds.GetNodeAt(4)->fraction, 1);
    // The appended row is the last of the twelve and is marked -3, the code of an "A" cell.
    EXPECT_EQ(ds.GetNodeAt(11)->fraction, -3);
    EXPECT_DOUBLE_EQ(ds.GetNodeAt(11)->fractionVolume, 0.24);
    EXPECT_DOUBLE_EQ(ds.GetSampleAt(11)->Value(kSlotPosition), 14.81);
    // Both start at 0, which is neither expected result, so the checks below prove that the call
    // wrote them.
    double lo = 0, hi = 0;
    ds.GetPositionRange(lo, hi);
    // The range runs from the first row to the appended one, so 14.81 counts and not 11.17 from
    // the row before it.
    EXPECT_DOUBLE_EQ(lo, 1.03);
    EXPECT_DOUBLE_EQ(hi, 14.81);
}

TEST(ReaderLayouts, EmptyPositionColumnGivesSampleNumberAxis) {
    DataSet ds(Fixture("no_positions_single_od.csv"));
    ASSERT_TRUE(ds.m_loaded) << ds.GetReadMessage();
    EXPECT_TRUE(ds.HasNoPositions());
    ASSERT_EQ(ds.GetSampleCount(), 3);
    EXPECT_DOUBLE_EQ(ds.GetSampleAt(1)->Value(kSlotOdA), 0.259637);
    EXPECT_EQ(ds.GetNodeAt(1)->fraction, 3);
    EXPECT_EQ(ds.GetSampleAt(1)->mark, 1);
    EXPECT_EQ(ds.GetNodeAt(0)->fraction, -1);
    // Rows without a position keep 0.0 in the slot, so code that places samples must ask
    // HasNoPositions first instead of trusting the slot.
    EXPECT_DOUBLE_EQ(ds.GetSampleAt(2)->Value(kSlotPosition), 0.0);
    double lo = 0, hi = 0;
    ds.GetPositionRange(lo, hi);
    EXPECT_EQ(lo, 0.0);
    // The upper end is the sample count, not the last index: three rows give an axis from 0 to 3.
    EXPECT_EQ(hi, 3.0);
}

// Each block opens its own DataSet, so the layouts are checked independently of one another.
TEST(ReaderLayouts, OlderLayouts) {
    {
        DataSet ds(Fixture("legacy18_sample_source_abs.csv"));
        ASSERT_TRUE(ds.m_loaded);
        EXPECT_EQ(ds.Layout(), DataFileLayout::LegacySampleSourceAbs);
        // Older layouts can have no family, so code that branches on Family alone does not cover
        // them; IsLayout tells them apart.
        EXPECT_EQ(ds.Family(), LayoutFamily::None);
        EXPECT_FALSE(ds.IsLayout(DataFileLayout::LegacyWithPosition));
        ASSERT_EQ(ds.GetSampleCount(), 3);  // "bad, row" passed over, without a word
        EXPECT_EQ(ds.GetSkippedRowCount(), 0);
        EXPECT_EQ(ds.GetReadMessage(), "");
        EXPECT_DOUBLE_EQ(ds.GetSampleAt(1)->Value(kSlotOdB), 0.194);
        EXPECT_DOUBLE_EQ(ds.GetSampleAt(1)->Value(kSlotSampleB), 160.0);
        EXPECT_EQ(ds.GetDetectionMode(), DetectionMode::kDualUv);  // no run header: counted as dual OD
    }
    {
        DataSet ds(Fixture("legacy22_absorbance_event.csv"));
        ASSERT_TRUE(ds.m_loaded);
        EXPECT_TRUE(ds.IsAbsorbanceEventFile());
        EXPECT_TRUE(ds.IsAbsorbanceEventFile());
        ASSERT_EQ(ds.GetSampleCount(), 4);
        // This layout has no ratio column; the event value of the row is kept in the ratio slot.
        EXPECT_DOUBLE_EQ(ds.GetSampleAt(1)->Value(kSlotRatio), 1.0);
        ASSERT_NE(ds.GetEm1Settings(), nullptr);
        EXPECT_EQ(ds.GetEm1Settings()->delaytype, 2);
        EXPECT_DOUBLE_EQ(ds.GetEm1Settings()->deadvolume, 0.25);
        ASSERT_NE(ds.GetRunHeader(), nullptr);
        EXPECT_EQ(ds.GetRunHeader()->aufs, 5);
        // A header can be present and still name no detection mode. That is a value of its own,
        // distinct from the null header pointer.
        EXPECT_EQ(ds.GetRunHeader()->wavelength_type, kNoDetectionMode);
    }
    {
        DataSet ds(Fixture("legacy23_absorbance_fraction.csv"));
        ASSERT_TRUE(ds.m_loaded);
        // The event file test is true for layout 22 and for this one, so IsLayout is needed to
        // separate them.
        EXPECT_TRUE(ds.IsAbsorbanceEventFile() && ds.IsLayout(DataFileLayout::LegacyAbsorbanceFraction));
        EXPECT_FALSE(ds.HasNoPositions());
        ASSERT_EQ(ds.GetSampleCount(), 6);
        EXPECT_EQ(ds.GetNodeAt(0)->fraction, -2);  // "R"
        // The letters also set an event level in the ratio slot: 1.0 for "R" here and 2.0 for the
        // "A" row below.
        EXPECT_DOUBLE_EQ(ds.GetSampleAt(0)->Value(kSlotRatio), 1.0);
        EXPECT_EQ(ds.GetNodeAt(1)->fraction, -1);
        EXPECT_EQ(ds.GetNodeAt(2)->fraction, 1);
        EXPECT_EQ(ds.GetNodeAt(4)->fraction, -3);  // "A" takes the previous absorbance
        EXPECT_DOUBLE_EQ(ds.GetSampleAt(4)->Value(kSlotOdA), 0.35);
        EXPECT_DOUBLE_EQ(ds.GetSampleAt(4)->Value(kSlotRatio), 2.0);
        EXPECT_EQ(ds.GetEm1Settings()->delaytype, 1);
        // An absent time falls back to empty text and fails the comparison, instead of an empty
        // optional being read.
        EXPECT_EQ(ds.GetRunHeader()->time_w2t.value_or(""), "3:00");
        EXPECT_EQ(ds.GetFractionAt(2.0, true), 1);
        // The node itself stores -2 for this row, so code reading node->fraction and code calling
        // GetFractionAt see different numbers for the same mark.
        EXPECT_EQ(ds.GetFractionAt(0.0, true), 0);  // the start mark reads as 0
    }
    {
        // The maintenance layout's lettered marks with their absorbance: "M"
        // and "A" are marks, as a merged "M" row without one is.
        DataSet ds(Fixture("maintenance_events.csv"));
        ASSERT_TRUE(ds.m_loaded);
        ASSERT_TRUE(ds.IsLayout(DataFileLayout::LegacyAbsorbanceFraction));
        // Row index 7 is read below, so at least eight samples must exist before going on.
        ASSERT_GE(ds.GetSampleCount(), 8);
        EXPECT_EQ(ds.GetNodeAt(6)->fraction, -4);  // "6.00, 0.160000, M, 0.000"
        // The row has an absorbance of its own, and the mark must not replace it with that of the
        // row before.
        EXPECT_DOUBLE_EQ(ds.GetSampleAt(6)->Value(kSlotOdA), 0.16);
        EXPECT_DOUBLE_EQ(ds.GetSampleAt(6)->Value(kSlotRatio), 1.0);
        EXPECT_EQ(ds.GetNodeAt(7)->fraction, -3);  // "7.00, 0.170000, A, 0.625"
        EXPECT_DOUBLE_EQ(ds.GetSampleAt(7)->Value(kSlotRatio), 2.0);
        // An unlettered row among the marks stays at -1.
        EXPECT_EQ(ds.GetNodeAt(5)->fraction, -1);
    }
    {
        DataSet ds(Fixture("legacy25_dual_position_fluor.csv"));
        ASSERT_TRUE(ds.m_loaded);
        EXPECT_TRUE(ds.IsLayout(DataFileLayout::LegacyDualPositionFluor));
        ASSERT_EQ(ds.GetSampleCount(), 2);  // the blank line does not end this layout
        const SampleRecord& s = *ds.GetSampleAt(1);
        EXPECT_DOUBLE_EQ(s[kSlotPosition], 6.5);
        EXPECT_DOUBLE_EQ(s[kSlotOdA], 0.7);
        // Absorbance and fluorescence were taken at different places, so the second slot keeps its
        // own 6.7 and is not a copy of 6.5.
        EXPECT_DOUBLE_EQ(s[kSlotPosition2], 6.7);
        // Absorbance A and fluorescence: read as a UV + fluorescence file,
        // its fluorescence where such a file keeps it.
        EXPECT_DOUBLE_EQ(s[kSlotSampleB], 90.0);
        // There is no absorbance B column, and the slot stays 0 instead of being filled from
        // channel A as single OD does.
        EXPECT_DOUBLE_EQ(s[kSlotOdB], 0.0);
        EXPECT_TRUE(ds.HasFluorescence());
        EXPECT_EQ(ds.GetDetectionMode(), DetectionMode::kUvSingleFluorescence);
        EXPECT_EQ(ds.GetReadMessage(), "");
    }
}

// A Ctrl-Z ends the text; with rows after it the file ends early, and the
// reader says so. One as the file's last byte is an end mark, no news.
TEST(ReaderLayouts, CtrlZBeforeTheEndIsToldAsAnEarlyEnd) {
    const std::string folder = FreshTestFolder();
    std::string rows;
    // Every row comes out 32 bytes long, as positions only reach 4.50, so the ten rows take 320
    // bytes.
    for (int i = 0; i < 10; ++i) rows += platform::CFormat("1000, 2000, %.2f, 0.%06d, , \r\n", 0.5 * i, i);
    const std::string head =
        "Data Columns:\r\nSample, Source, Position(mm), Absorbance, Fraction Number, Fraction Volume(ml)\r\n";
    struct Case {
        const char* name;
        std::string text;
        int samples;
        bool early;
    };
    // Searching from the middle finds the start of a row, so the cut falls between rows: from byte
    // 160 the match is row 5 itself, leaving five whole rows in front.
    const size_t cut = rows.find("1000", rows.size() / 2);
    for (const Case& c : {Case{"none", head + rows, 10, false}, Case{"last byte", head + rows + "\x1a", 10, false},
                          Case{"mid-file", head + rows.substr(0, cut) + "\x1a" + rows.substr(cut), 5, true}}) {
        SCOPED_TRACE(c.name);
        const std::string path = folder + "/ctrlz.csv";
        // Writes the text with its CR LF and Ctrl-Z already in place; the cases share one path, so
        // each replaces the file of the one before.
        platform::AtomicReplace(path, c.text);
        DataSet ds(path);
        ASSERT_TRUE(ds.m_loaded) << ds.GetReadMessage();
        EXPECT_EQ(ds.GetSampleCount(), c.samples);
        EXPECT_EQ(ds.EndedEarly(), c.early);
        if (c.early) {
            EXPECT_NE(ds.GetReadMessage().find("ends early"), std::string::npos) << ds.GetReadMessage();
            // The offset counts from the start of the file, not of the rows: 95 bytes of header
            // lines plus 160 gives 255, where the Ctrl-Z stands.
            EXPECT_NE(ds.GetReadMessage().find(platform::CFormat("offset %zu", head.size() + cut)), std::string::npos)
                << ds.GetReadMessage();
        } else {
            // A Ctrl-Z as the last byte must read exactly like a file without one, with no
            // message.
            EXPECT_EQ(ds.GetReadMessage(), "");
        }
    }
}

TEST(ReaderLayouts, LargeFileReadAcrossChunks) {
    // Rows of varying length so that chunk ends fall inside rows and between
    // CR and LF; a Ctrl-Z ends the text as in text mode.
    const std::string folder = FreshTestFolder();
    std::string text = "Data Columns:\r\nSample, Source, Position(mm), Absorbance, Fraction Number, Fraction Volume(ml)\r\n";
    const int rows = 70000;
    // The first number grows from 1000.000 to 107704.000 as i % 97 rises, which varies the row
    // length. Every thousandth row carries fraction 7, the others none.
    for (int i = 0; i < rows; ++i)
        text += platform::CFormat("%.3f, %.3f, %.2f, %.6f, %s\r\n", 1000.0 + i % 97 * 1111.5, 2000.0, i * 0.01,
                                  0.000001 * i, i % 1000 == 0 ? "7, 0.500" : ", ");
    // The literal is split because a hex escape takes every hex digit that follows: written in one
    // piece, the "1" of "1.0" would become part of it. The row after the Ctrl-Z must not be
    // counted, so the total stays at 70000.
    text += "\x1a" "1.0, 2.0, 3.0, 0.5, , \r\n";
    const std::string path = folder + "/large.csv";
    platform::AtomicReplace(path, text);
    DataSet ds(path);
    ASSERT_TRUE(ds.m_loaded) << ds.GetReadMessage();
    // Must hold before the loop below, which reads rows by index up to the last one.
    ASSERT_EQ(ds.GetSampleCount(), rows);
    EXPECT_EQ(ds.GetSkippedRowCount(), 0);
    // Takes the two ends and some rows between them; 0 and 46000 are multiples of 1000 and so also
    // check that the mark stayed with its row.
    for (int i : {0, 1, 23831, 23832, 46000, rows - 1}) {
        EXPECT_NEAR(ds.GetPositionAt(i), i * 0.01, 1e-9) << i;
        EXPECT_NEAR(ds.GetAbsAAt(i), 0.000001 * i, 1e-12) << i;
        EXPECT_EQ(ds.GetNodeAt(i)->fraction, i % 1000 == 0 ? 7 : -1) << i;
    }
}

}  // namespace
