// The AUTO, INITIAL PREP and INSTRUMENT PREP windows: what they show from
// the page logic, the box menu and typed inserts, ADJUST, the space bar and
// the steps, every text fitting its control at the window sizes the program
// offers, and a screenshot of each.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <string>
#include <vector>

#include "pages/page_code.h"
#include "platform/file_system.h"
#include "platform/modal.h"
#include "platform/text_file.h"
#include "shell/user_folders.h"
#include "shell/window_sizer.h"
#include "tests/support/nav_click.h"
#include "tests/support/layout_check.h"
#include "tests/support/qt_app.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_auto_routines.h"
#include "tests/support/test_page_context.h"
#include "workflow/air_rinse_dlg.h"
#include "workflow/auto_dlg.h"
#include "workflow/initial_prep_dlg.h"
#include "workflow/prep_dlg.h"

namespace {

// One window size to test at; name goes into the failure texts and the screenshot's file name.
struct Size {
    int width, height;
    const char* name;
};
const Size kSizes[] = {{800, 600, "800x600"}, {1024, 738, "1024x738"}, {1089, 768, "1089x768"}};

// Gives each test its own scratch folder with a settings file for the user Ann, services that
// record page requests and messages, and a routine record. A test drives a page through its public
// methods or its buttons, then reads the outcome from services_ and routines_.
class WorkflowPagesTest : public ::testing::Test {
protected:
    // The settings file and the run header must name the same user, so both use "Ann". A failed
    // ASSERT here keeps the test body from running. context_.routines points at the fixture's own
    // record, so what a page saves can be read back through routines_.settings.
    void SetUp() override {
        EnsureQtApp();
        ASSERT_TRUE(platform::MakeFolders(platform::JoinPath(dir_, "Users/Ann")));
        ASSERT_TRUE(platform::AtomicReplace(GetUserSettingsPath(dir_, "Ann"), "[user_settings]\r\nscanspeed 1\r\n"));
        RunHeader header;
        header.userName = "Ann";
        services_.header = header;
        context_.routines = &routines_;
    }

    // Lays the page out at each size: no text cut off, and a screenshot.
    void CheckSizes(FSDialog& page, const std::string& name) {
        const std::string shots = platform::JoinPath(TEST_OUTPUT_DIR, "screens");
        platform::MakeFolders(shots);
        for (const Size& size : kSizes) {
            // OnSize is called by hand with the maximized code, so the page takes its full-screen
            // layout at exactly this size whatever the window manager does. The events are pumped
            // before the check, so pending layout and paint work is done by then.
            page.showNormal();
            page.resize(size.width, size.height);
            page.OnSize(FSDialog::kSizeMaximized, size.width, size.height);
            platform::PumpEvents(50);
            // Each problem is a separate non-fatal failure, so one run reports the faults of all
            // three sizes and still takes the pictures.
            for (const std::string& problem : layout_check::LayoutProblems(page, name + " " + size.name))
                ADD_FAILURE() << problem;
            EXPECT_TRUE(page.grab().save(
                QString::fromStdString(platform::JoinPath(shots, name + "_" + size.name + ".png"))));
        }
    }

    // Sends the key straight to the widget, so the result does not depend on which widget has the
    // focus. Just the space bar carries text, as it does when really typed.
    static void Press(QWidget& w, Qt::Key key) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, key == Qt::Key_Space ? " " : QString());
        QApplication::sendEvent(&w, &press);
    }

    // The order of these members matters: context_ is built from services_ and dir_, so both must
    // be declared before it.
    std::string dir_ = TestScratchDir();
    TestPageServices services_;
    TestAutoRoutines routines_;
    PageContext context_ = services_.Context(dir_);
};

// Reads the boxes in the order RowBoxes gives them, so a whole row can be compared with one list.
std::vector<std::string> Texts(const std::vector<CAirRinseEdit*>& boxes) {
    std::vector<std::string> texts;
    for (const CAirRinseEdit* box : boxes) texts.push_back(box->text().toStdString());
    return texts;
}

