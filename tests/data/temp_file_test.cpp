/*
 * Drives recordings against real files in fresh test folders and checks what reaches the disk,
 * from the temp file's name to the saved or rescued data file. FakeRecordingHost supplies the
 * header, mode and boundaries and collects the messages, so a test decides which rows carry a mark
 * and can see what the user is told. Samples go in through WriteSampleToTempFile; the results are
 * compared as text or reloaded through DataSet. Rows can wait in memory for a boundary or a time
 * limit, so several tests depend on when they look at the file. Two tests fork a child, because
 * the kill and the file-size limit would otherwise hit the test program itself.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "data/data_file_maintenance.h"
#include "data/data_set.h"
#include "data/recording.h"
#include "data/temp_file.h"
#include "platform/c_locale.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/text_file.h"
#include "records_test_dir.h"
#include "tests/support/mode_number.h"
#include "writer_fake_host.h"

namespace {

// The fixed values make the expected text predictable: At(1) comes out as "1000, 2000, 1.000,
// 0.250000" in the single UV layout. Tests that must tell rows apart pass their own sample value.
SampleRecord At(double position, double sample = 1000) {
    SampleRecord s;
    s[kSlotPosition] = position;
    s[kSlotSampleA] = sample;
    s[kSlotSourceA] = 2000;
    s[kSlotOdA] = 0.25;
    return s;
}

// The result of the read is dropped, so a file that cannot be read shows up only in the caller's
// check of the text.
std::string Text(const std::string& path) {
    std::string text;
    platform::ReadTextFile(path, text);
    return text;
}

// Counts newlines, so a last line without one is not counted.
size_t CountLines(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

}  // namespace

TEST(TempFileName, KeepsThePatternAndNeverOverwrites) {
    const std::string folder = FreshTestFolder();
    platform::LocalTime t;
    // The numbers are joined without zero padding: 2026, 1, 2, 3, 4, 5 gives 202612345.
    t.year = 2026, t.month = 1, t.day = 2, t.hour = 3, t.minute = 4, t.second = 5;
    const std::string path = Recording::TempFilePath(folder, t);
    EXPECT_EQ(path, platform::JoinPath(folder, "TEMP/tempFile202612345.csv"));
    // Checked before any Create, so it is TempFilePath itself that makes the TEMP folder; Create
    // does not make a missing one, as the last case below shows.
    EXPECT_TRUE(platform::FolderExists(platform::JoinPath(folder, "TEMP")));

    // The name has to be taken on disk before Create looks at it. The file made by `second` then
    // takes _2, which pushes `third` on to _3.
    WriteDiskText(path, "an earlier run\n");
    CTempFile second(0.0, DetectionMode::kSingleUv);
    ASSERT_TRUE(second.Create(path));
    EXPECT_EQ(second.GetFilePath(), platform::JoinPath(folder, "TEMP/tempFile202612345_2.csv"));
    CTempFile third(0.0, DetectionMode::kSingleUv);
    ASSERT_TRUE(third.Create(path));
    EXPECT_EQ(third.GetFilePath(), platform::JoinPath(folder, "TEMP/tempFile202612345_3.csv"));
    EXPECT_EQ(Text(path), "an earlier run\n") << "the earlier file is untouched";

    CTempFile nowhere(0.0, DetectionMode::kSingleUv);
    EXPECT_FALSE(nowhere.Create(platform::JoinPath(folder, "missing/t.csv")));
    EXPECT_FALSE(nowhere.IsOpen());
}

TEST(TempFileRows, LineFormatsByModeAndMark) {
    TempFileRecord r;
    // The values run from 100.5 to 108.5, one per slot, so a printed number tells which slot it
    // came from. All end in .5 to show the rounding in whole-number columns: 100.5 gives 100,
    // 101.5 and 102.5 both give 102, 103.5 gives 104.
    for (int i = 0; i < 9; ++i) r.values[static_cast<size_t>(i)] = 100.5 + i;
    // A positive mark is printed as its number, 0 as R and -4 as M, each followed by the fraction
    // volume. With -1 both columns stay empty but their commas remain, so the column count holds.
    // Switching off either channel in mode 2 gives the same columns as mode 0.
    struct Case {
        int mode;
        bool chanAOff, chanBOff;
        int mark;
        const char* line;
    } cases[] = {
        {0, false, false, 3, "100, 102, 102.500, 103.500000, 3, 0.250\n"},  // 100.5 rounds to even
        {0, false, false, 0, "100, 102, 102.500, 103.500000, R, 0.250\n"},
        {0, false, false, -4, "100, 102, 102.500, 103.500000, M, 0.250\n"},
        {0, false, false, -1, "100, 102, 102.500, 103.500000, , \n"},
        {3, false, false, -4, "100, 102, 102, 103.500, 104.500000, M, 0.250\n"},
        {2, false, false, -1, "100, 102, 102, 104, 104.500, 105.500000, 106.500000, 107.500000, , \n"},
        {7, false, false, 2, "100, 102, 102, 104, 104, 105.500, 106.500000, 107.500000, 108.500000, 2, 0.250\n"},
        // Exactly the layout's columns, so a rescued file reads under its own column line.
        {4, false, false, 1, "100, 102, 102, 104, 104.500, 105.500000, 1, 0.250\n"},
        {1, false, false, -1, "100, 101.500, , \n"},
        {5, false, false, -1, "100, 102, 102.500, , \n"},
        {2, false, true, -1, "100, 102, 102.500, 103.500000, , \n"},
        {2, true, false, 0, "100, 102, 102.500, 103.500000, R, 0.250\n"},
    };
    for (const Case& c : cases) {
        r.mark = c.mark;
        r.fractionVolume = 0.25;
        std::string line;
        // AppendRow adds to the string it is given, so each case starts with an empty line.
        CTempFile::AppendRow(line, r, TempFileColumnsFor(ModeNumber(c.mode), c.chanAOff, c.chanBOff));
        EXPECT_EQ(line, c.line) << "mode " << c.mode << " mark " << c.mark;
    }
}

TEST(TempFileRows, RowsReachTheFileWithinASecond) {
    const std::string folder = FreshTestFolder();
    FakeRecordingHost host;
    Recording recording(host);
    ASSERT_TRUE(recording.StartRecording(platform::JoinPath(folder, "t.csv"), &host.header));
    const std::string path = recording.GetTempFilePath();
    // Counted right after the start, when the header is already on disk, so any later growth is
    // rows alone.
    const size_t headerLines = CountLines(Text(path));
    for (int i = 0; i < 5; ++i) recording.WriteSampleToTempFile(At(i));
    EXPECT_EQ(CountLines(Text(path)), headerLines) << "no boundary yet: rows pending";
    // Nothing else arrives; the rows are written within a second all the
    // same (measured with room for a loaded machine).
    const uint32_t start = platform::TimeMs();
    // The wait allows five pending periods while the check below accepts fewer than three. A slow
    // flush therefore fails on its time, and rows that never come still end the loop.
    while (CountLines(Text(path)) < headerLines + 5 && platform::TimeMs() - start < 5 * CTempFile::kMaxPendingMs)
        platform::SleepMs(50);
    EXPECT_EQ(CountLines(Text(path)), headerLines + 5);
    EXPECT_LT(platform::TimeMs() - start, 3 * CTempFile::kMaxPendingMs);
    recording.EndRecording();
}

// Queued, not shown: START's caller tells it once the piston is handled.
TEST(TempFileFailures, CreateFailsWithTheMessage) {
    const std::string folder = FreshTestFolder();
    FakeRecordingHost host;
    Recording recording(host);
    const std::string path = platform::JoinPath(folder, "gone/t.csv");
    EXPECT_FALSE(recording.StartRecording(path, &host.header));
    EXPECT_FALSE(recording.IsRecording());
    EXPECT_TRUE(host.shown.empty());
    ASSERT_EQ(host.queued.size(), 1u);
    EXPECT_EQ(host.queued[0], "Error, unable to open file: " + path);
}

TEST(TempFileFailures, VanishedFolderKeepsTheRowsForASaveElsewhere) {
    const std::string folder = FreshTestFolder();
    const std::string tempFolder = platform::JoinPath(folder, "TEMP");
    platform::MakeFolders(tempFolder);
    FakeRecordingHost host;
    // Each boundary gives a position, a mark and a fraction volume. Those at 2.0 and 4.0 fall
    // after the folder is removed, so more than one write can fail while one message is expected.
    host.boundaries = {{0.0, 0, 0.0}, {2.0, 1, 0.1}, {4.0, 2, 0.1}};
    Recording recording(host);
    ASSERT_TRUE(recording.StartRecording(platform::JoinPath(tempFolder, "t.csv"), &host.header));
    recording.WriteSampleToTempFile(At(0));
    recording.WriteSampleToTempFile(At(1));
    ASSERT_TRUE(platform::RemoveFolderTree(tempFolder));
    for (int p = 2; p <= 5; ++p) recording.WriteSampleToTempFile(At(p));
    {
        // The messages are shared with the recording's own thread, so they are read under the
        // host's mutex. The block releases it before the saves below, which report through the
        // same host.
        std::lock_guard lock(host.messagesMutex);
        ASSERT_EQ(host.queued.size(), 1u) << "told once";
        EXPECT_NE(host.queued[0].find("Error, unable to write to file: "), std::string::npos);
    }
    // Rows 0 to 5 are all still counted, although the last four were added after the folder had
    // gone. The save below is written from these.
    EXPECT_EQ(recording.GetRowCount(), 6);

    // A data file in a folder that does not exist: the recording stays as it was.
    EXPECT_FALSE(recording.SaveDataFile(platform::JoinPath(folder, "nowhere/run.csv")));
    EXPECT_TRUE(recording.IsRecording());
    ASSERT_FALSE(host.shown.empty());
    EXPECT_EQ(host.shown.back(), "Error: Error, unable to create file: " + platform::JoinPath(folder, "nowhere/run.csv"));

    const std::string saved = platform::JoinPath(folder, "run.csv");
    ASSERT_TRUE(recording.SaveDataFile(saved));
    const std::string text = Text(saved);
    const size_t rowsStart = text.find("Fraction Volume(ml)\n");
    ASSERT_NE(rowsStart, std::string::npos);
    // The text counted starts at the column line, so one is taken off: 7 newlines mean 6 rows.
    EXPECT_EQ(CountLines(text.substr(rowsStart)) - 1, 6u) << text;
    EXPECT_FALSE(recording.IsRecording());
}

TEST(TempFileEnd, EndingKeepsTheTempFileCleanedOfDuplicates) {
    const std::string folder = FreshTestFolder();
    FakeRecordingHost host;
    host.header.start_recording_when = 1;
    host.boundaries = {{0.0, 0, 0.0}};
    Recording recording(host);
    ASSERT_TRUE(recording.StartRecording(platform::JoinPath(folder, "t.csv"), &host.header));
    // Three samples share position 1.0. The ended file keeps one of them, leaving 3 rows, while
    // memory still holds all 5.
    for (double p : {0.0, 1.0, 1.0, 1.0, 2.0}) recording.WriteSampleToTempFile(At(p));
    const std::string path = recording.GetTempFilePath();
    recording.EndRecording();
    EXPECT_EQ(recording.GetLastRecordingPath(), path);
    const std::string text = Text(path);
    // The column line and the three rows are matched as one string, so a leftover duplicate or a
    // changed order between them fails the check.
    EXPECT_NE(text.find("Fraction Volume(ml)\n"
                        "1000, 2000, 0.000, 0.250000, R, 0.000\n"
                        "1000, 2000, 1.000, 0.250000, , \n"
                        "1000, 2000, 2.000, 0.250000, , \n"),
              std::string::npos)
        << text;
    EXPECT_EQ(recording.GetRows().size(), 5u) << "the rows stay in memory until the next start";
}

// A child process records and is killed mid-run; every row written more than
// a second before the kill is in its temp file, and a second run started in
// the same second gets a file of its own.
TEST(TempFileCrash, KilledRecordingLosesAtMostTheLastSecond) {
    const std::string folder = FreshTestFolder();
    platform::LocalTime start = platform::Now();
    // Worked out before the fork, so that parent and child agree on the path without passing it
    // between them.
    const std::string path = Recording::TempFilePath(folder, start);
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipeFds[0]);
        FakeRecordingHost host;
        host.boundaries = {{0.0, 0, 0.0}};
        Recording recording(host);
        if (!recording.StartRecording(path, &host.header)) _exit(2);
        // The loop has no normal end: the child leaves by the parent's kill or by _exit, which
        // keeps it from running on into the parent's part of the test or flushing its copy of the
        // parent's output buffers.
        for (int i = 0;; ++i) {
            // The sample value is the row's index, which lets the parent look for each row by
            // number.
            recording.WriteSampleToTempFile(At(0.01 * i, i));
            const int32_t written = i;
            // Sent after the row has been handed over, so an index the parent reads stands for a
            // row the recording already had.
            if (write(pipeFds[1], &written, sizeof written) != sizeof written) _exit(3);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // While the parent held its own write end, a child that died early would leave the read below
    // waiting for good instead of returning end of file.
    close(pipeFds[1]);
    // Follow the child's progress for about 2.5 s, remembering which sample
    // it had reached 1.2 s before the end.
    std::vector<std::pair<uint32_t, int32_t>> progress;
    const uint32_t begin = platform::TimeMs();
    while (platform::TimeMs() - begin < 2500) {
        int32_t index = 0;
        if (read(pipeFds[0], &index, sizeof index) != sizeof index) break;
        progress.emplace_back(platform::TimeMs(), index);
    }
    kill(child, SIGKILL);
    const uint32_t killedAt = platform::TimeMs();
    int status = 0;
    waitpid(child, &status, 0);
    close(pipeFds[0]);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended on its own with " << WEXITSTATUS(status);
    int32_t safe = -1;
    // The indexes arrive in rising order, so the last match is the newest row at least 1200 ms
    // old, a second plus 200 ms of margin. Of 2500 ms about 1300 remain, or at most some 130 rows
    // at 10 ms each, well above the 50 asked for below.
    for (const auto& [when, index] : progress)
        if (killedAt - when >= 1200) safe = index;
    ASSERT_GT(safe, 50) << "the child recorded too little to judge";

    const std::string text = Text(path);

    // A second run started in the same second gets a file of its own.
    FakeRecordingHost host;
    Recording again(host);
    ASSERT_TRUE(again.StartRecording(path, &host.header));
    EXPECT_NE(again.GetTempFilePath(), path);
    again.EndRecording();
    EXPECT_EQ(Text(path), text) << "the killed run's temp file is intact";

    // Rescue Lost Data: every row up to `safe` is in the rescued data file.
    MaintenanceUi ui;
    const std::string rescued = platform::JoinPath(folder, "rescued.csv");
    // Answers the save question in the user's place; the lambda refers to `rescued`, which must
    // outlive the call.
    ui.askSavePath = [&](const std::string&, const std::string&) { return std::optional<std::string>(rescued); };
    std::string saved;
    ASSERT_TRUE(SaveTempFileAsDataFile(path, folder, "Choose new filename for lost data", true, saved, false, false,
                                       RotorVolumeConstants{}, ui));
    const std::string data = Text(rescued);
    EXPECT_TRUE(data.starts_with("Nivora Text Data File: rescued.csv\n"));
    for (int32_t i = 0; i <= safe; ++i) {
        // Row 51 is sought as "51, 2000, 0.510, 0.250000". The position keeps it from matching
        // inside row 151, which reads 1.510. The mark columns are left out because they differ
        // between rows.
        const std::string row = std::to_string(i) + ", 2000, " + platform::CFormat("%.3f", 0.01 * i) + ", 0.250000";
        ASSERT_NE(data.find(row), std::string::npos) << "row " << i << " of " << safe << " lost";
    }
}

// The disk fills up mid-run (a file-size limit in a child process): a burst
// cut short is taken back off the file, which always ends with a whole row;
// the user is told once; when space returns every row reaches the file once.
TEST(TempFileFailures, FullDiskLeavesNoTornRowAndWritesEveryRowWhenSpaceReturns) {
    const std::string folder = FreshTestFolder();
    const std::string path = platform::JoinPath(folder, "t.csv");
    const std::string snapshotPath = platform::JoinPath(folder, "while_full.bin");
    const std::string messagesPath = platform::JoinPath(folder, "messages.txt");
    constexpr int kRows = 40;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead
        FakeRecordingHost host;
        // Marks 1 to 7 fall on samples 5, 10 and so on to 35, so some come while the disk is full
        // and some after.
        for (int k = 1; k < 8; ++k) host.boundariesAtSample.push_back({5 * k, k, 0.1 * k});
        Recording recording(host);
        // Each failing step leaves with its own exit code, since a failed check inside the child
        // would not reach the parent's test result.
        if (!recording.StartRecording(path, &host.header)) _exit(2);
        rlimit original{};
        getrlimit(RLIMIT_FSIZE, &original);
        rlimit full = original;
        // The limit is on the size of the whole file, so it is built on the size after the header.
        // A row such as "1, 2000, 0.500, 0.250000, , " takes 30 bytes with its line end: five rows
        // fit into 250, ten do not. Lowering the soft limit alone lets the child raise it again
        // later.
        full.rlim_cur = static_cast<rlim_t>(platform::FileSize(path) + 250);  // room for one burst and a bit
        if (setrlimit(RLIMIT_FSIZE, &full) != 0) _exit(3);
        for (int i = 0; i < kRows / 2; ++i) recording.WriteSampleToTempFile(At(0.5 * i, i));
        platform::SleepMs(1200);  // the flusher tries again, and fails again
        std::string whileFull;
        if (!platform::ReadFileBytes(path, whileFull)) _exit(4);
        if (setrlimit(RLIMIT_FSIZE, &original) != 0) _exit(5);  // space returns
        for (int i = kRows / 2; i < kRows; ++i) recording.WriteSampleToTempFile(At(0.5 * i, i));
        recording.EndRecording();
        std::string messages;
        for (const std::string& text : host.queued) messages += text + "\n";
        // Written once the limit is lifted, so these files are not held back by it.
        if (!platform::AppendToFile(snapshotPath, whileFull) || !platform::AppendToFile(messagesPath, messages)) _exit(6);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;

    std::string messages;
    ASSERT_TRUE(platform::ReadTextFile(messagesPath, messages));
    EXPECT_EQ(CountLines(messages), 1u) << "told once: " << messages;
    EXPECT_TRUE(messages.starts_with("Error, unable to write to file: " + path)) << messages;

    // While full: whole rows only, and at least one burst was refused.
    std::string whileFull;
    ASSERT_TRUE(platform::ReadFileBytes(snapshotPath, whileFull));
    // Checked on the raw bytes, because a row cut short would lack its line end; the text is
    // converted afterwards for the search.
    EXPECT_TRUE(whileFull.ends_with("\r\n"));
    const std::string fullText = platform::FromDiskText(whileFull);
    const size_t rowsStart = fullText.find("Fraction Volume(ml)\n");
    ASSERT_NE(rowsStart, std::string::npos);
    const size_t rowsOnDisk = CountLines(fullText.substr(rowsStart)) - 1;
    EXPECT_GT(rowsOnDisk, 0u);
    // 20 samples were offered before the snapshot, so fewer than 20 rows shows that some were held
    // back.
    EXPECT_LT(rowsOnDisk, static_cast<size_t>(kRows / 2));

    // Space returned: every row once, in order, each with its own mark.
    DataSet data(path);
    ASSERT_TRUE(data.m_loaded) << data.GetReadMessage();
    EXPECT_EQ(data.GetSkippedRowCount(), 0) << data.GetReadMessage();
    ASSERT_EQ(data.GetNodeCount(), kRows);
    for (int i = 0; i < kRows; ++i) {
        const NodeRef node = data.GetNodeAt(i);
        EXPECT_EQ(node->sample[kSlotSampleA], i);
        EXPECT_DOUBLE_EQ(node->sample[kSlotPosition], 0.5 * i);
        // Sample 5 has mark 1 and sample 35 mark 7. Row 0 is left out because the boundaries start
        // at k = 1, so it reads -1 like the other unmarked rows.
        EXPECT_EQ(node->fraction, i % 5 == 0 && i > 0 ? i / 5 : -1) << "row " << i;
    }
}

// A ratio of an O.D. B of exactly 0 is written "nan"; the row, its values and
// its mark survive the save's duplicate removal and a reload.
TEST(TempFileRows, NotANumberRatioRowKeepsItsMarkThroughSaveAndReload) {
    const std::string folder = FreshTestFolder();
    FakeRecordingHost host;
    host.mode = DetectionMode::kDualUv;
    host.header.start_recording_when = 1;
    host.boundaries = {{0.0, 0, 0.0}, {2.0, 1, 0.4}};
    Recording recording(host);
    ASSERT_TRUE(recording.StartRecording(platform::JoinPath(folder, "t.csv"), &host.header));
    for (int i = 0; i < 5; ++i) {
        SampleRecord s = At(i, 1000 + i);
        s[kSlotSampleB] = 3000, s[kSlotSourceB] = 3000, s[kSlotOdB] = 0.5, s[kSlotRatio] = 0.5;
        // The comma joins both assignments under the one condition. Row 2 sits on the boundary at
        // 2.0 and row 3 does not, so nan is tried with and without a mark.
        if (i == 2 || i == 3) s[kSlotOdB] = 0.0, s[kSlotRatio] = RatioNotANumber();  // 2 marked, 3 not
        recording.WriteSampleToTempFile(s);
    }
    const std::string saved = platform::JoinPath(folder, "run.csv");
    ASSERT_TRUE(recording.SaveDataFile(saved));
    // This is row 2: sample 1000 + 2, O.D. B of 0, the ratio as nan, then mark 1 and volume 0.400
    // from the boundary at 2.0.
    EXPECT_NE(Text(saved).find("1002.000, 2000.000, 3000.000, 3000.000, 2.00, 0.250000, 0.000000, nan, 1, 0.400\n"), std::string::npos)
        << Text(saved);

    DataSet data(saved);
    ASSERT_TRUE(data.m_loaded) << data.GetReadMessage();
    EXPECT_EQ(data.GetSkippedRowCount(), 0);
    ASSERT_EQ(data.GetNodeCount(), 5);
    for (int i = 0; i < 5; ++i) {
        const NodeRef node = data.GetNodeAt(i);
        EXPECT_EQ(node->sample[kSlotSampleA], 1000 + i);
        EXPECT_DOUBLE_EQ(node->sample[kSlotPosition], i);
        // A nan is unequal even to itself, so it is tested with isnan; the same line checks that
        // the other three rows did not turn into nan.
        EXPECT_EQ(std::isnan(node->sample[kSlotRatio]), i == 2 || i == 3) << i;
        EXPECT_EQ(node->fraction, i == 0 ? 0 : i == 2 ? 1 : -1) << i;
    }
    EXPECT_DOUBLE_EQ(data.GetNodeAt(2)->fractionVolume, 0.4);
}
