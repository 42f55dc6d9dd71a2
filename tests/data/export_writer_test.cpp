// Export files written byte for byte (golden files), read back to the same
// data sets and parameters, and the document's rewrite on every change.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "data/data_exporter.h"
#include "data/data_set.h"
#include "data/export_file.h"
#include "platform/text_file.h"
#include "tests/data/records_test_dir.h"

namespace {

std::string Fixture(const std::string& name) { return std::string(FIXTURES_DIR) + "/data/" + name; }

// A copy of a fixture with a fixed modification time (the run date of the
// export rows comes from it).
std::string CopyFixture(const std::string& folder, const std::string& name) {
    const std::string to = folder + "/" + name;
    // Overwriting lets a test copy the same fixture twice into one folder; without it the second
    // copy would throw.
    std::filesystem::copy_file(Fixture(name), to, std::filesystem::copy_options::overwrite_existing);
    std::tm tm{};
    // tm_year counts from 1900 and tm_mon from 0. mktime reads the fields as local time, and
    // tm_isdst = -1 leaves it to the library to decide whether daylight saving applies.
    tm.tm_year = 2026 - 1900;
    tm.tm_mon = 2;
    tm.tm_mday = 14;
    tm.tm_hour = 12;
    tm.tm_isdst = -1;
    const auto sys = std::chrono::system_clock::from_time_t(std::mktime(&tm));
    // File times use their own clock, whose epoch may differ from the system clock's, so the time
    // point is converted before it is set.
    std::filesystem::last_write_time(to, std::chrono::file_clock::from_sys(sys));
    return to;
}

// Returns the bytes as they lie on disk, line ends included, so comparing two results is a
// byte-for-byte test. Put the text through FromDiskText before handing it to ExpectGolden or
// splitting it into lines.
std::string DiskText(const std::string& path) {
    std::string text;
    platform::ReadFileBytes(path, text);
    return text;
}

// Blank lines are kept as empty strings, but a final newline adds no extra line: "a\nb\n" and
// "a\nb" both give two lines, and empty text gives none.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t nl = text.find('\n', pos);
        const std::size_t end = nl == std::string::npos ? text.size() : nl;
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    return lines;
}

// A row's cells, split at ", " as the export writes them.
std::vector<std::string> SplitCells(const std::string& line) {
    std::vector<std::string> cells;
    std::size_t pos = 0;
    // The cell is stored before the end test, so the result has at least one cell, and empty cells
    // keep their place: "a, , c" gives "a", "" and "c". A comma without a space after it does not
    // split.
    for (;;) {
        const std::size_t comma = line.find(", ", pos);
        cells.push_back(line.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos));
        if (comma == std::string::npos) break;
        pos = comma + 2;
    }
    return cells;
}

// The text is converted to its disk form here, so it must come in with in-memory line ends. A
// failed ASSERT leaves only this helper, and the calling test goes on.
void ExpectGolden(const std::string& text, const std::string& goldenName) {
    std::string golden;
    ASSERT_TRUE(platform::ReadFileBytes(Fixture(goldenName), golden)) << goldenName;
    EXPECT_EQ(platform::ToDiskText(text), golden) << goldenName;
}

// Plays the program's side of the export command: a test sets the fields, the exporter reads them
// through the interface, and what it would show the user collects in messages. The data set
// pointers are not owned and must outlive the export.
struct Host : DataExportHost {
    bool compare = false;
    std::array<DataSet*, 5> files{};
    DataSet* overlay = nullptr;
    std::optional<std::string> path;
    std::vector<std::string> messages;
    bool IsCompareMode() const override { return compare; }
    // The slot is not checked and must lie in 0..4, the size of the array.
    DataSet* GetDataFile(int slot) const override { return files[static_cast<std::size_t>(slot)]; }
    DataSet* GetOverlayDataSet() const override { return overlay; }
    // An empty path stands for a save dialog the user cancelled.
    std::optional<std::string> AskSavePath(const char*, const char*) override { return path; }
    void ShowMessage(const std::string& caption, const std::string& text, int type) override {
        // Caption, text and type are joined into one string, so a test can compare a whole message
        // at once.
        messages.push_back(caption + "|" + text + "|" + std::to_string(type));
    }
    void SetWaitCursor(bool) override {}
};

