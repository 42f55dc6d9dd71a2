// The CALIBRATE page on the program as app/ builds it, against the
// simulated station: a USER CALIBRATION with water and then a standard in
// the detector's flow cell, whose stored constants make the standard read
// back as its O.D.; and ZERO ONLY, which leads to the zero page.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <cmath>
#include <string>
#include <vector>

#include "detector_setup/calibrate2_dlg.h"
#include "detector_setup/choose_zero_cal_dlg.h"
#include "detector_setup/led_setup_tamsel_dlg.h"
#include "detector_setup/led_setup_plain_dlg.h"
#include "detector_setup/solution_edit_dlg.h"
#include "pages/page_code.h"
#include "graphpage/run/zero_routines.h"
#include "platform/file_system.h"
#include "shell/big_msg_box_dlg.h"
#include "shell/control_id.h"
#include "shell/fancy_slider.h"
#include "shell/my_led.h"
#include "shell/filedata.h"
#include "shell/user_folders.h"
#include "tests/app/program_session.h"
#include "tests/support/layout_check.h"
#include "tests/support/modal_driver.h"
#include "tests/support/nav_click.h"
#include "tests/support/ui_events.h"
#include "workflow/scan_setup_dlg.h"

namespace {

using K = CalibrationConstants;
using station_sim::CellContents;

constexpr double kStandardOd = 0.8;

class CalibratePage : public ProgramSessionTest {
protected:
    void SetUp() override {
        ProgramSessionTest::SetUp();
        shots_ = platform::JoinPath(TEST_OUTPUT_DIR, "layout");
        platform::MakeFolders(shots_);
    }

    void Grab(QWidget& w, const std::string& name) {
        EXPECT_TRUE(w.grab().save(QString::fromStdString(platform::JoinPath(shots_, name))));
        for (const std::string& problem : layout_check::LayoutProblems(w, name)) ADD_FAILURE() << problem;
    }

    // The user at the page: looks at it and presses `button`; answers the
    // Solution dialog (the standard's O.D.) and the boxes (the syringes:
    // water is in the cell, the standard goes in when it asks for it).
    void Act(QWidget* w, int button) {
        if (auto* page = dynamic_cast<CCalibrate2Dlg*>(w)) {
            ++calibratePages_;
            for (QSize size : {QSize(1150, 768), QSize(1366, 768), QSize(1920, 1080)}) {
                page->resize(size);
                platform::PumpEvents(50);
                Grab(*page, "calibrate_page_" + std::to_string(size.width()) + "x" + std::to_string(size.height()) +
                                ".png");
            }
            if (QPushButton* b = page->Button(button)) QTimer::singleShot(0, b, [b] { b->click(); });
            return;
        }
        if (auto* solution = dynamic_cast<CSolutionEditDlg*>(w)) {
            solution->Field(CSolutionEditDlg::kIdOd1)->setText("0.800");
            Grab(*solution, "solution_dialog_single_uv.png");
            solution->OkButton()->click();
            return;
        }
        if (auto* box = qobject_cast<CBigMsgBoxDlg*>(w)) {
            boxes_.push_back(box->m_text);
            if (box->m_text.find("is out of the normal range") != std::string::npos) {
                Grab(*box, "calibration_ratio_question.png");
                if (!ratioYes_) {
                    // NO: the user fixes the water before pressing OK again.
                    sim_->SetChannelBaseline(0, 240000);
                    box->SecondButton()->click();
                    return;
                }
            }
            // The GRAPH page's readers stay idle while the calibration
            // reads the detector itself.
            uint64_t number = 0;
            page_->Intake().LatestSample(&number);
            if (box->m_text.find("Inject AIR") != std::string::npos) liveBefore_ = number;
            if (box->m_text.find("Calibration complete") != std::string::npos) liveAfter_ = number;
            if (box->m_text.find("Connect calibration standard") != std::string::npos) {
                CellContents standard;
                standard.kind = CellContents::Kind::kStandard;
                standard.odA = kStandardOd;
                standard.odB = kStandardOd / 2;
                sim_->SetCellContents(standard);
            }
            box->FirstButton()->click();
            return;
        }
        if (auto* scan = dynamic_cast<CScanSetupDlg3*>(w)) {
            scanSetupShown_ = true;
            scan->done(0);
        }
    }

