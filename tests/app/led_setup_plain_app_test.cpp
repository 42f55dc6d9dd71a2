// The LED Setup page of a station whose controller has no detector board,
// in the program as app/ builds it against the simulator: the page shows
// the controller's counts live (a saturated one blinks), REFRESH works out
// the pulse time and sends the settings packet, the pC choice is stored as
// pcpotval and shown again on the next visit, a controller that echoes
// nothing gets six sends and the error, the close box asks before the
// program ends, and SCAN SETUP pressed while the page still sends its
// settings leaves it without a poll behind. Screenshots of the page with live counts go to the test
// output folder, at the window sizes the program offers.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <chrono>
#include <thread>

#include "data/rotor_table.h"
#include "detector_setup/led_setup_plain_dlg.h"
#include "pages/page_code.h"
#include "instrument/controller_packet.h"
#include "platform/c_locale.h"
#include "platform/file_system.h"
#include "shell/big_msg_box_dlg.h"
#include "shell/control_id.h"
#include "shell/filedata.h"
#include "shell/user_folders.h"
#include "tests/app/program_session.h"
#include "tests/support/layout_check.h"
#include "tests/support/modal_driver.h"
#include "tests/support/scan_user.h"
#include "tests/support/ui_events.h"
#include "workflow/scan_setup_dlg.h"
#include "workflow/summary_info_dlg.h"

namespace {

class PlainLedSetupProgram : public ProgramSessionTest {
protected:
    void TearDown() override {
        user_.reset();
        ProgramSessionTest::TearDown();
    }

    // Live counts: the status posts go on arriving.
    static bool CountsArrive(CLEDSetupDlg& page, int more = 2) {
        const int before = page.Page().StatusPosts();
        return GuiWait([&] { return page.Page().StatusPosts() >= before + more; }, 10000);
    }

    // The user picks an entry of a list with the keyboard: the first, then
    // down to the one wanted.
    static void Pick(QComboBox* list, int index) {
        ASSERT_TRUE(list->isVisible() && list->isEnabled());
        list->setFocus();
        ui_events::KeyDown(list, Qt::Key_Home);
        for (int i = 0; i < index; ++i) ui_events::KeyDown(list, Qt::Key_Down);
        EXPECT_EQ(list->currentIndex(), index);
    }

    static void Press(QPushButton* button) {
        ASSERT_TRUE(button->isVisible() && button->isEnabled()) << button->text().toStdString();
        ui_events::Click(button, button->rect().center());
    }

    static void TypeSpeed(CLEDSetupDlg& page, const char* speed) {
        ASSERT_TRUE(ui_events::TypeInto(page.SpeedCombo()->lineEdit(), speed));
    }

    // Opens the page through the page switcher; act runs once its counts
    // show and the poll runs (its settings sent, also those of the refresh
    // a saturated first reading makes).
    bool OnPlainLedPage(const std::function<void(CLEDSetupDlg&)>& act, uint32_t maxMs) {
        return OnModalPage<CLEDSetupDlg>(PAGE_LED_SETUP, act, maxMs, [](CLEDSetupDlg& page) {
            return page.Page().StatusPosts() >= 1 && page.Page().IsPolling();
        });
    }

    bool BoxSeen(const std::string& text) const {
        for (const std::string& box : boxes_)
            if (box.find(text) != std::string::npos) return true;
        return false;
    }

    void KeepBoxes() {
        if (user_) boxes_.insert(boxes_.end(), user_->boxes.begin(), user_->boxes.end());
        user_.reset();
    }

    std::unique_ptr<ScanUser> user_;
    std::vector<std::string> boxes_;
};

}  // namespace

