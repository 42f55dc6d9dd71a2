// The LED Setup page for the detector in the program as app/ builds it,
// against the simulated station whose counts follow the LED timing: the
// page streams live counts, the on-time slider changes the detector's
// on-time and with it the counts (up to saturation, drawn red), arrow steps
// within 2 s reach the detector once, and leaving stores the settings and
// sends them to the controller and the detector. Screenshots of the page in
// four detection modes and at saturation go to the test output folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QRadioButton>
#include <QPushButton>
#include <QLineEdit>
#include <QTimer>
#include <QToolTip>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "data/led_timing_settings.h"
#include "data/preset_run_file.h"
#include "detector_setup/choose_zero_cal_dlg.h"
#include "detector_setup/led_setup_packet.h"
#include "detector_setup/led_setup_tamsel_dlg.h"
#include "pages/page_code.h"
#include "instrument/detector_protocol.h"
#include "instrument/pelko_device.h"
#include "instrument/controller_packet.h"
#include "instrument_dialogs/reset_frac_power_dlg.h"
#include "platform/clock.h"
#include "platform/gui_post.h"
#include "platform/text_file.h"
#include "shell/big_msg_box_dlg.h"
#include "shell/fancy_slider.h"
#include "shell/nav_buttons.h"
#include "shell/filedata.h"
#include "shell/my_spin_button_ctrl.h"
#include "shell/window_sizer.h"
#include "tests/app/program_session.h"
#include "tests/support/layout_check.h"
#include "tests/support/modal_driver.h"
#include "tests/support/mode_number.h"
#include "tests/support/scan_user.h"
#include "tests/support/ui_events.h"
#include "workflow/mode_page.h"
#include "workflow/mode_page_presets.h"
#include "workflow/summary_info_dlg.h"

namespace {

using Cell = CLEDSetupTamselDlg::Cell;

class LedSetupProgram : public ProgramSessionTest {
protected:
    void TearDown() override {
        user_.reset();
        ProgramSessionTest::TearDown();
    }

    // The Demo user's detection mode (and LEDs) before the program reads them.
    void SetDemoMode(int mode, bool led1Off, bool led2Off, bool led3Off) {
        filedata demo(platform::JoinPath(folder_, "Users/Demo/settings.txt"));
        demo.SetInt("[user_settings]", "wavelength_type", mode + 1);
        demo.SetInt("[user_settings]", "led1_off", led1Off);
        demo.SetInt("[user_settings]", "led2_off", led2Off);
        demo.SetInt("[user_settings]", "led3_off", led3Off);
        // Above 340 nm LED2 excites fluorescence.
        demo.SetDouble("[user_settings]", "wavelength_chan_b", mode == 4 ? 470.0 : 280.0);
    }

    void Connect() {
        sim_->SetLedResponse(true);
        user_ = std::make_unique<ScanUser>(folder_, "run.csv", 180000);
        ASSERT_TRUE(StartProgram()) << ::testing::PrintToString(user_->boxes);
    }

    // Dim light: the auto-set walks many steps (the target near 90 ms).
    void ConnectInDimLight() {
        ASSERT_NO_FATAL_FAILURE(Connect());
        for (int channel : {0, 1}) sim_->SetChannelBaseline(channel, 100000);
    }

    // Opens the LED Setup page through the page switcher and runs act on it
    // once it shows; true once the page has gone again.
    bool OnLedPage(const std::function<void(CLEDSetupTamselDlg&)>& act, uint32_t maxMs = 120000) {
        return OnModalPage<CLEDSetupTamselDlg>(PAGE_LED_SETUP, act, maxMs);
    }
    // The same once the page shows the detector's readings: the settings it
    // sends on showing have gone out (a wait in act would hold that send).
    bool OnReadingLedPage(const std::function<void(CLEDSetupTamselDlg&)>& act, uint32_t maxMs = 120000) {
        return OnModalPage<CLEDSetupTamselDlg>(PAGE_LED_SETUP, act, maxMs, [](CLEDSetupTamselDlg& page) {
            return page.Page().PostedReadings() >= 1;
        });
    }

    // The user clicks Auto-set; back once the walk is under way.
    static void StartTheWalk(CLEDSetupTamselDlg& page) {
        QPushButton* button = page.AutoSetButton();
        ASSERT_TRUE(button->isVisible() && button->isEnabled());
        ui_events::Click(button, button->rect().center());
        ASSERT_TRUE(GuiWait([&] { return page.AutoSetProgress()->value() > 0; }, 20000)) << "the walk is under way";
    }

    // NEXT, as the user leaves the page (its settings applied, on to the
    // ZERO page); true once the page has gone.
    static bool LeaveByNext(CLEDSetupTamselDlg& page, uint32_t maxMs = 30000) {
        return ClickBar(page.NavButtons(), CNavButtons::kNext) && GuiWait([&] { return !page.isVisible(); }, maxMs);
    }

    static double Count(QLabel* label) {
        const std::string text = label->text().toStdString();
        const size_t colon = text.find(": ");
        return colon == std::string::npos ? -1 : std::stod(text.substr(colon + 2));
    }

    // Waits for a reading of sample A that satisfies ok; its count.
    static double WaitForSampleA(CLEDSetupTamselDlg& page, const std::function<bool(double)>& ok,
                                 uint32_t maxMs = 15000) {
        double seen = -1;
        GuiWait(
            [&] {
                seen = Count(page.Reading(Cell::kSampleA));
                return ok(seen);
            },
            maxMs);
        return seen;
    }

    int DetectorCommands(uint8_t command) const {
        int n = 0;
        for (const station_sim::TimedBytes& c : sim_->Detector().commands)
            if (!c.bytes.empty() && c.bytes[0] == command) ++n;
        return n;
    }

    static void Grab(QWidget& widget, const std::string& name) {
        widget.grab().save(QString::fromStdString(platform::JoinPath(TEST_OUTPUT_DIR, name)));
    }

    std::unique_ptr<ScanUser> user_;
};

}  // namespace

TEST_F(LedSetupProgram, CountsFollowTheOnTimeAndLeavingSendsTheSettings) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    const int accepted = sim_->Controller().settingsPacketsAccepted;
    ASSERT_TRUE(OnLedPage([&](CLEDSetupTamselDlg& page) {
        // The Demo user: 1.0 mm/s, 10 points per mm: 100 ms; LED1 on 4 ms.
        ASSERT_TRUE(GuiWait([&] { return page.Page().PostedReadings() >= 2; }, 20000)) << "live counts";
        EXPECT_EQ(page.Page().IntegrationMs(), 100);
        const double low = WaitForSampleA(page, [](double c) { return c > 0; });
        EXPECT_NEAR(low, 400000 * 0.4, 400000 * 0.05) << "4 ms of the 10 ms reference";
        EXPECT_FALSE(page.Reading(Cell::kSampleA)->palette().color(QPalette::WindowText) == QColor(255, 0, 0));

        // The slider as the user moves it: the detector takes it at once.
        page.Slider()->SetValue(20, true);
        EXPECT_TRUE(GuiWait([&] { return sim_->Detector().led1Ms == 20; }, 10000));
        const double brighter = WaitForSampleA(page, [](double c) { return c > 700000 && c < 900000; });
        EXPECT_NEAR(brighter, 800000, 40000);

        // Three arrow steps within 2 s: one send, 2 s after the last.
        const int before = DetectorCommands(instrument::PELKO_LED1_ON_TIME);
        uint32_t lastStep = 0;
        for (int i = 0; i < 3; ++i) {
            page.Page().StepOnTime(1);
            lastStep = platform::TimeMs();
            GuiWait([] { return false; }, 300);
        }
        EXPECT_TRUE(GuiWait([&] { return sim_->Detector().led1Ms == 26; }, 10000));
        GuiWait([] { return false; }, 1500);
        EXPECT_EQ(DetectorCommands(instrument::PELKO_LED1_ON_TIME), before + 1);
        for (const station_sim::TimedBytes& c : sim_->Detector().commands)
            if (c.bytes[0] == instrument::PELKO_LED1_ON_TIME && c.timeMs > lastStep)
                EXPECT_GE(c.timeMs - lastStep, 1900u) << "sent after the changes settled";

        // Past full scale the counts saturate and turn red.
        page.Slider()->SetValue(40, true);
        const double saturated = WaitForSampleA(page, [](double c) { return c >= 1044125; });
        EXPECT_GE(saturated, 1044125);
        GuiWait([] { return false; }, 200);
        EXPECT_EQ(page.Reading(Cell::kSampleA)->palette().color(QPalette::WindowText), QColor(255, 0, 0));
        page.resize(1150, 768);
        page.OnSize(FSDialog::kSizeMaximized, 1150, 768);
        platform::PumpEvents(200);
        Grab(page, "led_setup_saturation.png");

        EXPECT_TRUE(LeaveByNext(page));
    }));
    // The controller holds the page's settings packet, the detector its timing.
    const station_sim::ControllerRecord controller = sim_->Controller();
    EXPECT_GT(controller.settingsPacketsAccepted, accepted);
    EXPECT_EQ(controller.settings.ucDutyCycleA, 50);
    EXPECT_EQ(controller.settings.uiIntegrationTime, 60);
    EXPECT_EQ(controller.settings.iScanSpeed, led_setup::SpeedIndex(1.0));
    const station_sim::DetectorRecord detector = sim_->Detector();
    EXPECT_EQ(detector.led1Ms, 40);
    EXPECT_EQ(detector.sensitivity, 7);
    filedata demo(platform::JoinPath(folder_, "Users/Demo/settings.txt"));
    EXPECT_EQ(demo.GetDouble("[user_settings]", "led1ontime"), 40);
    EXPECT_EQ(demo.GetInt("[user_settings]", "sampleinterval"), 100);
    filedata prefs(platform::JoinPath(folder_, "prefs.cfg"));
    EXPECT_EQ(prefs.GetInt("[scan]", "sampleinterval"), 100);
    for (const std::string& box : user_->boxes) EXPECT_EQ(box.find("Error"), std::string::npos) << box;
}

