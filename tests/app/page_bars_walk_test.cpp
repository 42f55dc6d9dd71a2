// Every page's navigation bar on the program as app/ builds it, against the
// simulated station, walked by NEXT alone from the START page the program
// opens on: START, the three preparation steps, AUTO, MODE, LED Setup, ZERO,
// SCAN SETUP, PRE-RUN, the GRAPH page, a run, POST-RUN (its three NOs) and
// the USER page. On each page, once it shows and again after the window
// system has resized it, the bar holds what its page leaves a user: NEXT
// (POST-RUN's visibly disabled, the GRAPH page's hidden), RESTART (not on
// the USER page), the page's own button and SHUTDOWN; SAVE SETTINGS only on
// LED Setup, AUTO and SCAN SETUP; SKIP nowhere. NEXT leads each page to
// the next one. POST-RUN's screenshot goes to the test output folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <sstream>

#include "graphpage/graph_page_window.h"
#include "graphpage/run/scan_control.h"
#include "platform/file_system.h"
#include "shell/fs_dialog.h"
#include "shell/nav_buttons.h"
#include "shell/user_folders.h"
#include "tests/app/program_session.h"
#include "tests/support/scan_user.h"
#include "tests/support/text_file_edit.h"
#include "tests/support/ui_events.h"
#include "workflow/post_run_dlg.h"
#include "workflow/user_page_dlg.h"

namespace {

using B = CNavButtons;

constexpr int kPageButtons[] = {B::kUser, B::kMode,   B::kLed,  B::kAuto, B::kScan,   B::kGraph,   B::kStart,
                                B::kRinse, B::kDrop, B::kRa, B::kPreRun, B::kZero, B::kPostRun, B::kShutdown};

// What a user finds on the bar of page `index`; one line per difference.
std::string BarProblems(const CNavButtons& bar) {
    std::ostringstream out;
    const int index = bar.Index();
    const bool graph = index == B::kGraphIndex;
    const QPushButton* current = bar.GetCurrentPageButton();
    auto expect = [&](int id, bool visible, bool enabled) {
        const QPushButton* button = bar.Button(id);
        if (!button) {
            out << "button " << id << " missing\n";
            return;
        }
        if (button->isVisible() != visible)
            out << button->text().toStdString() << (visible ? " hidden" : " shown") << "\n";
        else if (visible && button->isEnabled() != enabled)
            out << button->text().toStdString() << (enabled ? " disabled" : " enabled") << "\n";
    };
    for (int id : kPageButtons) {
        const bool hiddenOnGraph = graph && (id == B::kUser || id == B::kStart || id == B::kRinse);
        expect(id, !hiddenOnGraph, id == B::kShutdown || (current && bar.Button(id) == current));
    }
    expect(B::kNext, !graph, index != 12);
    expect(B::kRestart, true, index != 0);
    expect(B::kSkip, false, false);
    expect(B::kSaveSettings, index == 3 || index == 4 || index == 5, true);
    return out.str();
}

class PageBarsWalk : public ProgramSessionTest {
protected:
    void SetUp() override {
        ProgramSessionTest::SetUp();
        if (HasFatalFailure()) return;
        // The program's own page list, POST-RUN page included.
        RegisterProgramParts();
        // Demo's six fractions of 2 mm at 4 mm/s: a short run.
        ASSERT_NO_FATAL_FAILURE(ReplaceInTextFile(
            GetUserSettingsPath(folder_, "Demo"),
            {{"scanspeed 1.0", "scanspeed 4.0"}, {"number_00_00_00 20", "number_00_00_00 6\navg_totaldist_00_00_00 12.0"}}));
        sim_->SetPistonPosition(300);
    }

    void TearDown() override {
        ProgramSessionTest::TearDown();
        user_.reset();
    }

    // The bar as shown, then after the window system gave the page another
    // size; a failure names the page.
    static void CheckBar(FSDialog& page) {
        CNavButtons* bar = page.NavButtons();
        ASSERT_NE(bar, nullptr) << page.windowTitle().toStdString();
        platform::PumpEvents(100);
        EXPECT_EQ(BarProblems(*bar), "") << page.windowTitle().toStdString() << " (index " << bar->Index() << ")";
        const QSize shown = page.size();
        page.resize(shown.width() - 64, shown.height() - 48);
        platform::PumpEvents(50);
        page.resize(shown);
        platform::PumpEvents(50);
        EXPECT_EQ(BarProblems(*bar), "") << page.windowTitle().toStdString() << " (index " << bar->Index()
                                         << ") after a resize";
    }

