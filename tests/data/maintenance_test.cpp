#include <gtest/gtest.h>

#include "data/data_file_maintenance.h"
#include "data/data_set.h"
#include "data/recording.h"
#include "platform/file_system.h"
#include "platform/text_file.h"
#include "records_test_dir.h"
#include "writer_fake_host.h"

namespace {

const std::string kFixtures = std::string(FIXTURES_DIR) + "/data/";

struct RecordedUi {
    std::vector<std::string> shown;
    std::optional<std::string> answer;
    MaintenanceUi ui;
    RecordedUi() {
        ui.show = [this](const std::string& caption, const std::string& text, unsigned) {
            shown.push_back(caption + ": " + text);
        };
        ui.askSavePath = [this](const std::string&, const std::string&) { return answer; };
    }
};

std::string Text(const std::string& path) {
    std::string text;
    platform::ReadTextFile(path, text);
    return text;
}

std::string CopyFixture(const std::string& folder, const std::string& name) {
    const std::string path = platform::JoinPath(folder, name);
    EXPECT_TRUE(platform::CopyFile(kFixtures + name, path, true));
    return path;
}

const RotorVolumeConstants kVolumes = {0.11, 0.05, 0.0016};

SampleRecord Sample(double position, std::initializer_list<std::pair<int, double>> values) {
    SampleRecord s;
    s[kSlotPosition] = position;
    s[kSlotPosition2] = position;
    for (const auto& [slot, value] : values) s[slot] = value;
    return s;
}

}  // namespace

TEST(MaintenanceMergeEvents, MarksMoveBackByTheDeadVolume) {
    const std::string folder = FreshTestFolder();
    const std::string path = CopyFixture(folder, "maintenance_events.csv");
    Em1Settings run;
    run.length_of_tubing = 290;
    RecordedUi ui;
    ASSERT_TRUE(MergeFractionEvents(path, 2.0, run, true, kVolumes, ui.ui));
    EXPECT_TRUE(ui.shown.empty());
    EXPECT_EQ(Text(path),
              "Nivora Text Data File: old.csv\nDead Volume: 0.100 ml\nData Columns:\n"
              "Distance(mm), Absorbance, Fraction Number, Fraction Volume(ml)\n"
              "short line\n"            // short lines come before the rewritten rows
              "0.00, 0.100000, , \n"
              "1.00, 0.110000, , \n"
              "2.00, 0.120000, 1, 0.500\n"  // 4 - 2
              "3.00, 0.130000, , \n"
              "4.00, , M, 0.000\n"          // 6 - 2
              "5.00, 0.150000, , \n"
              "6.00, 0.160000, , \n"
              "5.00, , A, 0.625\n"          // an "A" row moves itself
              "7.00, 0.180000, , \n"        // the equal trailing row is dropped
              "7.00, , 2, 0.624\n");        // 0.11 + 0.05 + 290 x 0.0016
}

// A fraction cell whose number does not fit an int (a damaged file; "%d"
// would wrap 4294967298 to 2) is no mark: the row is written without one and
// its line is named in one box. The largest fraction number still gets a
// final fraction after it without overflowing.
TEST(MaintenanceMergeEvents, AFractionNumberBeyondIntIsNoMarkAndItsLineIsNamed) {
    const std::string folder = FreshTestFolder();
    const std::string path = platform::JoinPath(folder, "beyond_int.csv");
    ASSERT_TRUE(platform::AtomicReplace(path,
                                        "Nivora Text Data File: old.csv\nDead Volume: 0.100 ml\nData Columns:\n"
                                        "Distance(mm), Absorbance, Fraction Number, Fraction Volume(ml)\n"
                                        "0.00, 0.100000, , \n"
                                        "1.00, 0.110000, , \n"
                                        "2.00, 0.120000, 4294967298, 0.500\n"
                                        "3.00, 0.130000, , \n"
                                        "4.00, 0.140000, 2147483647, 0.500\n"
                                        "5.00, 0.150000, , \n"));
    RecordedUi ui;
    ASSERT_TRUE(MergeFractionEvents(path, 2.0, Em1Settings{}, true, kVolumes, ui.ui));
    EXPECT_EQ(Text(path),
              "Nivora Text Data File: old.csv\nDead Volume: 0.100 ml\nData Columns:\n"
              "Distance(mm), Absorbance, Fraction Number, Fraction Volume(ml)\n"
              "0.00, 0.100000, , \n"
              "1.00, 0.110000, , \n"
              "2.00, 0.120000, 2147483647, 0.500\n"
              "3.00, 0.130000, , \n"
              "4.00, 0.140000, , \n"
              "5.00, 0.150000, , \n"
              "5.00, , 2147483647, 0.160\n");
    ASSERT_EQ(ui.shown.size(), 1u) << ::testing::PrintToString(ui.shown);
    EXPECT_EQ(ui.shown[0], "Error: Error, file " + path +
                               " has fraction cells that hold no fraction number:\n"
                               "line 7: the fraction number 4294967298 is out of range; the row was saved without a "
                               "mark");
}

