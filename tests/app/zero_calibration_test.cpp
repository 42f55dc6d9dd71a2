// The zero calibration on the program as app/ builds it, against the
// simulated station: ZERO (F2) on the GRAPH page zeroes the live O.D. and
// keeps the constants in the user's file, the fluorescence zero likewise,
// and the ZERO page accepts a flat signal and refuses a drifting one.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "detector_setup/choose_zero_cal_dlg.h"
#include "detector_setup/get_averaged_samples_dlg.h"
#include "detector_setup/led_setup_tamsel_dlg.h"
#include "graph/graph.h"
#include "graphpage/run/zero_routines.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/text_file.h"
#include "shell/big_msg_box_dlg.h"
#include "shell/filedata.h"
#include "shell/nav_buttons.h"
#include "tests/app/program_session.h"
#include "tests/support/layout_check.h"
#include "tests/support/modal_driver.h"
#include "tests/support/ui_events.h"
#include "workflow/pre_run_dlg.h"

namespace {

class ZeroCalibration : public ProgramSessionTest {
protected:
    // Answers every box with its first button and keeps "caption: text".
    void Answer(QWidget* w) {
        if (auto* box = qobject_cast<CBigMsgBoxDlg*>(w)) {
            boxes_.push_back(box->m_caption + ": " + box->m_text);
            box->FirstButton()->click();
        }
    }

    // A line of the start folder's file changed before the program reads it.
    void ReplaceInFile(const std::string& relative, const std::string& from, const std::string& to) {
        const std::string path = platform::JoinPath(folder_, relative);
        std::string text;
        ASSERT_TRUE(platform::ReadFileBytes(path, text));
        const size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
        ASSERT_TRUE(platform::AtomicReplace(path, text));
    }

    double UserValue(const char* section, const char* key) {
        filedata user(platform::JoinPath(folder_, "Users/Demo/settings.txt"));
        return user.GetDouble(section, key);
    }

    bool Seen(const std::string& box) const { return std::find(boxes_.begin(), boxes_.end(), box) != boxes_.end(); }

    CChooseZeroCalDlg* ZeroPage() { return dynamic_cast<CChooseZeroCalDlg*>(page_->PageObject(PAGE_ZERO)); }

    // The program started and walked to the ZERO page (LED Setup's NEXT).
    bool StartAtZeroPage() {
        walkStopAt_ = PAGE_ZERO;
        return StartProgram() && ZeroPage() && ZeroPage()->isVisible();
    }

    // Start Zero on the ZERO page; true once the zero verifies.
    bool StartVerification() {
        if (!ZeroPage() || !ZeroPage()->isVisible()) return false;
        QPushButton* start = ZeroPage()->StartButton();
        if (!start->isVisible() || !start->isEnabled()) return false;
        ui_events::Click(start, start->rect().center());  // returns once the zero was taken
        return ZeroPage() && ZeroPage()->Page().State() == ZeroPageState::kVerifying;
    }

    std::vector<std::string> boxes_;
};

}  // namespace

TEST_F(ZeroCalibration, ZeroKeyZeroesTheLiveOdAndKeepsTheConstantsInTheUserFile) {
    ASSERT_TRUE(StartProgram());
    ASSERT_EQ(page_->Run().DetectionMode(), DetectionMode::kSingleUv);
    const SampleRecord before = FreshSample();
    ASSERT_GT(std::fabs(before[kSlotOdA]), 0.01) << "the default calibration does not read 0 on this light";
    ModalDriver driver([this](QWidget* w) { Answer(w); }, 30000);
    PressKey(Qt::Key_F2);  // returns once the zero was taken
    ASSERT_TRUE(Seen(
        ": Use the rinse adaptor to inject pure\nwater. There should be no air in the\nsyringe and the syringe is "
        "motionless\nduring zeroing."));
    EXPECT_EQ(boxes_.size(), 1u) << "a ratio in range asks nothing";
    EXPECT_FALSE(page_->IsDisplaySuspended()) << "the ZERO button lets the display run again";

    const SampleRecord after = FreshSample();
    EXPECT_LT(std::fabs(after[kSlotOdA]), 0.002) << after[kSlotOdA];
    const double ratio = after[kSlotSampleA] / after[kSlotSourceA];
    EXPECT_NEAR(UserValue("[soln]", "k2_a"), 1.0 / ratio, 1e-3 / ratio);
    EXPECT_NEAR(UserValue("[soln]", "source_a_zero"), after[kSlotSourceA], after[kSlotSourceA] * 1e-3);
    EXPECT_EQ(UserValue("[soln]", "useusercal"), 1.0);
}

