// The disk fills up during a run (a file-size limit on this test's process,
// so writes fail as on a full disk): NO to "1. Save Run" cannot leave the
// rows the temp file could not take behind without a word. It says how many
// are held and keeps the question; once space returns NO keeps the run, every
// row in its temp file.
#include <sys/resource.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <csignal>
#include <sstream>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/text_file.h"
#include "shell/big_msg_box_dlg.h"
#include "tests/app/program_session.h"
#include "tests/support/modal_driver.h"
#include "tests/support/ui_events.h"
#include "workflow/post_run_dlg.h"

namespace {

class FullDiskPostRun : public ProgramSessionTest {
protected:
    void SetUp() override {
        ProgramSessionTest::SetUp();
        if (HasFatalFailure()) return;
        RegisterProgramParts();  // the POST-RUN page too
        sim_->SetPistonPosition(300);
    }

    // The disk is full from here on: files may not grow past their size now
    // (plus a little) until Free().
    void Fill(const std::string& path) { FillAt(platform::FileSize(path) + 100); }
    // No file may grow past this size.
    void FillAt(long long bytes) {
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &original_), 0);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead
        rlimit full = original_;
        full.rlim_cur = static_cast<rlim_t>(bytes);
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &full), 0);
        filled_ = true;
    }
    void Free() {
        if (!filled_) return;
        setrlimit(RLIMIT_FSIZE, &original_);
        std::signal(SIGXFSZ, previousHandler_);
        filled_ = false;
    }
    void TearDown() override {
        Free();
        ProgramSessionTest::TearDown();
    }

    // The user's click on a visible, enabled button.
    static void Click(QPushButton* button) {
        ASSERT_TRUE(button && button->isVisible() && button->isEnabled());
        ui_events::Click(button, button->rect().center());
    }

    // The POST-RUN page once the run has ended and no box is up.
    CPostRunDlg* PostRunPage() {
        CPostRunDlg* post = nullptr;
        const bool shown = GuiWait(
            [&] {
                post = dynamic_cast<CPostRunDlg*>(page_->PageObject(PAGE_POST_RUN));
                return post && post->isVisible() && !QApplication::activeModalWidget();
            },
            120000);
        return shown ? post : nullptr;
    }

    static int RowsOf(const std::string& path) {
        std::string text;
        EXPECT_TRUE(platform::ReadTextFile(path, text));
        const size_t columns = text.find("Fraction Volume(ml)\n");
        if (columns == std::string::npos) return -1;
        std::istringstream lines(text.substr(columns));
        std::string line;
        int rows = -1;  // the column line
        while (std::getline(lines, line))
            if (!line.empty()) ++rows;
        return rows;
    }

    rlimit original_{};
    void (*previousHandler_)(int) = SIG_DFL;
    bool filled_ = false;
};

}  // namespace

TEST_F(FullDiskPostRun, NoKeepsTheQuestionWhileRowsAreHeldAndKeepsEveryRowOnceSpaceReturns) {
    std::vector<std::string> boxes;
    ModalDriver driver(
        [&](QWidget* w) {
            if (auto* box = qobject_cast<CBigMsgBoxDlg*>(w)) {
                boxes.push_back(box->m_text);
                box->FirstButton()->click();
            }
        },
        60000);
    ASSERT_TRUE(StartProgram());
    PressKey(Qt::Key_F1);
    ASSERT_TRUE(GuiWait([&] { return page_->Hosts().IsRecording() && page_->Intake().RecordedCount() > 20; }, 60000));
    auto session = page_->Hosts().GetSession();
    const std::string tempPath = session->GetTempFilePath();

    Fill(tempPath);
    const int before = page_->Intake().RecordedCount();
    ASSERT_TRUE(GuiWait([&] { return page_->Intake().RecordedCount() > before + 40; }, 60000));
    ClickStop();
    CPostRunDlg* post = PostRunPage();
    ASSERT_NE(post, nullptr);
    const int rowsWhileFull = RowsOf(tempPath);

    // NO while the disk is still full: told, nothing dropped, asked again.
    boxes.clear();
    Click(post->Button(CPostRunDlg::kIdSaveNo));
    ASSERT_TRUE(GuiWait([&] { return !boxes.empty() && !QApplication::activeModalWidget(); }, 20000));
    ASSERT_EQ(boxes.size(), 1u) << ::testing::PrintToString(boxes);
    EXPECT_EQ(boxes[0].rfind("Error, ", 0), 0u) << boxes[0];
    EXPECT_NE(boxes[0].find("held in memory"), std::string::npos) << boxes[0];
    EXPECT_NE(boxes[0].find(tempPath), std::string::npos) << boxes[0];
    EXPECT_TRUE(post->Button(CPostRunDlg::kIdSaveYes)->isEnabled());
    EXPECT_TRUE(post->Button(CPostRunDlg::kIdSaveNo)->isEnabled());
    EXPECT_FALSE(post->Button(CPostRunDlg::kIdLastYes)->isEnabled());
    EXPECT_EQ(RowsOf(tempPath), rowsWhileFull);

    // Space returns: NO keeps the run, the temp file holds every row.
    Free();
    boxes.clear();
    Click(post->Button(CPostRunDlg::kIdSaveNo));
    ASSERT_TRUE(GuiWait([&] { return post->Button(CPostRunDlg::kIdLastYes)->isEnabled(); }, 20000))
        << ::testing::PrintToString(boxes);
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    const int rows = RowsOf(tempPath);
    EXPECT_GT(rows, rowsWhileFull + 30);
    EXPECT_GE(rows + 5, page_->Intake().RecordedCount()) << "rows were lost";
}