    // The workflow page a user sees now, other than the GRAPH page: the
    // modal one, else a visible page with a bar.
    FSDialog* PageShown() const {
        if (!page_) return nullptr;
        if (auto* modal = dynamic_cast<FSDialog*>(QApplication::activeModalWidget()))
            return modal->isVisible() && modal->NavButtons() ? modal : nullptr;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* page = dynamic_cast<FSDialog*>(w);
            if (page && page != page_->PageWindow() && page->isVisible() && page->NavButtons()) return page;
        }
        return nullptr;
    }

    std::unique_ptr<ScanUser> user_;
};

}  // namespace

TEST_F(PageBarsWalk, EveryPagesBarHoldsWhatItsPageOffersAndNextLeadsOn) {
    user_ = std::make_unique<ScanUser>(folder_, "bars.csv", 180000);
    std::vector<int> walked;  // NavPageIndex of each page, in order
    // The START page, then NEXT with the last user (Demo).
    startPageButton_ = B::kNext;
    onStartPage_ = [&](CWelcomeDlg& start) {
        if (!walked.empty()) return;  // once, before its first NEXT
        CheckBar(start);
        walked.push_back(start.NavButtons()->Index());
    };
    // Each page of the walk: its bar checked once, then the walk's NEXT,
    // until PRE-RUN has led to the GRAPH page.
    auto check = [&walked](FSDialog& page) {
        CheckBar(page);
        walked.push_back(page.NavButtons()->Index());
        QPushButton* next = page.NavButtons()->Button(B::kNext);
        EXPECT_TRUE(next->isVisible() && next->isEnabled()) << page.windowTitle().toStdString();
    };
    for (int code : {PAGE_RINSE, PAGE_DROP, PAGE_RA, PAGE_AUTO, PAGE_LED_SETUP, PAGE_ZERO, PAGE_SCAN_SETUP,
                     PAGE_PRE_RUN})
        onWalkPage_[code] = check;
    onModePage_ = [check](CSummaryInfoDlg& mode) { check(mode); };
    ASSERT_TRUE(StartProgram()) << ::testing::PrintToString(walked) << ::testing::PrintToString(user_->boxes)
                                << WalkLog();
    EXPECT_EQ(walked, (std::vector<int>{7, 8, 9, 10, 4, 1, 3, 13, 5, 11}));

    // The GRAPH page's bar, then a run to POST-RUN.
    CheckBar(*page_->PageWindow());
    GuiWait([&] { return !page_->Scan().IsBusy() && sim_->Controller().pistonSpeed == 0; }, 20000);
    platform::PumpEvents(500);
    PressKey(Qt::Key_F1);
    ASSERT_TRUE(page_->Scan().IsScanStarted()) << ::testing::PrintToString(user_->boxes);
    CPostRunDlg* post = nullptr;
    ASSERT_TRUE(GuiWait(
        [&] {
            post = dynamic_cast<CPostRunDlg*>(page_->PageObject(PAGE_POST_RUN));
            return post && post->isVisible();
        },
        120000))
        << ::testing::PrintToString(user_->boxes);

    // POST-RUN: NEXT is there, greyed: a click does nothing.
    CheckBar(*post);
    platform::PumpEvents(300);
    const QImage shot = post->grab().toImage();
    EXPECT_TRUE(shot.save(QString::fromStdString(platform::JoinPath(TEST_OUTPUT_DIR, "post_run_bar.png"))));
    shot.save("/tmp/pagesteps_post_run.png");
    QPushButton* next = post->NavButtons()->Button(B::kNext);
    ui_events::Click(next, next->rect().center());
    platform::PumpEvents(300);
    EXPECT_TRUE(post->isVisible()) << "NEXT leads nowhere from POST-RUN";
    EXPECT_TRUE(post->Button(CPostRunDlg::kIdSaveNo)->isEnabled()) << "still at its first question";

    // The three questions answered NO: the USER page, whose RESTART is off;
    // its NEXT takes Demo, no core user, on to the START page. (The USER
    // page runs its own loop: it is watched from a timer.)
    bool userSeen = false;
    const auto onUser = WhenModalShows<CIntroDlg>(userSeen, [](CIntroDlg& userPage) {
        ASSERT_NE(userPage.NavButtons(), nullptr);
        CheckBar(userPage);
        QPushButton* userNext = userPage.NavButtons()->Button(B::kNext);
        QTimer::singleShot(0, userNext, [userNext] { ui_events::Click(userNext, userNext->rect().center()); });
    });
    for (int id : {CPostRunDlg::kIdSaveNo, CPostRunDlg::kIdLastNo, CPostRunDlg::kIdAnotherNo}) {
        QPushButton* no = post->Button(id);
        ASSERT_TRUE(no->isVisible() && no->isEnabled()) << id;
        ui_events::Click(no, no->rect().center());
    }
    CWelcomeDlg* start = nullptr;
    ASSERT_TRUE(GuiWait(
        [&] {
            start = dynamic_cast<CWelcomeDlg*>(PageShown());
            return userSeen && start != nullptr;
        },
        30000))
        << "USER page seen " << userSeen;
    EXPECT_EQ(start->NavButtons()->Index(), 7);
}

