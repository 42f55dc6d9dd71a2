// kill -9 in the middle of a scan. The program (a child process running the
// composition against the simulator) reports the piston and its newest
// sample while it records; the parent kills it and reads what the temp
// file kept. Rows reach the disk at each fraction boundary and at least once
// a second: with fractions longer than the stretch scanned before the kill,
// the run up to about a second before it is there for Rescue Lost Data.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QMenu>
#include <QMenuBar>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "data/data_set.h"
#include "graphpage/graph_page_template.h"
#include "platform/file_system.h"
#include "platform/text_file.h"
#include "shell/temp_data_files.h"
#include "shell/big_msg_box_dlg.h"
#include "tests/app/program_session.h"
#include "tests/support/modal_driver.h"
#include "tests/support/scan_user.h"
#include "tests/support/temp_file_rows.h"
#include "tests/support/text_file_edit.h"

namespace {

constexpr const char* kReportFdVariable = "TARVOLIN_KILL_REPORT_FD";

// What the child reports while it records, many times a second.
struct Report {
    uint32_t timeMs = 0;
    int32_t pistonPos = 0;      // the simulator's piston, 0.01 mm
    int32_t startPos = 0;       // where the piston was as the recording started
    double newestPosition = 0;  // the newest sample the readers took, mm
    int32_t recordedRows = 0;
};

bool ReadAll(int fd, void* data, size_t size) {
    auto* p = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t n = read(fd, p, size);
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool WriteAll(int fd, const void* data, size_t size) {
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = write(fd, p, size);
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

class KillDuringScanChild : public ProgramSessionTest {
protected:
    void RecordUntilKilled();
};

}  // namespace

// The child: records a scan and reports until it is killed. One test per
// parent, so children of parents run side by side have folders of their own.
TEST_F(KillDuringScanChild, RecordsUntilKilled) { RecordUntilKilled(); }
TEST_F(KillDuringScanChild, RecordsUntilKilledForRescue) { RecordUntilKilled(); }

void KillDuringScanChild::RecordUntilKilled() {
    const char* fdText = std::getenv(kReportFdVariable);
    if (!fdText) GTEST_SKIP() << "run by KillDuringScan";
    const int fd = std::atoi(fdText);
    // The shipped user at 1 mm/s, in fractions of 10 mm: no boundary writes
    // the rows out before the kill.
    ASSERT_NO_FATAL_FAILURE(ReplaceInTextFile(platform::JoinPath(folder_, "Users/Demo/settings.txt"),
                                              {{"number_00_00_00 20", "number_00_00_00 4"}}));
    sim_->SetPistonPosition(300);
    ModalDriver driver(
        [](QWidget* w) {
            if (auto* box = qobject_cast<CBigMsgBoxDlg*>(w)) box->FirstButton()->click();
        },
        28000);
    ASSERT_TRUE(StartProgram());
    PressKey(Qt::Key_F1);
    ASSERT_TRUE(GuiWait([&] { return page_->Hosts().IsRecording(); }, 60000));
    const int32_t startPos = sim_->Controller().pistonPos;
    ASSERT_TRUE(GuiWait([&] { return page_->Intake().RecordedCount() > 20; }, 60000));
    const std::string tempPath = page_->Hosts().GetSession()->GetTempFilePath();
    const uint32_t length = static_cast<uint32_t>(tempPath.size());
    ASSERT_TRUE(WriteAll(fd, &length, sizeof length) && WriteAll(fd, tempPath.data(), length));
    uint32_t lastReport = 0;
    GuiWait(
        [&] {
            const uint32_t now = platform::TimeMs();
            if (now - lastReport < 5) return false;
            lastReport = now;
            Report r;
            r.timeMs = now;
            r.pistonPos = sim_->Controller().pistonPos;
            r.startPos = startPos;
            r.newestPosition = page_->Intake().LatestSample()[kSlotPosition];
            r.recordedRows = page_->Intake().RecordedCount();
            return !WriteAll(fd, &r, sizeof r);
        },
        120000);
}

// What the parent learns of one child killed mid-scan.
struct Killed {
    std::string tempPath;
    Report last;
};

// Starts the child, lets it record for killAfterMs after its first report,
// kills it with SIGKILL and reads the reports the pipe still holds.
void KillMidScan(const char* childTest, uint32_t killAfterMs, Killed& out) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(fds[0]);
        setenv(kReportFdVariable, std::to_string(fds[1]).c_str(), 1);
        // The child runs its one test whatever shard or report file this
        // process was given.
        for (const char* name : {"GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX", "GTEST_OUTPUT"}) unsetenv(name);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        const std::string filter = std::string("--gtest_filter=KillDuringScanChild.") + childTest;
        execl("/proc/self/exe", "test_app", filter.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    uint32_t length = 0;
    bool started = ReadAll(fds[0], &length, sizeof length) && length < 4096;
    if (started) {
        out.tempPath.resize(length);
        started = ReadAll(fds[0], out.tempPath.data(), length);
    }
    uint32_t firstReport = 0;
    while (started) {
        Report r;
        if (!ReadAll(fds[0], &r, sizeof r)) break;
        out.last = r;
        if (firstReport == 0) firstReport = r.timeMs;
        if (r.timeMs - firstReport >= killAfterMs) break;
    }
    kill(child, SIGKILL);
    // Reports written before the kill that the pipe still holds.
    for (Report r; ReadAll(fds[0], &r, sizeof r);) out.last = r;
    int status = 0;
    waitpid(child, &status, 0);
    close(fds[0]);
    ASSERT_TRUE(started) << "the child did not record";
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child status " << status;
}

class KillDuringScan : public ProgramSessionTest {};

// The parent: kills the child at a few moments of its scan.
TEST_F(KillDuringScan, TheTempFileKeepsTheRunToAboutASecondBeforeTheKill) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        SCOPED_TRACE("kill " + std::to_string(attempt));
        Killed killed;
        ASSERT_NO_FATAL_FAILURE(KillMidScan("RecordsUntilKilled", 2500 + 900 * static_cast<uint32_t>(attempt), killed));
        const Report& last = killed.last;
        const std::vector<TempRow> rows = TempRows(killed.tempPath);
        ASSERT_FALSE(rows.empty()) << killed.tempPath;
        const double piston = (last.pistonPos - last.startPos) * 0.01;
        ASSERT_LT(last.newestPosition, 10.0) << "the kill came after the first fraction boundary";
        // The figures, for the record: at 1 mm/s a millimetre is a second.
        std::printf("kill %d: %zu rows kept of %d recorded; newest sample %.2f mm, last kept row %.2f mm: %.2f s lost\n",
                    attempt, rows.size(), last.recordedRows, last.newestPosition, rows.back().position,
                    last.newestPosition - rows.back().position);
        // At 1 mm/s a millimetre is a second of the run: the flush's second,
        // its poll and a loaded machine's delay.
        EXPECT_LE(last.newestPosition - rows.back().position, 2.5)
            << rows.size() << " rows kept, the last at " << rows.back().position << " mm; the newest sample at "
            << last.newestPosition << " mm, the piston at " << piston << " mm";
    }
}

