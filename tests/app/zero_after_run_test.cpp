// A second day's run as a user goes to it: after a run ends and POST-RUN
// leads back to the USER page, NEXT through the pages to LED Setup and its
// NEXT to the ZERO page, whose Start Zero OD (UV) takes the zero from live
// readings (a finished run leaves the GRAPH page's live display paused).
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <vector>

#include "detector_setup/choose_zero_cal_dlg.h"
#include "graphpage/run/scan_control.h"
#include "platform/file_system.h"
#include "platform/text_file.h"
#include "shell/filedata.h"
#include "shell/fs_dialog.h"
#include "shell/nav_buttons.h"
#include "tests/app/program_session.h"
#include "tests/support/scan_user.h"
#include "graphpage/graph_page_ids.h"
#include "workflow/post_run_dlg.h"
#include "workflow/shutdown_instructions_dlg.h"

namespace {

class ZeroAfterRun : public ProgramSessionTest {
protected:
    void SetUp() override {
        ProgramSessionTest::SetUp();
        if (HasFatalFailure()) return;
        // The program's own page list, POST-RUN page included.
        RegisterProgramParts();
        const std::string prefsPath = platform::JoinPath(folder_, "prefs.cfg");
        std::string prefs;
        ASSERT_TRUE(platform::ReadFileBytes(prefsPath, prefs));
        const size_t at = prefs.find("[prefs]");
        ASSERT_NE(at, std::string::npos);
        prefs.insert(at + 7, "\r\nzero_cal_time 5");
        ASSERT_TRUE(platform::AtomicReplace(prefsPath, prefs));
        // A short run: the shipped user's 40 mm at 4 mm/s.
        filedata demo(platform::JoinPath(folder_, "Users/Demo/settings.txt"));
        ASSERT_TRUE(demo.IsOpen());
        demo.SetDouble("[user_settings]", "scanspeed", 4.0);
        ASSERT_GT(demo.Save(), 0);
    }

    template <class Page>
    Page* Shown(int code) {
        auto* page = dynamic_cast<Page*>(page_->PageObject(code));
        return page && page->isVisible() ? page : nullptr;
    }

    // F1 once the piston rests, and the run to its end: POST-RUN.
    void RunToPostRun(const ScanUser& user, CPostRunDlg*& post) {
        GuiWait([&] { return !page_->Scan().IsBusy() && sim_->Controller().pistonSpeed == 0; }, 20000);
        PressKey(Qt::Key_F1);
        ASSERT_TRUE(page_->Scan().IsScanStarted()) << ::testing::PrintToString(user.boxes);
        ASSERT_TRUE(GuiWait([&] { return (post = Shown<CPostRunDlg>(PAGE_POST_RUN)) != nullptr; }, 120000))
            << ::testing::PrintToString(user.boxes);
    }