TEST_F(LedSetupProgram, AnInvalidSpeedIsShownOnceTypingSettlesAndNothingIsWritten) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    const std::string userFile = platform::JoinPath(folder_, "Users/Demo/settings.txt");
    ASSERT_TRUE(OnLedPage([&](CLEDSetupTamselDlg& page) {
        ASSERT_TRUE(GuiWait([&] { return page.Page().PostedReadings() >= 1; }, 20000));
        std::string before;
        ASSERT_TRUE(platform::ReadFileBytes(userFile, before));
        const size_t boxes = user_->boxes.size();
        // Half-typed: "6", then "6.9"; nothing is applied while typing.
        page.SpeedCombo()->setEditText("6");
        GuiWait([] { return false; }, 500);
        page.SpeedCombo()->setEditText("6.9");
        GuiWait([] { return false; }, 1000);
        EXPECT_EQ(user_->boxes.size(), boxes) << "not while typing";
        ASSERT_TRUE(GuiWait([&] { return user_->boxes.size() > boxes; }, 10000)) << "the refusal is shown";
        EXPECT_NE(user_->boxes.back().find("Error, invalid piston speed."), std::string::npos) << user_->boxes.back();
        EXPECT_EQ(user_->boxes.size(), boxes + 1);
        std::string after;
        ASSERT_TRUE(platform::ReadFileBytes(userFile, after));
        EXPECT_EQ(after, before) << "nothing written";
        // NEXT with the invalid speed stays on the page.
        EXPECT_TRUE(ClickBar(page.NavButtons(), CNavButtons::kNext));
        EXPECT_TRUE(page.isVisible());
        page.SpeedCombo()->setCurrentIndex(19);  // 0.20
        GuiWait([] { return false; }, 2600);
        EXPECT_EQ(page.Page().IntegrationMs(), 500) << "0.2 mm/s and 10 per mm";
    }));
}

class LedSetupModes : public LedSetupProgram, public ::testing::WithParamInterface<int> {};

// The page in a detection mode with its diagram and live counts, and every
// text fits at the sizes the program offers.
TEST_P(LedSetupModes, PageWithItsDiagram) {
    const int mode = GetParam();
    SetDemoMode(mode, false, mode == 0, mode == 0 || mode == 2);
    ASSERT_NO_FATAL_FAILURE(Connect());
    std::vector<std::string> problems;
    ASSERT_TRUE(OnLedPage([&](CLEDSetupTamselDlg& page) {
        EXPECT_EQ(page.Page().DetectionMode(), ModeNumber(mode));
        EXPECT_TRUE(GuiWait([&] { return page.Page().PostedReadings() >= 2; }, 20000));
        std::vector<QSize> sizes;
        for (int index : {0, 1, 2})
            sizes.push_back({CWindowSizer::PresetWidth(index), CWindowSizer::PresetHeight(index)});
        sizes.push_back({1920, 1080});
        for (const QSize& size : sizes) {
            page.resize(size);
            page.OnSize(FSDialog::kSizeMaximized, size.width(), size.height());
            platform::PumpEvents(150);
            const std::string name = std::to_string(size.width()) + "x" + std::to_string(size.height());
            Grab(page, "led_setup_mode" + std::to_string(mode) + "_" + name + ".png");
            for (const std::string& p : layout_check::LayoutProblems(page, name)) problems.push_back(p);
        }
    }));
    std::string all;
    for (const std::string& p : problems) all += p + "\n";
    EXPECT_TRUE(problems.empty()) << problems.size() << " problems:\n" << all;
}

INSTANTIATE_TEST_SUITE_P(Modes, LedSetupModes, ::testing::Values(0, 2, 4, 7));

// The MODE page's NEXT opens the page; its own NEXT leads on to the ZERO page
// once the settings are applied, and the detector streams on.
TEST_F(LedSetupProgram, TheModePageLeadsToItAndNextLeadsToTheZeroPage) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    bool ledShown = false;
    const auto poll = WhenModalShows<CLEDSetupTamselDlg>(ledShown, [&](CLEDSetupTamselDlg& shown) {
        CLEDSetupTamselDlg* page = &shown;
        EXPECT_TRUE(GuiWait([&] { return page->Page().PostedReadings() >= 1; }, 20000));
        CNavButtons* bar = page->NavButtons();
        EXPECT_TRUE(bar && ClickBar(bar, CNavButtons::kNext));
    });
    ASSERT_TRUE(OnModalPage<CSummaryInfoDlg>(PAGE_MODE, [](CSummaryInfoDlg& mode) {
        ASSERT_NE(mode.NavButtons(), nullptr);
        EXPECT_TRUE(ClickBar(mode.NavButtons(), CNavButtons::kNext));
    }));
    auto zeroPageUp = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (dynamic_cast<CChooseZeroCalDlg*>(w) && w->isVisible()) return true;
        return false;
    };
    EXPECT_TRUE(GuiWait([&] { return ledShown && zeroPageUp(); }, 60000));
    EXPECT_TRUE(sim_->Detector().streaming);
    EXPECT_EQ(sim_->Detector().sensitivity, 7);
}

TEST_F(LedSetupProgram, AutoSetFindsTheOnTimeShowsItsProgressAndLeavingKeepsIt) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    ASSERT_TRUE(OnLedPage([&](CLEDSetupTamselDlg& page) {
        ASSERT_TRUE(GuiWait([&] { return page.Page().PostedReadings() >= 1; }, 20000)) << "live counts";
        EXPECT_FALSE(page.AutoSetProgress()->isVisible());
        page.AutoSetButton()->click();
        // The user answered the water check; the auto-set runs.
        EXPECT_TRUE(page.Page().IsAutoSetRunning());
        EXPECT_EQ(page.AutoSetButton()->text(), "Cancel");
        EXPECT_TRUE(GuiWait([&] { return page.AutoSetProgress()->value() > 0; }, 20000)) << "progress";
        EXPECT_TRUE(page.AutoSetProgress()->isVisible());
        Grab(page, "led_setup_auto_set_running.png");
        ASSERT_TRUE(GuiWait([&] { return !page.Page().IsAutoSetRunning(); }, 60000));
        EXPECT_EQ(page.AutoSetButton()->text(), "Auto-set");
        EXPECT_FALSE(page.AutoSetProgress()->isVisible());
        // 100 ms integration: 24 ms reaches the target at setting 7, one step back.
        EXPECT_EQ(sim_->Detector().led1Ms, 22);
        EXPECT_EQ(page.SliderValue(), 22);
        EXPECT_TRUE(GuiWait([&] { return page.Page().IsStreamRunning(); }, 5000)) << "streaming again";
        EXPECT_TRUE(LeaveByNext(page));
    }));
    EXPECT_EQ(sim_->Detector().led1Ms, 22);
    EXPECT_EQ(sim_->Detector().sensitivity, 7);
    bool success = false;
    for (const std::string& box : user_->boxes) {
        EXPECT_EQ(box.find("Error"), std::string::npos) << box;
        success = success || box == "Success: Auto-set on LED1 completed successfully.";
    }
    EXPECT_TRUE(success) << ::testing::PrintToString(user_->boxes);
}

// Pressing the Auto-set button while the auto-set walks cancels it: the
// button reads "Auto-set" at once and the end is a cancelled one (no box,
// the counts stream again); so too a press that comes after the walk has
// ended but before its end was handled. The page then still auto-sets to
// the end.
TEST_F(LedSetupProgram, TheAutoSetButtonCancelsTheWalkAlsoRightAfterItEnded) {
    ASSERT_NO_FATAL_FAILURE(ConnectInDimLight());
    ASSERT_TRUE(OnLedPage([&](CLEDSetupTamselDlg& page) {
        ASSERT_TRUE(GuiWait([&] { return page.Page().PostedReadings() >= 1; }, 20000)) << "live counts";
        QPushButton* button = page.AutoSetButton();
        for (const bool afterTheWalk : {false, true}) {
            SCOPED_TRACE(afterTheWalk ? "pressed after the walk ended" : "pressed mid-walk");
            ASSERT_TRUE(button->isVisible() && button->isEnabled());
            const size_t boxes = user_->boxes.size();
            ui_events::Click(button, button->rect().center());  // the water check is answered and the walk starts
            ASSERT_TRUE(page.Page().IsAutoSetRunning());
            EXPECT_EQ(button->text(), "Cancel");
            if (afterTheWalk) {
                // Not one event handled meanwhile: the worker's end waits in the queue.
                ASSERT_TRUE(WaitFor([&] { return !page.Page().IsAutoSetWorkerRunning(); }, 120000));
            } else {
                ASSERT_TRUE(GuiWait([&] { return page.AutoSetProgress()->value() > 0; }, 20000)) << "progress";
                ASSERT_TRUE(page.Page().IsAutoSetWorkerRunning()) << "still walking";
            }
            ASSERT_TRUE(button->isVisible() && button->isEnabled());
            ui_events::Click(button, button->rect().center());
            EXPECT_EQ(button->text(), "Auto-set");
            // Its end is handled once the worker has stopped (the click does not wait).
            EXPECT_TRUE(GuiWait([&] { return !page.Page().IsAutoSetRunning(); }, 5000));
            EXPECT_EQ(page.Page().LastAutoSetEnd(), led_setup::AutoSetEnd::kCancelled);
            EXPECT_FALSE(page.AutoSetProgress()->isVisible());
            EXPECT_TRUE(GuiWait([&] { return page.Page().IsStreamRunning(); }, 10000)) << "streaming again";
            GuiWait([] { return false; }, 500);  // a queued end changes nothing
            EXPECT_EQ(button->text(), "Auto-set");
            EXPECT_EQ(user_->boxes.size(), boxes + 1) << "the water check only: " << user_->boxes.back();
            EXPECT_EQ(page.SliderValue(), sim_->Detector().led1Ms) << "the slider shows the detector's on-time";
        }
        // And to the end: about 90 ms reaches the target, one step back.
        ui_events::Click(button, button->rect().center());
        ASSERT_TRUE(GuiWait([&] { return !page.Page().IsAutoSetRunning(); }, 120000));
        EXPECT_EQ(page.Page().LastAutoSetEnd(), led_setup::AutoSetEnd::kDone);
        EXPECT_EQ(button->text(), "Auto-set");
        EXPECT_NEAR(sim_->Detector().led1Ms, 88, 2);
        EXPECT_EQ(page.SliderValue(), sim_->Detector().led1Ms);
    }));
    EXPECT_EQ(user_->BoxesStartingWith("Success: Auto-set on LED1 completed successfully."), 1)
        << ::testing::PrintToString(user_->boxes);
    for (const std::string& box : user_->boxes) EXPECT_EQ(box.find("Error"), std::string::npos) << box;
}