TEST(ExportWriter, DataSetsExportedAsNivoraFileAndReadBack) {
    const std::string folder = FreshTestFolder();
    DataSet dual(CopyFixture(folder, "layout01_distance_dual_od.csv"));
    // The offset of 2.0 given here and the Y offset set below must come back from the export as
    // the second data set's sample offset and Y offset.
    DataSet single(CopyFixture(folder, "layout00_distance_single_od.csv"), 2.0);
    ASSERT_TRUE(dual.m_loaded && single.m_loaded);
    single.SetYOffset(0.05);
    // No host is needed when the data sets are handed over directly. The host matters for
    // Export(), which asks for the path and shows messages.
    DataExporter exporter(nullptr);
    exporter.SetDataSets({&dual, &single, nullptr, nullptr}, 2);
    ExpectGolden(exporter.Render(), "golden_export_nivora_datasets.csv");

    const std::string path = folder + "/export.csv";
    ASSERT_TRUE(exporter.WriteExportFile(path));
    DataSet back(path);
    ASSERT_TRUE(back.m_loaded) << back.GetReadMessage();
    ExportFile* doc = back.GetExportFile();
    // The document has one detection mode for both data sets; here a dual and a single OD run
    // together read back as dual.
    EXPECT_EQ(doc->GetDetectionMode(), DetectionMode::kDualUv);
    EXPECT_EQ(doc->GetDataSetName(1), "layout00_distance_single_od.csv");
    EXPECT_EQ(doc->GetSampleOffset(1), 2);
    EXPECT_EQ(doc->GetRowCount(0), dual.GetSampleCount());
    EXPECT_EQ(doc->GetRowCount(1), single.GetSampleCount());
    EXPECT_DOUBLE_EQ(doc->GetYOffset(1), 0.05);
    EXPECT_EQ(doc->GetSet(1).numberOfFractions, 10);
    LedTimingSettings t;
    ASSERT_TRUE(doc->GetLedTiming(0, t));
    EXPECT_EQ(t.period, 25u);
    EXPECT_EQ(t.sensitivity, 3u);
    // Opening an export file fills the document but not the data set's own nodes. Without this
    // reload the node count would still be 0.
    back.ReloadFromExport(doc, 0);
    ASSERT_EQ(back.GetNodeCount(), dual.GetSampleCount());
    for (int i = 0; i < dual.GetSampleCount(); ++i) {
        EXPECT_DOUBLE_EQ(back.GetAbsAAt(i), dual.GetAbsAAt(i));
        EXPECT_DOUBLE_EQ(back.GetAbsBAt(i), dual.GetAbsBAt(i));
        EXPECT_DOUBLE_EQ(back.GetPositionAt(i), dual.GetPositionAt(i));
    }
}

// The "Type of Start" cell of a one-data-set export of the file.
std::string ExportedTypeOfStart(const std::string& path) {
    // EXPECT is used for the load check because a gtest ASSERT returns without a value, which does
    // not compile in a function that returns a string.
    DataSet set(path);
    EXPECT_TRUE(set.m_loaded) << path;
    DataExporter exporter(nullptr);
    exporter.SetDataSets({&set, nullptr, nullptr, nullptr}, 1);
    const std::string text = exporter.Render();
    const std::string label = "Type of Start, ";
    // The newline in front of the label ties the match to the start of a line, so the same words
    // inside another row are not taken for it.
    const size_t at = text.find("\n" + label);
    if (at == std::string::npos) return "(no row)";
    // The match begins at the newline, so one character is skipped besides the label. With a
    // single data set exported, the rest of the line is the whole cell.
    const size_t from = at + 1 + label.size();
    return text.substr(from, text.find('\n', from) - from);
}

