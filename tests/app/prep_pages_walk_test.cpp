// The preparation pages as the program shows them: from the GRAPH page's AUTO
// button to the AUTO page, a change there saved for the shipped user on the
// way out, the INITIAL PREP steps one after the other by NEXT, back to the
// AUTO page and on to the GRAPH page; one page at a time, never nested.
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QTimer>
#include <string>
#include <vector>

#include "graphpage/graph_page_window.h"
#include "platform/text_file.h"
#include "shell/filedata.h"
#include "shell/nav_buttons.h"
#include "tests/app/program_session.h"
#include "workflow/auto_dlg.h"
#include "workflow/initial_prep_dlg.h"
#include "workflow/shutdown_instructions_dlg.h"
#include "workflow/summary_info_dlg.h"

namespace {

class PrepPagesWalk : public ProgramSessionTest {};

template <class Page>
Page* Shown(CTarvolinDlg& program, int code) {
    auto* page = dynamic_cast<Page*>(program.PageObject(code));
    return page && page->isVisible() ? page : nullptr;
}

TEST_F(PrepPagesWalk, AutoThenTheInitialPrepStepsThenBack) {
    ASSERT_TRUE(StartProgram());
    CNavButtons* graphBar = page_->PageWindow()->NavButtons();
    ASSERT_NE(graphBar, nullptr);
    // The modal AUTO page runs its own loop: the walk goes on from a timer.
    int stage = 0;
    bool gilsonAfterSave = true;
    std::string savedRoutine;
    std::vector<int> stepsSeen;
    bool oneStepAtATime = true;
    bool g1StillOff = false;
    QElapsedTimer sinceClick;
    sinceClick.start();
    QTimer walk;
    QObject::connect(&walk, &QTimer::timeout, [&] {
        if (sinceClick.elapsed() < 600) return;  // NEXT is taken once in 500 ms
        auto click = [&](CNavButtons* bar, int id) {
            sinceClick.restart();
            ++stage;
            bar->Click(id);
        };
        if (stage == 0 || stage == 4) {
            CAutoDlg* autoPage = Shown<CAutoDlg>(*page_, PAGE_AUTO);
            if (!autoPage) return;
            if (stage == 0) {
                autoPage->Check(CAutoDlg::kIdCheckG1)->setChecked(false);
                click(autoPage->NavButtons(), CNavButtons::kRinse);
            } else {
                g1StillOff = !autoPage->Check(CAutoDlg::kIdCheckG1)->isChecked();
                click(autoPage->NavButtons(), CNavButtons::kGraph);
            }
            return;
        }
        const int code = stage == 1 ? PAGE_RINSE : stage == 2 ? PAGE_DROP : stage == 3 ? PAGE_RA : -1;
        if (code < 0) return;
        CInitialPrepDlg* step = Shown<CInitialPrepDlg>(*page_, code);
        if (!step) return;
        if (stage == 1) {
            gilsonAfterSave = page_->Routines().Auto().collectorEndPulse;
            filedata demo(platform::JoinPath(folder_, "Users/Demo/settings.txt"));
            savedRoutine = demo.GetString("[user_settings]", "air_rinse_before_run").value_or("");
        }
        stepsSeen.push_back(step->Page().CurrentStep());
        for (int other : {PAGE_RINSE, PAGE_DROP, PAGE_RA})
            if (other != code && page_->PageObject(other)) oneStepAtATime = false;
        click(step->NavButtons(), CNavButtons::kNext);
    });
    walk.start(100);
    graphBar->Click(CNavButtons::kAuto);
    ASSERT_TRUE(GuiWait([&] { return stage == 5 && page_->PageWindow()->isVisible() && !QApplication::activeModalWidget(); },
                        30000))
        << "stage " << stage;
    walk.stop();
    EXPECT_FALSE(gilsonAfterSave) << "G-1 stored on the way out";
    EXPECT_EQ(savedRoutine, "R3A2R3A2R3A2R4A15") << "the AUTO page saved for the shipped user";
    EXPECT_EQ(stepsSeen, (std::vector<int>{0, 1, 2})) << "the shipped user hides no step";
    EXPECT_TRUE(oneStepAtATime);
    EXPECT_TRUE(g1StillOff);
    EXPECT_EQ(page_->MaxPageNesting(), 1);
    std::string log;
    ASSERT_TRUE(platform::ReadTextFile(platform::JoinPath(folder_, "pressKeyLog.txt"), log));
    for (const char* line : {"AUTO button clicked on GRAPH page.", "RINSE button clicked on AUTO page.",
                             "Clicked NEXT button.", "GRAPH button clicked on AUTO page."})
        EXPECT_NE(log.find(line), std::string::npos) << line;
}

}  // namespace

namespace {

// SHUTDOWN on the START page and on an INITIAL PREP step goes through the
// MODE page (which loads the user's settings) to the GRAPH page, and the
// GRAPH page's own SHUTDOWN brings up the shutdown page; nothing of the
// detour is left behind for the next visit of the MODE page.
TEST_F(PrepPagesWalk, ShutdownFromStartAndInitialPrepGoesThroughMode) {
    ASSERT_TRUE(StartProgram());
    CNavButtons* graphBar = page_->PageWindow()->NavButtons();
    ASSERT_NE(graphBar, nullptr);
    struct Case {
        int graphButton, pageCode;
        const char* pageLine;
    };
    const Case cases[] = {
        {CNavButtons::kStart, PAGE_START, nullptr},
        {CNavButtons::kRinse, PAGE_RINSE, "GRAPH button clicked on initial prep page."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pageCode);
        const std::string logPath = platform::JoinPath(folder_, "pressKeyLog.txt");
        platform::AtomicReplace(logPath, "", nullptr);
        graphBar->Click(c.graphButton);
        QDialog* step = nullptr;
        ASSERT_TRUE(GuiWait([&] {
            step = qobject_cast<QDialog*>(page_->PageObject(c.pageCode));
            return step && step->isVisible();
        }, 10000));
        auto* bar = step->findChild<CNavButtons*>();
        ASSERT_NE(bar, nullptr);
        bar->Click(CNavButtons::kShutdown);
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
    // The MODE page shown now stays up (no forward request was left over)
    // until its GRAPH button. It runs its own loop: watched from a timer.
    int modeTicks = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* mode = qobject_cast<CSummaryInfoDlg*>(QApplication::activeModalWidget());
        if (mode && ++modeTicks == 4) mode->NavButtons()->Click(CNavButtons::kGraph);
    });
    watch.start(100);
    graphBar->Click(CNavButtons::kMode);
    ASSERT_TRUE(GuiWait([&] { return modeTicks >= 4 && page_->PageWindow()->isVisible() && !QApplication::activeModalWidget(); },
                        20000))
        << modeTicks;
    EXPECT_EQ(Shown<CShutdownInstructionsDlg>(*page_, PAGE_SHUTDOWN), nullptr) << "no SHUTDOWN left to run";
}

}  // namespace