    // Opens the CALIBRATE page and presses a button there; true once the
    // page and what it led to are gone.
    bool RunPage(int button) {
        ModalDriver driver([this, button](QWidget* w) { Act(w, button); }, 120000);
        page_->Pages().pages.RequestPage(PAGE_CALIBRATE);
        return GuiWait(
            [&] {
                return calibratePages_ > 0 && !QApplication::activeModalWidget() &&
                       !page_->Switcher().SwitchPending();
            },
            120000);
    }

    bool Seen(const std::string& part) const {
        for (const std::string& b : boxes_)
            if (b.find(part) != std::string::npos) return true;
        return false;
    }

    std::string shots_;
    std::vector<std::string> boxes_;
    int calibratePages_ = 0;
    uint64_t liveBefore_ = 0, liveAfter_ = 1;
    bool scanSetupShown_ = false;
    bool ratioYes_ = true;
};

}  // namespace

TEST_F(CalibratePage, WaterThenStandardCalibratesTheLiveOd) {
    CellContents water;
    water.kind = CellContents::Kind::kWater;
    sim_->SetCellContents(water);
    ASSERT_TRUE(StartProgram());
    ASSERT_EQ(page_->Run().DetectionMode(), DetectionMode::kSingleUv);
    const SampleRecord onWater = FreshSample();
    const double waterRatio = onWater[kSlotSampleA] / onWater[kSlotSourceA];
    // USER CALIBRATION is the user's choice from now on.
    filedata(GetUserSettingsPath(folder_, "Demo")).SetInt("[soln]", "soln_index", 1);

    ASSERT_TRUE(RunPage(Calibrate2Page::kIdOk)) << ::testing::PrintToString(boxes_);
    ASSERT_TRUE(Seen("Calibration complete. Press OK to go to the SCAN SETUP window."))
        << ::testing::PrintToString(boxes_);
    EXPECT_TRUE(scanSetupShown_) << "the page goes on to SCAN SETUP";
    EXPECT_EQ(liveBefore_, liveAfter_) << "no live sample while the standard was read";
    for (const std::string& b : boxes_) EXPECT_EQ(b.find("Error"), std::string::npos) << b;

    // The stored constants: k2 from the water ratio; k1 from a standard
    // the cell passes less light for than its O.D. says.
    filedata user(GetUserSettingsPath(folder_, "Demo"));
    const double k1 = user.GetDouble("[soln]", "k1_a");
    const double k2 = user.GetDouble("[soln]", "k2_a");
    EXPECT_NEAR(k2, 1.0 / waterRatio, 0.005 / waterRatio);
    EXPECT_GT(k1, 1.05);
    EXPECT_NEAR(page_->Hosts().GetSession()->GetCalibration()->values[K::kK1A], k1, k1 * 1e-6) << "the session too";
    EXPECT_EQ(user.GetInt("[soln]", "useusercal"), 1);
    EXPECT_DOUBLE_EQ(user.GetDouble("[soln]", "od260"), kStandardOd);

    // The standard still in the cell reads as its O.D., by the stored
    // constants and live.
    const SampleRecord s = FreshSample();
    const double ratio = s[kSlotSampleA] / s[kSlotSourceA];
    EXPECT_NEAR(-k1 * std::log10(ratio * k2), kStandardOd, kStandardOd * 0.01);
    EXPECT_NEAR(s[kSlotOdA], kStandardOd, kStandardOd * 0.01);
    // And water reads 0 again.
    sim_->SetCellContents(water);
    FreshSample();
    EXPECT_NEAR(FreshSample()[kSlotOdA], 0.0, 0.005);
}