TEST_F(WorkflowPagesTest, AutoPageShowsTheRecordAndEditsBoxes) {
    // The record is changed before the page is built, so the page shows these values and not the
    // record's defaults.
    routines_.settings.SetRoutine(kRoutinePressureTest, "R1R1A15", false);
    routines_.settings.collectorEndPulse = false;
    CAutoDlg page(context_);
    page.show();
    platform::PumpEvents(50);
    EXPECT_EQ(Texts(page.RowBoxes(AutoPage::kRowDry)), std::vector<std::string>{"A15"});
    EXPECT_EQ(page.RowBoxes(AutoPage::kRowBeforeRun).size(), 8u);
    EXPECT_FALSE(page.Check(CAutoDlg::kIdCheckG1)->isChecked());
    EXPECT_TRUE(page.Check(CAutoDlg::kIdCheckA1)->isChecked());
    EXPECT_FALSE(page.Check(CAutoDlg::kIdCheckR3)->isVisible()) << "R-3 cannot be changed here";
    EXPECT_EQ(page.DescentEdit()->text(), "3");

    // "A" and "15" in boxes next to each other are saved as A15.
    CAirRinseEdit* first = page.RowBoxes(AutoPage::kRowTest).front();
    // The row starts as R1, R1, A15 and has four boxes after the insert. The first two are
    // overwritten with "A" and "15", and the third, an R1, is deleted, which leaves A, 15, A15.
    // RowBoxes is asked again after each change because the set of boxes has changed; an older
    // list could hold a deleted box.
    page.InsertBox(first, false);
    page.RowBoxes(AutoPage::kRowTest)[0]->setText("A");
    page.RowBoxes(AutoPage::kRowTest)[1]->setText("15");
    page.DeleteBox(page.RowBoxes(AutoPage::kRowTest)[2]);
    EXPECT_EQ(Texts(page.RowBoxes(AutoPage::kRowTest)), (std::vector<std::string>{"A", "15", "A15"}));
    page.Check(CAutoDlg::kIdCheckA1)->setChecked(false);
    // NEXT joins the boxes without separators, so A, 15, A15 is stored as "A15A15". The request is
    // just recorded by services_, so the page stays usable for the typing checks below.
    ASSERT_TRUE(ClickBar(page.NavButtons(), CNavButtons::kNext));
    EXPECT_EQ(services_.requests, std::vector<int>{PAGE_MODE});
    EXPECT_EQ(routines_.settings.Routine(kRoutinePressureTest)->GetText(), "A15A15");
    EXPECT_TRUE(routines_.settings.Routine(kRoutineDry)->IsDisabled()) << "unticked A-1";

    // A character typed into a full box goes into a new box to its right.
    CAirRinseEdit* dry = page.RowBoxes(AutoPage::kRowDry).front();
    dry->setFocus();
    QKeyEvent key(QEvent::KeyPress, Qt::Key_R, Qt::NoModifier, "r");
    QApplication::sendEvent(dry, &key);
    EXPECT_EQ(Texts(page.RowBoxes(AutoPage::kRowDry)), (std::vector<std::string>{"A15", "R"}));
    // The same key follows at once, well inside the 2 s in which a repeat is ignored, so the row
    // keeps its two boxes.
    QApplication::sendEvent(dry, &key);
    EXPECT_EQ(page.RowBoxes(AutoPage::kRowDry).size(), 2u) << "not twice within 2 s";

    // Checked after the edits, so the layout must also hold with the added box in the row.
    CheckSizes(page, "auto_page");
    page.done(0);
}

TEST_F(WorkflowPagesTest, AutoPageRefusesAStepTheControllerCannotRun) {
    CAutoDlg page(context_);
    page.show();
    platform::PumpEvents(50);
    // 30 is above the 25 second limit that the message names. NEXT must then leave the requests
    // empty and give exactly one message; the count is asserted first because messages[0] is read
    // next.
    page.RowBoxes(AutoPage::kRowDry).front()->setText("A30");
    ASSERT_TRUE(ClickBar(page.NavButtons(), CNavButtons::kNext));
    EXPECT_TRUE(services_.requests.empty());
    ASSERT_EQ(services_.messages.size(), 1u);
    EXPECT_NE(services_.messages[0].find("more than 25 seconds"), std::string::npos) << services_.messages[0];
    ASSERT_TRUE(ClickBar(page.NavButtons(), CNavButtons::kSaveSettings));
    // The earlier refusal is still in the list, so the last message is the one that belongs to
    // this click.
    EXPECT_EQ(services_.messages.back(), "Error|Error saving settings.");
    page.done(0);
}