// RESTART on POST-RUN, before any question is answered: the USER page, and
// from there the walk by NEXT to the GRAPH page and a second run. The first
// run, neither saved nor kept there, still lies in its temp file for rescue.
TEST_F(PageBarsWalk, PostRunRestartLeadsToTheUserPageAndTheNextRun) {
    user_ = std::make_unique<ScanUser>(folder_, "restart.csv", 180000);
    startPageButton_ = B::kNext;
    ASSERT_TRUE(StartProgram()) << ::testing::PrintToString(user_->boxes) << WalkLog();
    auto runToPostRun = [&]() -> CPostRunDlg* {
        EXPECT_TRUE(GuiWait([&] { return !page_->Scan().IsBusy() && sim_->Controller().pistonSpeed == 0; }, 60000))
            << "the page is idle before START";
        platform::PumpEvents(500);
        PressKey(Qt::Key_F1);
        // A loaded machine may take START up a moment later.
        EXPECT_TRUE(GuiWait([&] { return page_->Scan().IsScanStarted(); }, 30000))
            << ::testing::PrintToString(user_->boxes);
        CPostRunDlg* post = nullptr;
        GuiWait(
            [&] {
                post = dynamic_cast<CPostRunDlg*>(page_->PageObject(PAGE_POST_RUN));
                return post && post->isVisible();
            },
            120000);
        return post && post->isVisible() ? post : nullptr;
    };
    CPostRunDlg* post = runToPostRun();
    ASSERT_NE(post, nullptr) << ::testing::PrintToString(user_->boxes);
    const std::string firstRun = page_->Scan().TempFilePath();
    ASSERT_FALSE(firstRun.empty());
    EXPECT_TRUE(post->Button(CPostRunDlg::kIdSaveYes)->isEnabled()) << "at its first question";

    // RESTART: the USER page (its own RESTART greyed), then NEXT on every
    // page back to the GRAPH page.
    bool userSeen = false;
    onUserPage_ = [&](CIntroDlg& userPage) {
        if (userSeen) return;
        userSeen = true;
        CheckBar(userPage);
    };
    ASSERT_TRUE(RestartWalk(post)) << ::testing::PrintToString(user_->boxes) << WalkLog();
    EXPECT_TRUE(userSeen);
    EXPECT_EQ(user_->saveDialogs, 0) << "nothing was asked to be saved";
    EXPECT_TRUE(platform::FileExists(firstRun)) << "the first run waits for rescue";

    // The second run ends on POST-RUN as the first did; the first stays.
    post = runToPostRun();
    ASSERT_NE(post, nullptr) << ::testing::PrintToString(user_->boxes);
    EXPECT_NE(page_->Scan().TempFilePath(), firstRun);
    EXPECT_TRUE(platform::FileExists(firstRun));
    QPushButton* save = post->Button(CPostRunDlg::kIdSaveYes);
    ASSERT_TRUE(save->isVisible() && save->isEnabled());
    ui_events::Click(save, save->rect().center());
    EXPECT_EQ(user_->saveDialogs, 1);
    EXPECT_TRUE(platform::FileExists(platform::JoinPath(folder_, "restart.csv")));
}
