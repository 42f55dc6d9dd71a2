// The AUTO page's logic without a display: routines as step boxes and back,
// the checks before anything is stored (controller limits, descent time),
// what a save writes, A-2's preparation step, and leaving without a user.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/auto_settings.h"
#include "pages/page_code.h"
#include "platform/file_system.h"
#include "platform/text_file.h"
#include "shell/filedata.h"
#include "shell/nav_buttons.h"
#include "shell/user_folders.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_auto_routines.h"
#include "tests/support/test_page_context.h"
#include "workflow/auto_page.h"
#include "workflow/prep_steps_settings.h"

namespace {

using Boxes = std::vector<std::string>;

// Exercises AutoPage as plain logic, with no Qt application started. SetUp writes a minimal
// settings file for one user, and page_.Load() fills the page from it and from the test routines.
// The tests then change Fields and Boxes, call SaveAutoPage or Navigate, and look at three
// results: the file on disk, the routine record in memory, and the messages and page requests that
// the services recorded. The conversion between boxes and routine text needs none of this and is
// tested without the fixture.
class AutoPageTest : public ::testing::Test {
protected:
    // The page was already built along with the fixture, so the file, the user in the header and
    // the routines all have to be in place before Load is called at the end.
    void SetUp() override {
        settingsPath_ = GetUserSettingsPath(dir_, "Ann");
        ASSERT_TRUE(platform::MakeFolders(platform::JoinPath(dir_, "Users/Ann")));
        ASSERT_TRUE(platform::AtomicReplace(settingsPath_, "[user_settings]\r\nscanspeed 1.0\r\n"));
        RunHeader header;
        header.userName = "Ann";
        services_.header = header;
        context_.routines = &routines_;
        page_.Load();
    }
    std::string Key(const char* key) {
        filedata file(settingsPath_);
        return file.GetString("[user_settings]", key).value_or("<none>");
    }

