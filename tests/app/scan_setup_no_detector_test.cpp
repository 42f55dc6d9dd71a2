// SCAN SETUP on a station set up without a detector, in the program
// as app/ builds it against the simulator, reached as a user reaches it:
// the MODE page's NEXT, the LED Setup page's SCAN SETUP button. Nothing is
// filled in: the fields stand empty (the rotor line keeps its caption), and
// the start-recording list holds its two choices, so that what the user
// types is saved and NEXT leads on to PRE-RUN. A screenshot of the page
// goes to the test output folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "detector_setup/led_setup_plain_dlg.h"
#include "pages/page_code.h"
#include "platform/c_locale.h"
#include "platform/file_system.h"
#include "shell/control_id.h"
#include "shell/filedata.h"
#include "shell/nav_buttons.h"
#include "shell/user_folders.h"
#include "tests/app/program_session.h"
#include "tests/support/scan_user.h"
#include "tests/support/ui_events.h"
#include "workflow/pre_run_dlg.h"
#include "workflow/scan_setup_dlg.h"

namespace {

using F = ScanSetupPage;

class ScanSetupNoDetector : public ProgramSessionTest {
protected:
    void TearDown() override {
        user_.reset();
        ProgramSessionTest::TearDown();
    }

    // The user replaces an edit's text, key by key.
    static void TypeInto(QLineEdit* edit, const QString& text) { ASSERT_TRUE(ui_events::TypeInto(edit, text)); }

    static void Press(QPushButton* button) {
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isVisible() && button->isEnabled()) << button->text().toStdString();
        ui_events::Click(button, button->rect().center());
    }

    // The program of a station set up without a detector port (the
    // controller alone), started and walked as StartProgram does it.
    bool StartWithoutDetector() {
        continueAtConnect_.start(50);
        page_ = MakeGraphPage();
        page_->SetReaderStopWaitMs(5000);
        page_->SetComPorts(Com(station_sim::SimDevice::Controller), 0);
        page_->Window()->show();
        const bool ready = GuiWait(
            [&] {
                return page_->Hosts().HasSession() && !page_->Switcher().SwitchPending() &&
                       !QApplication::activeModalWidget() && (walkStopAt_ < 0 || walkStopped_);
            },
            120000);
        continueAtConnect_.stop();
        return ready;
    }

    std::unique_ptr<ScanUser> user_;
};

}  // namespace

TEST_F(ScanSetupNoDetector, NothingIsFilledAndWhatTheUserTypesIsSaved) {
    user_ = std::make_unique<ScanUser>(folder_, "run.csv", 180000);
    // MODE's NEXT: the LED Setup page of a controller without detector,
    // whose SCAN SETUP button the walk presses (again a moment later should
    // the page still be up: a controller slow to take the settings keeps it).
    bool ledLeft = false, scanSeen = false;
    onWalkPage_[PAGE_LED_SETUP] = [&](FSDialog& page) {
        EXPECT_NE(dynamic_cast<CLEDSetupDlg*>(&page), nullptr);
        ledLeft = true;
    };
    onWalkPage_[PAGE_SCAN_SETUP] = [&](FSDialog& page) {
        auto* scan = dynamic_cast<CScanSetupDlg3*>(&page);
        ASSERT_NE(scan, nullptr);
        scanSeen = true;
        platform::PumpEvents(300);
        const QImage shot = scan->grab().toImage();
        EXPECT_TRUE(shot.save(QString::fromStdString(platform::JoinPath(TEST_OUTPUT_DIR, "scan_setup_no_detector.png"))));
        shot.save("/tmp/pagesteps_scan_no_detector.png");
        // Nothing filled: the template's texts.
        for (F::Field field : {F::kMaxVolume, F::kTubing})
            EXPECT_EQ(scan->Edit(field)->text().toStdString(), "") << field;
        for (int id : {CScanSetupDlg3::kIdWavelength1, CScanSetupDlg3::kIdPistonSpeed, CScanSetupDlg3::kIdSamplesPerMm}) {
            auto* edit = qobject_cast<QLineEdit*>(shell::FindControl(scan, id));
            ASSERT_NE(edit, nullptr) << id;
            EXPECT_EQ(edit->text().toStdString(), "") << id;
        }
        auto* rotor = qobject_cast<QLabel*>(shell::FindControl(scan, CScanSetupDlg3::kIdRotor));
        ASSERT_NE(rotor, nullptr);
        EXPECT_EQ(rotor->text().toStdString(), "Confirm Rotor:");
        auto* list = qobject_cast<QComboBox*>(shell::FindControl(scan, CScanSetupDlg3::kIdStartRecording));
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->count(), 2);
        EXPECT_EQ(list->itemText(0).toStdString(), "Meniscus Sensing.");
        EXPECT_EQ(list->currentIndex(), 0);
        // The user's fractions: 2.5 ml at most (4 mm of the rotor's tube hold
        // 1.96 ml), 50 mm of tubing, 8 of 4 mm from the top to 32 mm.
        TypeInto(scan->Edit(F::kMaxVolume), "2.5");
        TypeInto(scan->Edit(F::kTubing), "50");
        TypeInto(scan->Edit(F::kStop), "32");
        TypeInto(scan->Edit(F::kDistance), "4");
        TypeInto(scan->Edit(F::kNumber), "8");
        platform::PumpEvents(200);
    };
    walkStopAt_ = PAGE_PRE_RUN;
    ASSERT_TRUE(StartWithoutDetector()) << "scan setup seen " << scanSeen << " "
                                        << ::testing::PrintToString(user_->boxes) << WalkLog();
    auto* preRun = dynamic_cast<CPreRunDlg*>(page_->PageObject(PAGE_PRE_RUN));
    ASSERT_TRUE(preRun && preRun->isVisible());
    EXPECT_TRUE(ledLeft) << "by its SCAN SETUP button";
    EXPECT_TRUE(scanSeen);
    // The save said nothing against what was typed.
    for (const std::string& box : user_->boxes)
        for (const char* refusal : {"nvalid", "start recording", "greater than", "exceeds"})
            EXPECT_EQ(box.find(refusal), std::string::npos) << box;
    // The user's file and the run keep what was typed.
    filedata demo(GetUserSettingsPath(folder_, "Demo"));
    const std::string rotor = platform::CFormat("_00_00_%02d", static_cast<int>(page_->Pages().run.DetectionMode()));
    EXPECT_DOUBLE_EQ(demo.GetDouble("[EM1_Settings]", "distance" + rotor), 4.0);
    EXPECT_EQ(demo.GetInt("[EM1_Settings]", "number" + rotor), 8);
    EXPECT_DOUBLE_EQ(demo.GetDouble("[collection]", "volume"), 2.5);
    const std::optional<Em1Settings> run = page_->Run().RunParameters();
    ASSERT_TRUE(run.has_value());
    EXPECT_DOUBLE_EQ(run->fraction_distance, 4.0);
    EXPECT_EQ(run->num_fractions, 8);
}