// When a message box of one caption first showed (its show event).
class BoxShownAt : public QObject {
public:
    explicit BoxShownAt(std::string caption) : m_caption(std::move(caption)) { qApp->installEventFilter(this); }
    ~BoxShownAt() override { qApp->removeEventFilter(this); }
    uint32_t at = 0;

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        // An application filter sees a worker's posted call before it runs.
        platform::AcquirePostedEvent(e);
        if (e->type() == QEvent::Show && at == 0)
            if (auto* box = qobject_cast<CBigMsgBoxDlg*>(o); box && box->m_caption == m_caption) at = platform::TimeMs();
        return false;
    }

private:
    std::string m_caption;
};

// "Samples to average" typed as 600 is told and taken as 500; the detector
// then fills a window of 500 x 100 ms. Meanwhile the readings say what they
// wait for under the busy cursor, and the page answers: Auto-set's water
// check shows within half a second of the click, its Cancel ends the walk
// quietly, and NEXT leaves the page with the 500 stored.
TEST_F(LedSetupProgram, ALongAveragingWindowLeavesThePageAnswering) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    ASSERT_TRUE(OnReadingLedPage([&](CLEDSetupTamselDlg& page) {
        instrument::PelkoDevice* detector = page_->Hosts().GetSession()->GetDetector();
        ASSERT_NE(detector, nullptr);
        const size_t boxes = user_->boxes.size();
        ASSERT_TRUE(ui_events::TypeInto(page.AverageEdit(), "600"));
        EXPECT_TRUE(GuiWait([&] { return user_->boxes.size() > boxes; }, 5000)) << "600 is told";
        if (user_->boxes.size() > boxes)
            EXPECT_EQ(user_->boxes.back(),
                      "Error: Invalid number of samples to average. Must be at least 1 and less than or equal to 500.");
        EXPECT_EQ(page.AverageEdit()->text(), "500");
        ASSERT_TRUE(GuiWait([&] { return detector->GetAveraging() == 500; }, 8000));

        QLabel* sampleA = page.Reading(Cell::kSampleA);
        EXPECT_TRUE(GuiWait([&] { return sampleA->text().startsWith("Averaging "); }, 5000))
            << sampleA->text().toStdString();
        EXPECT_TRUE(page.Reading(Cell::kSourceA)->text().endsWith(" s left"))
            << page.Reading(Cell::kSourceA)->text().toStdString();
        EXPECT_EQ(page.cursor().shape(), Qt::BusyCursor);
        page.resize(1150, 768);
        page.OnSize(FSDialog::kSizeMaximized, 1150, 768);
        platform::PumpEvents(200);
        Grab(page, "led_setup_long_averaging.png");

        // Auto-set, clicked from the event loop as the user clicks.
        QPushButton* button = page.AutoSetButton();
        ASSERT_TRUE(button->isVisible() && button->isEnabled());
        BoxShownAt check("Check");
        const uint32_t clicked = platform::TimeMs();
        QTimer::singleShot(0, button, [button] { ui_events::Click(button, button->rect().center()); });
        ASSERT_TRUE(GuiWait([&] { return check.at != 0; }, 90000));
        EXPECT_LT(check.at - clicked, 500u) << "the water check came " << check.at - clicked << " ms after the click";
        ASSERT_TRUE(GuiWait([&] { return button->text() == "Cancel"; }, 5000));
        const size_t beforeCancel = user_->boxes.size();
        ui_events::Click(button, button->rect().center());
        EXPECT_TRUE(GuiWait([&] { return button->text() == "Auto-set" && !page.Page().IsAutoSetRunning(); }, 3000));
        GuiWait([] { return false; }, 300);
        EXPECT_EQ(user_->boxes.size(), beforeCancel) << user_->boxes.back();

        // NEXT leaves at once, the window still filling.
        const uint32_t next = platform::TimeMs();
        EXPECT_TRUE(LeaveByNext(page, 5000));
        EXPECT_LT(platform::TimeMs() - next, 5000u);
    }));
    filedata demo(platform::JoinPath(folder_, "Users/Demo/settings.txt"));
    EXPECT_EQ(demo.GetInt("[user_settings]", "num_to_avg"), 500);
}

// The user gives the on-time slider the keyboard by a click on its track
// (the thumb stays: it moves only through its value box).
void FocusSlider(CLEDSetupTamselDlg& page) {
    CFancySlider* slider = page.Slider();
    ASSERT_TRUE(slider->isVisible() && slider->isEnabled());
    const QRect box = slider->GetEdit()->geometry();
    // A point of the track away from the value box.
    const QPoint at(slider->width() / 2, box.center().y() > slider->height() / 2 ? 6 : slider->height() - 6);
    ui_events::Click(slider, at);
    // The press gives the slider the focus, as the window system does.
    slider->setFocus(Qt::MouseFocusReason);
    ASSERT_EQ(page.focusWidget(), slider);
}

// While the auto-set walks (dim light: many steps), the user drags the
// on-time's value box: the release ends the walk quietly, with its own
// on-time on the detector and the slider, and sends nothing of the drag;
// the live counts go on.
TEST_F(LedSetupProgram, ADraggedSliderEndsTheWalkWithItsOwnOnTime) {
    ASSERT_NO_FATAL_FAILURE(ConnectInDimLight());
    ASSERT_TRUE(OnReadingLedPage([&](CLEDSetupTamselDlg& page) {
        ASSERT_NO_FATAL_FAILURE(StartTheWalk(page));
        ASSERT_TRUE(GuiWait([&] { return page.SliderValue() >= 10; }, 20000));
        ASSERT_TRUE(page.Page().IsAutoSetWorkerRunning());
        const size_t boxes = user_->boxes.size();

        QLineEdit* box = page.Slider()->GetEdit();
        ASSERT_TRUE(box->isVisible() && box->isEnabled());
        const QPoint start = box->rect().center();
        ui_events::Press(box, start);
        for (int dy = 10; dy <= 60; dy += 10) {
            ui_events::Move(box, start + QPoint(0, dy));
            platform::PumpEvents(20);
        }
        ui_events::Release(box, start + QPoint(0, 60));
        EXPECT_TRUE(GuiWait([&] { return !page.Page().IsAutoSetRunning(); }, 5000)) << "the release ended the walk";
        EXPECT_EQ(page.Page().LastAutoSetEnd(), led_setup::AutoSetEnd::kCancelled);
        EXPECT_EQ(page.AutoSetButton()->text(), "Auto-set");
        const uint32_t walked = sim_->Detector().led1Ms;
        EXPECT_EQ(page.SliderValue(), walked) << "the slider shows the walk's own on-time";
        // Nothing comes later either, and the live counts go on.
        const int readings = page.Page().PostedReadings();
        GuiWait([] { return false; }, 2600);
        EXPECT_EQ(sim_->Detector().led1Ms, walked);
        EXPECT_EQ(page.SliderValue(), walked);
        EXPECT_TRUE(GuiWait([&] { return page.Page().PostedReadings() > readings + 1; }, 10000)) << "live counts";
        EXPECT_EQ(user_->boxes.size(), boxes) << user_->boxes.back();
    }));
    for (const std::string& box : user_->boxes) EXPECT_EQ(box.find("Error"), std::string::npos) << box;
}

// A held Up arrow while the auto-set walks moves nothing on the detector:
// the walk goes on to its end and leaves its own on-time, about 90 ms in
// the dim light, on the detector and the slider.
TEST_F(LedSetupProgram, AHeldArrowLeavesTheWalkToFinish) {
    ASSERT_NO_FATAL_FAILURE(ConnectInDimLight());
    ASSERT_TRUE(OnReadingLedPage([&](CLEDSetupTamselDlg& page) {
        ASSERT_NO_FATAL_FAILURE(StartTheWalk(page));
        ASSERT_NO_FATAL_FAILURE(FocusSlider(page));
        QWidget* focus = page.focusWidget();
        ui_events::KeyDown(focus, Qt::Key_Up);
        GuiWait([] { return false; }, 1200);
        ui_events::KeyUp(focus, Qt::Key_Up);
        ASSERT_TRUE(GuiWait([&] { return !page.Page().IsAutoSetRunning(); }, 120000));
        EXPECT_EQ(page.Page().LastAutoSetEnd(), led_setup::AutoSetEnd::kDone);
        const uint32_t walked = sim_->Detector().led1Ms;
        EXPECT_NEAR(walked, 88, 2);
        EXPECT_EQ(page.SliderValue(), walked);
        GuiWait([] { return false; }, 2600);
        EXPECT_EQ(sim_->Detector().led1Ms, walked) << "no step of the arrow came after";
        EXPECT_TRUE(GuiWait([&] { return page.Page().IsStreamRunning(); }, 5000));
    }));
    EXPECT_EQ(user_->BoxesStartingWith("Success: Auto-set on LED1 completed successfully."), 1)
        << ::testing::PrintToString(user_->boxes);
    for (const std::string& box : user_->boxes) EXPECT_EQ(box.find("Error"), std::string::npos) << box;
}