TEST_F(WorkflowPagesTest, InitialPrepStepsAndAdjust) {
    for (int code : {PAGE_RINSE, PAGE_DROP, PAGE_RA}) {
        CInitialPrepDlg page(context_, code);
        page.show();
        platform::PumpEvents(50);
        // Steps count from 0: the rinse button belongs to step 0 and the adjust button to step 1,
        // and each must be hidden on the other steps.
        const int step = InitialPrepPage::StepOfPage(code);
        EXPECT_EQ(page.windowTitle().toStdString(), InitialPrepPage::Title(step));
        EXPECT_EQ(page.Button(CInitialPrepDlg::kIdAdjust)->isVisible(), step == 1);
        EXPECT_EQ(page.Button(CInitialPrepDlg::kIdRinse)->isVisible(), step == 0);
        CheckSizes(page, "initial_prep_" + std::to_string(step));
        page.done(0);
    }
    CInitialPrepDlg page(context_, PAGE_DROP);
    page.show();
    QPushButton* adjust = page.Button(CInitialPrepDlg::kIdAdjust);
    // OnAdjust is a toggle. The first call starts adjusting: the caption turns to DONE, the beeper
    // runs and NEXT is disabled. The second call undoes all three. The beeper runs even without a
    // session, when no pressure test is made.
    page.OnAdjust();
    EXPECT_EQ(adjust->text(), "DONE");
    EXPECT_TRUE(page.Beeper().Running());
    EXPECT_EQ(page.PressureTest(), nullptr) << "no session: no test";
    EXPECT_FALSE(page.NavButtons()->Button(CNavButtons::kNext)->isEnabled());
    page.OnAdjust();
    EXPECT_EQ(adjust->text(), "START");
    EXPECT_FALSE(page.Beeper().Running()) << "the beeper stops within its bound";
    EXPECT_TRUE(page.NavButtons()->Button(CNavButtons::kNext)->isEnabled());
    // Starts adjusting a third time, so that leaving is tried in the middle of it.
    page.OnAdjust();
    EXPECT_FALSE(ClickBar(page.NavButtons(), CNavButtons::kNext)) << "no NEXT while it adjusts";
    ASSERT_TRUE(ClickBar(page.NavButtons(), CNavButtons::kRestart));
    EXPECT_FALSE(page.Beeper().Running()) << "leaving stops it";
    // The list holds this one request, which also shows that the refused NEXT asked for no page.
    EXPECT_EQ(services_.requests, std::vector<int>{PAGE_USER});
    page.done(0);
}

TEST_F(WorkflowPagesTest, InstrumentPrepStepsAndTheSpaceBar) {
    CPrepDlg page(context_);
    page.show();
    platform::PumpEvents(50);
    CheckSizes(page, "instrument_prep_1");
    Press(page, Qt::Key_Space);
    EXPECT_EQ(page.PressureTest(), nullptr) << "the space bar does nothing before step 3";
    // The steps are advanced through their OK handlers; step 3 is the first at which the space bar
    // starts a test.
    page.OnStep1Ok();
    EXPECT_TRUE(page.Button(CPrepDlg::kIdSkip)->isVisible());
    CheckSizes(page, "instrument_prep_2");
    page.OnStep2Ok();
    EXPECT_EQ(page.Page().Step(), 3);
    EXPECT_FALSE(page.Button(CPrepDlg::kIdStep2Ok)->isVisible());
    CheckSizes(page, "instrument_prep_3");

    // The key goes to the DONE button because Qt lets a focused button take the space bar as a
    // click. The page has to catch it first, or the press would finish the page instead of
    // starting the test.
    Press(*page.Button(CPrepDlg::kIdDone), Qt::Key_Space);
    ASSERT_NE(page.PressureTest(), nullptr) << "space on step 3 starts the test, even on a focused button";
    CAirRinseDlg* first = page.PressureTest();
    EXPECT_EQ(first->Text(CAirRinseDlg::kIdLaterSteps), "Starting pressure test sequence...");
    // Waits up to 3 s and returns early once the test has ended. The pointer is not used after the
    // next press, which replaces this test dialog.
    EXPECT_TRUE(platform::PumpEvents(3000, [&] { return !first->IsRunning(); })) << "no controller: it ends";
    Press(page, Qt::Key_Space);
    EXPECT_NE(page.PressureTest(), nullptr) << "a fresh test replaces the ended one";
    // Leaving must also drop the test dialog, so PressureTest gives null again, and the request
    // goes to the LED setup page.
    page.OnDone();
    EXPECT_EQ(page.PressureTest(), nullptr);
    EXPECT_EQ(services_.requests, std::vector<int>{PAGE_LED_SETUP});
    page.done(0);
}

}  // namespace