TEST(MaintenanceMergeEvents, NothingToDoAndFailuresLeaveTheFile) {
    const std::string folder = FreshTestFolder();
    const std::string path = CopyFixture(folder, "maintenance_events.csv");
    const std::string original = Text(path);
    RecordedUi ui;
    EXPECT_TRUE(MergeFractionEvents(path, 0.0, Em1Settings{}, true, kVolumes, ui.ui));
    EXPECT_EQ(Text(path), original);

    platform::SetAtomicReplaceFailureForTest(5);
    EXPECT_FALSE(MergeFractionEvents(path, 2.0, Em1Settings{}, false, kVolumes, ui.ui));
    platform::SetAtomicReplaceFailureForTest(-1);
    EXPECT_EQ(Text(path), original);
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0], "Error: Error, unable to open file: " + path);
    EXPECT_EQ(platform::ListFolder(folder).size(), 1u) << "no temporary left behind";

    const std::string headless = platform::JoinPath(folder, "headless.csv");
    WriteDiskText(headless, "1.00, 0.1, 2, 0.5\n");
    EXPECT_FALSE(MergeFractionEvents(headless, 2.0, Em1Settings{}, false, kVolumes, ui.ui));
    EXPECT_EQ(ui.shown.back(), "Error: Error, unable to find header in file: " + headless);
}

TEST(MaintenanceDuplicates, OlderDualLayoutKeepsOnlyRisingPositions) {
    const std::string folder = FreshTestFolder();
    const std::string path = CopyFixture(folder, "maintenance_dual_positions.csv");
    RecordedUi ui;
    RemoveDuplicateSamples(path, ui.ui);
    EXPECT_TRUE(ui.shown.empty());
    EXPECT_EQ(Text(path),
              "Nivora Text Data File: dual.csv\nData Columns:\n"
              "SampleA, SourceA, SampleB, SourceB, PositionA, AbsA, PositionB, AbsB, PositionB, ratioA/B\n"
              "1, 2, 3, 4, 1.00, 0.100000, 1.10, 0.200000, 1.10, 0.500000\n"
              "1, 2, 3, 4, 2.00, 0.100000, 2.10, 0.200000, 2.10, 0.500000\n");

    const std::string other = CopyFixture(folder, "golden_single_uv_distance.csv");
    const std::string before = Text(other);
    RemoveDuplicateSamples(other, ui.ui);
    EXPECT_EQ(Text(other), before);
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0], "Error: Invalid data header found in file: " + other);
}