// The disk is full before START (no temp file grows past a few hundred
// bytes): the run still records, keeping its rows in memory. Its box comes
// once in the run, and not inside START: a user who reads it for seconds
// must not hold the run's positions back while the piston travels on.
TEST_F(FullDiskPostRun, AFullDiskAtStartIsToldOnceAndTheRowsFollowThePiston) {
    constexpr const char* kWriteError = "Error, unable to write to file: ";
    std::vector<std::string> boxes;
    ModalDriver driver(
        [&](QWidget* w) {
            if (auto* box = qobject_cast<CBigMsgBoxDlg*>(w)) {
                boxes.push_back(box->m_text);
                // The user reads the box a while before OK.
                QPointer<CBigMsgBoxDlg> shown(box);
                QTimer::singleShot(3000, box, [shown] {
                    if (shown) shown->FirstButton()->click();
                });
            }
        },
        60000);
    ASSERT_TRUE(StartProgram());
    // Where the run's travel began (mm below the upper limit switch).
    double zero = NAN;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const station_sim::ControllerRecord controller = sim_->Controller();
        if (std::isnan(zero) && controller.scanning) zero = controller.pistonPos / 100.0;
    });
    watch.start(10);

    FillAt(300);
    PressKey(Qt::Key_F1);
    ASSERT_TRUE(GuiWait([&] { return page_->Hosts().IsRecording() && page_->Intake().RecordedCount() > 40; }, 90000))
        << ::testing::PrintToString(boxes);
    ASSERT_TRUE(GuiWait([&] { return !QApplication::activeModalWidget(); }, 20000));
    ASSERT_FALSE(std::isnan(zero));
    auto session = page_->Hosts().GetSession();
    const std::string tempPath = session->GetTempFilePath();
    // The newest row stands where the piston is, counted from the zero (a
    // row comes within a few tenths of a second: at 1 mm/s well under a mm).
    double behind = 0.0;
    ASSERT_TRUE(GuiWait(
        [&] {
            const std::vector<TempFileRecord> rows = session->GetRecording().GetRows();
            if (rows.empty()) return false;
            behind = (sim_->Controller().pistonPos / 100.0 - zero) - rows.back().position;
            return std::abs(behind) < 1.0;
        },
        10000))
        << "the rows lie " << behind << " mm behind the piston";

    ClickStop();
    CPostRunDlg* post = PostRunPage();
    ASSERT_NE(post, nullptr);
    const auto told = std::count_if(boxes.begin(), boxes.end(),
                                    [&](const std::string& b) { return b.rfind(kWriteError, 0) == 0; });
    EXPECT_EQ(told, 1) << ::testing::PrintToString(boxes);
    for (const std::string& box : boxes) EXPECT_NE(box.find(tempPath), std::string::npos) << box;

    // Space returns: NO keeps the run, every row in its temp file.
    Free();
    boxes.clear();
    Click(post->Button(CPostRunDlg::kIdSaveNo));
    ASSERT_TRUE(GuiWait([&] { return post->Button(CPostRunDlg::kIdLastYes)->isEnabled(); }, 20000))
        << ::testing::PrintToString(boxes);
    EXPECT_TRUE(boxes.empty()) << ::testing::PrintToString(boxes);
    EXPECT_GE(RowsOf(tempPath) + 5, page_->Intake().RecordedCount()) << "rows were lost";
}
