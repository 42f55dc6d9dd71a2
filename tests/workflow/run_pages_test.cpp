// The pages around a run: PRE-RUN's checklist variants, stability line and
// run name; POST-RUN's questions in turn, with a failed or cancelled save
// keeping the recording on the save question; START's buttons; the shutdown
// and STERILIZE pages. Escape closes none of them. Every page's texts fit
// at the window sizes the program offers (screenshots in the test output).
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <string>
#include <vector>

#include "pages/page_code.h"
#include "platform/file_system.h"
#include "shell/big_msg_box_dlg.h"
#include "shell/filedata.h"
#include "shell/nav_buttons.h"
#include "shell/user_folders.h"
#include "shell/window_sizer.h"
#include "platform/modal.h"
#include "platform/text_file.h"
#include "tests/support/layout_check.h"
#include "tests/support/modal_driver.h"
#include "tests/support/qt_app.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_page_context.h"
#include "workflow/post_run_dlg.h"
#include "workflow/pre_run_dlg.h"
#include "workflow/shutdown_instructions_dlg.h"
#include "workflow/sterilize_dlg.h"
#include "workflow/welcome_dlg.h"

namespace {

// The GRAPH page as the run pages see it, with a record of what they did.
class TestRunPages : public PageRunPages {
public:
    // Read and written by the pages: the run name they start from, and the place where they leave
    // the new one.
    std::string currentFileName;
    bool coreUser = false;
    bool timeBased = false;
    // Starts true and drops when a save works or the recording is kept, so a page that asks again
    // sees the change.
    bool recorded = true;
    // What the save-as dialog gives ("" cancelled) and whether the save works.
    std::string promptAnswer = "/data/run1.csv";
    bool saveWorks = true;
    std::vector<std::string> saves;
    // Counters rather than flags, so that a request made twice shows up as well as one that is
    // missing.
    int kept = 0, identicalRuns = 0, scanButtons = 0, homeRequests = 0, quits = 0;

    std::string CurrentFileName() override { return currentFileName; }
    void SetCurrentFileName(const std::string& name) override { currentFileName = name; }
    bool IsCoreUser() override { return coreUser; }
    bool IsTimeBasedRun() override { return timeBased; }
    QWidget* PageObject(int) override { return nullptr; }
    bool HasRecordedRun() override { return recorded; }
    std::string PromptDataFileName() override { return promptAnswer; }
    // The path is noted before the outcome is known, so failed saves are counted too. The
    // recording is given up just when the save works.
    bool SaveRecordedRun(const std::string& path) override {
        saves.push_back(path);
        if (saveWorks) recorded = false;
        return saveWorks;
    }
    // Ends the recording without a save; the string pointer is left untouched.
    bool KeepRecordedRun(std::string*) override {
        ++kept;
        recorded = false;
        return true;
    }
    void SetIdenticalRunPending() override { ++identicalRuns; }
    void ShowScanButtons() override { ++scanButtons; }
    void ResetRunButtons() override {}
    void PostReturnToUpperLimit() override { ++homeRequests; }
    void Quit() override { ++quits; }
};

// Members are built in the order declared, and context_ is made from services_, so services_ has
// to stay above it. SetUp then links runPages_ into the context by pointer.
class RunPagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureQtApp();
        dir_ = TestScratchDir();
        ASSERT_TRUE(platform::MakeFolders(platform::JoinPath(dir_, "Users/Ann")));
        // The USER page makes the user's file.
        ASSERT_TRUE(platform::AtomicReplace(GetUserSettingsPath(dir_, "Ann"), "[user_settings]\r\n"));
        RunHeader header;
        header.userName = "Ann";
        services_.header = header;
        context_.runPages = &runPages_;
    }

    // The key goes straight to the page, whatever has the focus. Events are pumped afterwards so
    // that a close set off by the key would have happened before the caller looks at isVisible().
    static void PressEscape(QWidget& page) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&page, &press);
        platform::PumpEvents(50);
    }

    // Texts fit at every window size the program offers; a screenshot of each.
    static void CheckLayout(FSDialog& page, const std::string& name) {
        const std::string shots = platform::JoinPath(TEST_OUTPUT_DIR, "layout");
        platform::MakeFolders(shots);
        // The indexes pick the sizes from CWindowSizer itself, so a changed preset size is tested
        // without an edit here.
        for (int index : {0, 1, 2}) {
            const QSize size(CWindowSizer::PresetWidth(index), CWindowSizer::PresetHeight(index));
            page.resize(size);
            // The page is also told of the size directly, as maximized, and the events that follow
            // are let through before the picture is taken.
            page.OnSize(FSDialog::kSizeMaximized, size.width(), size.height());
            platform::PumpEvents(100);
            const std::string where = name + "_" + std::to_string(size.width()) + "x" + std::to_string(size.height());
            EXPECT_TRUE(page.grab().save(QString::fromStdString(platform::JoinPath(shots, where + ".png"))));
            // ADD_FAILURE does not stop the test, so one run reports the problems at all three
            // sizes.
            for (const std::string& problem : layout_check::LayoutProblems(page, where)) ADD_FAILURE() << problem;
        }
    }

    // Opens the file anew on each call, so it sees what a page has just written. A missing key
    // gives a marker that can't be mistaken for an empty value.
    std::string UserKey(const char* key) {
        filedata file(GetUserSettingsPath(dir_, "Ann"));
        return file.GetString("[user_settings]", key).value_or("<none>");
    }

    std::string dir_;
    TestPageServices services_;
    TestRunPages runPages_;
    // The start folder is empty by default. A test that expects something in the user's file has
    // to set startDir first.
    PageContext context_ = services_.Context("");
};