TEST_F(ZeroCalibration, FluorescenceZeroTakesTheDarkReadingOff) {
    // The user measures UV with one fluorescence channel (mode 3).
    ReplaceInFile("Users/Demo/settings.txt", "wavelength_type 1", "wavelength_type 4");
    // As the MODE page keeps it: LED2 on, at a fluorescence wavelength.
    ReplaceInFile("Users/Demo/settings.txt", "led2_off 1", "led2_off 0\r\nwavelength_chan_b 525.000000");
    ASSERT_TRUE(StartProgram());
    ASSERT_EQ(page_->Run().DetectionMode(), DetectionMode::kUvSingleFluorescence);
    const double dark = FreshSample()[kSlotSampleB];
    ASSERT_GT(dark, 1000.0);
    ModalDriver driver([this](QWidget* w) { Answer(w); }, 30000);
    ASSERT_TRUE(page_->ZeroFluorescence(0, false));
    EXPECT_TRUE(Seen("Instructions: Press OK to zero the fluorescence data."));
    filedata prefs(platform::JoinPath(folder_, "prefs.cfg"));
    const double zero = prefs.GetDouble("[data]", "fluor_pd_zero1");
    EXPECT_NEAR(zero, dark, dark * 0.01);
    EXPECT_NEAR(UserValue("[soln]", "fluor_pd_zero1"), zero, 1e-3);
    // The GRAPH page comes back live, as after every visit of a page.
    page_->ShowGraphPage();
    EXPECT_LT(std::fabs(FreshSample()[kSlotSampleB]), dark * 0.01) << "the live fluorescence reads about 0";

    // Removed again: the live reading is the dark reading once more.
    page_->Zero().RemoveFluorescenceZero();
    EXPECT_TRUE(Seen("Offset removed: Fluorescence zero calibration offset has been removed."));
    filedata removed(platform::JoinPath(folder_, "prefs.cfg"));
    EXPECT_EQ(removed.GetDouble("[data]", "fluor_pd_zero1"), 0.0);
    EXPECT_NEAR(FreshSample()[kSlotSampleB], dark, dark * 0.01);

    // The O.D. zero with Factor B takes both zeros at once.
    ASSERT_TRUE(page_->Zero().ZeroODWithFactorB(0, false));
    EXPECT_TRUE(Seen(
        "Instructions: Press OK when the Rinse Adaptor has injected pure water and there is no flow."));
    page_->ShowGraphPage();
    const SampleRecord both = FreshSample();
    EXPECT_LT(std::fabs(both[kSlotOdA]), 0.002) << both[kSlotOdA];
    EXPECT_LT(std::fabs(both[kSlotSampleB]), dark * 0.01);
}

TEST_F(ZeroCalibration, CancelledAveragingStoresNothing) {
    ASSERT_TRUE(StartProgram());
    const double k2Before = UserValue("[soln]", "k2_a");
    ModalDriver driver([this](QWidget* w) { Answer(w); }, 30000);
    // The averaging window counts down; its Cancel ends the zero early.
    QString shown;
    // Timed from the countdown's first sight: the device work before it
    // takes longer on a loaded machine and is not what is measured.
    uint32_t countdownSeenAt = 0;
    QTimer cancel;
    QObject::connect(&cancel, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* window = dynamic_cast<CGetAveragedSamplesDlg*>(w);
            if (!window || !window->isVisible() || window->RemainingText().isEmpty()) continue;
            if (shown.isEmpty()) countdownSeenAt = platform::TimeMs();
            shown = window->RemainingText();
            if (shown != "Time Remaining: 5 sec") window->CancelButton()->click();
        }
    });
    cancel.start(200);
    EXPECT_FALSE(page_->ZeroOD(0, true));
    cancel.stop();
    ASSERT_NE(countdownSeenAt, 0u) << "the averaging window counted down";
    EXPECT_LT(platform::TimeMs() - countdownSeenAt, 4800u) << "ended before its 5 s";
    EXPECT_TRUE(shown.startsWith("Time Remaining: ")) << shown.toStdString();
    EXPECT_TRUE(boxes_.empty()) << "a cancel is no failure to report";
    EXPECT_EQ(UserValue("[soln]", "k2_a"), k2Before);
}