    // The full-screen page the user sees: a modal one, else a page that
    // sits over the GRAPH page.
    FSDialog* PageOnTop() {
        if (auto* modal = dynamic_cast<FSDialog*>(QApplication::activeModalWidget()))
            return modal->isVisible() ? modal : nullptr;
        if (QApplication::activeModalWidget()) return nullptr;  // a box is open
        for (int code : {PAGE_START, PAGE_RINSE, PAGE_DROP, PAGE_RA})
            if (auto* page = Shown<FSDialog>(code)) return page;
        return nullptr;
    }
};

TEST_F(ZeroAfterRun, NextThroughThePagesAfterARunZeroesFromLiveReadings) {
    ScanUser user(folder_, "first.csv", 200000);
    ASSERT_TRUE(StartProgram()) << ::testing::PrintToString(user.boxes);

    // The run to its end, saved; not the last run, no identical run.
    CPostRunDlg* post = nullptr;
    ASSERT_NO_FATAL_FAILURE(RunToPostRun(user, post));
    post->Button(CPostRunDlg::kIdSaveYes)->click();
    EXPECT_EQ(user.saveDialogs, 1);
    post->Button(CPostRunDlg::kIdLastNo)->click();
    ASSERT_TRUE(page_->IsPaused()) << "the finished run leaves the live display paused";

    // NEXT on each page as it comes: USER, START, the three preparation
    // steps, AUTO, MODE and LED Setup, whose NEXT opens the ZERO page.
    std::vector<QPointer<FSDialog>> pressed;
    int nexts = 0;
    QTimer walker;
    QObject::connect(&walker, &QTimer::timeout, [&] {
        FSDialog* page = PageOnTop();
        if (!page || !page->NavButtons()) return;
        if (std::find(pressed.begin(), pressed.end(), page) != pressed.end()) return;
        pressed.emplace_back(page);
        ++nexts;
        // From the event loop: the page's NEXT may run a modal page of its own.
        QTimer::singleShot(0, page, [page] { EXPECT_TRUE(page->NavButtons()->Click(CNavButtons::kNext)); });
    });
    walker.start(100);
    post->Button(CPostRunDlg::kIdAnotherNo)->click();  // to the USER page
    CChooseZeroCalDlg* zero = nullptr;
    ASSERT_TRUE(GuiWait([&] { return (zero = Shown<CChooseZeroCalDlg>(PAGE_ZERO)) != nullptr; }, 90000))
        << nexts << " NEXT pressed; " << ::testing::PrintToString(user.boxes);
    walker.stop();
    EXPECT_EQ(nexts, 8) << "USER, START, RINSE, DROP, RA, AUTO, MODE, LED Setup";

    // The zero is taken from the live readings and verified stable.
    zero->StartButton()->click();
    ASSERT_TRUE(GuiWait([&] { return zero->Page().State() == ZeroPageState::kAccepted; }, 40000))
        << ::testing::PrintToString(user.boxes);
    for (const std::string& box : user.boxes) EXPECT_EQ(box.find("Error"), std::string::npos) << box;
    EXPECT_EQ(user.BoxesStartingWith("Calibrated: Zero Calculated."), 1);
}

// The day's last run saved, the shutdown instructions' DONE, then the next
// run set up from RESTART: its GRAPH page offers ZERO (F2) again, in its
// place between START and PAUSE.
TEST_F(ZeroAfterRun, NextRunAfterShutdownOffersZeroAgain) {
    ScanUser user(folder_, "last.csv", 200000);
    ASSERT_TRUE(StartProgram()) << ::testing::PrintToString(user.boxes);
    auto* zeroButton = page_->PageWindow()->ControlAs<QPushButton>(kIdZeroButton);
    ASSERT_NE(zeroButton, nullptr);
    ASSERT_TRUE(zeroButton->isVisible()) << "ZERO before the first run";

    CPostRunDlg* post = nullptr;
    ASSERT_NO_FATAL_FAILURE(RunToPostRun(user, post));
    ASSERT_TRUE(AnswerPostRun(*post, {CPostRunDlg::kIdSaveYes, CPostRunDlg::kIdLastYes}));
    EXPECT_EQ(user.saveDialogs, 1);
    CShutdownInstructionsDlg* shutdown = nullptr;
    ASSERT_TRUE(GuiWait([&] { return (shutdown = Shown<CShutdownInstructionsDlg>(PAGE_SHUTDOWN)) != nullptr; }, 20000));
    QPushButton* done = shutdown->Button(CShutdownInstructionsDlg::kIdDone);
    ASSERT_TRUE(done->isVisible() && done->isEnabled());
    ui_events::Click(done, done->rect().center());
    ASSERT_TRUE(GuiWait([&] { return page_->PageWindow()->isVisible() && !page_->Switcher().SwitchPending(); }, 30000));

    // The next run: RESTART, the user and NEXT through every page to GRAPH.
    GuiWait([&] { return !page_->Scan().IsBusy() && sim_->Controller().pistonSpeed == 0; }, 20000);
    ASSERT_TRUE(RestartWalk()) << ::testing::PrintToString(user.boxes);
    EXPECT_TRUE(zeroButton->isVisible() && zeroButton->isEnabled()) << "ZERO on the next run's GRAPH page";
    auto* start = page_->PageWindow()->Control(kIdStartButton);
    auto* pause = page_->PageWindow()->Control(kIdPauseButton);
    ASSERT_TRUE(start && pause);
    EXPECT_GT(zeroButton->y(), start->geometry().bottom());
    EXPECT_LT(zeroButton->geometry().bottom(), pause->y());
    for (const std::string& box : user.boxes) EXPECT_EQ(box.find("Error"), std::string::npos) << box;
}

}  // namespace