// Ten times: the user nudges the on-time with the arrow, starts the
// auto-set at once and cancels it once the walk is well under way (after
// the nudge would have settled): every cancel ends quietly, the counts
// stream again, and no error box comes.
TEST_F(LedSetupProgram, CancelEndsTheWalkQuietlyTenTimesInTen) {
    ASSERT_NO_FATAL_FAILURE(ConnectInDimLight());
    ASSERT_TRUE(OnReadingLedPage([&](CLEDSetupTamselDlg& page) {
        QPushButton* button = page.AutoSetButton();
        for (int i = 0; i < 10; ++i) {
            SCOPED_TRACE("try " + std::to_string(i + 1));
            ASSERT_NO_FATAL_FAILURE(FocusSlider(page));
            QWidget* focus = page.focusWidget();
            ui_events::KeyDown(focus, i % 2 ? Qt::Key_Down : Qt::Key_Up);
            ui_events::KeyUp(focus, i % 2 ? Qt::Key_Down : Qt::Key_Up);
            const size_t boxes = user_->boxes.size();
            ASSERT_TRUE(button->isVisible() && button->isEnabled());
            ui_events::Click(button, button->rect().center());
            ASSERT_TRUE(page.Page().IsAutoSetRunning());
            // Past the 2 s in which the nudge settles, the walk still going.
            GuiWait([] { return false; }, 2200 + 37 * i);
            ASSERT_TRUE(page.Page().IsAutoSetWorkerRunning()) << "still walking";
            ui_events::Click(button, button->rect().center());
            EXPECT_EQ(button->text(), "Auto-set");
            EXPECT_TRUE(GuiWait([&] { return !page.Page().IsAutoSetRunning(); }, 5000));
            EXPECT_EQ(page.Page().LastAutoSetEnd(), led_setup::AutoSetEnd::kCancelled);
            EXPECT_TRUE(GuiWait([&] { return page.Page().IsStreamRunning(); }, 10000)) << "streaming again";
            GuiWait([] { return false; }, 300);
            EXPECT_EQ(user_->boxes.size(), boxes + 1) << "the water check only: " << user_->boxes.back();
            EXPECT_EQ(page.SliderValue(), sim_->Detector().led1Ms);
        }
    }, 300000));
    for (const std::string& box : user_->boxes) EXPECT_EQ(box.find("Error"), std::string::npos) << box;
}

// The user auto-sets (22 ms), starts a second auto-set and presses NEXT
// while it walks: the walk ends, the page says which on-time is kept, and
// what the run goes on with is the 22 ms the page showed before the walk
// (the stored settings, the detector, the zero); the ZERO page's zero then
// works, and LED Setup shows 22 ms again when the user comes back.
TEST_F(LedSetupProgram, NextDuringAnAutoSetKeepsTheOnTimeShownBeforeIt) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    double shown = 0;
    uint32_t walkedTo = 0;
    ASSERT_TRUE(OnReadingLedPage([&](CLEDSetupTamselDlg& page) {
        ASSERT_NO_FATAL_FAILURE(StartTheWalk(page));
        ASSERT_TRUE(GuiWait([&] { return !page.Page().IsAutoSetRunning(); }, 60000));
        ASSERT_EQ(page.Page().LastAutoSetEnd(), led_setup::AutoSetEnd::kDone);
        shown = page.SliderValue().value_or(0);
        ASSERT_EQ(shown, 22);
        ASSERT_TRUE(GuiWait([&] { return page.Page().IsStreamRunning(); }, 5000));
        // Again, and NEXT while it walks (below the 22 ms).
        ASSERT_NO_FATAL_FAILURE(StartTheWalk(page));
        ASSERT_TRUE(page.Page().IsAutoSetWorkerRunning()) << "still walking";
        walkedTo = sim_->Detector().led1Ms;
        ASSERT_LT(walkedTo, 22u);
        EXPECT_TRUE(LeaveByNext(page));
    }));
    EXPECT_EQ(user_->BoxesStartingWith("Auto-set: Auto-set cancelled: the LED on-time stays at 22 ms, as before the "
                                       "auto-set."),
              1)
        << ::testing::PrintToString(user_->boxes);
    filedata demo(platform::JoinPath(folder_, "Users/Demo/settings.txt"));
    EXPECT_EQ(demo.GetDouble("[user_settings]", "led1ontime"), 22);
    EXPECT_EQ(filedata(platform::JoinPath(folder_, "prefs.cfg")).GetDouble("[scan]", "led1ontime"), 22);
    EXPECT_EQ(sim_->Detector().led1Ms, 22);
    EXPECT_EQ(sim_->Detector().sensitivity, 7);

    // The ZERO page, where NEXT led: its zero is taken at that light.
    CChooseZeroCalDlg* zero = nullptr;
    ASSERT_TRUE(GuiWait(
        [&] {
            zero = dynamic_cast<CChooseZeroCalDlg*>(page_->PageObject(PAGE_ZERO));
            return zero && zero->isVisible() && !QApplication::activeModalWidget();
        },
        20000));
    QPushButton* start = zero->StartButton();
    ASSERT_TRUE(start->isVisible() && start->isEnabled());
    const size_t boxes = user_->boxes.size();
    ui_events::Click(start, start->rect().center());  // back once the zero was taken
    EXPECT_TRUE(GuiWait([&] { return start->isEnabled(); }, 30000));
    for (size_t i = boxes; i < user_->boxes.size(); ++i) EXPECT_EQ(user_->boxes[i].find("Error"), std::string::npos)
        << user_->boxes[i];
    filedata zeroed(platform::JoinPath(folder_, "Users/Demo/settings.txt"));
    EXPECT_EQ(zeroed.GetInt("[soln]", "zero_led1ontime"), 22) << "the zero's light";
    EXPECT_EQ(zeroed.GetInt("[soln]", "useusercal"), 1);

    // Back on LED Setup: the 22 ms and its counts.
    ASSERT_TRUE(OnReadingLedPage([&](CLEDSetupTamselDlg& page) {
        EXPECT_EQ(page.SliderValue(), 22);
        EXPECT_NEAR(WaitForSampleA(page, [](double c) { return c > 700000; }), 880000, 60000);
        ShowAtSize(page, QSize(1280, 1024));
        platform::PumpEvents(200);
        Grab(page, "led_setup_back_after_next_mid_walk.png");
        EXPECT_TRUE(LeaveByNext(page));
    }));
    for (const std::string& box : user_->boxes) EXPECT_EQ(box.find("Error"), std::string::npos) << box;
}

// "Samples to average" at 500 (its window filled), then 1 typed and
// Auto-set clicked at once, before the new count is applied: the walk
// measures each step on its own frames and ends with the target found,
// below saturation; the count 1 then holds.
TEST_F(LedSetupProgram, AutoSetRightAfterTheAveragingWentFrom500To1EndsWell) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    ASSERT_TRUE(OnReadingLedPage([&](CLEDSetupTamselDlg& page) {
        instrument::PelkoDevice* detector = page_->Hosts().GetSession()->GetDetector();
        ASSERT_NE(detector, nullptr);
        // 20 ms per point (50 points per mm at 1 mm/s): the window of 500 fills in about 10 s.
        ASSERT_TRUE(ui_events::TypeInto(page.PerMmEdit(), "50"));
        ASSERT_TRUE(GuiWait([&] { return page.Page().IntegrationMs() == 20 && detector->GetIntegrationTime() == 20; },
                            15000));
        ASSERT_TRUE(ui_events::TypeInto(page.AverageEdit(), "500"));
        ASSERT_TRUE(GuiWait([&] { return detector->GetAveraging() == 500; }, 8000));
        ASSERT_TRUE(GuiWait([&] { return detector->AveragedEntries() == 500 && !page.Page().IsWaitingForAverage(); },
                            60000))
            << "the window filled";

        ASSERT_TRUE(ui_events::TypeInto(page.AverageEdit(), "1"));
        const size_t boxes = user_->boxes.size();
        const uint32_t clicked = platform::TimeMs();
        QPushButton* button = page.AutoSetButton();
        ASSERT_TRUE(button->isVisible() && button->isEnabled());
        ui_events::Click(button, button->rect().center());
        ASSERT_TRUE(GuiWait([&] { return !page.Page().IsAutoSetRunning(); }, 90000));
        const uint32_t took = platform::TimeMs() - clicked;
        EXPECT_EQ(page.Page().LastAutoSetEnd(), led_setup::AutoSetEnd::kDone) << ::testing::PrintToString(user_->boxes);
        EXPECT_LT(took, 30000u);
        std::printf("auto-set after 500 -> 1: %u ms\n", took);
        ASSERT_GT(user_->boxes.size(), boxes);
        EXPECT_EQ(user_->boxes.back(), "Success: Auto-set on LED1 completed successfully.");
        // At 20 ms setting 7 stays below the target: setting 6, one step before it.
        EXPECT_EQ(sim_->Detector().sensitivity, 6);
        EXPECT_EQ(page.SliderValue(), sim_->Detector().led1Ms);
        EXPECT_LT(sim_->Detector().led1Ms, 20);
        // A reading after the walk's end.
        const int readings = page.Page().PostedReadings();
        ASSERT_TRUE(GuiWait([&] { return page.Page().PostedReadings() >= readings + 2; }, 10000));
        const double counts = Count(page.Reading(Cell::kSampleA));
        EXPECT_GT(counts, 600000);
        EXPECT_LT(counts, 900000);
        EXPECT_TRUE(GuiWait([&] { return detector->GetAveraging() == 1; }, 8000)) << "the typed count holds";
        EXPECT_TRUE(LeaveByNext(page));
    }));
    filedata demo(platform::JoinPath(folder_, "Users/Demo/settings.txt"));
    EXPECT_EQ(demo.GetInt("[user_settings]", "num_to_avg"), 1);
}

