// Export files read into documents and data sets: this program's Nivora
// files and the sibling layouts, by their banner lines, and malformed files.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "data/data_set.h"
#include "data/export_file.h"
#include "tests/data/records_test_dir.h"

namespace {

std::string Fixture(const char* name) { return std::string(FIXTURES_DIR) + "/data/" + name; }

TEST(ExportReaders, TarvolinFile) {
    DataSet ds(Fixture("export_tarvolin.csv"));
    ASSERT_TRUE(ds.m_loaded) << ds.GetReadMessage();
    EXPECT_TRUE(ds.HasExportRows(ExportFileFormat::Tarvolin));
    EXPECT_FALSE(ds.HasExportRows(ExportFileFormat::Nivora));
    EXPECT_FALSE(ds.Layout().has_value());
    EXPECT_EQ(ds.GetNodeCount(), 0);  // filled by its owner from the document
    ExportFile* doc = ds.GetExportFile();
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->GetDataSetCount(), 2);
    EXPECT_EQ(doc->GetDataSetName(1), "runB");
    EXPECT_EQ(doc->GetDetectionMode(), DetectionMode::kDualUv);
    EXPECT_EQ(doc->GetSampleOffset(1), 2);
    EXPECT_DOUBLE_EQ(doc->GetXGain(1), 1.1);
    EXPECT_DOUBLE_EQ(doc->GetYOffset(1), 0.01);
    // The last row lacks its distance B and is dropped with its counts.
    EXPECT_EQ(doc->GetRowCount(0), 4);
    EXPECT_EQ(doc->GetRowCount(1), 3);
    EXPECT_EQ(ds.GetSampleCount(), 4);
    EXPECT_EQ(doc->GetSet(0).sensitivity, 3);
    EXPECT_EQ(doc->GetSet(1).led1OnTime, 11);
    EXPECT_EQ(doc->GetSet(1).dutyCycle, "40:60");
    // Without wavelength rows the channels read as 260 and 280 nm.
    ExportCollectionParameters p;
    doc->GetCollectionParameters(1, p);
    EXPECT_DOUBLE_EQ(p.dutyFraction, 0.4);
    EXPECT_DOUBLE_EQ(p.sampleRate, 30.0 * 0.4);
    EXPECT_DOUBLE_EQ(p.wavelengthA, 260.0);
    EXPECT_DOUBLE_EQ(p.wavelengthB, 280.0);
    EXPECT_DOUBLE_EQ(p.scanDistance, 70.0);

    ds.ReloadFromExport(doc, 0);
    // Row 3 goes back in distance A: no sample.
    ASSERT_EQ(ds.GetNodeCount(), 3);
    EXPECT_DOUBLE_EQ(ds.GetPositionAt(2), 1.0);
    EXPECT_DOUBLE_EQ(ds.GetSampleAt(1)->Value(kSlotPosition2), 0.55);
    EXPECT_DOUBLE_EQ(ds.GetSampleAt(0)->Value(kSlotRatio), 0.1 / 0.3);
    DataSet second(doc, 1);
    EXPECT_TRUE(second.HasExportRows(ExportFileFormat::Tarvolin));
    ASSERT_EQ(second.GetNodeCount(), 2);  // row 2 misses its value
    EXPECT_DOUBLE_EQ(second.GetAbsBAt(1), 0.41);
    EXPECT_DOUBLE_EQ(second.GetXOffset(), 2.0);
    EXPECT_DOUBLE_EQ(second.GetYGain(), 2.0);
}

TEST(ExportReaders, MorvestaAndSulvenarFiles) {
    {
        DataSet ds(Fixture("export_morvesta.csv"));
        ASSERT_TRUE(ds.m_loaded) << ds.GetReadMessage();
        EXPECT_TRUE(ds.HasExportRows(ExportFileFormat::Morvesta));
        ExportFile* doc = ds.GetExportFile();
        EXPECT_EQ(doc->GetRowCount(0), 3);
        EXPECT_EQ(doc->GetRowCount(1), 2);
        EXPECT_EQ(doc->GetSet(1).sampleInterval, 25);
        EXPECT_DOUBLE_EQ(doc->GetXGain(1), 1.0);  // no axis rows: gains of 1
        // Rows are offered up to the data set's row count (2): the gap in
        // row 1 leaves one sample.
        DataSet second(doc, 1);
        EXPECT_TRUE(second.HasFluorescence());
        ASSERT_EQ(second.GetNodeCount(), 1);
        EXPECT_DOUBLE_EQ(second.GetAbsAAt(0), 200.5);
        EXPECT_EQ(second.GetSampleCount(), 2);
    }
    {
        DataSet ds(Fixture("export_sulvenar.csv"));
        ASSERT_TRUE(ds.m_loaded) << ds.GetReadMessage();
        EXPECT_TRUE(ds.HasExportRows(ExportFileFormat::Sulvenar));
        ExportFile* doc = ds.GetExportFile();
        EXPECT_EQ(doc->GetDataSetCount(), 3);
        EXPECT_EQ(doc->GetSampleOffset(2), -3);
        EXPECT_EQ(doc->GetRowCount(1), 3);  // from "Total Number Samples"
        Em1Settings e;
        ASSERT_TRUE(doc->GetEm1Settings(2, e));
        EXPECT_DOUBLE_EQ(e.fraction_distance, 4.0);
        EXPECT_DOUBLE_EQ(e.speed, 0.25);
        EXPECT_EQ(e.num_fractions, 10);
        EXPECT_EQ(e.delaytype, 2);
        EXPECT_DOUBLE_EQ(e.samples_per_sec, 10.0);
        DataSet third(doc, 2);
        ASSERT_NE(third.GetEm1Settings(), nullptr);
        EXPECT_EQ(third.GetEm1Settings()->delaytype, 2);
        // Rows: fields past the fifth comma are ignored, rows without a
        // distance are dropped, empty cells are missing values.
        ASSERT_EQ(third.GetNodeCount(), 2);
        EXPECT_DOUBLE_EQ(third.GetAbsAAt(1), 0.31);
        DataSet second(doc, 1);
        ASSERT_EQ(second.GetNodeCount(), 3);
        EXPECT_DOUBLE_EQ(second.GetPositionAt(2), 1.0);
    }
}

