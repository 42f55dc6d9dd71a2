// INITIAL PREP: where NEXT leads by step and the user's preparation choices,
// SKIP hiding a step for good, and the prep-steps record in the user file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pages/page_code.h"
#include "platform/file_system.h"
#include "platform/text_file.h"
#include "shell/filedata.h"
#include "shell/nav_buttons.h"
#include "shell/user_folders.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_page_context.h"
#include "workflow/initial_prep_page.h"
#include "workflow/prep_steps_settings.h"

namespace {

// Sets the three flags the routing cases vary; the other flags keep what the constructor gave
// them.
PrepStepsSettings Prep(bool air, bool adaptor, bool autoPage) {
    PrepStepsSettings prep("");
    prep.m_showCheckAirPressure = air;
    prep.m_showRinseAdaptor = adaptor;
    prep.m_showAutoSettings = autoPage;
    return prep;
}

TEST(InitialPrepRouting, NextByStepAndChoices) {
    struct Case {
        int step;
        bool air, adaptor, autoPage;
        int next;
    };
    // NEXT takes the first later page whose flag is on, in the order DROP, RA, AUTO, and MODE when
    // none is. From step 0 with air and adaptor off and auto on, it passes over DROP and RA and
    // lands on AUTO.
    const Case cases[] = {
        {0, true, true, true, PAGE_DROP},   {0, false, true, true, PAGE_RA},   {0, false, false, true, PAGE_AUTO},
        {0, false, false, false, PAGE_MODE}, {1, true, true, true, PAGE_RA},   {1, true, false, true, PAGE_AUTO},
        {1, true, false, false, PAGE_MODE},  {2, true, true, true, PAGE_AUTO}, {2, true, true, false, PAGE_MODE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(InitialPrepPage::NextPageCode(c.step, Prep(c.air, c.adaptor, c.autoPage)), c.next)
            << "step " << c.step << " air " << c.air << " adaptor " << c.adaptor << " auto " << c.autoPage;
    EXPECT_EQ(InitialPrepPage::StepOfPage(PAGE_RINSE), 0);
    EXPECT_EQ(InitialPrepPage::StepOfPage(PAGE_DROP), 1);
    EXPECT_EQ(InitialPrepPage::StepOfPage(PAGE_RA), 2);
    // The last argument chooses the picture: 999 still gets the small one, 1000 the full one.
    EXPECT_EQ(InitialPrepPage::PicturePath(1, "/s", 999), "/s/Images/where_to_look_for_drops_small.png");
    EXPECT_EQ(InitialPrepPage::PicturePath(1, "/s", 1000), "/s/Images/where_to_look_for_drops.png");
}

class InitialPrepTest : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = GetUserSettingsPath(dir_, "Ann");
        // Makes the user's folder but not the settings file, so a test that needs the file has to
        // create it.
        ASSERT_TRUE(platform::MakeFolders(platform::JoinPath(dir_, "Users/Ann")));
        RunHeader header;
        header.userName = "Ann";
        services_.header = header;
    }
    std::string Key(const char* key) {
        filedata file(path_);
        return file.GetString("[user_settings]", key).value_or("<none>");
    }
    std::string dir_ = TestScratchDir();
    std::string path_;
    TestPageServices services_;
    // Built from services_ and dir_, so it must stay declared after both: members are initialised
    // in declaration order.
    PageContext context_ = services_.Context(dir_);
};

TEST_F(InitialPrepTest, MissingOrEmptyFileShowsEverythingAndTakesNoSave) {
    PrepStepsSettings missing(path_);
    EXPECT_TRUE(missing.m_showFillReservoir && missing.m_showCheckAirPressure && missing.m_showRinseAdaptor &&
                missing.m_showAutoSettings && missing.m_showPreRun && missing.m_showStartPage);
    // Save refuses when the file does not exist and does not create it, which is why the skipped
    // step below is shown again.
    EXPECT_FALSE(missing.Save());
    EXPECT_FALSE(platform::FileExists(path_));
    // SKIP still moves on; the step comes back next time.
    InitialPrepPage page(context_, 1, PrepStepsSettings(path_));
    page.OnSkip();
    EXPECT_EQ(services_.requests, std::vector<int>{PAGE_RA});
    EXPECT_TRUE(PrepStepsSettings(path_).m_showCheckAirPressure);
}

// LED, SCAN, GRAPH, PRE-RUN and POST-RUN of every step go through the MODE
// page with their forward request; the steps, AUTO and ZERO are reached at once.
TEST_F(InitialPrepTest, PagesFurtherOnAreReachedThroughTheModePage) {
    const struct {
        int button;
        int next;
        int forward;
    } cases[] = {
        {CNavButtons::kLed, PAGE_MODE, kForwardLed},         {CNavButtons::kScan, PAGE_MODE, kForwardScan},
        {CNavButtons::kGraph, PAGE_MODE, kForwardGraph},     {CNavButtons::kPreRun, PAGE_MODE, kForwardPreRun},
        {CNavButtons::kPostRun, PAGE_MODE, kForwardPostRun}, {CNavButtons::kMode, PAGE_MODE, -1},
        {CNavButtons::kAuto, PAGE_AUTO, -1},                 {CNavButtons::kZero, PAGE_ZERO, -1},
        {CNavButtons::kDrop, PAGE_DROP, -1},
    };
    for (int step = 0; step < 3; ++step) {
        InitialPrepPage page(context_, step, PrepStepsSettings(path_));
        for (const auto& c : cases) {
            SCOPED_TRACE(::testing::Message() << "step " << step << " button " << c.button);
            // The services are shared by all passes, so the requests of the previous button must
            // go before the exact comparison.
            services_.requests.clear();
            EXPECT_TRUE(page.Navigate(c.button));
            EXPECT_EQ(services_.requests, std::vector<int>{c.next});
            // -1 means that no forward request is pending. Taking it here also keeps one button's
            // request from reaching the next case.
            EXPECT_EQ(services_.TakeForwardRequest(), c.forward);
        }
    }
    std::string log;
    ASSERT_TRUE(platform::ReadTextFile(platform::JoinPath(dir_, "pressKeyLog.txt"), log));
    // The button's own line, then MODE's (each after its time-stamp line).
    const size_t preRun = log.find("PRE RUN button clicked on initial prep page.");
    ASSERT_NE(preRun, std::string::npos) << log;
    // Searching from the PRE RUN line finds the first MODE line after it, not one logged by an
    // earlier button.
    const size_t mode = log.find("MODE button clicked on initial prep page.", preRun);
    ASSERT_NE(mode, std::string::npos) << log;
    // The search starts at preRun + 10, past the start of the PRE RUN line's own " button clicked"
    // at offset 7. The next match has to be the MODE line's, which begins four characters in,
    // after "MODE". A line logged between the two would match earlier.
    EXPECT_EQ(log.find(" button clicked", preRun + 10), mode + 4) << "nothing between them\n" << log;
}

TEST_F(InitialPrepTest, SkipHidesTheStepForGoodAndMovesOnAsNext) {
    // The file has to exist for the save to work. It starts with one key, so the others found
    // later were written by SKIP.
    ASSERT_TRUE(platform::AtomicReplace(path_, "[user_settings]\r\nhide_rinse_adaptor_procedure 1\r\n"));
    InitialPrepPage page(context_, 1, PrepStepsSettings(path_));
    page.OnSkip();
    EXPECT_EQ(services_.requests, std::vector<int>{PAGE_AUTO}) << "the adaptor step is hidden already";
    EXPECT_EQ(Key("hide_check_airpressure_procedure"), "1");
    EXPECT_EQ(Key("hide_rinse_adaptor_procedure"), "1");
    EXPECT_EQ(Key("hide_fill_reservoir_procedure"), "0") << "all five keys are written";
    EXPECT_EQ(Key("hide_auto_settings"), "0");
    EXPECT_EQ(Key("hide_prerun"), "0");
    // The keys say "hide" and the members "show", so a stored 1 reads back as false and a 0 as
    // true.
    const PrepStepsSettings again(path_);
    EXPECT_FALSE(again.m_showCheckAirPressure);
    EXPECT_TRUE(again.m_showFillReservoir);
    std::string log;
    ASSERT_TRUE(platform::ReadTextFile(platform::JoinPath(dir_, "pressKeyLog.txt"), log));
    // SKIP goes on through the same path as NEXT, so NEXT's line appears in the log.
    EXPECT_NE(log.find("Clicked NEXT button."), std::string::npos);
}

}  // namespace