// The user's zero on the GRAPH page (its ZERO key), then LED Setup at a
// brighter on-time and a full USER CALIBRATION (water, then the standard):
// the user's file keeps the on-time the calibration's water zero was read
// at, as the ZERO page's zero does, so PRE-RUN says nothing of another
// light. (On a station with a detector the bar does not lead to the
// CALIBRATE page; it is opened here through the page switcher.)
TEST_F(CalibratePage, AFullUserCalibrationKeepsTheOnTimeOfItsZero) {
    CellContents water;
    water.kind = CellContents::Kind::kWater;
    sim_->SetCellContents(water);
    ASSERT_TRUE(StartProgram());
    const std::string userFile = GetUserSettingsPath(folder_, "Demo");
    {
        ModalDriver driver([this](QWidget* w) { Act(w, Calibrate2Page::kIdOk); }, 30000);
        PressKey(Qt::Key_F2);  // returns once the zero was taken
    }
    const int zeroAt = filedata(userFile).GetInt("[soln]", "zero_led1ontime");
    ASSERT_EQ(zeroAt, sim_->Detector().led1Ms);
    const int brighter = zeroAt + 16;
    ASSERT_TRUE(OnModalPage<CLEDSetupTamselDlg>(
        PAGE_LED_SETUP,
        [&](CLEDSetupTamselDlg& led) {
            led.Slider()->SetValue(brighter, true);
            ASSERT_TRUE(GuiWait([&] { return sim_->Detector().led1Ms == brighter; }, 10000));
            ASSERT_TRUE(ClickBar(led.NavButtons(), CNavButtons::kNext));
            ASSERT_TRUE(GuiWait([&] { return !led.isVisible(); }, 30000));
        },
        120000, [](CLEDSetupTamselDlg& led) { return led.Page().PostedReadings() >= 1; }));

    filedata(userFile).SetInt("[soln]", "soln_index", 1);
    ASSERT_TRUE(RunPage(Calibrate2Page::kIdOk)) << ::testing::PrintToString(boxes_);
    ASSERT_TRUE(Seen("Calibration complete. Press OK to go to the SCAN SETUP window."))
        << ::testing::PrintToString(boxes_);
    EXPECT_EQ(filedata(userFile).GetInt("[soln]", "zero_led1ontime"), brighter);

    // On to PRE-RUN, as the user goes: its first line.
    walkStopAt_ = PAGE_PRE_RUN;
    ASSERT_TRUE(RestartWalk());
    auto* preRun = page_->PageObject(PAGE_PRE_RUN);
    ASSERT_TRUE(preRun && preRun->isVisible());
    EXPECT_EQ(sim_->Detector().led1Ms, brighter);
    std::string zeroLine;
    for (QLabel* label : preRun->findChildren<QLabel*>())
        if (label->isVisible() && label->text().startsWith("1. ")) zeroLine = label->text().toStdString();
    EXPECT_EQ(zeroLine, "1. Using last zero calibration.");
}

TEST_F(CalibratePage, ZeroOnlyGivesTheDefaultAndOpensTheZeroPage) {
    ASSERT_TRUE(StartProgram());
    filedata(GetUserSettingsPath(folder_, "Demo")).SetInt("[soln]", "soln_index", 2);
    ASSERT_TRUE(RunPage(Calibrate2Page::kIdOk));
    EXPECT_TRUE(GuiWait([&] { return page_->PageObject(PAGE_ZERO) && page_->PageObject(PAGE_ZERO)->isVisible(); },
                        10000));
    filedata user(GetUserSettingsPath(folder_, "Demo"));
    EXPECT_EQ(user.GetInt("[soln]", "soln_index"), 2);
    const std::optional<K> k = page_->Hosts().GetSession()->GetCalibration();
    ASSERT_TRUE(k);
    EXPECT_GT((*k)[K::kK1A], 0.0);
}

namespace {
class CalibrateRatio : public CalibratePage, public ::testing::WithParamInterface<bool> {};
}  // namespace