TEST(ExportReaders, NivoraFileWithFretMode) {
    DataSet ds(Fixture("export_nivora_fret.csv"));
    ASSERT_TRUE(ds.m_loaded) << ds.GetReadMessage();
    EXPECT_TRUE(ds.HasExportRows(ExportFileFormat::Nivora));
    ExportFile* doc = ds.GetExportFile();
    EXPECT_EQ(doc->GetDetectionMode(), DetectionMode::kFret);
    EXPECT_FALSE(doc->IsTimeBased());
    EXPECT_DOUBLE_EQ(doc->GetSet(0).excitationA, 470.0);
    EXPECT_DOUBLE_EQ(doc->GetSet(1).emFilterA[1], 50.0);
    LedTimingSettings t;
    ASSERT_TRUE(doc->GetLedTiming(1, t));
    EXPECT_EQ(t.sensitivity, 5u);
    EXPECT_EQ(t.led1OnTime, 12u);
    EXPECT_EQ(t.led2OnTime, 0u);  // no "LED2 On Time (ms)" row
    DataSet second(doc, 1);
    ASSERT_NE(second.GetLedTiming(), nullptr);
    ASSERT_EQ(second.GetNodeCount(), 2);
    EXPECT_DOUBLE_EQ(second.GetSampleAt(1)->Value(kSlotSampleB), 131.0);
    EXPECT_TRUE(second.HasFluorescence());
}

TEST(ExportReaders, NamesOffsetsAndLabels) {
    ExportFile doc(6, "/nonexistent/x.csv", "");
    EXPECT_FALSE(doc.GetReadResult());
    EXPECT_EQ(doc.ParseExportedNames(" a, , c"), 3);
    EXPECT_EQ(doc.GetDataSetName(0), "a");
    EXPECT_EQ(doc.GetDataSetName(1), "");
    EXPECT_EQ(doc.GetDataSetName(2), "c");
    EXPECT_EQ(doc.ParseExportedNames(", b"), 2);
    EXPECT_EQ(doc.GetDataSetName(0), "");
    EXPECT_EQ(doc.GetDataSetName(1), "b");
    EXPECT_EQ(doc.ParseExportedNames(""), 0);
    // Labels match case-sensitively at the start of a line.
    std::string text =
        "Morvesta Files Exported: f1\nSample Offsets:\nf1: 0 samples\npC, 2\nsample interval (ms), 20\n"
        "A:B Duty Cycle, 50:50\nData Columns:\nSample Number, f1_Fluorescence\n1, 5\n";
    EXPECT_FALSE(ExportFile(0, "/nonexistent/x.csv", text).GetReadResult());
    std::string fixed = text;
    fixed.replace(fixed.find("sample interval"), 15, "Sample Interval");
    EXPECT_TRUE(ExportFile(0, "/nonexistent/x.csv", fixed).GetReadResult());
}