TEST(ExportWriter, TypeOfStartIsTheRunsOwnStart) {
    // Each run names its start in its header ("Start mode:", or "Delay:" in
    // the older layouts); the export says how that run started.
    const struct {
        const char* file;
        const char* typeOfStart;
    } cases[] = {
        {"layout01_distance_dual_od.csv", "At slow-down distance"},  // Slow-down distance with rinse
        {"golden_single_uv_distance.csv", "At slow-down distance"},  // Slow-down distance
        {"golden_uv_fluor_meniscus.csv", "OD-sensing start"},        // Meniscus sensing
        {"layout09_time_single_od.csv", "No delay"},                 // OK start of a time-based run
        {"legacy22_absorbance_event.csv", "OD-sensing start"},       // Delay: OD Sensing Start
        {"legacy23_absorbance_fraction.csv", "At slow-down distance"},  // Delay: Event Mark Delay
    };
    for (const auto& c : cases) EXPECT_EQ(ExportedTypeOfStart(Fixture(c.file)), c.typeOfStart) << c.file;

    // Read back, and kept through the document's rewrites.
    const std::string folder = FreshTestFolder();
    DataSet meniscus(Fixture("golden_uv_fluor_meniscus.csv")), rinse(Fixture("layout01_distance_dual_od.csv"));
    DataExporter exporter(nullptr);
    exporter.SetDataSets({&meniscus, &rinse, nullptr, nullptr}, 2);
    const std::string path = folder + "/starts.csv";
    ASSERT_TRUE(exporter.WriteExportFile(path));
    // The first pass reads the file the export command wrote and then has the document rewrite it;
    // the second pass reads that rewrite. Both must give 2 for the meniscus run, exported as
    // OD-sensing start, and 1 for the slow-down distance run.
    for (int pass = 0; pass < 2; ++pass) {
        DataSet back(path);
        ASSERT_TRUE(back.m_loaded) << back.GetReadMessage();
        EXPECT_EQ(back.GetExportFile()->GetSet(0).typeOfStart, 2) << pass;
        EXPECT_EQ(back.GetExportFile()->GetSet(1).typeOfStart, 1) << pass;
        ASSERT_TRUE(back.GetExportFile()->Write());
    }
}

// Takes one export of each layout through read, write, read and write. The first write is held
// against a golden file and the second must repeat it byte for byte. The rewritten file must then
// still hold what the untouched fixture holds, in its parameters and in its samples.
TEST(ExportWriter, DocumentsRewriteInTheirOwnFormAndReadBack) {
    const std::string folder = FreshTestFolder();
    struct Case {
        const char* fixture;
        const char* golden;
    };
    for (Case c : {Case{"export_sulvenar.csv", "golden_export_sulvenar.csv"},
                   Case{"export_tarvolin.csv", "golden_export_tarvolin.csv"},
                   Case{"export_morvesta.csv", "golden_export_morvesta.csv"},
                   Case{"export_nivora_fret.csv", "golden_export_nivora_document.csv"}}) {
        SCOPED_TRACE(c.fixture);
        const std::string path = CopyFixture(folder, c.fixture);
        // Declared outside the block because it is compared after the second write. The block ends
        // the first data set, and with it its document, before the file is opened again.
        std::string first;
        {
            DataSet ds(path);
            ASSERT_TRUE(ds.m_loaded) << ds.GetReadMessage();
            ASSERT_TRUE(ds.GetExportFile()->Write());
            first = DiskText(path);
            ExpectGolden(platform::FromDiskText(first), c.golden);
        }
        // Read the rewritten file and write it again: nothing changes.
        DataSet again(path);
        ASSERT_TRUE(again.m_loaded) << again.GetReadMessage();
        ExportFile* doc = again.GetExportFile();
        ASSERT_TRUE(doc->Write());
        EXPECT_EQ(DiskText(path), first);
        // This document is opened on the fixture itself, not on a copy, so it may only be read: a
        // Write() or a changed setting would alter the fixture and spoil later runs.
        DataSet original(Fixture(c.fixture));
        ExportFile* was = original.GetExportFile();
        EXPECT_EQ(doc->GetDataSetCount(), was->GetDataSetCount());
        EXPECT_EQ(doc->GetDetectionMode(), was->GetDetectionMode());
        for (int k = 0; k < was->GetDataSetCount(); ++k) {
            EXPECT_EQ(doc->GetDataSetName(k), was->GetDataSetName(k));
            EXPECT_EQ(doc->GetSampleOffset(k), was->GetSampleOffset(k));
            EXPECT_EQ(doc->GetRowCount(k), was->GetRowCount(k));
            EXPECT_DOUBLE_EQ(doc->GetYGain(k), was->GetYGain(k));
        }
        // Data set 0 belongs to its owner; the others are built beside it.
        again.ReloadFromExport(doc, 0);
        original.ReloadFromExport(was, 0);
        for (int k = 0; k < was->GetDataSetCount(); ++k) {
            // A data set built on index 0 takes ownership of the document. again and original
            // already own theirs, so new ones are built only from index 1 on, and index 0 uses the
            // two reloaded owners.
            std::unique_ptr<DataSet> ka = k > 0 ? std::make_unique<DataSet>(doc, k) : nullptr;
            std::unique_ptr<DataSet> kb = k > 0 ? std::make_unique<DataSet>(was, k) : nullptr;
            // Both branches are existing objects, so the references bind to them without a copy.
            // They stay valid until ka and kb end with this pass of the loop.
            const DataSet& a = k > 0 ? *ka : again;
            const DataSet& b = k > 0 ? *kb : original;
            ASSERT_EQ(a.GetNodeCount(), b.GetNodeCount()) << k;
            for (int i = 0; i < a.GetNodeCount(); ++i) {
                EXPECT_DOUBLE_EQ(a.GetAbsAAt(i), b.GetAbsAAt(i));
                EXPECT_DOUBLE_EQ(a.GetPositionAt(i), b.GetPositionAt(i));
            }
        }
    }
}

