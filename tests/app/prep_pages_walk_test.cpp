// The preparation pages as the program shows them, reached the way a user
// goes: RESTART on the GRAPH page, NEXT on the USER page, on the START page
// and through the INITIAL PREP steps one after the other to the AUTO page,
// whose change is saved for the shipped user on the way out; AUTO's NEXT to
// the MODE page and NEXT on from there to the GRAPH page; one page at a
// time, never nested.
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QPointer>
#include <QPushButton>
#include <functional>
#include <QTimer>
#include <string>
#include <vector>

#include "graphpage/graph_page_window.h"
#include "platform/text_file.h"
#include "shell/filedata.h"
#include "shell/nav_buttons.h"
#include "tests/app/program_session.h"
#include "tests/support/ui_events.h"
#include "workflow/auto_dlg.h"
#include "workflow/initial_prep_dlg.h"
#include "workflow/shutdown_instructions_dlg.h"
#include "workflow/summary_info_dlg.h"
#include "workflow/user_page_dlg.h"
#include "workflow/welcome_dlg.h"

namespace {

class PrepPagesWalk : public ProgramSessionTest {
protected:
    // RESTART on the bar given, then NEXT on every page that follows until
    // the page `last` shows; onPage sees each page before its NEXT (on the
    // last page it leaves the page itself). The codes of the pages passed.
    std::vector<int> WalkByNext(CNavButtons& from, int last, const std::function<void(int, FSDialog&)>& onPage,
                                uint32_t maxMs = 60000) {
        std::vector<int> seen;
        QElapsedTimer sinceClick;
        sinceClick.start();
        QTimer walk;
        QObject::connect(&walk, &QTimer::timeout, [&] {
            // The walk ends at its last page: a page the program passes
            // through after it (SHUTDOWN goes by MODE) is not walked on.
            if (!seen.empty() && seen.back() == last) return;
            if (sinceClick.elapsed() < 600) return;  // NEXT is taken once in 500 ms
            QWidget* modal = QApplication::activeModalWidget();
            if (modal)
                for (QPushButton* button : modal->findChildren<QPushButton*>())
                    if (button->text() == "Continue" && button->isEnabled() && button->isVisible()) {
                        ui_events::Click(button, button->rect().center());
                        return;
                    }
            for (int code : {PAGE_USER, PAGE_START, PAGE_RINSE, PAGE_DROP, PAGE_RA, PAGE_AUTO, PAGE_MODE}) {
                auto* page = dynamic_cast<FSDialog*>(page_->PageObject(code));
                if (!page || !page->isVisible() || !page->NavButtons()) continue;
                if (!seen.empty() && seen.back() == code) return;  // left already, still going
                seen.push_back(code);
                sinceClick.restart();
                QPointer<FSDialog> guarded(page);
                QTimer::singleShot(0, page, [&, code, guarded] {
                    if (!guarded) return;
                    onPage(code, *guarded);
                    if (code != last && guarded && guarded->NavButtons())
                        EXPECT_TRUE(ClickBar(guarded->NavButtons(), CNavButtons::kNext)) << "NEXT on page " << code;
                });
                return;
            }
        });
        walk.start(100);
        // The bar's RESTART is pressed once its page shows it.
        GuiWait([&] {
            QPushButton* restart = from.Button(CNavButtons::kRestart);
            return restart && restart->isVisible() && restart->isEnabled();
        }, 20000);
        EXPECT_TRUE(ClickBar(&from, CNavButtons::kRestart));
        EXPECT_TRUE(GuiWait([&] { return !seen.empty() && seen.back() == last; }, maxMs))
            << ::testing::PrintToString(seen);
        GuiWait([&] { return sinceClick.elapsed() > 700; }, 2000);  // the last page's own action has run
        return seen;
    }