TEST_F(RunPagesTest, PreRunStabilityLineAndRunName) {
    using Z = PreRunPage::ZeroState;
    // The flags of a zero state are, in order, exists, busy and stable. The verdict is shown when
    // the first two are both set; the red frame needs the third to be false as well.
    struct Case {
        Z zero;
        const char* text;
        bool frame;
    };
    // A zero page's verdict shows, red-framed when not stable, only while
    // the page checks; a page that is done with it leaves the last zero.
    const Case cases[] = {
        {Z{false, false, false}, "1. Using last zero calibration.", false},
        {Z{true, true, false}, "Calibration is not stable.", true},
        {Z{true, true, true}, "Calibration is stable.", false},
        {Z{true, false, true}, "1. Using last zero calibration.", false},
        {Z{true, false, false}, "1. Using last zero calibration.", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PreRunPage::StabilityText(c.zero), c.text) << c.zero.exists << c.zero.busy << c.zero.stable;
        EXPECT_EQ(PreRunPage::FrameStabilityLine(c.zero), c.frame);
    }
    // One is taken off a leading number, for lists in which an earlier item is dropped. Text that
    // does not start with a number comes back as it was.
    EXPECT_EQ(PreRunPage::Renumbered("5. Apply"), "4. Apply");
    EXPECT_EQ(PreRunPage::Renumbered("NAME"), "NAME");

    // Points at the folder with Ann's settings file, where lastscanname is expected below.
    context_.startDir = dir_;
    runPages_.currentFileName = "/data/Ann/sample.3.csv";
    PreRunPage page(context_);
    // The folder and all that follows the first point are dropped, so sample.3.csv gives sample
    // and not sample.3.
    EXPECT_EQ(page.InitialRunName(), "sample") << "the text before the first point";
    EXPECT_FALSE(page.ShortChecklist()) << "not a core user";
    runPages_.coreUser = true;
    EXPECT_TRUE(page.ShortChecklist());
    // The short list needs both a core user and a run name. Taking the name away is enough to
    // bring the whole list back, and the page sees the change without being made again.
    runPages_.currentFileName.clear();
    EXPECT_FALSE(page.ShortChecklist()) << "a core user without a run name gets the whole list";

    // GRAPH: the run name is kept for the GRAPH page and the user, and the
    // piston goes home.
    ASSERT_TRUE(page.Navigate(CNavButtons::kGraph, "gradient7"));
    EXPECT_EQ(runPages_.currentFileName, "gradient7");
    EXPECT_EQ(UserKey("lastscanname"), "gradient7");
    EXPECT_EQ(services_.requests, std::vector<int>{PAGE_GRAPH});
    EXPECT_EQ(runPages_.homeRequests, 1);
    // An empty name clears the current name and leaves the user's alone.
    ASSERT_TRUE(page.Navigate(CNavButtons::kScan, ""));
    // The current name follows the box even when it is empty, while the stored one is kept.
    EXPECT_EQ(runPages_.currentFileName, "");
    EXPECT_EQ(UserKey("lastscanname"), "gradient7");
    EXPECT_EQ(services_.requests.back(), PAGE_SCAN_SETUP);
    // Still 1 from the GRAPH step: leaving for SCAN does not send the piston home.
    EXPECT_EQ(runPages_.homeRequests, 1);
}