TEST_F(PlainLedSetupProgram, CountsRefreshAndSixSendsWithoutEcho) {
    ASSERT_TRUE(sim_->Unplug(sim_->PortIndex(station_sim::SimDevice::Detector)));
    user_ = std::make_unique<ScanUser>(folder_, "run.csv", 180000);
    ASSERT_TRUE(StartProgram()) << ::testing::PrintToString(user_->boxes);
    const int accepted = sim_->Controller().settingsPacketsAccepted;
    std::vector<std::string> layoutProblems;
    ASSERT_TRUE(OnPlainLedPage([&](CLEDSetupDlg& page) {
        EXPECT_TRUE(CountsArrive(page)) << "live counts " << page.Page().IsPolling();
        EXPECT_TRUE(page.Page().IsPolling());
        EXPECT_FALSE(page.Count(2)->isVisible()) << "channel B is hidden";
        EXPECT_EQ(page.Count(0)->text().toStdString(), std::to_string(page.Page().LastCounts()[0]));
        // The GRAPH page's latest sample holds the controller's counts.
        EXPECT_TRUE(GuiWait(
            [&] {
                const SampleRecord latest = page_->Intake().LatestSample();
                const auto counts = page.Page().LastCounts();
                return latest[kSlotSampleA] == counts[0] && latest[kSlotSourceA] == counts[1] &&
                       latest[kSlotSampleB] == counts[2] && latest[kSlotSourceB] == counts[3];
            },
            5000));
        // Time to scan and points: over the whole tube prefs.cfg keeps (maxdist).
        const double maxDist = ReadMaxDist(folder_);
        ASSERT_GT(maxDist, 0);
        const PlainLedSetupFields& fields = page.Page().Fields();
        EXPECT_EQ(fields.timeToScanLabel, platform::CFormat("Time to scan %.1f mm gradient", maxDist));
        EXPECT_EQ(fields.pointsLabel, platform::CFormat("Data points per %.1f mm gradient", maxDist));
        const double speed = std::stod(page.SpeedCombo()->currentText().toStdString());
        EXPECT_EQ(fields.timeToScanText, platform::CFormat("%.2f", maxDist / speed / 60.0));
        EXPECT_EQ(fields.pointsText,
                  platform::CFormat("%d", static_cast<int>((10.0 + fields.perMmIndex) * maxDist + 0.5)));

        // The controller's channel A SOURCE stands above saturation: it
        // blinks (empty, then shown), the SAMPLE below it does not.
        ASSERT_GE(page.Page().LastCounts()[1], PlainLedSetupPage::kSaturated);
        ASSERT_LT(page.Page().LastCounts()[0], PlainLedSetupPage::kSaturated);
        bool sampleBlanked = false;
        auto watch = [&] {
            sampleBlanked = sampleBlanked || page.Count(0)->text().isEmpty();
            return false;
        };
        EXPECT_TRUE(GuiWait([&] { return watch() || page.Count(1)->text().isEmpty(); }, 5000)) << "blinks off";
        EXPECT_TRUE(GuiWait([&] { return watch() || !page.Count(1)->text().isEmpty(); }, 5000)) << "and on";
        EXPECT_FALSE(sampleBlanked);

        // REFRESH at 0.2 mm/s and 20 per mm: a 250 ms pulse, sent.
        Pick(page.PerMmList(), 10);  // the samples handler sets the speed: type it after
        TypeSpeed(page, "0.20");
        Press(page.RefreshButton());
        EXPECT_EQ(page.PulseCombo()->currentText(), "250");
        EXPECT_GT(sim_->Controller().settingsPacketsAccepted, accepted);
        EXPECT_EQ(sim_->Controller().settings.uiIntegrationTime, 250);
        EXPECT_EQ(sim_->Controller().settings.iScanSpeed, 19);
        EXPECT_TRUE(page.Page().IsPolling()) << "polling again";

        // 1.00 mm/s goes out as 99 hundredths; at 20 per mm the pulse is
        // held to the shortest, 60 ms.
        TypeSpeed(page, "1.00");
        Press(page.RefreshButton());
        EXPECT_EQ(page.PulseCombo()->currentText(), "60");
        EXPECT_EQ(sim_->Controller().settings.iScanSpeed, 99);
        EXPECT_EQ(sim_->Controller().settings.uiIntegrationTime, 60);

        // pC "200": its gain byte goes out at once, REFRESH stores it.
        Pick(page.PcList(), 3);
        EXPECT_EQ(sim_->Controller().settings.ucATODGain, 4);
        EXPECT_TRUE(page.Page().IsPolling());
        Press(page.RefreshButton());
        EXPECT_TRUE(CountsArrive(page));

        for (const QSize& size : PageSizes()) {
            ShowAtSize(page, size);
            // Counts shown, not in their blank blink phase.
            GuiWait([&] { return !page.Count(1)->text().isEmpty(); }, 3000);
            const std::string name = std::to_string(size.width()) + "x" + std::to_string(size.height());
            page.grab().save(
                QString::fromStdString(platform::JoinPath(TEST_OUTPUT_DIR, "led_setup_plain_" + name + ".png")));
            for (const std::string& p : layout_check::LayoutProblems(page, name)) layoutProblems.push_back(p);
        }
        // The controller was left in its main menu (its own keys): Escape
        // takes it back to its setup menu.
        sim_->SetMenuState(instrument::VEK_MAIN);
        ui_events::KeyDown(page.focusWidget() ? page.focusWidget() : &page, Qt::Key_Escape);
        EXPECT_FALSE(page.isVisible());
        EXPECT_EQ(sim_->Controller().menuState, instrument::VEK_SETUP);
    }, 60000)) << ::testing::PrintToString(user_->boxes);
    std::string all;
    for (const std::string& p : layoutProblems) all += p + "\n";
    EXPECT_TRUE(layoutProblems.empty()) << all;
    {
        filedata prefs(platform::JoinPath(folder_, "prefs.cfg"));
        EXPECT_EQ(prefs.GetDouble("[scan]", "sampleinterval"), 60);
        EXPECT_EQ(prefs.GetDouble("[scan]", "speed"), 1.0);
        EXPECT_EQ(prefs.GetInt("[scan]", "pcpotval"), 3) << "\"200\"";
        filedata user(GetUserSettingsPath(folder_, "Demo"));
        EXPECT_EQ(user.GetInt("[scan]", "pcpotval"), 3);
        EXPECT_EQ(user.GetDouble("[user_settings]", "scanspeed"), 1.0);
    }

    // The next visit shows "200" again and polls again.
    ASSERT_TRUE(OnPlainLedPage([&](CLEDSetupDlg& page) {
        EXPECT_EQ(page.PcList()->currentText(), "200");
        EXPECT_TRUE(CountsArrive(page));
        // The pC list's frame blinks red; a screenshot in its red phase.
        EXPECT_TRUE(GuiWait([&] { return page.BlinkPhase() && !page.Count(0)->text().isEmpty(); }, 3000));
        page.repaint();
        page.grab().save(QString::fromStdString(platform::JoinPath(TEST_OUTPUT_DIR, "led_setup_plain_blink.png")));

        // A controller that drops the settings never echoes them: six
        // sends, then the error.
        sim_->WrongEcho(sim_->PortIndex(station_sim::SimDevice::Controller), 100);
        const int rejected = sim_->Controller().settingsPacketsRejected;
        TypeSpeed(page, "0.20");
        Press(page.RefreshButton());
        EXPECT_EQ(sim_->Controller().settingsPacketsRejected - rejected, 6);
        EXPECT_FALSE(page.Page().IsPolling()) << "a failed apply leaves the poll stopped";
        sim_->WrongEcho(sim_->PortIndex(station_sim::SimDevice::Controller), 0);

        // The close box asks; NO keeps the page.
        KeepBoxes();
        std::vector<std::string> asked;
        bool yes = false;
        ModalDriver answer([&](QWidget* w) {
            if (auto* box = qobject_cast<CBigMsgBoxDlg*>(w)) {
                asked.push_back(box->m_text);
                (yes ? box->FirstButton() : box->SecondButton())->click();
            }
        });
        page.close();
        EXPECT_TRUE(page.isVisible());
        EXPECT_FALSE(page_->IsQuitting());
        // YES ends the program.
        yes = true;
        page.close();
        EXPECT_FALSE(page.isVisible());
        EXPECT_EQ(asked, (std::vector<std::string>{"Are you sure you wish to exit?", "Are you sure you wish to exit?"}));
    }, 90000)) << ::testing::PrintToString(boxes_);
    EXPECT_TRUE(page_->IsQuitting());
    {
        filedata prefs(platform::JoinPath(folder_, "prefs.cfg"));
        EXPECT_EQ(prefs.GetDouble("[scan]", "speed"), 0.2) << "a failed send keeps what was written";
    }
    EXPECT_TRUE(BoxSeen("Error sending updated info to Zurizidodozi ZUR.")) << ::testing::PrintToString(boxes_);
}