TEST(MaintenanceSaveTemp, SavesWithTheBannerAndDeletesTheTempFile) {
    const std::string folder = FreshTestFolder();
    const std::string temp = platform::JoinPath(folder, "tempFile1.csv");
    // The last row's write was cut short: it is no row.
    WriteDiskText(temp, "Nivora Text Data File: tempFile1.csv\nUser: x\n1, 2, 3.000, 0.1, , \n1, 2, 3.5");
    RecordedUi ui;
    std::string saved;
    // Cancelled: nothing changes.
    EXPECT_FALSE(SaveTempFileAsDataFile(temp, folder, "Choose new filename for lost data", true, saved, false, false,
                                        kVolumes, ui.ui));
    EXPECT_TRUE(platform::FileExists(temp));

    // A typed name the check refuses: the error, no file, the temp file kept.
    for (const char* name : {"a:b.csv", "aux.csv", "dot.csv."}) {
        ui.answer = platform::JoinPath(folder, name);
        EXPECT_FALSE(SaveTempFileAsDataFile(temp, folder, "Choose new filename for lost data", true, saved, false,
                                            false, kVolumes, ui.ui));
        EXPECT_EQ(ui.shown.back(), "Error: Error, unable to create file: " + *ui.answer);
        EXPECT_FALSE(platform::FileExists(*ui.answer));
        EXPECT_TRUE(platform::FileExists(temp));
    }
    ui.shown.clear();

    ui.answer = platform::JoinPath(folder, "rescued.csv");
    ASSERT_TRUE(SaveTempFileAsDataFile(temp, folder, "Choose new filename for lost data", true, saved, false, false,
                                       kVolumes, ui.ui));
    EXPECT_EQ(saved, *ui.answer);
    EXPECT_EQ(Text(saved), "Nivora Text Data File: rescued.csv\nUser: x\n1, 2, 3.000, 0.1, , \n");
    EXPECT_FALSE(platform::FileExists(temp));
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0], "Success: " + temp + " successfully rescued and saved to: " + saved);

    EXPECT_FALSE(SaveTempFileAsDataFile(temp, folder, "t", true, saved, false, false, kVolumes, ui.ui));
    EXPECT_EQ(ui.shown.back(), "Error: Error, unable to open temporary file: " + temp);
}

TEST(MaintenanceSaveTemp, SaveGraphDataCopiesTheRunningRecording) {
    const std::string folder = FreshTestFolder();
    FakeRecordingHost host;
    host.boundaries = {{0.0, 0, 0.0}};
    Recording recording(host);
    platform::MakeFolders(platform::JoinPath(folder, "TEMP"));
    ASSERT_TRUE(recording.StartRecording(platform::JoinPath(folder, "TEMP/tempFile1.csv"), &host.header));
    for (int i = 0; i < 3; ++i) {
        SampleRecord s;
        s[kSlotPosition] = i;
        recording.WriteSampleToTempFile(s);
    }
    RecordedUi ui;
    ui.answer = platform::JoinPath(folder, "graph.csv");
    std::string saved;
    ASSERT_TRUE(SaveGraphDataFromTempFile(&recording, folder, folder, saved, kVolumes, ui.ui));
    const std::string text = Text(saved);
    EXPECT_TRUE(text.starts_with("Nivora Text Data File: graph.csv\n"));
    EXPECT_NE(text.find("0, 0, 2.000, 0.000000, , \n"), std::string::npos) << "pending rows are copied too";
    EXPECT_TRUE(platform::FileExists(recording.GetTempFilePath())) << "the recording goes on";
    EXPECT_FALSE(platform::FileExists(platform::JoinPath(folder, "TEMP/temp_temp_data.csv")));
    EXPECT_EQ(ui.shown.back(), "Success: File: " + saved + " saved successfully.");
    recording.EndRecording();

    EXPECT_FALSE(SaveGraphDataFromTempFile(nullptr, folder, folder, saved, kVolumes, ui.ui));
    EXPECT_EQ(ui.shown.back(), "Error: Error, file data does not exist.");
    EXPECT_FALSE(SaveGraphDataFromTempFile(&recording, folder, folder, saved, kVolumes, ui.ui));
    EXPECT_EQ(ui.shown.back(), "Error: Error, cannot get file data.");
}

TEST(MaintenancePostProcess, CurrentLayoutsPassUnchanged) {
    const std::string folder = FreshTestFolder();
    const std::string path = CopyFixture(folder, "golden_single_uv_distance.csv");
    const std::string before = Text(path);
    RecordedUi ui;
    EXPECT_TRUE(PostProcessSavedDataFile(path, true, kVolumes, ui.ui));
    EXPECT_EQ(Text(path), before);
    EXPECT_TRUE(ui.shown.empty());
    EXPECT_FALSE(PostProcessSavedDataFile(platform::JoinPath(folder, "none.csv"), true, kVolumes, ui.ui));
    EXPECT_EQ(ui.shown.back(), "Error: Error, unable to open file: " + platform::JoinPath(folder, "none.csv"));
}