TEST_F(RunPagesTest, PreRunShortListInATimeBasedRun) {
    // A core user with a named run gets the short list. All three values are set before the page
    // is made, as its rows depend on them.
    runPages_.currentFileName = "run4.csv";
    runPages_.coreUser = true;
    runPages_.timeBased = true;
    CPreRunDlg page(context_);
    page.show();
    platform::PumpEvents(100);
    // The cast is unchecked, so this may be used just for ids whose control is a QLabel.
    auto text = [&](int id) { return static_cast<QLabel*>(page.Control(id))->text().toStdString(); };
    // Three rows are hidden, and those left are numbered 1 to 3 without a gap, as the texts below
    // show.
    EXPECT_FALSE(page.Control(CPreRunDlg::kIdBlot)->isVisible());
    EXPECT_FALSE(page.Control(CPreRunDlg::kIdStability)->isVisible());
    EXPECT_FALSE(page.Control(CPreRunDlg::kIdDry)->isVisible());
    EXPECT_EQ(text(CPreRunDlg::kIdRemoveAdaptor), "1. Remove, clean and dry the piston tip.");
    EXPECT_EQ(text(CPreRunDlg::kIdGradient), "2. Load the next gradient.");
    EXPECT_EQ(text(CPreRunDlg::kIdNameRun), "3. NAME THE RUN");
    EXPECT_EQ(page.RunNameBox()->text().toStdString(), "run4");
    // The numbers have to agree with the order on the screen, so the positions are compared too.
    EXPECT_LT(page.Control(CPreRunDlg::kIdGradient)->y(), page.Control(CPreRunDlg::kIdNameRun)->y());
    CheckLayout(page, "pre_run_short_time_based");
    PressEscape(page);
    EXPECT_TRUE(page.isVisible()) << "Escape leaves the page up";
}

TEST_F(RunPagesTest, PreRunWholeListFitsAndLeavesByNext) {
    // The fixture's defaults, no core user and no run name, give the whole list, including the
    // rows the short one hides.
    CPreRunDlg page(context_);
    page.show();
    platform::PumpEvents(100);
    EXPECT_EQ(static_cast<QLabel*>(page.Control(CPreRunDlg::kIdStability))->text().toStdString(),
              "1. Using last zero calibration.");
    EXPECT_TRUE(page.Control(CPreRunDlg::kIdBlot)->isVisible());
    CheckLayout(page, "pre_run");
    // The name is typed into the box, and NEXT has to carry it to the current file name on the way
    // to GRAPH.
    page.RunNameBox()->setText("first");
    ASSERT_NE(page.NavButtons(), nullptr);
    EXPECT_TRUE(page.NavButtons()->Click(CNavButtons::kNext));
    EXPECT_EQ(services_.requests, std::vector<int>{PAGE_GRAPH});
    EXPECT_EQ(runPages_.currentFileName, "first");
}

