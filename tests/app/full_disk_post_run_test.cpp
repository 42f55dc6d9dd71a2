// The disk fills up during a run (a file-size limit on this test's process,
// so writes fail as on a full disk): NO to "1. Save Run" cannot leave the
// rows the temp file could not take behind without a word. It says how many
// are held and keeps the question; once space returns NO keeps the run, every
// row in its temp file.
#include <sys/resource.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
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
    void Fill(const std::string& path) {
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &original_), 0);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead
        rlimit full = original_;
        full.rlim_cur = static_cast<rlim_t>(platform::FileSize(path) + 100);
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
    CPostRunDlg* post = nullptr;
    ASSERT_TRUE(GuiWait(
        [&] {
            post = dynamic_cast<CPostRunDlg*>(page_->PageObject(PAGE_POST_RUN));
            return post && post->isVisible() && !QApplication::activeModalWidget();
        },
        120000));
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