// The rows only some exports carry: a time-based run's FPLC and
// fractionation rows, and a run's dye rows; the export reads back as a
// document whose rewrite is stable.
TEST(ExportWriter, TimeBasedAndDyeRowsWrittenAndReadBack) {
    const std::string folder = FreshTestFolder();
    struct Case {
        const char* dataFile;
        const char* golden;
        const char* documentGolden;  // the export rewritten as a document, or null
    };
    // The time-based run has a second golden file because the document's rewrite is held against a
    // text of its own, apart from the command's output. The dye run has none and ends after the
    // read-back.
    for (Case c : {Case{"golden_dual_uv_time.csv", "golden_export_nivora_time.csv",
                        "golden_export_nivora_time_document.csv"},
                   Case{"golden_uv_fluor_meniscus.csv", "golden_export_nivora_dye.csv", nullptr}}) {
        SCOPED_TRACE(c.dataFile);
        DataSet run(CopyFixture(folder, c.dataFile));
        ASSERT_TRUE(run.m_loaded) << run.GetReadMessage();
        DataExporter exporter(nullptr);
        exporter.SetDataSets({&run, nullptr, nullptr, nullptr}, 1);
        ExpectGolden(exporter.Render(), c.golden);
        const std::string path = folder + "/" + c.golden;
        ASSERT_TRUE(exporter.WriteExportFile(path));
        DataSet back(path);
        ASSERT_TRUE(back.m_loaded) << back.GetReadMessage();
        const ExportFile* doc = back.GetExportFile();
        // This refers into the document that back owns and is still read after the reload below,
        // so back must stay alive until the checks are done.
        const ExportFileSet& set = doc->GetSet(0);
        EXPECT_EQ(doc->GetRowCount(0), run.GetSampleCount());
        EXPECT_EQ(doc->IsTimeBased(), run.IsTimeBased());
        back.ReloadFromExport(back.GetExportFile(), 0);
        ASSERT_EQ(back.GetNodeCount(), run.GetSampleCount());
        for (int i = 0; i < run.GetSampleCount(); ++i) EXPECT_DOUBLE_EQ(back.GetAbsAAt(i), run.GetAbsAAt(i));
        // The parameter rows depend on the kind of run: column and flow values for the time-based
        // one, excitation and filter values for the dye one.
        if (run.IsTimeBased()) {
            EXPECT_EQ(set.columnSize.value_or(""), "10.0 x 300.0");
            EXPECT_DOUBLE_EQ(set.runTemperature, 22.5);
            EXPECT_DOUBLE_EQ(set.runTimeMinutes, 90.0);
            EXPECT_DOUBLE_EQ(set.flowRate, 0.6);
            EXPECT_DOUBLE_EQ(set.totalDeadVolume, 0.625);
        } else {
            EXPECT_DOUBLE_EQ(set.excitationA, 470.0);
            EXPECT_DOUBLE_EQ(set.exFilterA[0], 470.0);
            EXPECT_DOUBLE_EQ(set.emFilterA[1], 50.0);
        }
        if (c.documentGolden == nullptr) continue;
        ASSERT_TRUE(back.GetExportFile()->Write());
        const std::string rewritten = DiskText(path);
        ExpectGolden(platform::FromDiskText(rewritten), c.documentGolden);
        // The rewrite is read and written once more. Unchanged bytes show that a document's own
        // output loses nothing when it goes through the reader again.
        DataSet again(path);
        ASSERT_TRUE(again.m_loaded) << again.GetReadMessage();
        ASSERT_TRUE(again.GetExportFile()->Write());
        EXPECT_EQ(DiskText(path), rewritten);
    }
}