// Light too dim for the target at any setting: the walk fails, and the
// detector and the page have the on-time and setting it started from.
TEST_F(LedSetupProgram, AFailedWalkPutsBackTheOnTimeItStartedFrom) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    for (int channel : {0, 1}) sim_->SetChannelBaseline(channel, 2000);
    ASSERT_TRUE(OnReadingLedPage([&](CLEDSetupTamselDlg& page) {
        // 20 ms per point: a short walk through every setting.
        instrument::PelkoDevice* detector = page_->Hosts().GetSession()->GetDetector();
        ASSERT_NE(detector, nullptr);
        ASSERT_TRUE(ui_events::TypeInto(page.PerMmEdit(), "50"));
        ASSERT_TRUE(GuiWait([&] { return detector->GetIntegrationTime() == 20; }, 15000));
        page.Slider()->SetValue(8, true);
        ASSERT_TRUE(GuiWait([&] { return sim_->Detector().led1Ms == 8; }, 10000));
        ASSERT_TRUE(GuiWait([&] { return page.Page().IsStreamRunning(); }, 5000));
        const size_t boxes = user_->boxes.size();
        ASSERT_NO_FATAL_FAILURE(StartTheWalk(page));
        ASSERT_TRUE(GuiWait([&] { return !page.Page().IsAutoSetRunning(); }, 90000));
        EXPECT_EQ(page.Page().LastAutoSetEnd(), led_setup::AutoSetEnd::kFailed);
        ASSERT_GT(user_->boxes.size(), boxes);
        EXPECT_EQ(user_->boxes.back(), "Error: Error, auto-set function failed.");
        EXPECT_EQ(sim_->Detector().led1Ms, 8);
        EXPECT_EQ(sim_->Detector().sensitivity, 7);
        EXPECT_EQ(page.SliderValue(), 8);
        EXPECT_TRUE(GuiWait([&] { return page.Page().IsStreamRunning(); }, 5000)) << "streaming again";
        EXPECT_TRUE(LeaveByNext(page));
    }));
    EXPECT_EQ(filedata(platform::JoinPath(folder_, "Users/Demo/settings.txt")).GetDouble("[user_settings]",
                                                                                          "led1ontime"),
              8);
    EXPECT_EQ(sim_->Detector().led1Ms, 8);
    EXPECT_EQ(sim_->Detector().sensitivity, 7);
}

// The page's settings on their way (a slow controller link: the packet and
// its echo take seconds) when the user clicks Auto-set: the walk, and its
// water check, wait until the send is over, so the two never reach the
// detector together; the walk then ends with the target found.
TEST_F(LedSetupProgram, AnAutoSetClickDuringTheSettingsSendWaitsForIt) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    ASSERT_TRUE(OnReadingLedPage([&](CLEDSetupTamselDlg& page) {
        const int controller = sim_->PortIndex(station_sim::SimDevice::Controller);
        sim_->SetSlowBytes(controller, 6);
        const uint32_t typed = platform::TimeMs();
        QPushButton* button = page.AutoSetButton();
        BoxShownAt check("Check");
        // The user clicks as soon as the send runs (the page answers
        // meanwhile: the click is handled from the send's wait).
        bool clicked = false;
        QTimer user;
        QObject::connect(&user, &QTimer::timeout, [&] {
            if (clicked || !page.Page().IsSending() || !button->isVisible() || !button->isEnabled()) return;
            clicked = true;
            ui_events::Click(button, button->rect().center());
        });
        user.start(20);
        // Applied once typing settled (2 s).
        ASSERT_TRUE(ui_events::TypeInto(page.PerMmEdit(), "12"));
        const bool shown = GuiWait([&] { return check.at != 0; }, 60000);
        user.stop();
        sim_->SetSlowBytes(controller, 0);
        ASSERT_TRUE(clicked) << "the send ran";
        ASSERT_TRUE(shown);
        ASSERT_TRUE(GuiWait([&] { return !page.Page().IsAutoSetRunning() && page.Page().LastAutoSetEnd(); }, 90000));
        EXPECT_EQ(page.Page().LastAutoSetEnd(), led_setup::AutoSetEnd::kDone);
        // The send's timing block (its px2 on-time goes with no other
        // command) reached the detector before the water check.
        int sent = 0;
        for (const station_sim::TimedBytes& c : sim_->Detector().commands)
            if (!c.bytes.empty() && c.bytes[0] == instrument::PELKO_PX2_ON_TIME && c.timeMs > typed) {
                ++sent;
                EXPECT_LT(c.timeMs, check.at) << "the settings went out " << c.timeMs - check.at
                                              << " ms after the water check";
            }
        EXPECT_GE(sent, 1);
        EXPECT_EQ(page.SliderValue(), sim_->Detector().led1Ms);
        EXPECT_TRUE(LeaveByNext(page));
    }));
    EXPECT_EQ(user_->BoxesStartingWith("Success: Auto-set on LED1 completed successfully."), 1)
        << ::testing::PrintToString(user_->boxes);
    for (const std::string& box : user_->boxes) EXPECT_EQ(box.find("Error"), std::string::npos) << box;
}

// Cancel while the detector is silent for 1.5 s (the walk's command waits
// out its echo): the page keeps handling events; the longest stall of the
// GUI thread from the click until the end is handled stays short. The walk
// ends cancelled with its starting on-time back, and the counts stream.
TEST_F(LedSetupProgram, CancelNeverHoldsThePage) {
    ASSERT_NO_FATAL_FAILURE(ConnectInDimLight());
    ASSERT_TRUE(OnReadingLedPage([&](CLEDSetupTamselDlg& page) {
        const double before = page.SliderValue().value_or(-1);
        ASSERT_NO_FATAL_FAILURE(StartTheWalk(page));
        ASSERT_TRUE(GuiWait([&] { return page.SliderValue() >= 10; }, 20000));
        ASSERT_TRUE(page.Page().IsAutoSetWorkerRunning());
        sim_->Stall(sim_->PortIndex(station_sim::SimDevice::Detector), 1500);
        platform::PumpEvents(50);
        QElapsedTimer clock;
        qint64 last = 0, longest = 0;
        QTimer heartbeat;
        QObject::connect(&heartbeat, &QTimer::timeout, [&] {
            longest = std::max(longest, clock.elapsed() - last);
            last = clock.elapsed();
        });
        QPushButton* button = page.AutoSetButton();
        clock.start();
        heartbeat.start(5);
        ui_events::Click(button, button->rect().center());
        longest = std::max(longest, clock.elapsed() - last);
        last = clock.elapsed();
        EXPECT_EQ(button->text(), "Auto-set");
        ASSERT_TRUE(GuiWait([&] { return !page.Page().IsAutoSetRunning(); }, 30000));
        heartbeat.stop();
        std::printf("cancel: ended after %lld ms, longest GUI stall %lld ms\n", static_cast<long long>(clock.elapsed()),
                    static_cast<long long>(longest));
        EXPECT_LT(longest, 250) << "the GUI thread was held";
        EXPECT_EQ(page.Page().LastAutoSetEnd(), led_setup::AutoSetEnd::kCancelled);
        EXPECT_TRUE(GuiWait([&] { return page.Page().IsStreamRunning(); }, 10000)) << "streaming again";
        EXPECT_EQ(page.SliderValue(), before) << "the on-time the walk started from";
        EXPECT_TRUE(GuiWait([&] { return sim_->Detector().led1Ms == before; }, 5000));
        EXPECT_TRUE(button->isEnabled());
    }));
}

// The page's keys in its first focus (the on-time slider): Page Up and Left
// lead to MODE (whose NEXT leads back), Right to ZERO.
TEST_F(LedSetupProgram, PageUpLeftAndRightLeadOnFromTheFirstFocus) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    const std::vector<std::pair<const char*, Qt::Key>> keys = {
        {"Page Up", Qt::Key_PageUp}, {"Left", Qt::Key_Left}, {"Right", Qt::Key_Right}};
    std::vector<std::string> walked;
    size_t next = 0;
    ModalDriver walk(
        [&](QWidget* w) {
            if (auto* led = dynamic_cast<CLEDSetupTamselDlg*>(w); led && next < keys.size()) {
                walked.push_back("LED");
                QTimer::singleShot(0, led, [&, led] {
                    if (!GuiWait([&] { return led->Page().PostedReadings() >= 1; }, 20000)) return;
                    QWidget* focus = led->focusWidget();
                    EXPECT_EQ(focus, led->Slider()) << (focus ? focus->metaObject()->className() : "no focus");
                    if (!focus) return;
                    const std::optional<double> onTime = led->SliderValue();
                    walked.push_back(keys[next].first);
                    const Qt::Key key = keys[next++].second;
                    ui_events::KeyDown(focus, key);
                    ui_events::KeyUp(focus, key);
                    EXPECT_EQ(led->SliderValue(), onTime) << "the thumb stays with the on-time";
                });
            } else if (auto* mode = dynamic_cast<CSummaryInfoDlg*>(w)) {
                walked.push_back("MODE");
                QPushButton* nextButton = mode->NavButtons() ? mode->NavButtons()->Button(CNavButtons::kNext) : nullptr;
                if (nextButton && nextButton->isVisible() && nextButton->isEnabled())
                    QTimer::singleShot(0, nextButton, [nextButton] {
                        ui_events::Click(nextButton, nextButton->rect().center());
                    });
            }
        },
        120000);
    page_->Pages().pages.RequestPage(PAGE_LED_SETUP);
    EXPECT_TRUE(GuiWait([&] { return page_->PageObject(PAGE_ZERO) && page_->PageObject(PAGE_ZERO)->isVisible(); },
                        120000))
        << ::testing::PrintToString(walked);
    EXPECT_EQ(walked, (std::vector<std::string>{"LED", "Page Up", "MODE", "LED", "Left", "MODE", "LED", "Right"}));
}

// Held Up in the first focus: nothing in the first half second, then the
// on-time grows as the held-key table gives, the thumb and the value box
// with it, and 2 s after the release the detector has it. A short Down
// steps it back by 2.
TEST_F(LedSetupProgram, AHeldUpArrowStepsTheOnTimeAsTheTableGives) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    ASSERT_TRUE(OnLedPage([&](CLEDSetupTamselDlg& page) {
        ASSERT_TRUE(GuiWait([&] { return page.Page().PostedReadings() >= 1; }, 20000));
        QWidget* focus = QApplication::focusWidget();
        ASSERT_EQ(focus, page.Slider());
        CFancySlider& slider = *page.Slider();
        const double start = *page.SliderValue();
        auto agrees = [&] {
            // Value box, thumb and on-time are one number.
            const double v = slider.Value();
            const double span = page.Page().IntegrationMs();
            const int position = static_cast<int>(std::trunc((span - v) * slider.maximum() / span));
            return page.SliderValue() == v && slider.sliderPosition() == position;
        };
        constexpr uint32_t kHoldMs = 1700;
        const uint32_t pressed = platform::TimeMs();
        ui_events::KeyDown(focus, Qt::Key_Up);
        bool movedEarly = false;
        GuiWait(
            [&] {
                if (platform::TimeMs() - pressed < 480 && *page.SliderValue() != start) movedEarly = true;
                return platform::TimeMs() - pressed >= kHoldMs;
            },
            kHoldMs + 1000);
        ui_events::KeyUp(focus, Qt::Key_Up);
        const uint32_t held = platform::TimeMs() - pressed;
        EXPECT_FALSE(movedEarly) << "nothing in the first half second";
        const double moved = *page.SliderValue() - start;
        // Steps come every 250 ms, each by the table's growth since the last
        // (1 counts as 2; the slider keeps even values).
        EXPECT_GE(moved, LedSetupPage::HeldKeyStep(held - 500) - 6) << held << " ms";
        EXPECT_LE(moved, LedSetupPage::HeldKeyStep(held) + static_cast<int>(held / 250) + 2) << held << " ms";
        EXPECT_GT(moved, 10);
        EXPECT_TRUE(agrees());
        EXPECT_TRUE(page.isVisible());
        const double reached = *page.SliderValue();
        EXPECT_TRUE(GuiWait([&] { return sim_->Detector().led1Ms == reached; }, 10000)) << "sent once settled";

        ui_events::KeyDown(focus, Qt::Key_Down);
        ui_events::KeyUp(focus, Qt::Key_Down);
        EXPECT_EQ(page.SliderValue(), reached - 2);
        EXPECT_TRUE(agrees());
        EXPECT_TRUE(GuiWait([&] { return sim_->Detector().led1Ms == reached - 2; }, 10000));
    }));
}