// A fluorescence run's temp file, rescued, reads back as a data set with the
// recorded values: the temp rows carry exactly the layout's columns.
TEST(MaintenanceSaveTemp, RescuedFluorescenceRunReadsBack) {
    const std::string folder = FreshTestFolder();
    FakeRecordingHost host;
    host.mode = DetectionMode::kSingleFluorescence;
    host.run.speed = 0.5;
    host.boundaries = {{1.0, 0, 0.0}, {3.0, 1, 0.2}};
    Recording recording(host);
    ASSERT_TRUE(recording.StartRecording(platform::JoinPath(folder, "tempFile9.csv"), &host.header));
    for (int i = 0; i < 8; ++i) {
        SampleRecord s;
        s[kSlotPosition] = 0.5 * i;
        s[kSlotSampleB] = 400 + i;  // the fluorescence reading
        recording.WriteSampleToTempFile(s);
    }
    const std::string temp = recording.GetTempFilePath();
    recording.EndRecording();

    RecordedUi ui;
    ui.answer = platform::JoinPath(folder, "rescued.csv");
    std::string saved;
    ASSERT_TRUE(SaveTempFileAsDataFile(temp, folder, "Choose new filename for lost data", true, saved, false, false,
                                       kVolumes, ui.ui));
    DataSet data(saved);
    ASSERT_TRUE(data.m_loaded) << data.GetReadMessage();
    ASSERT_EQ(data.GetSampleCount(), 8);
    for (int i = 0; i < 8; ++i) {
        EXPECT_DOUBLE_EQ(data.GetPositionAt(i), 0.5 * i);
        EXPECT_EQ(data.GetSampleAt(i)->slot[kSlotSampleB], 400 + i) << i;
    }
}

// A run with 7.87 mm of dead volume between detector and collector, from a
// slow start point, 7.63 mm fractions: each mark reaches the recording when
// the collector gets it, 7.87 mm after its boundary. The save and Rescue
// Lost Data of the run's own temp file (taken as a crash would leave it, and
// as an older temp file without the shift line) put the marks on the same
// rows, at the boundaries.
TEST(MaintenanceSaveTemp, RescuedTempFileCarriesTheMarksOfTheSave) {
    const std::string folder = FreshTestFolder();
    const RotorTable rotors = RotorTable::Parse("Beckman\nSW41Ti 12.0 0.0655 3.5\n");
    FakeRecordingHost host;
    host.context.rotorTable = &rotors;
    host.context.hasSession = true;
    host.mode = DetectionMode::kSingleUv;
    host.header.manufacturer = "Beckman", host.header.model = "SW41Ti";
    host.header.wavelength_a = 260;
    host.header.start_recording_when = 1;
    host.run.fraction_distance = 7.63;
    host.run.num_fractions = 3;
    host.run.total_distance = 40;
    constexpr double kDead = 7.87, kFraction = 7.63;
    host.deadDistance = kDead;
    // The run's "0" mark where its start reaches the collector, then one mark
    // per fraction with the volume of the fraction it closes; each a little
    // after its boundary, as the collector's pulse goes out between samples.
    constexpr double kLate = 0.02;
    host.boundaries = {{kDead + kLate, 0, 0.514},
                       {kDead + kFraction + kLate, 1, 0.5},
                       {kDead + 2 * kFraction + kLate, 2, 0.5},
                       {kDead + 3 * kFraction + kLate, 3, 0.5}};

    Recording recording(host);
    ASSERT_TRUE(recording.StartRecording(platform::JoinPath(folder, "tempFile1.csv"), &host.header));
    for (int i = 0; i <= 320; ++i)
        recording.WriteSampleToTempFile(
            Sample(i * 0.1, {{kSlotSampleA, 1000.0 + i}, {kSlotSourceA, 2000.0}, {kSlotOdA, 0.3}}));
    std::string temp;
    ASSERT_TRUE(recording.CopyTempFile(temp));
    const std::string crashed = platform::JoinPath(folder, "tempFile2.csv");
    ASSERT_TRUE(platform::AtomicReplace(crashed, temp));
    const std::string saved = platform::JoinPath(folder, "saved.csv");
    ASSERT_TRUE(recording.SaveDataFile(saved));

    RecordedUi ui;
    std::string rescuedPath;
    ui.answer = platform::JoinPath(folder, "rescued.csv");
    ASSERT_TRUE(SaveTempFileAsDataFile(crashed, folder, "Choose new filename for lost data", true, rescuedPath, false,
                                       false, kVolumes, ui.ui));

    auto marks = [](const std::string& path) {
        DataSet data(path);
        EXPECT_TRUE(data.m_loaded) << path << ": " << data.GetReadMessage();
        std::vector<std::pair<int, double>> out;
        for (const DataSetNode& node : data.Nodes())
            if (node.fraction >= 0) out.emplace_back(node.fraction, node.sample[kSlotPosition]);
        return out;
    };
    const auto savedMarks = marks(saved);
    ASSERT_EQ(savedMarks.size(), 4u) << ::testing::PrintToString(savedMarks);
    for (size_t k = 0; k < savedMarks.size(); ++k) {
        EXPECT_EQ(savedMarks[k].first, static_cast<int>(k));
        EXPECT_NEAR(savedMarks[k].second, k * kFraction, 0.1) << "mark " << k << " at its boundary (rows 0.1 mm apart)";
    }
    EXPECT_EQ(marks(rescuedPath), savedMarks) << "the rescued file's marks are the saved file's, row for row";
    EXPECT_EQ(Text(rescuedPath).find("behind their rows"), std::string::npos) << "the shift line is the temp file's";

    // An older temp file (no shift line) is rescued as it was written.
    const std::string older = platform::JoinPath(folder, "tempFile3.csv");
    WriteDiskText(older, "Nivora Text Data File: tempFile3.csv\nUser: x\n1, 2, 3.000, 0.1, 4, 0.500\n");
    ui.answer = platform::JoinPath(folder, "older.csv");
    ASSERT_TRUE(SaveTempFileAsDataFile(older, folder, "t", true, rescuedPath, false, false, kVolumes, ui.ui));
    EXPECT_EQ(Text(rescuedPath), "Nivora Text Data File: older.csv\nUser: x\n1, 2, 3.000, 0.1, 4, 0.500\n");
}

