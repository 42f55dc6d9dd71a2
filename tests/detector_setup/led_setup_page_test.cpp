// The LED Setup page's apply refuses bad settings before it writes
// anything, names each refusal once, and leaves the page where it is.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "detector_setup/led_setup_page.h"
#include "pages/navigation_table.h"
#include "platform/file_system.h"
#include "shell/nav_buttons.h"
#include "tests/support/qt_app.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_page_context.h"

namespace {

// Runs LedSetupPage's apply and navigation code against a view that records the messages and the
// slider value and draws nothing. Each test takes a PageContext over a scratch folder, types texts
// into the page, then looks at three results: the messages shown, the settings files on disk and
// the page requests. The callback given to the page runs its work at once, so what the page posts
// through it is finished before the checks.
class FakeView : public LedSetupView {
public:
    std::optional<double> slider = 10;
    std::vector<std::string> messages;
    void ShowFields(const LedSetupFields&) override {}
    void ConfigureSlider(double value, double, int) override {
        // An empty slider stays empty, otherwise a page that configures its slider would bring
        // back the on-time that the "no on-time" case has taken away.
        if (slider) slider = value;
    }
    void SetSliderValue(double value, bool) override { slider = value; }
    std::optional<double> SliderValue() override { return slider; }
    void ShowReadings(const led_setup::ReadingCells&) override {}
    void ShowLabels(const led_setup::LedColumnLabels&, const led_setup::ReadingHints&, bool, bool) override {}
    void ArmTimer() override {}
    void Repaint() override {}
    int Message(const std::string& caption, const std::string& text, unsigned) override {
        messages.push_back(caption + ": " + text);
        return 1;
    }
};

class LedSetupPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureQtApp();
        dir_ = TestScratchDir();
        // The folder is emptied first, because a prefs.cfg left by an earlier run would make
        // Written() true before the page has done anything.
        platform::RemoveFolderTree(dir_);
        ASSERT_TRUE(platform::MakeFolders(dir_));
        RunHeader header;
        header.userName = "Ann";
        services_.header = header;
    }
    // Either file counts as a write. The second path holds "Ann" because SetUp puts that user name
    // in the header.
    bool Written() const {
        return platform::FileExists(platform::JoinPath(dir_, "prefs.cfg")) ||
               platform::FileExists(platform::JoinPath(dir_, "Users/Ann/settings.txt"));
    }
    std::string dir_;
    TestPageServices services_;
    FakeView view_;
};

}  // namespace

TEST_F(LedSetupPageTest, EveryCheckRunsBeforeAnythingIsWritten) {
    // Each of the first four cases spoils one setting and the last spoils none, so with all
    // settings valid the refusal comes from the missing detector.
    const struct {
        const char* name;
        const char* integration;
        const char* average;
        bool slider;
        const char* message;
    } cases[] = {
        {"integration above 510", "512", "1", true, "Error: Error, integration time must be 510 ms or less.\n"},
        {"no averaging count", "100", "0", true,
         "Error: Invalid number of samples to average. Must be at least 1 and less than or equal to 500."},
        {"averaging above 500", "100", "501", true,
         "Error: Invalid number of samples to average. Must be at least 1 and less than or equal to 500."},
        {"no on-time", "100", "1", false, "Error: Invalid LED1 On Time."},
        {"no detector", "100", "1", true, "Error: Error, could not access Tamsel."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PageContext context = services_.Context(dir_);
        LedSetupPage page(context, view_, [](std::function<void()> fn) { fn(); });
        view_.messages.clear();
        view_.slider = c.slider ? std::optional<double>(10) : std::nullopt;
        page.OnIntegrationText(c.integration);
        page.OnAverageText(c.average);
        EXPECT_FALSE(page.ApplyScanSettings(false));
        ASSERT_EQ(view_.messages.size(), 1u);
        EXPECT_EQ(view_.messages[0], c.message);
        EXPECT_FALSE(Written());
        // The quiet call must refuse as well, but the count stays at the one message of the loud
        // call.
        EXPECT_FALSE(page.ApplyScanSettings(true));
        EXPECT_EQ(view_.messages.size(), 1u) << "quiet";
    }
}

TEST_F(LedSetupPageTest, AnExitWhoseApplyFailsStaysExceptMode) {
    PageContext context = services_.Context(dir_);
    LedSetupPage page(context, view_, [](std::function<void()> fn) { fn(); });
    // These are the values of the "no detector" case above, so each apply below fails for want of
    // a detector and not because of a setting.
    page.OnIntegrationText("100");
    page.OnAverageText("1");
    for (int button : {CNavButtons::kScan, CNavButtons::kAuto, CNavButtons::kGraph, CNavButtons::kZero,
                       CNavButtons::kNext, CNavButtons::kPreRun})
        page.Navigate(button);
    EXPECT_TRUE(services_.requests.empty());
    page.Navigate(CNavButtons::kMode);
    EXPECT_EQ(services_.requests, std::vector<int>{PAGE_MODE});
    // The exits above are refused, so the targets are read from the navigation table itself.
    EXPECT_EQ(FindNavRoute(PAGE_LED_SETUP, CNavButtons::kNext)->next, PAGE_ZERO);
    EXPECT_EQ(FindNavRoute(PAGE_LED_SETUP, CNavButtons::kRestart)->next, PAGE_USER);
}