TEST_F(RunPagesTest, PostRunQuestionsInTurn) {
    // saves counts the attempts that reached SaveRecordedRun and errors the messages shown. A
    // cancelled prompt makes neither; a failed save makes one of each.
    struct Case {
        const char* name;
        std::string prompt;
        bool saveWorks;
        int stageAfter;
        size_t saves;
        int errors;
    };
    // Cancelled and failed saves stay on the save question, recording kept.
    const Case cases[] = {
        {"saved", "/data/run1.csv", true, PostRunPage::kLastRun, 1, 0},
        {"cancelled", "", true, PostRunPage::kSaveRun, 0, 0},
        {"failed", "/nowhere/run1.csv", false, PostRunPage::kSaveRun, 1, 1},
    };
    for (const Case& c : cases) {
        // Fresh services and pages for each case, so the counts start from zero and a recording
        // given up in one case is there again in the next.
        TestPageServices services;
        TestRunPages runPages;
        runPages.promptAnswer = c.prompt;
        runPages.saveWorks = c.saveWorks;
        PageContext context = services.Context("");
        context.runPages = &runPages;
        PostRunPage page(context);
        ASSERT_EQ(page.Stage(), PostRunPage::kSaveRun);
        // The return value says whether the save question was settled, which is the same as moving
        // on to the last-run question.
        EXPECT_EQ(page.OnSaveRunYes(), c.stageAfter == PostRunPage::kLastRun) << c.name;
        EXPECT_EQ(page.Stage(), c.stageAfter) << c.name;
        EXPECT_EQ(runPages.saves.size(), c.saves) << c.name;
        EXPECT_EQ(runPages.kept, 0) << c.name << ": the recording is neither ended nor lost";
        EXPECT_EQ(static_cast<int>(services.messages.size()), c.errors) << c.name;
        // The recording is gone after the save that worked; after a cancel or a failure it must
        // still be there to be saved again.
        EXPECT_EQ(runPages.recorded, !c.saveWorks || c.prompt.empty()) << c.name;
        // An answer to the second question moves the page on just when that question is open.
        // After the cancelled and failed saves the stage has to stay where it was.
        page.OnLastRunNo();
        EXPECT_EQ(page.Stage(), c.stageAfter == PostRunPage::kLastRun ? PostRunPage::kAnotherRun : c.stageAfter)
            << c.name << ": the questions are answered in order";
    }

    // NO keeps the temp file, then the last-run and another-run answers.
    PostRunPage page(context_);
    page.OnSaveRunNo();
    EXPECT_EQ(runPages_.kept, 1);
    EXPECT_EQ(page.Stage(), PostRunPage::kLastRun);
    // Out of turn: the page is at the last-run question, so this YES must ask for nothing.
    page.OnAnotherRunYes();
    EXPECT_TRUE(services_.requests.empty()) << "not before its question";
    page.OnLastRunNo();
    // The same answer in turn asks for the GRAPH page, marks an identical run, shows the scan
    // buttons and sends the piston home, once each.
    page.OnAnotherRunYes();
    EXPECT_EQ(services_.requests, std::vector<int>{PAGE_GRAPH});
    EXPECT_EQ(runPages_.identicalRuns, 1);
    EXPECT_EQ(runPages_.scanButtons, 1);
    EXPECT_EQ(runPages_.homeRequests, 1);
    // The another-run question is still open after its YES, so NO can be answered on the same
    // page.
    page.OnAnotherRunNo();
    EXPECT_EQ(services_.requests.back(), PAGE_USER);
    // Unlike the other answers, the last-run YES is taken after its question has passed.
    page.OnLastRunYes();
    EXPECT_EQ(services_.requests.back(), PAGE_SHUTDOWN);

    // Without a recording there is nothing to save.
    runPages_.recorded = false;
    // The first stage is settled when the page is made: with no recording, or with no run pages at
    // all, it opens on the last-run question.
    EXPECT_EQ(PostRunPage(context_).Stage(), PostRunPage::kLastRun);
    context_.runPages = nullptr;
    EXPECT_EQ(PostRunPage(context_).Stage(), PostRunPage::kLastRun);
}