// The killed run's temp file, taken up by the program started again:
// File | Rescue Lost Data saves it as a whole data file that holds every row
// the temp file kept, to its last.
TEST_F(KillDuringScan, RescueSavesTheKilledRunAsAWholeDataFile) {
    Killed killed;
    ASSERT_NO_FATAL_FAILURE(KillMidScan("RecordsUntilKilledForRescue", 3000, killed));
    std::string tempBytes;
    ASSERT_TRUE(platform::ReadTextFile(killed.tempPath, tempBytes));
    const std::vector<TempRow> rows = TempRows(killed.tempPath);
    ASSERT_GT(rows.size(), 20u) << tempBytes;
    // The temp file as this program's TEMP folder holds it after the kill.
    const std::string tempCopy = platform::JoinPath(GetTempFolder(folder_), "tempFileKilled.csv");
    ASSERT_TRUE(platform::MakeFolders(GetTempFolder(folder_)));
    ASSERT_TRUE(platform::AtomicReplace(tempCopy, tempBytes));

    ScanUser user(folder_, "rescued.csv", 120000);
    ASSERT_TRUE(StartProgram()) << ::testing::PrintToString(user.boxes);
    const std::string rescuedPath = platform::JoinPath(folder_, "rescued.csv");
    user.fileNames = {tempCopy, "rescued.csv"};
    const int dialogsBefore = user.saveDialogs;
    user.boxes.clear();
    ClickMenu("File", ID_FILE_RESCUE_LOST_DATA);
    ASSERT_TRUE(GuiWait([&] { return user.saveDialogs == dialogsBefore + 2 && !QApplication::activeModalWidget(); },
                        30000));
    for (const std::string& box : user.boxes) EXPECT_EQ(box.find("Error"), std::string::npos) << box;

    DataSet rescued(rescuedPath);
    ASSERT_TRUE(rescued.m_loaded) << rescued.GetReadMessage();
    EXPECT_EQ(rescued.GetReadMessage(), "") << "a rescued file reads without a warning";
    // Rows whose position does not advance are left out, as a save leaves them;
    // rows at 0 (taken before the piston moved, on a loaded machine) stay.
    std::vector<double> advancing;
    for (const TempRow& row : rows)
        if (advancing.empty() || row.position > advancing.back() || row.position == 0.0)
            advancing.push_back(row.position);
    const auto& nodes = rescued.Nodes();
    ASSERT_EQ(nodes.size(), advancing.size()) << tempBytes;
    for (size_t i = 0; i < nodes.size(); ++i) {
        EXPECT_NEAR(nodes[i].sample[kSlotPosition], advancing[i], 0.006) << "row " << i;
        if (HasFailure()) break;
    }
    std::printf("rescue: %zu temp rows, %zu in the rescued file, the last at %.2f mm\n", rows.size(), nodes.size(),
                nodes.empty() ? 0.0 : nodes.back().sample[kSlotPosition]);
}