// A data file exported by the command and the same file added to the
// export document carry the same parameters: in the rewritten document the
// added data set's cells equal those read back from the command's rows.
TEST(ExportWriter, AnAddedDataFileCarriesTheParametersItsExportCarries) {
    const std::string folder = FreshTestFolder();
    // The labels are compared with the whole first cell, so they must match the export's wording
    // exactly. A row that a detection mode does not write is simply not compared.
    const char* kRows[] = {"Sensitivity", "Sample Interval (ms)", "LED1 On Time (ms)", "Samples/mm",
                           "Scan Speed (mm/sec)", "ChanA_Wavelength", "ChanB_Wavelength",
                           "Distance per Fraction (mm)", "Number of Fractions", "Total Distance (mm)",
                           "Start Distance (mm)", "Excitation (LED1) Wavelength (nm)",
                           "Excitation (LED2) Wavelength (nm)", "Excitation (LED3) Wavelength (nm)",
                           "Excitation filter A (nm/nm)", "Emission filter A (nm/nm)", "Excitation filter B (nm/nm)",
                           "Emission filter B (nm/nm)", "Sample volume (ml)", "Tubing length (mm)",
                           "Total Dead Volume (= last fraction ml)", "Flow Rate (ml/min)", "Volume/fraction (ml)"};
    // One data file of each detection mode, and time-based runs.
    for (const char* fixture :
         {"layout00_distance_single_od.csv", "layout05_distance_single_fluor.csv", "layout01_distance_dual_od.csv",
          "layout04_distance_od_single_fluor.csv", "layout06_distance_od_dual_fluor.csv",
          "layout07_distance_dual_fluor.csv", "layout05_distance_fret.csv",
          "layout08_distance_dual_od_single_fluor.csv", "golden_dual_uv_time.csv", "layout16_time_dual_fluor.csv"}) {
        SCOPED_TRACE(fixture);
        const std::string dataFile = CopyFixture(folder, fixture);
        DataSet run(dataFile);
        ASSERT_TRUE(run.m_loaded) << run.GetReadMessage();
        DataExporter exporter(nullptr);
        // The run is exported twice, then the second data set is removed and the data file added
        // in its place. In the rewritten file the first value column comes from the command and
        // the second from AddDataFile, so the two ways can be compared cell by cell.
        exporter.SetDataSets({&run, &run, nullptr, nullptr}, 2);
        const std::string path = folder + "/export.csv";
        ASSERT_TRUE(exporter.WriteExportFile(path));
        DataSet owner(path);
        ASSERT_TRUE(owner.m_loaded) << owner.GetReadMessage();
        ExportFile* doc = owner.GetExportFile();
        ASSERT_TRUE(doc->RemoveDataSet(1));
        ASSERT_TRUE(doc->AddDataFile(dataFile)) << doc->GetWriteError();
        int compared = 0;
        // Removing and adding have already rewritten the file, so it is read from disk without a
        // separate Write().
        for (const std::string& line : SplitLines(platform::FromDiskText(DiskText(path)))) {
            const std::vector<std::string> cells = SplitCells(line);
            for (const char* row : kRows) {
                if (cells.empty() || cells[0] != row) continue;
                // One label and one cell for each of the two data sets. The check also guards the
                // two indexes used next.
                ASSERT_EQ(cells.size(), 3u) << line;
                EXPECT_EQ(cells[2], cells[1]) << line;
                ++compared;
            }
        }
        // Without this a changed label or separator would match nothing, and the loops would pass
        // without comparing anything.
        EXPECT_GE(compared, 10);
    }
}