TEST_F(RunPagesTest, PostRunWindowEnablesTheCurrentRowOnly) {
    // An empty answer makes the save prompt behave as cancelled, so the first YES below must leave
    // the rows as they were.
    runPages_.promptAnswer.clear();
    CPostRunDlg page(context_);
    page.show();
    platform::PumpEvents(100);
    auto enabled = [&](int id) { return page.Button(id)->isEnabled(); };
    EXPECT_TRUE(enabled(CPostRunDlg::kIdSaveYes));
    EXPECT_FALSE(enabled(CPostRunDlg::kIdLastYes));
    EXPECT_FALSE(enabled(CPostRunDlg::kIdAnotherNo));
    CheckLayout(page, "post_run");
    page.Button(CPostRunDlg::kIdSaveYes)->click();  // cancelled
    EXPECT_TRUE(enabled(CPostRunDlg::kIdSaveYes)) << "the save question stays";
    // NO needs no file name, so it gets past the save question that the cancelled YES could not.
    page.Button(CPostRunDlg::kIdSaveNo)->click();
    EXPECT_FALSE(enabled(CPostRunDlg::kIdSaveYes));
    EXPECT_TRUE(enabled(CPostRunDlg::kIdLastNo));
    PressEscape(page);
    EXPECT_TRUE(page.isVisible()) << "Escape leaves the page up, and the run's questions with it";
    // The bar's SHUTDOWN is the last-run YES, whatever the stage.
    ASSERT_NE(page.NavButtons(), nullptr);
    // This goes by the bar and not by the row's own button, and must ask for the same page as the
    // last-run YES.
    EXPECT_TRUE(page.NavButtons()->Click(CNavButtons::kShutdown));
    EXPECT_EQ(services_.requests, std::vector<int>{PAGE_SHUTDOWN});
    EXPECT_FALSE(page.isVisible()) << "a page that is left goes from the screen";
}

// RESTART, lit on POST-RUN as on every page but USER, leads to the USER
// page as USER does, the unanswered questions left: nothing saved, the run
// not closed here.
TEST_F(RunPagesTest, PostRunRestartLeadsToTheUserPage) {
    CPostRunDlg page(context_);
    page.show();
    platform::PumpEvents(100);
    ASSERT_NE(page.NavButtons(), nullptr);
    // Click returns false for a button that is greyed and asks for no page, so the list checked
    // below holds a single entry, the one from RESTART.
    EXPECT_FALSE(page.NavButtons()->Click(CNavButtons::kUser)) << "greyed, as every other page's button";
    EXPECT_TRUE(page.NavButtons()->Click(CNavButtons::kRestart));
    EXPECT_EQ(services_.requests, std::vector<int>{PAGE_USER});
    EXPECT_FALSE(page.isVisible()) << "a page that is left goes from the screen";
    // The fixture starts with a recording, so the page was on its save question; leaving must
    // neither keep nor save it.
    EXPECT_EQ(runPages_.kept, 0);
    EXPECT_TRUE(runPages_.saves.empty());
}