// Rows whose position does not advance as the data file writes it (two
// samples within 0.01 mm, a step back) are left out of a save. Rescue Lost
// Data of the run's own temp file, taken while running (as a crash leaves
// it) or left by a run ended without a save, holds the save's rows and marks
// row for row: with and without a dead volume, and with a shifted mark
// landing on a row that steps back (the save keeps that row).
TEST(MaintenanceSaveTemp, RescuedTempFileHoldsTheRowsOfTheSave) {
    struct Case {
        const char* name;
        double dead;
        std::vector<std::pair<int, double>> extra;  // a position recorded after sample i
    };
    const std::vector<Case> cases = {
        {"repeats, dead volume", 7.87, {{50, 5.003}, {123, 12.25}, {200, 20.0}, {310, 31.004}}},
        {"repeats, no dead volume", 0.0, {{50, 5.003}, {123, 12.25}, {200, 20.0}}},
        {"a mark lands on a step back", 7.87, {{77, 7.652}, {153, 15.284}}},
    };
    const RotorTable rotors = RotorTable::Parse("Beckman\nSW41Ti 12.0 0.0655 3.5\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = FreshTestFolder();
        FakeRecordingHost host;
        host.context.rotorTable = &rotors;
        host.context.hasSession = true;
        host.mode = DetectionMode::kSingleUv;
        host.header.manufacturer = "Beckman", host.header.model = "SW41Ti";
        host.header.wavelength_a = 260;
        host.header.start_recording_when = 1;
        host.run.fraction_distance = 7.63;
        host.run.num_fractions = 3;
        host.run.total_distance = 40;
        host.deadDistance = c.dead;
        // Without a dead volume the run starts at its first boundary (a
        // temp file without marks to place keeps the rows before it).
        constexpr double kFraction = 7.63;
        const double late = c.dead > 0.0 ? 0.02 : 0.0;
        for (int k = 0; k < 4; ++k) host.boundaries.push_back({c.dead + k * kFraction + late, k, 0.5});

        auto record = [&](Recording& recording, const std::string& tempPath) {
            ASSERT_TRUE(recording.StartRecording(tempPath, &host.header));
            int n = 0;
            auto write = [&](double position) {
                recording.WriteSampleToTempFile(Sample(
                    position, {{kSlotSampleA, 1000.0 + n}, {kSlotSourceA, 2000.0}, {kSlotOdA, 0.001 * ++n}}));
            };
            for (int i = 0; i <= 320; ++i) {
                write(i * 0.1);
                for (const auto& [after, position] : c.extra)
                    if (after == i) write(position);
            }
        };
        // One run saved, its temp file copied while running.
        Recording recording(host);
        ASSERT_NO_FATAL_FAILURE(record(recording, platform::JoinPath(folder, "tempFile1.csv")));
        std::string temp;
        ASSERT_TRUE(recording.CopyTempFile(temp));
        const std::string crashed = platform::JoinPath(folder, "tempFile2.csv");
        ASSERT_TRUE(platform::AtomicReplace(crashed, temp));
        const std::string saved = platform::JoinPath(folder, "saved.csv");
        ASSERT_TRUE(recording.SaveDataFile(saved));
        // The same run ended without a save: its temp file stays.
        Recording ended(host);
        ASSERT_NO_FATAL_FAILURE(record(ended, platform::JoinPath(folder, "tempFile3.csv")));
        const std::string left = ended.GetTempFilePath();
        ended.EndRecording();

        const DataSet a(saved);
        ASSERT_TRUE(a.m_loaded) << a.GetReadMessage();
        for (const std::string& temp : {crashed, left}) {
            SCOPED_TRACE(temp);
            RecordedUi ui;
            std::string rescuedPath;
            ui.answer = platform::JoinPath(folder, "rescued.csv");
            ASSERT_TRUE(SaveTempFileAsDataFile(temp, folder, "Choose new filename for lost data", true, rescuedPath,
                                               false, false, kVolumes, ui.ui));
            const DataSet b(rescuedPath);
            ASSERT_TRUE(b.m_loaded) << b.GetReadMessage();
            ASSERT_EQ(b.Nodes().size(), a.Nodes().size());
            for (size_t i = 0; i < a.Nodes().size(); ++i) {
                const DataSetNode& x = a.Nodes()[i];
                const DataSetNode& y = b.Nodes()[i];
                const bool same = std::abs(y.sample[kSlotPosition] - x.sample[kSlotPosition]) <= 0.006 &&
                                  y.sample[kSlotOdA] == x.sample[kSlotOdA] && y.fraction == x.fraction;
                EXPECT_TRUE(same) << "row " << i << ": saved " << x.sample[kSlotPosition] << " "
                                  << x.sample[kSlotOdA] << " " << x.fraction << ", rescued "
                                  << y.sample[kSlotPosition] << " " << y.sample[kSlotOdA] << " " << y.fraction;
                if (!same) break;
            }
        }
    }
}