TEST(ExportReaders, MalformedFilesAreRefusedWithAMessage) {
    for (const char* name : {"export_unknown_banner.csv", "export_nivora_no_fraction_row.csv", "export_missing_sets.csv"}) {
        DataSet ds(Fixture(name));
        EXPECT_FALSE(ds.m_loaded) << name;
        EXPECT_EQ(ds.GetReadMessage().rfind("Error, ", 0), 0u) << name << ": " << ds.GetReadMessage();
    }
    // Rows shorter than the declared data sets: the missing cells are
    // missing values, never a crash.
    std::string text =
        "Nivora Files Exported: a, b, c\nSample Offsets:\na: 0 samples\nb: 0 samples\nc: 0 samples\n"
        "Sensitivity, 1\nSample Interval (ms), 1\nLED1 On Time (ms), 1\nSamples/mm, 1\nChanA_Wavelength, 260\n"
        "Distance per Fraction (mm), 1\nNumber of Fractions, 1\nTotal Distance (mm), 1\nWavelength Mode, Dual OD\n"
        "Data Columns:\nDistance(mm), a_AbsorbanceA\n1.0, 0.5\n2.0\n3.0, 0.7, 0.8, 0.9, 0.1, 0.2, 0.3\n";
    ExportFile doc(6, "/nonexistent/x.csv", text);
    ASSERT_TRUE(doc.GetReadResult());
    EXPECT_EQ(doc.GetRowCount(0), 2);
    EXPECT_EQ(doc.GetRowCount(2), 1);
    DataSet c(&doc, 2);
    ASSERT_EQ(c.GetNodeCount(), 1);
    EXPECT_DOUBLE_EQ(c.GetAbsBAt(0), 0.3);
}

// Values that are no usable number (not finite, beyond the export range, not
// a number) are missing values, and their rows are counted and reported; an
// empty cell is a plain gap and is not reported.
TEST(ExportReaders, UnreadableValuesAreLeftOutAndReported) {
    const std::string nivoraHead =
        "Nivora Files Exported: a\nSample Offsets:\na: 0 samples\nSensitivity, 1\nSample Interval (ms), 1\n"
        "LED1 On Time (ms), 1\nSamples/mm, 1\nChanA_Wavelength, 260\nDistance per Fraction (mm), 1\n"
        "Number of Fractions, 1\nTotal Distance (mm), 1\nWavelength Mode, Single OD\n"
        "Data Columns:\nDistance(mm), a_Absorbance\n1.0, 0.5\n";
    const std::string tarvolinHead =
        "Tarvolin Files Exported: a\nSample Offsets:\na: 0 samples\npC, 1\nSample Interval (ms), 1\n"
        "LED1 On Time:, 1\nA:B Duty Cycle, 50:50\nSamples/mm, 1\nScan Speed (mm/sec), 1\nScan Distance (mm), 1\n"
        "Wavelength Mode, Dual OD\nData Columns:\nDistance A(mm), a_AbsA, Distance B(mm), a_AbsB\n1.0, 0.5, 1.0, 0.25\n";
    struct Case {
        const char* name;
        int format;
        std::string text;
        int rows;          // rows the document keeps
        int unreadable;    // rows reported
    } cases[] = {
        {"nivora_gap", 6, nivoraHead + "2.0, \n3.0, 0.7\n", 2, 0},
        {"nivora_nan", 6, nivoraHead + "2.0, nan\n3.0, 0.7\n", 2, 1},
        {"nivora_inf_and_overflow", 6, nivoraHead + "2.0, inf\n3.0, 1e999\n4.0, -2e9\n5.0, 0.7\n", 2, 3},
        {"nivora_words", 6, nivoraHead + "2.0, 0.6x\nabc, 0.7\n3.0, 0.7\n", 2, 2},
        {"tarvolin_gap", 5, tarvolinHead + "2.0, 0.6, , \n", 1, 0},
        {"tarvolin_overflow", 5, tarvolinHead + "1e400, 0.6, 2.0, 0.3\n2.0, 0.6, 1e400, 0.3\n4.0, 0.6, 4.0, 0.3\n5.0, nan, 5.0, 0.3\n", 2, 3},
    };
    for (const Case& c : cases) {
        // The data set of index 0 owns its document.
        DataSet set(new ExportFile(c.format, "/nonexistent/x.csv", c.text), 0);
        const ExportFile& doc = *set.GetExportFile();
        ASSERT_TRUE(doc.GetReadResult()) << c.name;
        ASSERT_TRUE(c.format == 6 ? doc.HasNivoraRows() : doc.HasTarvolinRows()) << c.name;
        EXPECT_EQ(set.GetNodeCount(), c.rows) << c.name;
        for (int i = 0; i < set.GetNodeCount(); ++i) {
            EXPECT_TRUE(std::isfinite(set.GetAbsAAt(i))) << c.name;
            EXPECT_LT(std::fabs(set.GetAbsAAt(i)), 1.0) << c.name;
        }
        if (c.unreadable == 0) {
            EXPECT_EQ(doc.GetReadMessage(), "") << c.name;
        } else {
            EXPECT_NE(doc.GetReadMessage().find("contains " + std::to_string(c.unreadable) + " row(s)"),
                      std::string::npos)
                << c.name << ": " << doc.GetReadMessage();
        }
    }

    // Through a data set the report is its read message.
    const std::string folder = FreshTestFolder();
    const std::string path = folder + "/e.csv";
    WriteDiskText(path, "Nivora Export File\n" + nivoraHead + "2.0, nan\n");
    DataSet ds(path);
    ASSERT_TRUE(ds.m_loaded) << ds.GetReadMessage();
    EXPECT_NE(ds.GetReadMessage().find("First: 2.0, nan"), std::string::npos) << ds.GetReadMessage();
}

}  // namespace