    std::string dir_ = TestScratchDir();
    std::string settingsPath_;
    TestPageServices services_;
    TestAutoRoutines routines_;
    // Members are initialised in the order of declaration: the context needs dir_ and services_
    // above it, and the page needs the context, so these lines must keep their order.
    PageContext context_ = services_.Context(dir_);
    AutoPage page_{context_};
};

TEST(AutoPageRows, BoxesAndRoutineTexts) {
    AirRinseRoutine zero("A0R5");
    EXPECT_EQ(AutoPage::BoxesOf(&zero), (Boxes{"A", "R5"})) << "a 0-second step shows its letter alone";
    AirRinseRoutine cleaning("R3A2R3A2R3A2R4A15");
    EXPECT_EQ(AutoPage::BoxesOf(&cleaning), (Boxes{"R3", "A2", "R3", "A2", "R3", "A2", "R4", "A15"}));
    EXPECT_TRUE(AutoPage::BoxesOf(nullptr).empty());

    struct Case {
        Boxes boxes;
        const char* text;  // null: refused
        bool why;          // refused with a reason of the controller's
    };
    // Boxes are trimmed and joined before they are read, so "A" and "15" make A15, but "A"
    // followed by "R5" leaves a letter without a number. No boxes at all is a valid empty routine,
    // while an empty box among others is refused. A26 passes the 25.5-second valve limit; P99 is
    // fine, as a pause opens no valve. The last row has only eight boxes but sixteen steps.
    const Case cases[] = {
        {{"A", "15"}, "A15", false},
        {{" A15 ", "R3"}, "A15R3", false},
        {{}, "", false},
        {{"A", "R5"}, nullptr, false},
        {{"A15", ""}, nullptr, false},
        {{"a15"}, nullptr, false},
        {{"A25"}, "A25", false},
        {{"A26"}, nullptr, true},
        {{"P99"}, "P99", false},
        {{"A1R1", "A1R1", "A1R1", "A1R1", "A1R1", "A1R1", "A1R1", "A1R1"}, nullptr, true},
    };
    for (const Case& c : cases) {
        std::string why;
        std::optional<std::string> text = AutoPage::ReadRoutineRow(c.boxes, &why);
        SCOPED_TRACE(c.text ? c.text : "refused");
        EXPECT_EQ(text.has_value(), c.text != nullptr);
        if (text && c.text) {
            EXPECT_EQ(*text, c.text);
        }
        // A row that cannot be read leaves the reason empty; only a limit of the controller fills
        // it.
        EXPECT_EQ(!why.empty(), c.why) << why;
    }
}

TEST_F(AutoPageTest, BoxEditingKeepsFifteenAndOne) {
    Boxes& dry = page_.Boxes(AutoPage::kRowDry);
    ASSERT_EQ(dry, Boxes{"A15"});
    EXPECT_FALSE(page_.DeleteBox(AutoPage::kRowDry, 0)) << "the last box stays";
    // The row starts with one box, so the loop adds fourteen to reach fifteen. dry refers to the
    // page's own row and follows each change.
    for (int i = 1; i < AutoPage::kMaxBoxes; ++i) ASSERT_TRUE(page_.InsertBox(AutoPage::kRowDry, i, "P1"));
    EXPECT_FALSE(page_.InsertBox(AutoPage::kRowDry, 0, "P1")) << "15 boxes";
    EXPECT_TRUE(page_.DeleteBox(AutoPage::kRowDry, 3));
    EXPECT_EQ(dry.size(), 14u);
}

TEST_F(AutoPageTest, SavingStoresChoicesAndRoutinesInTheRecordAndTheFile) {
    page_.Fields().airDry = false;
    // Letter and number stand in separate boxes on purpose: the save has to join them, giving
    // R2A10 in the file and in the record.
    page_.Boxes(AutoPage::kRowTest) = {"R", "2", "A10"};
    page_.Fields().airDescentText = "3.5";
    ASSERT_TRUE(page_.SaveAutoPage());
    // Switching the choice off keeps the routine's text and sets only the disable key beside it.
    EXPECT_EQ(Key("air_rinse_dry"), "A15");
    EXPECT_EQ(Key("air_rinse_dry_disable"), "1") << "A-1 off disables the dry routine";
    EXPECT_EQ(Key("auto_select_air_dry"), "0");
    EXPECT_EQ(Key("air_rinse_test"), "R2A10");
    EXPECT_EQ(Key("hide_air_rinse_dlg"), "0");
    EXPECT_TRUE(routines_.settings.Routine(kRoutineDry)->IsDisabled());
    EXPECT_EQ(routines_.settings.Routine(kRoutinePressureTest)->GetText(), "R2A10");
    EXPECT_FLOAT_EQ(routines_.settings.airDescentSeconds, 3.5f);
    page_.Load();
    // The record holds 3.5 but the field shows whole seconds, so it comes back as 4. The boxes
    // come back as one per step.
    EXPECT_EQ(page_.Fields().airDescentText, "4");
    EXPECT_EQ(page_.Boxes(AutoPage::kRowTest), (Boxes{"R2", "A10"}));
    EXPECT_TRUE(services_.messages.empty());
}

// The page shows no dead-volume choice: a save keeps the one in the file
// (ticked or cleared on the GRAPH page), a new user's on, whatever the
// record held before.
TEST_F(AutoPageTest, SavingKeepsTheDeadVolumeChoiceItDoesNotShow) {
    // In the first three rows the record holds the opposite of what has to be saved, so a save
    // that took its value from the record would fail.
    const struct {
        const char* stored;  // null: no key yet
        bool held;
        const char* saved;
    } cases[] = {{nullptr, false, "1"}, {"0", true, "0"}, {"1", false, "1"}, {"0", false, "0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "no key");
        std::string text = "[user_settings]\r\nscanspeed 1.0\r\n";
        if (c.stored) text += std::string("auto_select_recover_void_volume ") + c.stored + "\r\n";
        // Replaces the whole file, so the keys written by the case before cannot stand in for the
        // stored choice.
        ASSERT_TRUE(platform::AtomicReplace(settingsPath_, text));
        routines_.settings.recoverDeadVolume = c.held;
        ASSERT_TRUE(page_.SaveAutoPage());
        EXPECT_EQ(Key("auto_select_recover_void_volume"), c.saved);
    }
}

TEST_F(AutoPageTest, RefusedFieldsStoreNothing) {
    struct Case {
        int row;
        Boxes boxes;
        const char* descent;
        const char* messageStart;
    };
    // Each row spoils one field and leaves the others valid. The descent times are no number, just
    // above 25.5 and just below 0.
    const Case cases[] = {
        {AutoPage::kRowDry, {"A", "R5"}, "3", "Error|Error, invalid routine for drying."},
        {AutoPage::kRowBeforeRun, {"R30"}, "3", "Error|Error, invalid air / rinse routine before run."},
        {AutoPage::kRowTest, {"R1", ""}, "3", "Error|Error, invalid air / rinse test routine."},
        {AutoPage::kRowDry, {"A15"}, "", "Error|Error, invalid air descent time (A-2)."},
        {AutoPage::kRowDry, {"A15"}, "26", "Error|Error, the air descent time (A-3) must be from 0 to 25.5"},
        {AutoPage::kRowDry, {"A15"}, "-1", "Error|Error, the air descent time (A-3) must be from 0 to 25.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.messageStart);
        // Loads the page again so that the bad row or time of the case before does not cause this
        // refusal.
        page_.Load();
        // A valid change made next to the bad field. It must not reach the record either, which
        // shows that everything is checked before anything is stored.
        page_.Fields().cleaning = false;
        page_.Boxes(c.row) = c.boxes;
        page_.Fields().airDescentText = c.descent;
        services_.messages.clear();
        EXPECT_FALSE(page_.SaveAutoPage());
        ASSERT_EQ(services_.messages.size(), 1u);
        // rfind with position 0 can match only at the start, so this compares the beginning of the
        // message and leaves its ending open.
        EXPECT_EQ(services_.messages[0].rfind(c.messageStart, 0), 0u) << services_.messages[0];
        EXPECT_EQ(Key("air_rinse_dry"), "<none>") << "nothing written";
        EXPECT_TRUE(routines_.settings.cleaning) << "nothing stored";
        // Navigate goes through the same save; when that is refused it returns false and asks for
        // no page.
        EXPECT_FALSE(page_.Navigate(CNavButtons::kMode)) << "the user stays";
        EXPECT_TRUE(services_.requests.empty());
    }
}

TEST_F(AutoPageTest, NavigationSavesThenSwitches) {
    EXPECT_TRUE(page_.Navigate(CNavButtons::kRinse));
    EXPECT_EQ(services_.requests, std::vector<int>{PAGE_RINSE});
    // Nothing was edited, yet the routine is now in the file: leaving the page writes all its
    // values, not just changed ones.
    EXPECT_EQ(Key("air_rinse_before_run"), "R3A2R3A2R3A2R4A15");
    std::string log;
    ASSERT_TRUE(platform::ReadTextFile(platform::JoinPath(dir_, "pressKeyLog.txt"), log));
    EXPECT_NE(log.find("RINSE button clicked on AUTO page."), std::string::npos);
    EXPECT_TRUE(page_.Navigate(CNavButtons::kRestart));
    // The requests add up over both calls, so only the last one belongs to RESTART.
    EXPECT_EQ(services_.requests.back(), PAGE_USER);
}

// The pages the MODE page forwards to are left for the MODE page, which
// saves and loads the user's settings on the way; logged as the button and
// as MODE.
TEST_F(AutoPageTest, PagesFurtherOnAreReachedThroughTheModePage) {
    const struct {
        int button;
        int forward;
        const char* line;
    } cases[] = {
        {CNavButtons::kLed, kForwardLed, "DATA button clicked on AUTO page."},
        {CNavButtons::kScan, kForwardScan, "SS button clicked on AUTO page."},
        {CNavButtons::kGraph, kForwardGraph, "GRAPH button clicked on AUTO page."},
        {CNavButtons::kZero, kForwardZero, "ZERO button clicked on AUTO page."},
        {CNavButtons::kPreRun, kForwardPreRun, "PRE RUN button clicked on AUTO page."},
        {CNavButtons::kPostRun, kForwardPostRun, "POST RUN button clicked on AUTO page."},
    };
    const std::string logPath = platform::JoinPath(dir_, "pressKeyLog.txt");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        services_.requests.clear();
        // The log is removed for each case, so the positions compared below come from this one
        // click.
        platform::RemoveFile(logPath);
        EXPECT_TRUE(page_.Navigate(c.button));
        EXPECT_EQ(services_.requests, std::vector<int>{PAGE_MODE});
        EXPECT_EQ(services_.TakeForwardRequest(), c.forward);
        // Taking the request also clears it, so a second call gives -1, the value for no request.
        EXPECT_EQ(services_.TakeForwardRequest(), -1) << "one request";
        std::string log;
        ASSERT_TRUE(platform::ReadTextFile(logPath, log));
        const size_t own = log.find(c.line), mode = log.find("MODE button clicked on AUTO page.");
        EXPECT_NE(own, std::string::npos) << log;
        EXPECT_NE(mode, std::string::npos) << log;
        // The button's own line has to stand before the MODE line, in the order in which the two
        // steps happen.
        EXPECT_LT(own, mode) << log;
    }
    // MODE itself asks for nothing further.
    services_.requests.clear();
    EXPECT_TRUE(page_.Navigate(CNavButtons::kMode));
    EXPECT_EQ(services_.requests, std::vector<int>{PAGE_MODE});
    EXPECT_EQ(services_.TakeForwardRequest(), -1);
}

TEST_F(AutoPageTest, WithoutAUserNavigationSaysSoAndLeaves) {
    services_.header.reset();
    EXPECT_FALSE(page_.SaveAutoPage());
    // Unlike a refused field, a missing user does not hold anyone on the page: the save fails, but
    // Navigate still returns true and asks for the MODE page.
    EXPECT_TRUE(page_.Navigate(CNavButtons::kMode));
    EXPECT_EQ(services_.requests, std::vector<int>{PAGE_MODE});
    // One message after both calls: the direct save and the navigation do not each report the
    // missing user.
    ASSERT_EQ(services_.messages.size(), 1u);
    EXPECT_EQ(services_.messages[0], std::string("AUTO|") + AutoPage::kNoUserText);
    EXPECT_EQ(Key("air_rinse_dry"), "<none>");
}

TEST_F(AutoPageTest, PressureTestChoiceShowsOrHidesThePreparationStepAtOnce) {
    // The click handler writes to the file by itself; SaveAutoPage is not called anywhere in this
    // test.
    page_.OnPressureTestClicked(false);
    EXPECT_EQ(Key("hide_check_airpressure_procedure"), "1");
    EXPECT_EQ(Key("hide_fill_reservoir_procedure"), "0") << "all five keys";
    // A new settings object reads the file again, so the preparation page would find the step
    // hidden. The key says hide and the member says show, so 1 becomes false.
    EXPECT_FALSE(PrepStepsSettings(settingsPath_).m_showCheckAirPressure);
    page_.OnPressureTestClicked(true);
    EXPECT_EQ(Key("hide_check_airpressure_procedure"), "0");
    EXPECT_EQ(Key("air_rinse_test"), "<none>") << "independent of the page's save";
}

}  // namespace