// USER CALIBRATION on water whose sample/source ratio is 0.08: the ratio
// question comes; YES calibrates with k2 = 1 / 0.08; NO stops with nothing
// stored and the page open, where OK on good water then calibrates.
TEST_P(CalibrateRatio, AWaterRatioOutOfRangeIsAskedAbout) {
    const bool yes = GetParam();
    ratioYes_ = yes;
    // Sample A 24000 on source A 300000.
    sim_->SetChannelBaseline(0, 24000);
    ASSERT_TRUE(StartProgram());
    ASSERT_EQ(page_->Run().DetectionMode(), DetectionMode::kSingleUv);
    filedata(GetUserSettingsPath(folder_, "Demo")).SetInt("[soln]", "soln_index", 1);
    ASSERT_TRUE(RunPage(Calibrate2Page::kIdOk)) << ::testing::PrintToString(boxes_);
    int asked = 0, completed = 0;
    double askedRatio = 0;
    for (const std::string& b : boxes_) {
        if (b.find("is out of the normal range.  Sample/Source should be > 0.1 and < 10.") != std::string::npos) {
            ++asked;
            askedRatio = std::stod(b.substr(b.find('(') + 1));
        }
        completed += b == "Calibration complete. Press OK to go to the SCAN SETUP window.";
        EXPECT_EQ(b.find("Error"), std::string::npos) << b;
    }
    EXPECT_EQ(asked, 1) << ::testing::PrintToString(boxes_);
    EXPECT_EQ(completed, 1) << ::testing::PrintToString(boxes_);
    EXPECT_TRUE(scanSetupShown_);
    // About 0.08 (the reading path takes a small offset off each count).
    EXPECT_NEAR(askedRatio, 0.07, 0.015);
    // YES: the unusual water's k2; NO: the good water's, from the second OK.
    const double k2 = filedata(GetUserSettingsPath(folder_, "Demo")).GetDouble("[soln]", "k2_a");
    if (yes) {
        EXPECT_NEAR(k2, 1.0 / askedRatio, 0.01 / askedRatio);
    } else {
        EXPECT_NEAR(k2, 1.0 / 0.8, 0.1) << "the good water's";
    }
    EXPECT_NEAR(page_->Hosts().GetSession()->GetCalibration()->values[K::kK2A], k2, k2 * 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Answers, CalibrateRatio, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Yes" : "No"; });

// The station with its detector configured but unplugged: LED Setup is the
// page without the detector board, and its CALIBRATE leads to a CALIBRATE
// page that calibrates from the controller's own readings: "Zero only with
// saved USER CALIBRATION" on water reaches its completion, with k2 from the
// controller's water ratio and no word of the detector's run mode.
TEST_F(CalibratePage, TheNoBoardPageCalibratesFromTheControllersReadings) {
    ASSERT_TRUE(sim_->Unplug(sim_->PortIndex(station_sim::SimDevice::Detector)));
    ASSERT_TRUE(StartProgram());
    // USER CALIBRATION is the user's choice.
    filedata(GetUserSettingsPath(folder_, "Demo")).SetInt("[soln]", "soln_index", 1);
    bool ledPage = false, lampShown = true;
    QTimer pressLater;
    ModalDriver driver(
        [&](QWidget* w) {
            if (auto* led = dynamic_cast<CLEDSetupDlg*>(w)) {
                ledPage = true;
                QPointer<CLEDSetupDlg> page(led);
                // Once its counts show (the controller measures), without
                // holding the page's own loop meanwhile.
                QObject::connect(&pressLater, &QTimer::timeout, led, [page, &pressLater] {
                    if (!page || page->Page().StatusPosts() < 1 || !page->Page().IsPolling()) return;
                    pressLater.stop();
                    auto* calibrate = static_cast<QPushButton*>(shell::FindControl(page, 1245));
                    ASSERT_NE(calibrate, nullptr);
                    ASSERT_TRUE(calibrate->isVisible() && calibrate->isEnabled());
                    ui_events::Click(calibrate, calibrate->rect().center());
                });
                pressLater.start(50);
                return;
            }
            if (auto* page = dynamic_cast<CCalibrate2Dlg*>(w)) {
                // Seen again each time a box of its calibration closes.
                if (calibratePages_++ > 0) return;
                page->resize(1150, 768);
                platform::PumpEvents(100);
                Grab(*page, "calibrate_page_no_board.png");
                auto* lamp = qobject_cast<CMyLED*>(shell::FindControl(page, FSDialog::kStatusLampId));
                lampShown = lamp && lamp->isVisible();
                QPushButton* zeroWithSaved = page->Button(Calibrate2Page::kIdZeroWithSaved);
                ASSERT_NE(zeroWithSaved, nullptr);
                EXPECT_TRUE(zeroWithSaved->isVisible() && zeroWithSaved->isEnabled());
                QTimer::singleShot(0, zeroWithSaved, [zeroWithSaved] {
                    ui_events::Click(zeroWithSaved, zeroWithSaved->rect().center());
                });
                return;
            }
            Act(w, Calibrate2Page::kIdOk);
        },
        120000);
    page_->Pages().pages.RequestPage(PAGE_LED_SETUP);
    ASSERT_TRUE(GuiWait([&] { return scanSetupShown_ || Seen("Error"); }, 120000)) << ::testing::PrintToString(boxes_);
    EXPECT_TRUE(ledPage);
    EXPECT_GE(calibratePages_, 1);
    EXPECT_FALSE(lampShown) << "no detector streams: no status lamp";
    EXPECT_TRUE(Seen("Calibration complete. Press OK to go to the SCAN SETUP window."))
        << ::testing::PrintToString(boxes_);
    for (const std::string& b : boxes_) EXPECT_EQ(b.find("Error"), std::string::npos) << b;
    EXPECT_TRUE(scanSetupShown_);
    // From the controller's water ratio (channel A: about 951000 on 1250000).
    const double k2 = filedata(GetUserSettingsPath(folder_, "Demo")).GetDouble("[soln]", "k2_a");
    EXPECT_NEAR(k2, 1250000.0 / 951000.0, 0.03);
    GuiWait([&] { return !QApplication::activeModalWidget() && !page_->Switcher().SwitchPending(); }, 20000);
}