TEST_F(RunPagesTest, StartPageButtonsAndExitQuestion) {
    CWelcomeDlg page(context_);
    page.show();
    platform::PumpEvents(100);
    ASSERT_NE(page.NavButtons(), nullptr);
    CheckLayout(page, "start");
    // The notice lies under the first line, inside the page, above the rest.
    const std::vector<QRect> notice = page.NoticeRects();
    // The rectangles are read by front() and back() next, which need a list that is not empty.
    ASSERT_EQ(notice.size(), 3u);
    EXPECT_LE(notice.back().right(), page.width());
    EXPECT_LT(notice.front().bottom(), page.Label(CWelcomeDlg::kIdSequence)->y());
    EXPECT_GT(notice.front().top(), page.Label(CWelcomeDlg::kIdIntro)->geometry().bottom());

    EXPECT_TRUE(page.NavButtons()->Click(CNavButtons::kRestart));
    EXPECT_FALSE(page.isVisible());
    // A click on a hidden page is refused and leaves no request, which is why the list below holds
    // USER and RINSE and nothing between them.
    EXPECT_FALSE(page.NavButtons()->Click(CNavButtons::kNext)) << "the page has gone from the screen";
    page.show();  // shown again, as the switcher does on the page's next visit
    platform::PumpEvents(100);
    EXPECT_TRUE(page.NavButtons()->Click(CNavButtons::kNext));
    EXPECT_EQ(services_.requests, (std::vector<int>{PAGE_USER, PAGE_RINSE}));
    // Sent to the page object directly, as NEXT has just taken the window from the screen and its
    // bar would refuse the click.
    page.Page().Navigate(CNavButtons::kPreRun);
    EXPECT_EQ(services_.requests.back(), PAGE_MODE);
    // One step asks for MODE and leaves word of where to go from there, since the request itself
    // can name just one page.
    EXPECT_EQ(services_.TakeForwardRequest(), kForwardPreRun) << "the MODE page goes on to PRE-RUN";
    page.Page().Navigate(CNavButtons::kShutdown);
    EXPECT_EQ(services_.requests.back(), PAGE_MODE);
    EXPECT_EQ(services_.TakeForwardRequest(), kForwardGraph);
    // SHUTDOWN takes two hops: MODE goes on to GRAPH, and GRAPH finds this follow-up waiting.
    EXPECT_EQ(services_.pendingGraphFollowUp, CNavButtons::kShutdown) << "then the GRAPH page's SHUTDOWN";

    page.show();
    PressEscape(page);
    EXPECT_TRUE(page.isVisible());
    // Enter asks whether to exit: NO keeps the page, YES quits.
    for (bool yes : {false, true}) {
        std::vector<std::string> asked;
        ModalDriver driver([&](QWidget* w) {
            if (auto* box = qobject_cast<CBigMsgBoxDlg*>(w)) {
                asked.push_back(box->m_text);
                (yes ? box->FirstButton() : box->SecondButton())->click();
            }
        });
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(&page, &enter);
        // Waits for the question to have been asked and its box to be gone, so that the answer has
        // taken effect before quits is read.
        platform::PumpEvents(300, [&] { return !asked.empty() && !QApplication::activeModalWidget(); });
        EXPECT_EQ(asked, std::vector<std::string>{"Are you sure you wish to exit?"});
        EXPECT_EQ(runPages_.quits, yes ? 1 : 0);
    }
}

TEST_F(RunPagesTest, ShutdownAndSterilizePages) {
    CShutdownInstructionsDlg shutdown(context_);
    shutdown.show();
    platform::PumpEvents(100);
    EXPECT_FALSE(shutdown.Button(CShutdownInstructionsDlg::kIdSterilize)->isVisible());
    CheckLayout(shutdown, "shutdown");
    PressEscape(shutdown);
    EXPECT_TRUE(shutdown.isVisible()) << "Escape does nothing";
    // Stands for the window's close box, which is handled apart from Escape: the key was ignored
    // above, while this quits.
    shutdown.close();
    EXPECT_EQ(runPages_.quits, 1) << "its close box ends the program without a question";
    // click() does not need the window to be on the screen, so Done can be tried after the close.
    // It leads to GRAPH and sends the piston home.
    shutdown.Button(CShutdownInstructionsDlg::kIdDone)->click();
    EXPECT_EQ(services_.requests, std::vector<int>{PAGE_GRAPH});
    EXPECT_EQ(runPages_.homeRequests, 1);
    EXPECT_FALSE(shutdown.isVisible());
    // Called directly because the button for it is hidden on this page.
    shutdown.OnSterilize();
    EXPECT_EQ(services_.requests.back(), PAGE_STERILIZE);

    CSterilizeDlg sterilize(context_);
    sterilize.show();
    platform::PumpEvents(100);
    CheckLayout(sterilize, "sterilize");
    PressEscape(sterilize);
    EXPECT_TRUE(sterilize.isVisible());
    // On this page the close box leads back to the shutdown page instead of ending the program.
    sterilize.close();
    EXPECT_EQ(services_.requests.back(), PAGE_SHUTDOWN) << "the close box returns to the instructions";
    // Done goes to GRAPH from here too, without a stop at the instructions.
    sterilize.DoneButton()->click();
    EXPECT_EQ(services_.requests.back(), PAGE_GRAPH);
}

}  // namespace