TEST(ExportWriter, ChangesRewriteTheDocument) {
    const std::string folder = FreshTestFolder();
    const std::string path = CopyFixture(folder, "export_sulvenar.csv");
    DataSet owner(path);
    ASSERT_TRUE(owner.m_loaded);
    ExportFile* doc = owner.GetExportFile();
    // A data set built on the document passes its adjustments on to it, so the setters below
    // change the document and, while writing is enabled, the file.
    DataSet second(doc, 1);

    // The new gain is looked up through a fresh read of the file, since the open document would
    // show it even if nothing had been written.
    second.SetYGain(2.5);
    {
        DataSet reread(path);
        EXPECT_DOUBLE_EQ(reread.GetExportFile()->GetYGain(1), 2.5);
    }
    // A drag: many changes, one write at the end.
    const std::string before = DiskText(path);
    doc->SuspendUpdates();
    for (int i = 1; i <= 20; ++i) second.SetXOffset(i);
    EXPECT_EQ(DiskText(path), before);
    // Resuming writes the state as it is now, so the file jumps from the old offset straight to
    // 20, the last value of the loop.
    EXPECT_TRUE(doc->ResumeUpdates());
    {
        DataSet reread(path);
        EXPECT_EQ(reread.GetExportFile()->GetSampleOffset(1), 20);
    }
    // Writing disabled: memory changes, the file does not.
    const std::string written = DiskText(path);
    doc->EnableWriting(false);
    // The result tells whether the file was written, not whether the value was taken: it is false
    // here although the document now holds 0.2.
    EXPECT_FALSE(second.SetYOffset(0.2));
    EXPECT_DOUBLE_EQ(doc->GetYOffset(1), 0.2);
    EXPECT_EQ(DiskText(path), written);
    EXPECT_FALSE(doc->SetYGain(3.0, 7));  // an index outside 0..3
    // Enabling must not write by itself. The 0.2 is still unsaved at this point, and the check
    // after the failed write expects the file to equal the text saved before writing was disabled.
    doc->EnableWriting(true);

    // A failed write leaves the previous file and tells the user.
    std::string told;
    // The notifier is shared by all documents and holds a reference to the local told, so it is
    // taken out again before the test ends.
    ExportFile::SetWriteFailureNotifier([&](const std::string& m) { told = m; });
    // The simulated failure stays in force until the call with -1 and would otherwise make later
    // writes in the same process fail too.
    platform::SetAtomicReplaceFailureForTest(10);
    EXPECT_FALSE(second.SetYOffset(0.3));
    platform::SetAtomicReplaceFailureForTest(-1);
    ExportFile::SetWriteFailureNotifier(nullptr);
    EXPECT_EQ(DiskText(path), written);
    EXPECT_EQ(told.rfind("Error, unable to write export file", 0), 0u) << told;
    // The document keeps the same message that the notifier received, so a caller can ask for it
    // afterwards.
    EXPECT_EQ(doc->GetWriteError(), told);
}