TEST_F(ZeroCalibration, ZeroPageAcceptsAFlatSignal) {
    ReplaceInFile("prefs.cfg", "[prefs]", "[prefs]\r\nzero_cal_time 5");
    ASSERT_TRUE(StartAtZeroPage());
    ModalDriver driver([this](QWidget* w) { Answer(w); }, 60000);
    ASSERT_TRUE(StartVerification());
    CChooseZeroCalDlg& zero = *ZeroPage();
    EXPECT_EQ(zero.TimeBoxText().toStdString(), "TIME: 5 SEC");
    EXPECT_EQ(zero.OdBoxText().toStdString(), "OD: 0.001000");
    // A look at the page while it verifies.
    GuiWait([] { return false; }, 2500);
    EXPECT_TRUE(zero.Graph()->isVisible());
    const std::string shots = platform::JoinPath(TEST_OUTPUT_DIR, "layout");
    platform::MakeFolders(shots);
    EXPECT_TRUE(zero.grab().save(QString::fromStdString(platform::JoinPath(shots, "zero_page_verifying.png"))));
    for (const std::string& problem : layout_check::LayoutProblems(zero, "ZERO page")) ADD_FAILURE() << problem;
    // Full screen on common screens: every text fits.
    const QSize offscreen = zero.size();
    for (QSize screen : {QSize(1280, 1024), QSize(1366, 768), QSize(1920, 1080)}) {
        const std::string name = std::to_string(screen.width()) + "x" + std::to_string(screen.height());
        zero.resize(screen);
        zero.OnSize(FSDialog::kSizeMaximized, screen.width(), screen.height());
        GuiWait([] { return false; }, 100);
        EXPECT_TRUE(zero.grab().save(
            QString::fromStdString(platform::JoinPath(shots, "zero_page_verifying_" + name + ".png"))));
        for (const std::string& problem : layout_check::LayoutProblems(zero, name)) ADD_FAILURE() << problem;
    }
    zero.resize(offscreen);
    zero.OnSize(FSDialog::kSizeMaximized, offscreen.width(), offscreen.height());

    ASSERT_TRUE(GuiWait([&] { return Seen("Calibrated: Zero Calculated."); }, 20000));
    EXPECT_EQ(zero.Page().State(), ZeroPageState::kAccepted);
    EXPECT_TRUE(zero.PressNextLabel()->isVisible());
    EXPECT_TRUE(zero.grab().save(QString::fromStdString(platform::JoinPath(shots, "zero_page_accepted.png"))));
    EXPECT_EQ(UserValue("[soln]", "useusercal"), 1.0);
    EXPECT_LT(std::fabs(FreshSample()[kSlotOdA]), 0.002);
}

TEST_F(ZeroCalibration, ZeroPageRefusesADriftingSignal) {
    ReplaceInFile("prefs.cfg", "[prefs]", "[prefs]\r\nzero_cal_time 5");
    ASSERT_TRUE(StartAtZeroPage());
    ModalDriver driver([this](QWidget* w) { Answer(w); }, 60000);
    ASSERT_TRUE(StartVerification());
    // The sample light of channel A creeps up once the zero is taken.
    for (int channel : {0, 1}) sim_->SetChannelDrift(channel, 3000.0);
    for (int channel : {2, 3}) sim_->SetChannelDrift(channel, -3000.0);
    GuiWait([] { return false; }, 12000);
    CChooseZeroCalDlg& zero = *ZeroPage();
    EXPECT_FALSE(Seen("Calibrated: Zero Calculated."));
    EXPECT_EQ(zero.Page().State(), ZeroPageState::kVerifying);
    EXPECT_FALSE(zero.Page().StableA());
    // NEXT leaves the page, which ends the verification; on through SCAN
    // SETUP and PRE-RUN the GRAPH page takes over.
    walkStopAt_ = -1;
    WalkOn(true);
    EXPECT_TRUE(WaitWalkDone());
    EXPECT_EQ(ZeroPage(), nullptr);
    EXPECT_FALSE(Seen("Calibrated: Zero Calculated."));
}

