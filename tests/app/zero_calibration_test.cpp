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

    // Opens the ZERO page and starts a zero; true once it verifies.
    bool StartVerification() {
        page_->OpenZeroCalibration();
        if (!GuiWait([&] { return ZeroPage() && ZeroPage()->isVisible(); }, 5000)) return false;
        ZeroPage()->StartButton()->click();  // returns once the zero was taken
        return ZeroPage()->Page().State() == ZeroPageState::kVerifying;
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
    ASSERT_TRUE(StartProgram());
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
    ASSERT_TRUE(StartProgram());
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
    // Leaving the page ends the verification and the GRAPH page takes over.
    zero.OnNavGraph();
    EXPECT_TRUE(GuiWait([&] { return ZeroPage() == nullptr; }, 5000));
}

namespace {

// A press on a page's navigation bar button, once it is up and enabled;
// false when the page has no such button to press.
bool PressNav(FSDialog& page, int button) {
    QPushButton* b = page.NavButtons() ? page.NavButtons()->Button(button) : nullptr;
    if (b && !b->isVisible()) {
        // Full screen, as the program shows its pages: the bar lays out.
        page.resize(1366, 768);
        page.OnSize(FSDialog::kSizeMaximized, 1366, 768);
        platform::PumpEvents(100);
    }
    if (!b || !b->isVisible() || !b->isEnabled()) {
        std::fprintf(stderr, "nav %d on %s: %s\n", button, page.metaObject()->className(),
                     !b ? "none" : !b->isVisible() ? "hidden" : "disabled");
        return false;
    }
    QTimer::singleShot(0, b, [b] { ui_events::Click(b, b->rect().center()); });
    return true;
}

}  // namespace

// A zero verifying behind PRE-RUN, then MODE and LED Setup: showing LED
// Setup leaves the zero page, so no zero is taken from the counts the LED
// page streams, and the run goes on from the GRAPH page.
TEST_F(ZeroCalibration, LedSetupLeavesAZeroPageVerifyingBehindOtherPages) {
    ReplaceInFile("prefs.cfg", "[prefs]", "[prefs]\r\nzero_cal_time 5");
    ASSERT_TRUE(StartProgram());
    std::vector<std::string> walked;
    int ledReadings = 0;
    ModalDriver driver(
        [&](QWidget* w) {
            Answer(w);
            if (auto* preRun = dynamic_cast<CPreRunDlg*>(w)) {
                walked.push_back("PRE-RUN");
                // The zero page verifying behind it gives its verdict, not the last zero's.
                const std::string stability =
                    static_cast<QLabel*>(preRun->Control(CPreRunDlg::kIdStability))->text().toStdString();
                EXPECT_TRUE(stability == "Calibration is not stable." || stability == "Calibration is stable.")
                    << stability;
                EXPECT_TRUE(PressNav(*preRun, CNavButtons::kMode));
            } else if (auto* mode = dynamic_cast<CSummaryInfoDlg*>(w)) {
                walked.push_back("MODE");
                EXPECT_TRUE(PressNav(*mode, CNavButtons::kLed));
            } else if (auto* led = dynamic_cast<CLEDSetupTamselDlg*>(w)) {
                walked.push_back("LED");
                // Longer than the verification on the LED page's stream.
                QTimer::singleShot(9000, led, [&, led] {
                    EXPECT_EQ(ZeroPage(), nullptr) << "the zero page went as LED Setup showed";
                    ledReadings = led->Page().PostedReadings();
                    EXPECT_TRUE(PressNav(*led, CNavButtons::kGraph));
                });
            }
        },
        60000);
    ASSERT_TRUE(StartVerification());
    const double k2 = UserValue("[soln]", "k2_a");
    const double sourceZero = UserValue("[soln]", "source_a_zero");
    QPushButton* preRun = ZeroPage()->NavButtons() ? ZeroPage()->NavButtons()->Button(CNavButtons::kPreRun) : nullptr;
    if (!preRun || !preRun->isEnabled())
        GTEST_SKIP() << "the ZERO page's bar offers no PRE-RUN while the zero verifies";
    ASSERT_TRUE(PressNav(*ZeroPage(), CNavButtons::kPreRun));
    ASSERT_TRUE(GuiWait([&] { return walked.size() == 3 && !QApplication::activeModalWidget() &&
                                     !page_->Switcher().SwitchPending(); },
                        90000))
        << ::testing::PrintToString(walked);
    EXPECT_EQ(walked, (std::vector<std::string>{"PRE-RUN", "MODE", "LED"}));
    EXPECT_GT(ledReadings, 0) << "the LED page had the detector's counts";
    EXPECT_EQ(ZeroPage(), nullptr);
    EXPECT_FALSE(Seen("Calibrated: Zero Calculated.")) << ::testing::PrintToString(boxes_);
    EXPECT_EQ(UserValue("[soln]", "k2_a"), k2) << "no zero stored";
    EXPECT_EQ(UserValue("[soln]", "source_a_zero"), sourceZero);
    // The GRAPH page reads live again.
    FreshSample();
}

// PRE-RUN, asked for over the GRAPH page (as a workflow page asks), uses the
// last zero while no zero page is open, and gives the verdict of a zero page
// verifying beside the GRAPH page; its NEXT brings the live GRAPH page back
// each time.
TEST_F(ZeroCalibration, PreRunGivesTheVerdictOfAZeroPageStillOpen) {
    ReplaceInFile("prefs.cfg", "[prefs]", "[prefs]\r\nzero_cal_time 5");
    ASSERT_TRUE(StartProgram());
    ModalDriver driver([this](QWidget* w) { Answer(w); }, 60000);
    // The stability line PRE-RUN shows; empty when it did not come up or go.
    const auto preRunStability = [&]() -> std::string {
        page_->Pages().pages.RequestPage(PAGE_PRE_RUN);
        CPreRunDlg* preRun = nullptr;
        if (!GuiWait([&] {
                preRun = dynamic_cast<CPreRunDlg*>(page_->PageObject(PAGE_PRE_RUN));
                return preRun && preRun->isVisible();
            },
                     30000))
            return {};
        const std::string text =
            static_cast<QLabel*>(preRun->Control(CPreRunDlg::kIdStability))->text().toStdString();
        if (!PressNav(*preRun, CNavButtons::kNext)) return {};
        if (!GuiWait([&] { return page_->PageWindow()->isVisible() && !page_->Switcher().SwitchPending(); }, 30000))
            return {};
        return text;
    };
    EXPECT_EQ(preRunStability(), "1. Using last zero calibration.");
    ASSERT_TRUE(StartVerification());
    const std::string verdict = preRunStability();
    EXPECT_TRUE(verdict == "Calibration is not stable." || verdict == "Calibration is stable.") << verdict;
    FreshSample();
}