TEST(ExportWriter, AddingAndRemovingDataSets) {
    const std::string folder = FreshTestFolder();
    DataSet a(CopyFixture(folder, "layout01_distance_dual_od.csv"));
    // The second copy replaces the first on disk, which is harmless because a has already been
    // read. The two sets differ in their offsets, 0 and 5.
    DataSet b(CopyFixture(folder, "layout01_distance_dual_od.csv"), 5.0);
    DataExporter exporter(nullptr);
    exporter.SetDataSets({&a, &b, nullptr, nullptr}, 2);
    const std::string path = folder + "/doc.csv";
    ASSERT_TRUE(exporter.WriteExportFile(path));
    DataSet owner(path);
    ASSERT_TRUE(owner.m_loaded) << owner.GetReadMessage();
    ExportFile* doc = owner.GetExportFile();
    const std::string dataFile = CopyFixture(folder, "layout00_distance_single_od.csv");
    ASSERT_TRUE(doc->AddDataFile(dataFile)) << doc->GetWriteError();
    EXPECT_EQ(doc->GetDataSetCount(), 3);
    EXPECT_EQ(doc->GetDataSetName(2), "layout00_distance_single_od.csv");
    // The value comes first and the index second: data set 2 gets an offset of 8, which the
    // removal below makes use of.
    ASSERT_TRUE(doc->SetSampleOffset(8, 2));
    // A file that cannot be read must not use up a place: the next call still succeeds as the
    // fourth data set, and the one after it is refused.
    EXPECT_FALSE(doc->AddDataFile(folder + "/missing.csv"));
    EXPECT_TRUE(doc->AddDataFile(dataFile));
    EXPECT_FALSE(doc->AddDataFile(dataFile));  // four already
    ASSERT_TRUE(doc->RemoveDataSet(3));
    // Offsets are counted from the first data set. Once the set with offset 0 is gone, the
    // remaining 5 and 8 are moved down by 5 and become 0 and 3.
    ASSERT_TRUE(doc->RemoveDataSet(0));
    EXPECT_EQ(doc->GetDataSetCount(), 2);
    EXPECT_EQ(doc->GetSampleOffset(0), 0);
    EXPECT_EQ(doc->GetSampleOffset(1), 3);
    // Two data sets are left, so the valid indexes are 0 and 1.
    EXPECT_FALSE(doc->RemoveDataSet(2));
    DataSet reread(path);
    ASSERT_TRUE(reread.m_loaded);
    EXPECT_EQ(reread.GetExportFile()->GetDataSetCount(), 2);
    EXPECT_EQ(reread.GetExportFile()->GetSampleOffset(1), 3);
}

TEST(ExportWriter, ExportCommandChoosesDataSetsAndReports) {
    const std::string folder = FreshTestFolder();
    DataSet a(CopyFixture(folder, "layout00_distance_single_od.csv"));
    Host host;
    host.files[0] = &a;
    {
        // The host has no path yet, which counts as a cancelled dialog. That ends the command
        // silently, even though the same slots lead to an error message once a path is given.
        DataExporter cancelled(&host);
        cancelled.Export();
        EXPECT_TRUE(host.messages.empty());
    }
    host.path = folder + "/out.csv";
    // Outside compare mode, and without an overlay, the plain data file in slot 0 is not something
    // to export. The command reports this and must not leave an empty file at the chosen path.
    DataExporter(&host).Export();
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0], "Error|Error, no data files available for export.|16");
    EXPECT_FALSE(platform::FileExists(*host.path));
    host.compare = true;
    // Slots 0 and 2 now hold the same data set, yet the file read back below contains one.
    host.files[2] = &a;
    DataExporter(&host).Export();
    ASSERT_EQ(host.messages.size(), 2u);
    EXPECT_EQ(host.messages[1], "Success|Data exported successfully to: " + *host.path + "|64");
    DataSet back(*host.path);
    ASSERT_TRUE(back.m_loaded);
    EXPECT_EQ(back.GetExportFile()->GetDataSetCount(), 1);
    // The folder does not exist, so the write fails and two messages follow: first the one naming
    // the path, then the general one for the command.
    host.path = folder + "/no_folder/out.csv";
    DataExporter(&host).Export();
    ASSERT_EQ(host.messages.size(), 4u);
    EXPECT_EQ(host.messages[2], "Error|Error, unable to write to file: " + *host.path + "|16");
    EXPECT_EQ(host.messages[3], "Error|Error exporting data files.|16");
}

}  // namespace