// A zero verifying on the ZERO page, then RESTART and NEXT through the
// USER, START, preparation, AUTO and MODE pages to LED Setup: no zero page
// is left once LED Setup shows, so no zero is taken from the counts the LED
// page streams and none is stored. LED Setup's NEXT opens a fresh ZERO page
// that takes no zero until asked; the walk goes on to the GRAPH page, which
// reads live again.
TEST_F(ZeroCalibration, LedSetupLeavesNoZeroPageVerifyingBehindIt) {
    ReplaceInFile("prefs.cfg", "[prefs]", "[prefs]\r\nzero_cal_time 5");
    ASSERT_TRUE(StartAtZeroPage());
    ModalDriver driver([&](QWidget* w) { Answer(w); }, 60000);
    ASSERT_TRUE(StartVerification());
    const double k2 = UserValue("[soln]", "k2_a");
    const double sourceZero = UserValue("[soln]", "source_a_zero");
    bool ledShown = false, zeroPageAtLed = true;
    int ledReadings = 0;
    onWalkPage_[PAGE_LED_SETUP] = [&](FSDialog& page) {
        auto* led = dynamic_cast<CLEDSetupTamselDlg*>(&page);
        ASSERT_NE(led, nullptr);
        ledShown = true;
        zeroPageAtLed = ZeroPage() != nullptr;
        // Longer than the verification, on the LED page's stream.
        GuiWait([] { return false; }, 9000);
        ledReadings = led->Page().PostedReadings();
        EXPECT_FALSE(Seen("Calibrated: Zero Calculated.")) << ::testing::PrintToString(boxes_);
    };
    // The walk stops on the fresh ZERO page LED Setup's NEXT opens.
    walkStopAt_ = PAGE_ZERO;
    ASSERT_TRUE(RestartWalk(ZeroPage())) << ::testing::PrintToString(boxes_) << WalkLog();
    EXPECT_TRUE(ledShown);
    EXPECT_FALSE(zeroPageAtLed) << "the zero page went as LED Setup showed";
    EXPECT_GT(ledReadings, 0) << "the LED page had the detector's counts";
    EXPECT_FALSE(Seen("Calibrated: Zero Calculated.")) << ::testing::PrintToString(boxes_);
    EXPECT_EQ(UserValue("[soln]", "k2_a"), k2) << "no zero stored";
    EXPECT_EQ(UserValue("[soln]", "source_a_zero"), sourceZero);

    ASSERT_NE(ZeroPage(), nullptr);
    EXPECT_NE(ZeroPage()->Page().State(), ZeroPageState::kVerifying);
    walkStopAt_ = -1;
    WalkOn(true);
    ASSERT_TRUE(WaitWalkDone()) << ::testing::PrintToString(boxes_) << WalkLog();
    EXPECT_EQ(ZeroPage(), nullptr);
    EXPECT_FALSE(Seen("Calibrated: Zero Calculated.")) << ::testing::PrintToString(boxes_);
    EXPECT_EQ(UserValue("[soln]", "k2_a"), k2) << "no zero stored";
    EXPECT_EQ(UserValue("[soln]", "source_a_zero"), sourceZero);
    // The GRAPH page reads live again.
    FreshSample();
}

// PRE-RUN, reached by NEXT, says the last zero is used when no zero page
// verifies: on the first walk, and after a zero verifying on the ZERO page
// was left by its NEXT (which ends the verification, so no verdict of a
// page gone is shown); the GRAPH page reads live after each.
TEST_F(ZeroCalibration, PreRunUsesTheLastZeroOnceTheZeroPageIsLeft) {
    ReplaceInFile("prefs.cfg", "[prefs]", "[prefs]\r\nzero_cal_time 5");
    std::vector<std::string> stability;
    onWalkPage_[PAGE_PRE_RUN] = [&](FSDialog& page) {
        auto* preRun = dynamic_cast<CPreRunDlg*>(&page);
        ASSERT_NE(preRun, nullptr);
        stability.push_back(static_cast<QLabel*>(preRun->Control(CPreRunDlg::kIdStability))->text().toStdString());
    };
    ASSERT_TRUE(StartProgram()) << WalkLog();
    ModalDriver driver([this](QWidget* w) { Answer(w); }, 60000);
    FreshSample();
    ASSERT_EQ(stability, std::vector<std::string>{"1. Using last zero calibration."});

    // RESTART, on through the pages to ZERO, whose zero is left verifying.
    walkStopAt_ = PAGE_ZERO;
    ASSERT_TRUE(RestartWalk()) << ::testing::PrintToString(boxes_) << WalkLog();
    ASSERT_TRUE(StartVerification());
    walkStopAt_ = -1;
    WalkOn(true);
    ASSERT_TRUE(WaitWalkDone()) << ::testing::PrintToString(boxes_) << WalkLog();
    EXPECT_EQ(ZeroPage(), nullptr);
    EXPECT_EQ(stability, (std::vector<std::string>{"1. Using last zero calibration.", "1. Using last zero calibration."}));
    EXPECT_FALSE(Seen("Calibrated: Zero Calculated.")) << ::testing::PrintToString(boxes_);
    FreshSample();
}