    // NEXT on the MODE page, then on LED Setup, ZERO, SCAN SETUP and
    // PRE-RUN to the GRAPH page (WaitWalkDone waits for it).
    void NextOnToGraph(FSDialog& page) {
        ASSERT_NE(dynamic_cast<CSummaryInfoDlg*>(&page), nullptr);
        EXPECT_TRUE(PressNavButton(page, CNavButtons::kNext));
        WalkOn(true);
    }
};

template <class Page>
Page* Shown(CTarvolinDlg& program, int code) {
    auto* page = dynamic_cast<Page*>(program.PageObject(code));
    return page && page->isVisible() ? page : nullptr;
}

TEST_F(PrepPagesWalk, NextThroughTheInitialPrepStepsToAutoThenMode) {
    ASSERT_TRUE(StartProgram());
    CNavButtons* graphBar = page_->PageWindow()->NavButtons();
    ASSERT_NE(graphBar, nullptr);
    bool gilsonAfterSave = true;
    std::string savedRoutine;
    std::vector<int> stepsSeen;
    bool oneStepAtATime = true;
    const std::vector<int> seen = WalkByNext(*graphBar, PAGE_MODE, [&](int code, FSDialog& page) {
        if (auto* step = dynamic_cast<CInitialPrepDlg*>(&page)) {
            stepsSeen.push_back(step->Page().CurrentStep());
            for (int other : {PAGE_RINSE, PAGE_DROP, PAGE_RA})
                if (other != code && page_->PageObject(other)) oneStepAtATime = false;
        }
        if (auto* autoPage = dynamic_cast<CAutoDlg*>(&page)) {
            QCheckBox* g1 = autoPage->Check(CAutoDlg::kIdCheckG1);
            ASSERT_TRUE(g1 && g1->isVisible() && g1->isEnabled());
            if (g1->isChecked()) ui_events::Click(g1, g1->rect().center());
            EXPECT_FALSE(g1->isChecked());
        }
        if (code == PAGE_MODE) {
            gilsonAfterSave = page_->Routines().Auto().collectorEndPulse;
            filedata demo(platform::JoinPath(folder_, "Users/Demo/settings.txt"));
            savedRoutine = demo.GetString("[user_settings]", "air_rinse_before_run").value_or("");
            NextOnToGraph(page);
        }
    });
    EXPECT_EQ(seen, (std::vector<int>{PAGE_USER, PAGE_START, PAGE_RINSE, PAGE_DROP, PAGE_RA, PAGE_AUTO, PAGE_MODE}));
    ASSERT_TRUE(WaitWalkDone());
    EXPECT_FALSE(gilsonAfterSave) << "G-1 stored on the way out";
    EXPECT_EQ(savedRoutine, "R3A2R3A2R3A2R4A15") << "the AUTO page saved for the shipped user";
    EXPECT_EQ(stepsSeen, (std::vector<int>{0, 1, 2})) << "the shipped user hides no step";
    EXPECT_TRUE(oneStepAtATime);
    EXPECT_EQ(page_->MaxPageNesting(), 1);
    std::string log;
    ASSERT_TRUE(platform::ReadTextFile(platform::JoinPath(folder_, "pressKeyLog.txt"), log));
    for (const char* line : {"USER button clicked on GRAPH page.", "Clicked NEXT button."})
        EXPECT_NE(log.find(line), std::string::npos) << line;
}

}  // namespace

namespace {

// SHUTDOWN on the START page and on an INITIAL PREP step (each reached by
// RESTART and NEXT) goes through the
// MODE page (which loads the user's settings) to the GRAPH page, and the
// GRAPH page's own SHUTDOWN brings up the shutdown page; nothing of the
// detour is left behind for the next visit of the MODE page.
TEST_F(PrepPagesWalk, ShutdownFromStartAndInitialPrepGoesThroughMode) {
    ASSERT_TRUE(StartProgram());
    CNavButtons* graphBar = page_->PageWindow()->NavButtons();
    ASSERT_NE(graphBar, nullptr);
    struct Case {
        int pageCode;
        const char* pageLine;
    };
    const Case cases[] = {
        {PAGE_START, nullptr},
        {PAGE_RINSE, "GRAPH button clicked on initial prep page."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pageCode);
        const std::string logPath = platform::JoinPath(folder_, "pressKeyLog.txt");
        platform::AtomicReplace(logPath, "", nullptr);
        WalkByNext(*graphBar, c.pageCode, [&](int code, FSDialog& page) {
            if (code == c.pageCode) EXPECT_TRUE(ClickBar(page.NavButtons(), CNavButtons::kShutdown));
        });
        ASSERT_TRUE(GuiWait([&] { return Shown<CShutdownInstructionsDlg>(*page_, PAGE_SHUTDOWN) != nullptr; }, 20000));
        std::string log;
        ASSERT_TRUE(platform::ReadTextFile(logPath, log));
        if (c.pageLine) EXPECT_NE(log.find(c.pageLine), std::string::npos) << log;
        const size_t graphLine = log.find("SHUTDOWN button clicked on GRAPH page.");
        EXPECT_NE(graphLine, std::string::npos) << "the GRAPH page's own SHUTDOWN ran: " << log;
        EXPECT_LT(log.find("Pressed GO TO GRAPH button on MODE page."), graphLine) << "through MODE: " << log;
        EXPECT_EQ(page_->MaxPageNesting(), 1);

        Shown<CShutdownInstructionsDlg>(*page_, PAGE_SHUTDOWN)->Button(CShutdownInstructionsDlg::kIdDone)->click();
        ASSERT_TRUE(GuiWait([&] { return page_->PageWindow()->isVisible() && !QApplication::activeModalWidget(); }, 10000));
    }
    // The MODE page reached next stays up (no forward request was left
    // over) until its NEXT. It runs its own loop: watched from a timer.
    int modeTicks = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* mode = qobject_cast<CSummaryInfoDlg*>(QApplication::activeModalWidget());
        if (mode && ++modeTicks == 4) NextOnToGraph(*mode);
    });
    WalkByNext(*graphBar, PAGE_MODE, [&](int code, FSDialog&) {
        if (code == PAGE_MODE) watch.start(100);
    });
    ASSERT_TRUE(GuiWait([&] { return modeTicks >= 4; }, 20000)) << modeTicks;
    watch.stop();
    ASSERT_TRUE(WaitWalkDone());
    EXPECT_EQ(Shown<CShutdownInstructionsDlg>(*page_, PAGE_SHUTDOWN), nullptr) << "no SHUTDOWN left to run";
}

}  // namespace