// A meniscus start: the run's positions begin again at 0 where the meniscus
// was found, and its save re-bases the rows before that zero. Rescue keeps
// those rows as recorded, and from the zero on has the save's rows: a row
// after the zero is never taken for a repeat of the rows before it.
TEST(MaintenanceSaveTemp, RescuedMeniscusRunKeepsTheRowsAfterItsZero) {
    const std::string folder = FreshTestFolder();
    const RotorTable rotors = RotorTable::Parse("Beckman\nSW41Ti 12.0 0.0655 3.5\n");
    FakeRecordingHost host;
    host.context.rotorTable = &rotors;
    host.context.hasSession = true;
    host.mode = DetectionMode::kSingleUv;
    host.header.manufacturer = "Beckman", host.header.model = "SW41Ti";
    host.header.wavelength_a = 260;
    host.header.start_recording_when = 2;
    host.run.total_distance = 40;
    host.deadDistance = 7.87;
    Recording recording(host);
    ASSERT_TRUE(recording.StartRecording(platform::JoinPath(folder, "tempFile1.csv"), &host.header));
    // 10 mm to the meniscus, then 22 mm from its zero; one sample twice.
    int n = 0;
    auto write = [&](double position) {
        recording.WriteSampleToTempFile(
            Sample(position, {{kSlotSampleA, 1000.0 + n}, {kSlotSourceA, 2000.0}, {kSlotOdA, 0.001 * ++n}}));
    };
    for (int i = 0; i <= 100; ++i) write(i * 0.1);
    for (int i = 0; i <= 220; ++i) {
        write(i * 0.1);
        if (i == 60) write(6.0);
    }
    std::string temp;
    ASSERT_TRUE(recording.CopyTempFile(temp));
    const std::string crashed = platform::JoinPath(folder, "tempFile2.csv");
    ASSERT_TRUE(platform::AtomicReplace(crashed, temp));
    const std::string saved = platform::JoinPath(folder, "saved.csv");
    ASSERT_TRUE(recording.SaveDataFile(saved));
    RecordedUi ui;
    std::string rescuedPath;
    ui.answer = platform::JoinPath(folder, "rescued.csv");
    ASSERT_TRUE(SaveTempFileAsDataFile(crashed, folder, "Choose new filename for lost data", true, rescuedPath, false,
                                       false, kVolumes, ui.ui));
    const DataSet a(saved), b(rescuedPath);
    ASSERT_TRUE(a.m_loaded && b.m_loaded) << a.GetReadMessage() << b.GetReadMessage();
    auto fromZero = [](const DataSet& data) {
        std::vector<std::pair<double, double>> rows;
        bool zero = false;
        for (const DataSetNode& node : data.Nodes()) {
            zero = zero || (node.sample[kSlotPosition] == 0.0 && node.sample[kSlotOdA] > 0.1);
            if (zero) rows.emplace_back(node.sample[kSlotPosition], node.sample[kSlotOdA]);
        }
        return rows;
    };
    const auto savedRows = fromZero(a);
    ASSERT_EQ(savedRows.size(), 221u) << "the zero's row and 220 more, the repeat left out";
    EXPECT_EQ(fromZero(b), savedRows);
    EXPECT_EQ(b.Nodes().size(), 101u + 221u) << "the rows before the zero are kept";
}