// An on-time typed into the slider's value box is taken when the user
// presses on the box again: the detector gets it, and its LED cycle for the
// integration time.
TEST_F(LedSetupProgram, ATypedOnTimeIsCommittedWithTheLedCycle) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    ASSERT_TRUE(OnLedPage([&](CLEDSetupTamselDlg& page) {
        ASSERT_TRUE(GuiWait([&] { return page.Page().PostedReadings() >= 1; }, 20000));
        QLineEdit* box = page.Slider()->GetEdit();
        ASSERT_TRUE(box->isVisible() && box->isEnabled());
        ui_events::Click(box, box->rect().center());
        ui_events::Type(box, "30");
        const int cycles = DetectorCommands(instrument::PELKO_LED_CYCLE);
        ui_events::Press(box, box->rect().center());
        ui_events::Release(box, box->rect().center());
        EXPECT_EQ(page.SliderValue(), 30);
        EXPECT_EQ(box->text(), "30");
        EXPECT_TRUE(GuiWait([&] { return sim_->Detector().led1Ms == 30; }, 10000));
        EXPECT_GT(DetectorCommands(instrument::PELKO_LED_CYCLE), cycles) << "the LED cycle with it";
        EXPECT_TRUE(GuiWait([&] { return page.Page().IsStreamRunning(); }, 5000)) << "streaming again";
    }));
}

// The detector's mutex held by a thread in a long device call (a reader
// waiting out a silent link) while the user commits an on-time: the page goes
// on handling events meanwhile, and the command goes out once the mutex is
// free instead of being dropped.
TEST_F(LedSetupProgram, ACommandWaitsForABusyDetectorWithoutBlockingThePage) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    ASSERT_TRUE(OnLedPage([&](CLEDSetupTamselDlg& page) {
        ASSERT_TRUE(GuiWait([&] { return page.Page().PostedReadings() >= 1; }, 20000));
        instrument::PelkoDevice* detector = page_->Hosts().GetSession()->GetDetector();
        ASSERT_NE(detector, nullptr);
        QLineEdit* box = page.Slider()->GetEdit();
        ASSERT_TRUE(box->isVisible() && box->isEnabled());
        ui_events::Click(box, box->rect().center());
        ui_events::Type(box, "28");

        std::mutex gate;
        bool held = false;
        std::thread busy([&] {
            std::unique_lock<platform::TimedMutex> lock(detector->DetectorMutex());
            {
                std::lock_guard<std::mutex> g(gate);
                held = true;
            }
            platform::SleepMs(1500);  // the device call's length
        });
        ASSERT_TRUE(GuiWait(
            [&] {
                std::lock_guard<std::mutex> g(gate);
                return held;
            },
            5000));
        int ticks = 0;
        QTimer heartbeat;
        QObject::connect(&heartbeat, &QTimer::timeout, [&] { ++ticks; });
        heartbeat.start(20);
        ui_events::Press(box, box->rect().center());
        ui_events::Release(box, box->rect().center());
        const int ticksInPress = ticks;
        busy.join();
        heartbeat.stop();
        EXPECT_GE(ticksInPress, 10) << "events went on while the detector was busy";
        EXPECT_TRUE(GuiWait([&] { return sim_->Detector().led1Ms == 28; }, 15000)) << "sent once free";
        EXPECT_TRUE(GuiWait([&] { return page.Page().IsStreamRunning(); }, 5000)) << "streaming again";
    }));
}

// Hovering a reading shows its tool tip, as on the slider's value box.
TEST_F(LedSetupProgram, ToolTipsTellWhatEachControlIs) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    ASSERT_TRUE(OnLedPage([&](CLEDSetupTamselDlg& page) {
        ASSERT_TRUE(GuiWait([&] { return page.Page().PostedReadings() >= 1; }, 20000));
        ShowAtSize(page, QSize(1366, 768));
        platform::PumpEvents(200);
        const struct {
            QWidget* control;
            const char* text;
        } hovered[] = {
            {page.Slider()->GetEdit(), "Length of time per sample that LED is on [ms]. Cannot exceed integration time."},
            {page.SpeedCombo(), "The speed at which the piston is moved down through the tube during a scan."},
            {page.Reading(Cell::kSampleA), "Channel A sample output in counts."},
        };
        for (const auto& h : hovered) {
            QToolTip::hideText();
            // The mouse rests on the control: the tool tip event the window system then gives.
            QHelpEvent help(QEvent::ToolTip, h.control->rect().center(),
                            h.control->mapToGlobal(h.control->rect().center()));
            QApplication::sendEvent(h.control, &help);
            ASSERT_TRUE(GuiWait([] { return QToolTip::isVisible(); }, 5000)) << h.text;
            EXPECT_EQ(QToolTip::text().toStdString(), h.text);
        }
        // The page with the last tip over it.
        QImage shot = page.grab().toImage();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->inherits("QTipLabel")) {
                QPainter painter(&shot);
                painter.drawPixmap(page.mapFromGlobal(w->pos()), w->grab());
            }
        shot.save(QString::fromStdString(platform::JoinPath(TEST_OUTPUT_DIR, "led_setup_tooltip.png")));
        QToolTip::hideText();
    }));
}

namespace {

// The preset-run file as the preset reader reads it back.
struct PresetBack {
    ScanSettings scan;
    LedTimingSettings timing;
};

PresetBack ReadPresetBack(CTarvolinDlg& graph, const std::string& path) {
    RunHeader header;
    PresetRunFile preset(&header, nullptr, path, graph.Settings());
    PresetBack back;
    preset.ReadScanSettings(back.scan);
    if (const LedTimingSettings* timing = preset.ReadLedTiming()) back.timing = *timing;
    return back;
}

}  // namespace

// SAVE SETTINGS on the navigation bar writes the run's settings as a preset
// run that the run then follows; REFRESH with nothing changed asks nothing;
// a changed on-time is offered to the preset on leaving and YES writes it.
TEST_F(LedSetupProgram, SaveSettingsAsMakesThePresetThatChangesAreOfferedTo) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    const std::string path = platform::JoinPath(folder_, "led_preset.txt");
    user_ = std::make_unique<ScanUser>(folder_, "led_preset.txt", 180000);
    PageRunState& run = page_->Pages().run;
    ASSERT_TRUE(OnLedPage([&](CLEDSetupTamselDlg& page) {
        ASSERT_TRUE(GuiWait([&] { return page.Page().PostedReadings() >= 1; }, 20000));
        ASSERT_NE(page.NavButtons(), nullptr);
        QPushButton* save = page.NavButtons()->Button(CNavButtons::kSaveSettings);
        ASSERT_NE(save, nullptr);
        EXPECT_TRUE(save->isVisible());
        EXPECT_TRUE(ClickBar(page.NavButtons(), CNavButtons::kSaveSettings));
        EXPECT_EQ(user_->saveDialogs, 1);
        ASSERT_NE(run.ActivePreset(), nullptr) << ::testing::PrintToString(user_->boxes);
        EXPECT_EQ(run.ActivePreset()->GetPath(), path);
        EXPECT_TRUE(GuiWait([&] { return page.Page().IsStreamRunning(); }, 5000)) << "streaming again";

        // REFRESH: applied and sent again, nothing changed for the preset.
        const int accepted = sim_->Controller().settingsPacketsAccepted;
        page.RefreshButton()->click();
        EXPECT_GT(sim_->Controller().settingsPacketsAccepted, accepted);
        EXPECT_EQ(user_->BoxesStartingWith("Settings changed"), 0) << ::testing::PrintToString(user_->boxes);
        EXPECT_TRUE(GuiWait([&] { return page.Page().IsStreamRunning(); }, 5000));

        page.Slider()->SetValue(20, true);
        EXPECT_TRUE(GuiWait([&] { return sim_->Detector().led1Ms == 20; }, 10000));
        EXPECT_TRUE(LeaveByNext(page));
    }));
    EXPECT_EQ(user_->BoxesStartingWith("Settings changed: Settings have changed. Would you like to save the new "
                                       "settings in the preset file: " + path),
              1)
        << ::testing::PrintToString(user_->boxes);
    for (const std::string& box : user_->boxes) EXPECT_EQ(box.find("Error"), std::string::npos) << box;
    // The Demo user: 1.0 mm/s and 10 per mm; the on-time the user set.
    const PresetBack back = ReadPresetBack(*page_, path);
    EXPECT_DOUBLE_EQ(back.scan.scan_speed, 1.0);
    EXPECT_NEAR(back.scan.samples_per_mm, 10.0, 1e-6);
    EXPECT_EQ(back.timing.period, 100u);
    EXPECT_EQ(back.timing.led1OnTime, 20u);
    filedata preset(path);
    EXPECT_TRUE(preset.GetString("[auto_settings]", "auto_select_cleaning").has_value()) << "the AUTO settings";
    EXPECT_NE(run.ActivePreset(), nullptr) << "YES keeps the run on its preset" << ::testing::PrintToString(user_->boxes);
}

