// SCAN SETUP with the controller unplugged, in the program as app/ builds
// it against the simulated station: every way off the page (RESTART, NEXT,
// SHUTDOWN and the close box) leaves within a few seconds, the settings
// saved on disk; the only box is the one that says the connection was lost
// (no setup-mode error, no wait window, no repower help for a controller
// that is simply unplugged). Plugged in again, the program is back on its
// own and the next START gives the controller the run the page saved.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QPointer>
#include <QTimer>

#include "graphpage/run/connection_watch.h"
#include "instrument/controller_packet.h"
#include "instrument_dialogs/reset_frac_power_dlg.h"
#include "pages/page_code.h"
#include "platform/clock.h"
#include "shell/fs_dialog.h"
#include "shell/my_led.h"
#include "shell/nav_buttons.h"
#include "tests/app/program_session.h"
#include "tests/support/modal_driver.h"
#include "tests/support/nav_click.h"
#include "tests/support/scan_user.h"
#include "tests/support/ui_events.h"
#include "workflow/scan_setup_dlg.h"

namespace {

using F = ScanSetupPage;
using station_sim::SimDevice;

// A way off the page: a bar button, or (0) the window's close box.
struct Route {
    const char* name;
    int button;
    int nextPage;  // the page it leads to (-1: the program ends)
};

void PrintTo(const Route& r, std::ostream* os) { *os << r.name; }

constexpr uint32_t kLeaveWithinMs = 5000;
constexpr const char* kLossBox = "Error: Error, lost the connection to the Zurizidodozi ZUR.";

class ScanSetupUnplugged : public ProgramSessionTest, public ::testing::WithParamInterface<Route> {
protected:
    void TearDown() override {
        others_.reset();
        user_.reset();
        ProgramSessionTest::TearDown();
    }

    // The user answers boxes (OK, YES); any other modal window is noted
    // and closed: the repower help, a wait window.
    void Connect() {
        user_ = std::make_unique<ScanUser>(folder_, "run.csv", 120000);
        others_ = std::make_unique<ModalDriver>(
            [this](QWidget* w) {
                auto* dialog = qobject_cast<QDialog*>(w);
                if (!dialog) return;
                if (dynamic_cast<instrument::CResetFracPowerDlg*>(w))
                    others.push_back("Repower Fractionator");
                else if (dialog->windowTitle() == "Please wait")
                    others.push_back("Please wait");
                else
                    return;
                dialog->reject();
            },
            120000);
        ASSERT_TRUE(StartProgram()) << ::testing::PrintToString(user_->boxes);
    }

    std::unique_ptr<ScanUser> user_;
    std::unique_ptr<ModalDriver> others_;
    std::vector<std::string> others;
};

}  // namespace

TEST_P(ScanSetupUnplugged, EveryRouteLeavesAndTheNextStartSendsWhatCouldNotBeSent) {
    const Route route = GetParam();
    ASSERT_NO_FATAL_FAILURE(Connect());
    const int controller = Index(SimDevice::Controller);
    const size_t boxesBefore = user_->boxes.size();
    QPointer<CScanSetupDlg3> onPage;
    uint32_t pressed = 0, leftAfterMs = 0;
    bool told = false, left = false, replugged = false;
    // Watches the page go (from any loop, a modal page's too) and then
    // plugs the controller in again.
    QTimer leave;
    QObject::connect(&leave, &QTimer::timeout, [&] {
        if (!pressed || left || (onPage && onPage->isVisible())) return;
        left = true;
        leftAfterMs = platform::TimeMs() - pressed;
        replugged = sim_->Replug(controller);
    });
    leave.start(10);
    auto act = [&](CScanSetupDlg3& page) {
        onPage = &page;
        ASSERT_TRUE(ui_events::TypeInto(page.Edit(F::kDistance), "2.5"));
        ASSERT_TRUE(sim_->Unplug(controller));
        // The loss is told while the page is up, and answered.
        told = GuiWait(
            [&] { return user_->BoxesStartingWith(kLossBox) == 1 && QApplication::activeModalWidget() == &page; },
            10000);
        pressed = platform::TimeMs();
        if (route.button)
            ASSERT_TRUE(ClickBar(page.NavButtons(), route.button));
        else
            page.close();
    };

    if (route.nextPage == PAGE_USER) {
        // RESTART from the GRAPH page's bar, the walk to SCAN SETUP; there
        // RESTART again with the controller unplugged, and the walk on
        // once it is back.
        int visits = 0;
        onWalkPage_[PAGE_SCAN_SETUP] = [&](FSDialog& shown) {
            if (++visits == 1) act(dynamic_cast<CScanSetupDlg3&>(shown));
        };
        onUserPage_ = [&](CIntroDlg&) {
            // The second visit may come before the watch saw SCAN SETUP go.
            if (!pressed) return;
            GuiWait([&] { return left; }, 30000);
            GuiWait([&] { return page_->Connection()->IsConnected(); }, 30000);
            modePageLeft_ = false;  // the walk goes through MODE again
        };
        ASSERT_TRUE(RestartWalk()) << ::testing::PrintToString(user_->boxes);
        EXPECT_EQ(visits, 2) << WalkLog();
    } else {
        ASSERT_TRUE(OnModalPage<CScanSetupDlg3>(
            PAGE_SCAN_SETUP,
            [&](CScanSetupDlg3& page) {
                act(page);
                GuiWait([&] { return left; }, 60000);
            },
            150000));
    }
    EXPECT_TRUE(told) << ::testing::PrintToString(user_->boxes);
    EXPECT_TRUE(left);
    EXPECT_TRUE(replugged);
    EXPECT_LT(leftAfterMs, kLeaveWithinMs) << "the way off the page waited on the unplugged controller";

    if (route.nextPage < 0) {
        EXPECT_TRUE(GuiWait([&] { return page_->IsQuitting(); }, 10000));
    } else {
        // Back by itself, asking nothing.
        EXPECT_TRUE(GuiWait([&] { return page_->Connection()->IsConnected(); }, 30000));
        // The page's distance is the run's, controller or not.
        const std::optional<Em1Settings> run = page_->Run().RunParameters();
        ASSERT_TRUE(run.has_value());
        EXPECT_DOUBLE_EQ(run->fraction_distance, 2.5) << "saved";
        if (route.nextPage == PAGE_PRE_RUN) {
            WalkOn(true);
            ASSERT_TRUE(WaitWalkDone()) << ::testing::PrintToString(user_->boxes);
        } else if (route.nextPage == PAGE_SHUTDOWN) {
            EXPECT_TRUE(GuiWait(
                [&] {
                    QWidget* shown = page_->PageObject(route.nextPage);
                    return shown && shown->isVisible() && !QApplication::activeModalWidget();
                },
                20000));
        }
        if (route.nextPage != PAGE_SHUTDOWN) {
            // The next START gives the controller the run's distance.
            PressKey(Qt::Key_F1);
            ASSERT_TRUE(GuiWait([&] { return page_->Hosts().IsRecording(); }, 90000))
                << ::testing::PrintToString(user_->boxes);
            EXPECT_EQ(sim_->Controller().settings.uiScanDist,
                      instrument::EncodeScanDistance(run->total_distance).value_or(0));
            ClickStop();
            ASSERT_TRUE(GuiWait([&] { return page_->Scan().IsRunEnded() && !page_->Scan().IsBusy(); }, 90000));
        }
    }
    // One box for the pull: the one that says what happened.
    std::vector<std::string> errors;
    for (size_t i = boxesBefore; i < user_->boxes.size(); ++i)
        if (user_->boxes[i].rfind("Error", 0) == 0) errors.push_back(user_->boxes[i]);
    ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(user_->boxes);
    EXPECT_EQ(errors[0].rfind(kLossBox, 0), 0u) << errors[0];
    EXPECT_TRUE(others.empty()) << ::testing::PrintToString(others);
}