// A temp file whose fraction cells hold numbers beyond any fraction number
// (1e96, -9e99: a damaged file): Rescue Lost Data saves those rows without a
// mark, with empty fraction cells, and names their lines in one box; the
// saved file reads back whole.
TEST(MaintenanceSaveTemp, AFractionNumberBeyondIntGivesNoMarkAndItsLineIsNamed) {
    const std::string folder = FreshTestFolder();
    std::string bytes;
    ASSERT_TRUE(platform::ReadFileBytes(std::string(FIXTURES_DIR) + "/fuzz/rescue/fraction_number_out_of_range.csv",
                                        bytes));
    const std::string temp = platform::JoinPath(folder, "tempFile1.csv");
    ASSERT_TRUE(platform::AtomicReplace(temp, bytes.substr(1)));  // the fuzz input's first byte is its flags
    RecordedUi ui;
    std::string saved;
    ui.answer = platform::JoinPath(folder, "rescued.csv");
    ASSERT_TRUE(SaveTempFileAsDataFile(temp, folder, "Choose new filename for lost data", true, saved, false, false,
                                       kVolumes, ui.ui));
    const std::string text = Text(saved);
    EXPECT_EQ(text.find("e96"), std::string::npos) << text;
    EXPECT_EQ(text.find("e99"), std::string::npos) << text;
    EXPECT_NE(text.find("1150.000, 2000.000, 0.75, 0.249877, , \n"), std::string::npos) << text;
    ASSERT_EQ(ui.shown.size(), 2u) << ::testing::PrintToString(ui.shown);
    EXPECT_EQ(ui.shown[1], "Error: Error, file " + temp +
                               " has fraction cells that hold no fraction number:\n"
                               "line 11: the fraction number 1e96 is out of range; the row was saved without a mark\n"
                               "line 13: the fraction number -9e99 is out of range; the row was saved without a mark");
    DataSet data(saved);
    ASSERT_TRUE(data.m_loaded) << data.GetReadMessage();
    EXPECT_EQ(data.GetReadMessage(), "");
    std::vector<int> marks;
    for (const DataSetNode& node : data.Nodes()) marks.push_back(node.fraction);
    EXPECT_EQ(std::count_if(marks.begin(), marks.end(), [](int m) { return m >= 0; }), 3)
        << "R, 1 and 2 keep their marks: " << ::testing::PrintToString(marks);
    EXPECT_TRUE(std::all_of(marks.begin(), marks.end(), [](int m) { return m >= -4 && m < 100; }))
        << ::testing::PrintToString(marks);
}
