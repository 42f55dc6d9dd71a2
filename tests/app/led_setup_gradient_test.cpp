// The gradient LED Setup shows is the one the run scans, on every showing:
// the shipped Demo user keeps fractions (20 x 2 mm) only for single UV, so a
// dual-UV run of the Demo folder scans the whole stroke (prefs.cfg's maxdist
// less the rotor's top of tube). The user walks from the program's start,
// sets the LEDs on the MODE page with the mouse, looks at LED Setup, goes
// back with Page Up, comes again with MODE's NEXT, and walks on through SCAN
// SETUP, whose gradient is then compared with what was shown.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <string>
#include <vector>

#include "detector_setup/led_setup_tamsel_dlg.h"
#include "pages/page_code.h"
#include "platform/c_locale.h"
#include "shell/control_id.h"
#include "tests/app/program_session.h"
#include "tests/support/scan_user.h"
#include "tests/support/ui_events.h"
#include "workflow/mode_page_presets.h"
#include "workflow/scan_setup_dlg.h"
#include "workflow/summary_info_dlg.h"

namespace {

constexpr int kTimeToScanEdit = 1625;
constexpr int kPointsEdit = 1627;

struct GradientCase {
    const char* name;
    bool led2OnVisit[2];  // LED2 ticked on the first and on the second MODE visit
    double shown[2];      // mm LED Setup shows after each
};

void PrintTo(const GradientCase& c, std::ostream* os) { *os << c.name; }

// What one LED Setup showing told the user.
struct Shown {
    std::string timeLabel, pointsLabel, timeText, pointsText;
};

class LedSetupGradient : public ProgramSessionTest, public ::testing::WithParamInterface<GradientCase> {
protected:
    static std::string LabelStarting(QWidget& page, const char* start) {
        for (QLabel* label : page.findChildren<QLabel*>())
            if (label->text().startsWith(start)) return label->text().toStdString();
        return {};
    }
    static std::string EditText(QWidget& page, int id) {
        auto* edit = qobject_cast<QLineEdit*>(shell::FindControl(&page, id));
        return edit ? edit->text().toStdString() : "(no edit)";
    }
};

TEST_P(LedSetupGradient, ShowsTheGradientTheRunScansOnEveryShowing) {
    const GradientCase& c = GetParam();
    auto user = std::make_unique<ScanUser>(folder_, "run.csv", 180000);
    int modeVisits = 0;
    onModePage_ = [&](CSummaryInfoDlg& mode) {
        const bool wanted = c.led2OnVisit[std::min(modeVisits++, 1)];
        auto* led2 = mode.ControlAs<QAbstractButton>(mode_ids::kLed2Box);
        ASSERT_NE(led2, nullptr);
        ASSERT_TRUE(led2->isVisible() && led2->isEnabled());
        if (led2->isChecked() != wanted) ui_events::Click(led2, led2->rect().center());
        EXPECT_EQ(led2->isChecked(), wanted);
        walkHooked_ = nullptr;  // LED Setup's hook runs again on the next showing
    };
    std::vector<Shown> shown;
    onWalkPage_[PAGE_LED_SETUP] = [&](FSDialog& page) {
        shown.push_back({LabelStarting(page, "Time to scan"), LabelStarting(page, "Data points per"),
                         EditText(page, kTimeToScanEdit), EditText(page, kPointsEdit)});
        if (shown.size() > 1) return;  // on by the walk's NEXT
        // Back to MODE with Page Up; the walk takes MODE again from there.
        QWidget* focus = page.focusWidget();
        ASSERT_NE(focus, nullptr);
        modePageLeft_ = false;
        ui_events::KeyDown(focus, Qt::Key_PageUp);
        ui_events::KeyUp(focus, Qt::Key_PageUp);
        EXPECT_TRUE(GuiWait([&] { return !page.isVisible(); }, 30000)) << "Page Up leaves LED Setup";
    };
    std::string scanStop, scanStart;
    onWalkPage_[PAGE_SCAN_SETUP] = [&](FSDialog& page) {
        auto* scan = dynamic_cast<CScanSetupDlg3*>(&page);
        ASSERT_NE(scan, nullptr);
        scanStop = scan->Page().Text(ScanSetupPage::kStop);
        scanStart = scan->Page().Text(ScanSetupPage::kStart);
    };
    ASSERT_TRUE(StartProgram()) << ::testing::PrintToString(user->boxes);
    ASSERT_EQ(shown.size(), 2u) << WalkLog();
    EXPECT_EQ(modeVisits, 2) << WalkLog();

    // The Demo user: 1.0 mm/s, 10 data points per mm (none stored).
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i == 0 ? "first showing" : "second showing");
        const double mm = c.shown[i];
        EXPECT_EQ(shown[i].timeLabel, platform::CFormat("Time to scan %.1f mm gradient", mm));
        EXPECT_EQ(shown[i].pointsLabel, platform::CFormat("Data points per %.1f mm gradient", mm));
        EXPECT_EQ(shown[i].timeText, platform::CFormat("%.2f", mm / 1.0 / 60.0));
        EXPECT_EQ(shown[i].pointsText, platform::CFormat("%d", static_cast<int>(mm * 10 + 0.5)));
    }
    // What was shown last is the gradient SCAN SETUP offers the run: from
    // the tube's top (the Demo user starts at 0) to its stop.
    EXPECT_EQ(scanStart, "0.00");
    EXPECT_EQ(scanStop, platform::CFormat("%.2f", c.shown[1]));
}

// maxdist 90 less the rotor's 32.2 mm to the top of the tube: 57.8 mm.
INSTANTIATE_TEST_SUITE_P(
    Modes, LedSetupGradient,
    ::testing::Values(GradientCase{"DualUvFromTheFirstVisit", {true, true}, {57.8, 57.8}},
                      GradientCase{"SingleUvThenDualUv", {false, true}, {40.0, 57.8}},
                      GradientCase{"SingleUvBothVisits", {false, false}, {40.0, 40.0}}),
    [](const ::testing::TestParamInfo<GradientCase>& info) { return std::string(info.param.name); });

}  // namespace