// A preset run chosen on the MODE page fills the page (speed, points per mm,
// integration time, on-time, averaging) and the detector gets its timing;
// a change the user then declines to keep detaches the run from the preset.
TEST_F(LedSetupProgram, APresetRunLoadsIntoThePageAndNoDetachesIt) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    const std::string path = platform::JoinPath(folder_, "slow_preset.txt");
    user_ = std::make_unique<ScanUser>(folder_, "slow_preset.txt", 180000);
    // A preset saved by the page, then kept for a slower scan.
    ASSERT_TRUE(OnLedPage([&](CLEDSetupTamselDlg& page) {
        ASSERT_TRUE(GuiWait([&] { return page.Page().PostedReadings() >= 1; }, 20000));
        EXPECT_TRUE(ClickBar(page.NavButtons(), CNavButtons::kSaveSettings));
        EXPECT_TRUE(LeaveByNext(page));
    }));
    // From the ZERO page NEXT on to the GRAPH page.
    WalkOn();
    ASSERT_TRUE(WaitWalkDone());
    ASSERT_GT(platform::FileSize(path), 0) << ::testing::PrintToString(user_->boxes);
    {
        filedata preset(path);
        preset.SetDouble("[scan_settings]", "scan_speed", 0.5);
        preset.SetDouble("[scan_settings]", "samples_per_mm", 10);
        preset.SetInt("[scan_settings]", "sample_interval", 200);
        preset.SetInt("[scan_settings]", "led1ontime", 30);
        preset.SetInt("[scan_settings]", "num_to_avg", 3);
    }
    PageRunState& run = page_->Pages().run;
    const std::optional<RunHeader> header = run.RunHeaderCopy();
    ASSERT_TRUE(header.has_value());
    {
        filedata demo(platform::JoinPath(folder_, "Users/Demo/settings.txt"));
        ASSERT_TRUE(AddPresetEntry(demo, PresetListKeys{header->manufacturer_index, header->rotormodel_index}, path));
    }
    bool checked = false;
    user_->noTo = "Settings changed";
    const auto poll = WhenModalShows<CLEDSetupTamselDlg>(checked, [&](CLEDSetupTamselDlg& shown) {
        CLEDSetupTamselDlg* page = &shown;
        EXPECT_EQ(page->SpeedCombo()->currentText(), "0.50");
        EXPECT_EQ(page->PerMmEdit()->text(), "10.0");
        EXPECT_EQ(page->IntegrationEdit()->text(), "200");
        EXPECT_EQ(page->SliderValue(), 30);
        EXPECT_EQ(page->AverageEdit()->text(), "3");
        EXPECT_TRUE(GuiWait([&] { return page->Page().PostedReadings() >= 1; }, 20000));
        EXPECT_EQ(sim_->Detector().led1Ms, 30);
        EXPECT_EQ(page_->Hosts().GetSession()->GetDetector()->GetLedTiming().framesAveraged, 3u);
        EXPECT_EQ(user_->BoxesStartingWith("Settings changed"), 0) << "the preset's own settings";
        page->Slider()->SetValue(40, true);
        GuiWait([&] { return sim_->Detector().led1Ms == 40; }, 10000);
        EXPECT_TRUE(LeaveByNext(*page));
    });
    ASSERT_TRUE(OnModalPage<CSummaryInfoDlg>(PAGE_MODE, [](CSummaryInfoDlg& mode) {
        mode.Page().OnPresetRadio(0);
        EXPECT_TRUE(ClickBar(mode.NavButtons(), CNavButtons::kNext));
    }));
    ASSERT_TRUE(GuiWait([&] { return checked && !QApplication::activeModalWidget(); }, 60000));
    EXPECT_EQ(user_->BoxesStartingWith("Settings changed"), 1) << ::testing::PrintToString(user_->boxes);
    EXPECT_FALSE(run.PresetActive());
    EXPECT_EQ(run.ActivePreset(), nullptr) << "NO: the run no longer follows the preset";
    EXPECT_EQ(ReadPresetBack(*page_, path).timing.led1OnTime, 30u) << "the preset kept";
    EXPECT_EQ(sim_->Detector().led1Ms, 40);
}

// A preset run's LED Setup page shows while the detector's mutex is held by
// a long device call (2.5 s): the page goes on handling events as it loads
// the preset, and the preset's timing reaches the detector once the mutex
// is free.
TEST_F(LedSetupProgram, APresetsTimingWaitsForABusyDetectorWithoutHoldingThePage) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    std::optional<RunHeader> header = page_->Pages().run.RunHeaderCopy();
    ASSERT_TRUE(header.has_value());
    const std::string path = platform::JoinPath(folder_, "PRESET RUNS/busy.txt");
    ASSERT_TRUE(platform::MakeFolders(platform::JoinPath(folder_, "PRESET RUNS")));
    {
        ScanSettings scan;
        scan.scan_speed = 1.0;
        scan.samples_per_mm = 10.0;
        scan.sample_interval = 100.0;
        scan.scan_distance = 20.0;
        scan.num_to_avg = 1;
        ASSERT_TRUE(PresetRunFile::WriteFromRecords(*header, page_->Run().RunParameters(), scan, path,
                                                    page_->Settings()));
        LedTimingSettings timing;
        timing.period = 100;
        timing.led1OnTime = 30;
        timing.led2OnTime = 30;
        timing.sensitivity = 7;
        timing.framesAveraged = 1;
        PresetRunFile file(&*header, nullptr, path, page_->Settings());
        ASSERT_TRUE(file.UpdateLedTiming(&timing, path));
        filedata demo(platform::JoinPath(folder_, "Users/Demo/settings.txt"));
        ASSERT_TRUE(AddPresetEntry(demo, PresetListKeys{header->manufacturer_index, header->rotormodel_index}, path));
    }
    instrument::PelkoDevice* detector = page_->Hosts().GetSession()->GetDetector();
    ASSERT_NE(detector, nullptr);

    // When the page's showing begins, and the longest wait between two
    // heartbeats that ends after it.
    struct ShowSeen : QObject {
        qint64 at = -1;
        QElapsedTimer* clock = nullptr;
        bool eventFilter(QObject* o, QEvent* e) override {
            // An application filter sees a worker's posted call before it runs.
            platform::AcquirePostedEvent(e);
            if (e->type() == QEvent::Show && at < 0 && dynamic_cast<CLEDSetupTamselDlg*>(o)) at = clock->elapsed();
            return false;
        }
    } showSeen;
    QElapsedTimer clock;
    clock.start();
    showSeen.clock = &clock;
    qApp->installEventFilter(&showSeen);
    qint64 last = 0, longest = 0;
    QTimer heartbeat;
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        if (showSeen.at >= 0 && now > showSeen.at) longest = std::max(longest, now - std::max(last, showSeen.at));
        last = now;
    });
    heartbeat.start(5);

    bool shown = false;
    std::thread busy;
    const auto poll = WhenModalShows<CLEDSetupTamselDlg>(shown, [&](CLEDSetupTamselDlg& page) {
        EXPECT_TRUE(GuiWait([&] { return page.Page().PostedReadings() >= 1; }, 30000));
        EXPECT_EQ(page.SliderValue(), 30);
        EXPECT_TRUE(GuiWait([&] { return sim_->Detector().led1Ms == 30; }, 10000)) << "the preset's timing";
        EXPECT_TRUE(LeaveByNext(page));
    });
    ASSERT_TRUE(OnModalPage<CSummaryInfoDlg>(PAGE_MODE, [&](CSummaryInfoDlg& mode) {
        auto* radio = mode.ControlAs<QRadioButton>(mode_ids::kPresetRadio1);
        ASSERT_TRUE(radio && radio->isVisible() && radio->isEnabled());
        ui_events::Click(radio, QPoint(std::min(12, radio->width() / 2), radio->height() / 2));
        ASSERT_TRUE(GuiWait([&] { return radio->isChecked() && QApplication::activeModalWidget() == &mode; }, 20000));
        // The mutex held from now on for 2.5 s, as a long device call holds it.
        std::mutex gate;
        bool held = false;
        busy = std::thread([&] {
            std::unique_lock<platform::TimedMutex> lock(detector->DetectorMutex());
            {
                std::lock_guard<std::mutex> g(gate);
                held = true;
            }
            platform::SleepMs(2500);
        });
        ASSERT_TRUE(WaitFor([&] {
            std::lock_guard<std::mutex> g(gate);
            return held;
        }));
        EXPECT_TRUE(ClickBar(mode.NavButtons(), CNavButtons::kNext));
    }));
    ASSERT_TRUE(GuiWait([&] { return shown && !QApplication::activeModalWidget(); }, 90000))
        << ::testing::PrintToString(user_->boxes);
    busy.join();
    heartbeat.stop();
    qApp->removeEventFilter(&showSeen);
    std::printf("preset page: longest GUI stall from its showing %lld ms\n", static_cast<long long>(longest));
    EXPECT_GE(showSeen.at, 0);
    EXPECT_LT(longest, 750) << "the GUI thread waited for the detector";
}

// A controller that takes no settings packet: the sends, the key-press
// log and the repower dialog instead of a message, and the page stays;
// with the controller back the page is left with its settings.
TEST_F(LedSetupProgram, AControllerThatTakesNoSettingsGetsTheRepowerDialog) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    int prompts = 0;
    ModalDriver repower(
        [&](QWidget* w) {
            if (auto* prompt = dynamic_cast<instrument::CResetFracPowerDlg*>(w)) {
                ++prompts;
                // Switched off and on again: OK once the controller answers again.
                QTimer::singleShot(4000, prompt, [prompt] { prompt->OnOK(); });
            }
        },
        60000);
    ASSERT_TRUE(OnLedPage([&](CLEDSetupTamselDlg& page) {
        ASSERT_TRUE(GuiWait([&] { return page.Page().PostedReadings() >= 1; }, 20000));
        // Six sends of 3 s each go unanswered.
        sim_->Stall(Index(station_sim::SimDevice::Controller), 19000);
        EXPECT_TRUE(ClickBar(page.NavButtons(), CNavButtons::kNext));
        EXPECT_EQ(prompts, 1);
        GuiWait([] { return false; }, 500);
        EXPECT_TRUE(page.isVisible()) << "the page stays";
        page.Slider()->SetValue(24, true);
        EXPECT_TRUE(LeaveByNext(page, 10000)) << ::testing::PrintToString(user_->boxes);
        EXPECT_EQ(prompts, 1);
    }));
    for (const std::string& box : user_->boxes) EXPECT_EQ(box.find("Error sending"), std::string::npos) << box;
    EXPECT_EQ(sim_->Detector().led1Ms, 24);
    EXPECT_EQ(sim_->Controller().settings.uiIntegrationTime, 60);
    std::string log;
    ASSERT_TRUE(platform::ReadFileBytes(platform::JoinPath(folder_, "pressKeyLog.txt"), log));
    EXPECT_NE(log.find("Error sending updated info to Zurizidodozi ZUR. It may be necessary to reset power to the "
                       "Zurizidodozi ZUR."),
              std::string::npos);
}