// The user presses SCAN SETUP the moment the page shows, while the settings
// it sends on showing still wait for a controller that has stalled: the page
// leaves to SCAN SETUP once both sends are through, starts no poll behind
// it, and the walk goes on to the GRAPH page. The next visit reads counts.
TEST_F(PlainLedSetupProgram, ScanSetupPressedWhileTheSettingsGoOutLeavesThePage) {
    ASSERT_TRUE(sim_->Unplug(sim_->PortIndex(station_sim::SimDevice::Detector)));
    user_ = std::make_unique<ScanUser>(folder_, "run.csv", 180000);
    ASSERT_TRUE(StartProgram()) << ::testing::PrintToString(user_->boxes);

    const int controller = sim_->PortIndex(station_sim::SimDevice::Controller);
    // The controller stalls as the user leaves MODE: the LED Setup page's
    // first send waits for it.
    onModePage_ = [&](CSummaryInfoDlg&) { sim_->Stall(controller, 2500); };
    bool pressed = false;
    QPointer<CLEDSetupDlg> left;
    const auto early = WhenModalShows<CLEDSetupDlg>(
        pressed,
        [&](CLEDSetupDlg& page) {
            left = &page;
            QPushButton* scan = nullptr;
            for (QPushButton* button : page.findChildren<QPushButton*>())
                if (button->text().startsWith("SCAN SETUP")) scan = button;
            ASSERT_NE(scan, nullptr);
            Press(scan);
            EXPECT_FALSE(page.isVisible()) << "left once the settings went out";
        },
        20,
        // Showing: its fields filled, its settings on their way, no counts yet.
        [](CLEDSetupDlg& page) { return !page.Page().Fields().speedText.empty() && page.Page().StatusPosts() == 0; });
    onWalkPage_[PAGE_SCAN_SETUP] = [&](FSDialog& page) {
        auto* scan = dynamic_cast<CScanSetupDlg3*>(&page);
        ASSERT_NE(scan, nullptr);
        using F = ScanSetupPage;
        for (const auto& [field, text] : {std::pair{F::kMaxVolume, "1.5"}, std::pair{F::kTubing, "50"},
                                          std::pair{F::kStop, "32"}, std::pair{F::kDistance, "4"},
                                          std::pair{F::kNumber, "8"}})
            if (QLineEdit* edit = scan->Edit(field); edit->isVisible() && edit->text().isEmpty()) {
                EXPECT_TRUE(ui_events::TypeInto(edit, text)) << field;
            }
    };
    ASSERT_TRUE(RestartWalk()) << ::testing::PrintToString(user_->boxes);
    EXPECT_TRUE(pressed);
    if (left) {
        EXPECT_FALSE(left->Page().IsPolling()) << "no poll behind the visit that ended";
        EXPECT_EQ(left->Page().StatusPosts(), 0);
    }
    EXPECT_TRUE(page_->Hosts().IsDeviceReaderRunning());
    // (The unplugged detector has its own messages.)
    for (const std::string& box : user_->boxes)
        for (const char* failed : {"setup mode", "setup data", "Error sending", "Error trying", "scan distance"})
            EXPECT_EQ(box.find(failed), std::string::npos) << box;

    // The next visit shows the controller's counts.
    onModePage_ = nullptr;
    ASSERT_TRUE(OnPlainLedPage([&](CLEDSetupDlg& page) {
        EXPECT_TRUE(CountsArrive(page));
        ui_events::KeyDown(page.focusWidget() ? page.focusWidget() : &page, Qt::Key_Escape);
    }, 60000));
}