INSTANTIATE_TEST_SUITE_P(Routes, ScanSetupUnplugged,
                         ::testing::Values(Route{"Restart", CNavButtons::kRestart, PAGE_USER},
                                           Route{"Next", CNavButtons::kNext, PAGE_PRE_RUN},
                                           Route{"Shutdown", CNavButtons::kShutdown, PAGE_SHUTDOWN},
                                           Route{"CloseBox", 0, -1}),
                         [](const ::testing::TestParamInfo<Route>& info) { return info.param.name; });

namespace {

// The page's status lamp as drawn: its centre is the light.
enum class Lamp { kNone, kRed, kGreen };

Lamp LampShown(FSDialog& page) {
    CMyLED* lamp = page.StatusLamp();
    if (!lamp || !lamp->isVisible()) return Lamp::kNone;
    const QImage picture = lamp->grab().toImage();
    const QColor centre = picture.pixelColor(picture.width() / 2, picture.height() / 2);
    if (centre.green() > 200 && centre.red() < 60) return Lamp::kGreen;
    if (centre.red() > 200 && centre.green() < 60) return Lamp::kRed;
    return Lamp::kNone;
}

class LampAfterReplug : public ScanSetupUnplugged {};

}  // namespace

// The cable pulled and put back while a page whose detector streams is up
// (LED Setup streams itself): the page's lamp goes red with the loss and
// green again once the controller answers, on that page, not only on the
// next.
TEST_F(LampAfterReplug, TheLampOfThePageUpFollowsTheControllerBack) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    const int controller = Index(SimDevice::Controller);
    Lamp before = Lamp::kNone, lost = Lamp::kNone, back = Lamp::kNone;
    bool told = false, reconnected = false;
    ASSERT_TRUE(OnModalPage<FSDialog>(
        PAGE_LED_SETUP,
        [&](FSDialog& page) {
            GuiWait([&] { return LampShown(page) == Lamp::kGreen; }, 10000);
            before = LampShown(page);
            ASSERT_TRUE(sim_->Unplug(controller));
            told = GuiWait(
                [&] { return user_->BoxesStartingWith(kLossBox) == 1 && QApplication::activeModalWidget() == &page; },
                10000);
            lost = LampShown(page);
            ASSERT_TRUE(sim_->Replug(controller));
            reconnected = GuiWait([&] { return page_->Connection()->IsConnected(); }, 30000);
            GuiWait([&] { return LampShown(page) == Lamp::kGreen; }, 20 * ConnectionWatch::kCheckMs);
            back = LampShown(page);
        },
        150000));
    EXPECT_EQ(before, Lamp::kGreen) << "the detector streams";
    EXPECT_TRUE(told) << ::testing::PrintToString(user_->boxes);
    EXPECT_EQ(lost, Lamp::kRed);
    EXPECT_TRUE(reconnected);
    EXPECT_EQ(back, Lamp::kGreen) << "the lamp stayed off on the page where the cable came back";
    EXPECT_TRUE(others.empty()) << ::testing::PrintToString(others);
}