// Loading the user's file sets the run's fractions from the distance and
// number kept for the rotor and mode.
TEST_F(LedSetupProgram, LoadingTheUserFileSetsTheRunsFractions) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    {
        filedata demo(platform::JoinPath(folder_, "Users/Demo/settings.txt"));
        demo.SetDouble("[EM1_Settings]", "distance_00_00_00", 3.5);
        demo.SetInt("[EM1_Settings]", "number_00_00_00", 12);
    }
    ASSERT_TRUE(OnLedPage([&](CLEDSetupTamselDlg& page) {
        const std::optional<Em1Settings> fractions = page_->Pages().run.RunParameters();
        ASSERT_TRUE(fractions.has_value());
        EXPECT_DOUBLE_EQ(fractions->fraction_distance, 3.5);
        EXPECT_EQ(fractions->num_fractions, 12);
        EXPECT_DOUBLE_EQ(fractions->total_distance, 42.0);
        ASSERT_TRUE(GuiWait([&] { return page.Page().PostedReadings() >= 1; }, 20000));
        EXPECT_TRUE(LeaveByNext(page));
    }));
}

// The speed list ends at 1.00 mm/s, the controller goes up to 6.5: a faster
// speed of the user's file is shown and kept as it is, one the user types
// too; within the list the nearest item shows, beyond the limit the last.
TEST_F(LedSetupProgram, AFasterSpeedThanTheListIsKeptNotLowered) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    const std::string userFile = platform::JoinPath(folder_, "Users/Demo/settings.txt");
    const struct {
        double stored;
        const char* shown;
        const char* integration;  // at 10 points per mm, made even
    } cases[] = {{2.0, "2.00", "50"}, {6.5, "6.50", "14"}, {0.254, "0.25", "400"}, {9.0, "1.00", "100"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        {
            filedata demo(userFile);
            demo.SetDouble("[user_settings]", "scanspeed", c.stored);
            demo.SetDouble("[user_settings]", "samples_per_mm", 10);
        }
        ASSERT_TRUE(OnLedPage([&](CLEDSetupTamselDlg& page) {
            EXPECT_EQ(page.SpeedCombo()->currentText(), c.shown);
            EXPECT_EQ(page.IntegrationEdit()->text(), c.integration);
        }));
    }

    // The user types 4 mm/s and leaves by NEXT: stored and sent as 4.
    {
        filedata demo(userFile);
        demo.SetDouble("[user_settings]", "scanspeed", 1.0);
    }
    ASSERT_TRUE(OnReadingLedPage([&](CLEDSetupTamselDlg& page) {
        ASSERT_TRUE(ui_events::TypeInto(page.SpeedCombo()->lineEdit(), "4"));
        EXPECT_TRUE(GuiWait([&] { return page.IntegrationEdit()->text() == "24"; }, 10000))
            << page.IntegrationEdit()->text().toStdString();
        EXPECT_TRUE(LeaveByNext(page));
    }));
    EXPECT_EQ(filedata(userFile).GetDouble("[user_settings]", "scanspeed"), 4.0);
    EXPECT_EQ(sim_->Controller().settings.iScanSpeed, led_setup::SpeedIndex(4.0));
    // From the ZERO page on to the GRAPH page; LED Setup shows it again.
    WalkOn();
    ASSERT_TRUE(WaitWalkDone()) << WalkLog();
    ASSERT_TRUE(OnReadingLedPage([&](CLEDSetupTamselDlg& page) {
        EXPECT_EQ(page.SpeedCombo()->currentText(), "4.00");
        EXPECT_EQ(page.IntegrationEdit()->text(), "24");
        EXPECT_TRUE(LeaveByNext(page));
    }));
    EXPECT_EQ(filedata(userFile).GetDouble("[user_settings]", "scanspeed"), 4.0);
    for (const std::string& box : user_->boxes) EXPECT_EQ(box.find("Error"), std::string::npos) << box;
}

namespace {

// The station with the detector alone: no controller link, the run goes
// by time.
class TimeBasedLedSetup : public LedSetupProgram {
protected:
    // Walks to LED Setup, runs act there (act leaves the page) and stops on
    // the ZERO page that follows.
    bool StartDetectorOnly(const std::function<void(CLEDSetupTamselDlg&)>& act) {
        sim_->SetLedResponse(true);
        user_ = std::make_unique<ScanUser>(folder_, "run.csv", 180000);
        onWalkPage_[PAGE_LED_SETUP] = [act](FSDialog& page) {
            auto* led = dynamic_cast<CLEDSetupTamselDlg*>(&page);
            ASSERT_NE(led, nullptr);
            act(*led);
        };
        walkStopAt_ = PAGE_ZERO;
        continueAtConnect_.start(50);
        page_ = MakeGraphPage();
        page_->SetReaderStopWaitMs(5000);
        page_->SetComPorts(0, Com(station_sim::SimDevice::Detector));
        page_->Window()->show();
        const bool ready = GuiWait([&] { return walkFailed_ || walkStopped_; }, 120000) && !walkFailed_;
        continueAtConnect_.stop();
        if (!ready) std::fprintf(stderr, "walk: %s\n", WalkLog().c_str());
        return ready;
    }
};

}  // namespace

// Without the controller the speed and points per mm go; the integration
// time is typed or stepped by 2 with its spin, and applied with the
// averaging count once typing has settled: outside 2..510 nothing is
// applied, an odd time is lowered to even.
TEST_F(TimeBasedLedSetup, TheIntegrationTimeIsTypedAndApplied) {
    std::vector<std::string> problems;
    bool acted = false;
    ASSERT_TRUE(StartDetectorOnly([&](CLEDSetupTamselDlg& page) {
        acted = true;
        EXPECT_TRUE(page_->Pages().run.IsTimeBasedRun());
        EXPECT_TRUE(page.Page().TimeBased());
        EXPECT_FALSE(page.SpeedCombo()->isVisible());
        EXPECT_FALSE(page.PerMmEdit()->isVisible());
        ASSERT_NE(page.IntegrationSpin(), nullptr);
        EXPECT_TRUE(page.IntegrationSpin()->isVisible());
        EXPECT_FALSE(page.IntegrationEdit()->isReadOnly());
        EXPECT_TRUE(GuiWait([&] { return page.Page().PostedReadings() >= 1; }, 20000)) << "live counts";
        instrument::PelkoDevice* detector = page_->Hosts().GetSession()->GetDetector();
        const std::string start = page.IntegrationEdit()->text().toStdString();

        // Typed into the box as the user types: click, select all, keys.
        auto typeInto = [](QLineEdit* edit, const QString& text) {
            ui_events::Click(edit, edit->rect().center());
            edit->setFocus(Qt::MouseFocusReason);
            EXPECT_TRUE(edit->isVisible() && edit->isEnabled() && edit->hasFocus());
            QKeyEvent all(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
            QApplication::sendEvent(edit, &all);
            ui_events::Type(edit, text);
        };
        // 513 is outside 2..510 and nothing is applied.
        typeInto(page.IntegrationEdit(), "513");
        GuiWait([] { return false; }, 1600);
        EXPECT_EQ(std::to_string(detector->GetLedTiming().period), start);
        // 33 is applied as 32, with the averaging count.
        typeInto(page.AverageEdit(), "4");
        typeInto(page.IntegrationEdit(), "33");
        EXPECT_TRUE(GuiWait([&] { return detector->GetLedTiming().period == 32; }, 8000));
        EXPECT_EQ(page.IntegrationEdit()->text(), "32");
        EXPECT_EQ(detector->GetLedTiming().framesAveraged, 4u);
        // The spin's upper arrow steps by 2.
        CMySpinButtonCtrl* spin = page.IntegrationSpin();
        ASSERT_TRUE(spin->isVisible() && spin->isEnabled());
        ui_events::Click(spin, QPoint(spin->width() / 2, spin->height() / 4));
        EXPECT_EQ(page.IntegrationEdit()->text(), "34");
        EXPECT_TRUE(GuiWait([&] { return detector->GetLedTiming().period == 34; }, 8000));

        std::vector<QSize> sizes;
        for (int index : {0, 1, 2})
            sizes.push_back({CWindowSizer::PresetWidth(index), CWindowSizer::PresetHeight(index)});
        for (const QSize& size : sizes) {
            page.resize(size);
            page.OnSize(FSDialog::kSizeMaximized, size.width(), size.height());
            platform::PumpEvents(150);
            const std::string name = std::to_string(size.width()) + "x" + std::to_string(size.height());
            Grab(page, "led_setup_time_based_" + name + ".png");
            for (const std::string& p : layout_check::LayoutProblems(page, name)) problems.push_back(p);
        }
        EXPECT_TRUE(LeaveByNext(page));
    })) << ::testing::PrintToString(user_->boxes);
    ASSERT_TRUE(acted) << WalkLog();
    std::string all;
    for (const std::string& p : problems) all += p + "\n";
    EXPECT_TRUE(problems.empty()) << problems.size() << " problems:\n" << all;
    filedata demo(platform::JoinPath(folder_, "Users/Demo/settings.txt"));
    EXPECT_EQ(demo.GetInt("[user_settings]", "sampleinterval"), 34);
    EXPECT_EQ(demo.GetInt("[user_settings]", "num_to_avg"), 4);
}