// Page Up on the page without the detector board is its USER button,
// also from a list that would take the key for a step through its items:
// the settings are applied and the MODE page comes.
TEST_F(PlainLedSetupProgram, PageUpLeadsToTheModePage) {
    ASSERT_TRUE(sim_->Unplug(sim_->PortIndex(station_sim::SimDevice::Detector)));
    user_ = std::make_unique<ScanUser>(folder_, "run.csv", 180000);
    ASSERT_TRUE(StartProgram()) << ::testing::PrintToString(user_->boxes);
    bool modeShown = false;
    const auto mode = WhenModalShows<CSummaryInfoDlg>(modeShown, [](CSummaryInfoDlg& page) { page.done(0); });
    int pcBefore = -1;
    ASSERT_TRUE(OnPlainLedPage([&](CLEDSetupDlg& page) {
        QComboBox* list = page.PcList();
        ASSERT_TRUE(list->isVisible() && list->isEnabled());
        // The page's window may become active a moment after it shows.
        ASSERT_TRUE(GuiWait(
            [&] {
                page.activateWindow();
                list->setFocus();
                return QApplication::focusWidget() == list;
            },
            10000));
        pcBefore = list->currentIndex();
        ui_events::KeyDown(list, Qt::Key_PageUp);
        EXPECT_EQ(list->currentIndex(), pcBefore) << "the list kept its item";
        EXPECT_TRUE(GuiWait([&] { return !page.isVisible(); }, 20000)) << "the page was left";
    }, 60000));
    EXPECT_TRUE(GuiWait([&] { return modeShown; }, 20000)) << "the MODE page came";
}
