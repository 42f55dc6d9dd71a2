// The older Scan Setup against the simulated controller: its fields from
// prefs.cfg, the checked send that the controller echoes back, the send as
// the dialog shows, the spin buttons, and a refused check that sends and
// stores nothing.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QToolButton>

#include "instrument/vek_device.h"
#include "platform/file_system.h"
#include "platform/modal.h"
#include "platform/text_file.h"
#include "shell/filedata.h"
#include "tests/support/qt_app.h"
#include "tests/support/sim_station.h"
#include "tests/support/test_page_context.h"
#include "tests/support/ui_events.h"
#include "workflow/older_scan_setup_dlg.h"

namespace {

// Runs the dialog against a VekDevice that talks to the simulated station over its controller
// port. Member order matters: the context is made from services_, so services_ is declared before
// it and outlives it. The device is declared last and TearDown drops it by hand.
class OlderScanSetupDlgTest : public SimStationTest {
protected:
    // The base SetUp comes first because folder_ and the simulated ports are used right after it.
    // A failed ASSERT here makes gtest skip the test body but still run TearDown, which copes with
    // a device that was never made.
    void SetUp() override {
        SimStationTest::SetUp();
        EnsureQtApp();
        // Warnings are swallowed during the test. The handler is set through a free function and
        // not held by the fixture, so TearDown has to put back an empty one.
        instrument::SetVekWarningHandler([](const std::string&) {});
        // pcpotval 9 lies past the end of the pC list on purpose, and samplerate is left out so
        // that the tests see what the dialog does without it. The two rotor numbers give the top
        // of the tube and the length below it.
        ASSERT_TRUE(platform::AtomicReplace(platform::JoinPath(folder_, "prefs.cfg"),
                                            "[scan]\r\ndistance 80.0\r\nspeed 0.5\r\npcpotval 9\r\n"
                                            "a_dutycycle 65\r\nb_dutycycle 35\r\n[rotors]\r\ngeneric 12.0 78.0\r\n"));
        vek_ = std::make_unique<instrument::VekDevice>(folder_, Com(station_sim::SimDevice::Controller), 115200, 2,
                                                       nullptr);
        ASSERT_TRUE(vek_->IsOpen());
        services_.controller = vek_.get();
        context_ = std::make_unique<PageContext>(services_.Context(folder_));
    }
    void TearDown() override {
        // The device goes before the base takes down the station at the other end of its port.
        vek_.reset();
        instrument::SetVekWarningHandler({});
        SimStationTest::TearDown();
    }

    TestPageServices services_;
    std::unique_ptr<PageContext> context_;
    std::unique_ptr<instrument::VekDevice> vek_;
};

}  // namespace

TEST_F(OlderScanSetupDlgTest, SendsTheCheckedFieldsAndKeepsThem) {
    CScanSetupDlg dialog(*context_);
    dialog.FillFromPrefs();
    EXPECT_EQ(dialog.DistanceEdit()->text(), "80.0");
    EXPECT_EQ(dialog.DutyEdit()->text(), "65:35");
    EXPECT_EQ(dialog.PcList()->currentText(), "50") << "pcpotval 9 shows as 50";
    EXPECT_EQ(dialog.TopEdit()->text(), "12.00");
    // Changing two fields after the fill shows that the send takes its values from the fields, not
    // from prefs.cfg, which still holds 80.0 and 9 at this point.
    dialog.DistanceEdit()->setText("100");
    dialog.PcList()->setCurrentIndex(0);
    ASSERT_TRUE(dialog.SendScanSetupToUvUnit()) << ::testing::PrintToString(services_.messages);
    // A copy of what the simulator took in, so the checks below are on the values that arrived,
    // not on those the dialog meant to send.
    const auto s = sim_->Controller().settings;
    // Hundredths, with 0.2 added to the distance: (100 + 0.2) x 100 = 10020.
    EXPECT_EQ(s.uiScanDist, 10020);
    EXPECT_EQ(s.iScanSpeed, 49);
    EXPECT_EQ(s.uiIntegrationTime, 60);
    EXPECT_EQ(s.ucDutyCycleA, 65);
    EXPECT_EQ(s.ucATODGain, 7);
    EXPECT_EQ(s.uiTubeTopPistonPos, 1200);
    // The end position is the top plus the tube length: (12.00 + 78.00) x 100 = 9000.
    EXPECT_EQ(s.uiTubeEndPistonPos, 9000);
    EXPECT_EQ(dialog.ConfirmedDistance(), 100.0);
    // Opened after the send, so it reads what the dialog wrote to disk.
    filedata prefs(platform::JoinPath(folder_, "prefs.cfg"));
    EXPECT_DOUBLE_EQ(prefs.GetDouble("[scan]", "distance"), 100.0);
    // The stored value is the index in the list, not the pC figure shown there.
    EXPECT_EQ(prefs.GetInt("[scan]", "pcpotval"), 0);
    // prefs.cfg had no sample rate; the 16 the dialog used in its place is written back with the
    // rest.
    EXPECT_EQ(prefs.GetInt("[scan]", "samplerate"), 16);
}

TEST_F(OlderScanSetupDlgTest, ARefusedCheckSendsAndStoresNothing) {
    CScanSetupDlg dialog(*context_);
    dialog.FillFromPrefs();
    // The count is taken just before the refused send, so the comparison below does not depend on
    // what was accepted earlier.
    const int accepted = sim_->Controller().settingsPacketsAccepted;
    // 95:5 adds up to 100 and reads well, but it is 19:1 and so beyond the 9:1 limit. The refusal
    // comes from the ratio, not from the form of the text.
    dialog.DutyEdit()->setText("95:5");
    EXPECT_FALSE(dialog.SendScanSetupToUvUnit());
    // ASSERT rather than EXPECT, as the next line indexes the first message.
    ASSERT_EQ(services_.messages.size(), 1u);
    EXPECT_EQ(services_.messages[0], "Scan Setup|Error, duty cycle must be between 1:9 and 9:1.");
    EXPECT_EQ(sim_->Controller().settingsPacketsAccepted, accepted);
    filedata prefs(platform::JoinPath(folder_, "prefs.cfg"));
    // Still the value SetUp wrote; the 95 from the refused field did not reach the file.
    EXPECT_DOUBLE_EQ(prefs.GetDouble("[scan]", "a_dutycycle"), 65.0);
}

// Shown, the dialog sends its settings at once; the spin buttons step their
// fields within their limits and mark the dialog changed; a field without a
// number is left alone.
TEST_F(OlderScanSetupDlgTest, ShowingSendsAndTheSpinsStepWithinTheirLimits) {
    // No FillFromPrefs here: showing the dialog has to fill the fields as well as send them. The
    // 8020 below is (80 + 0.2) x 100, from the distance in prefs.cfg.
    CScanSetupDlg dialog(*context_);
    const int accepted = sim_->Controller().settingsPacketsAccepted;
    dialog.show();
    // The send goes on while events are pumped, so the wait is for the simulator's count to rise
    // and not for a fixed time.
    ASSERT_TRUE(platform::PumpEvents(20000, [&] { return sim_->Controller().settingsPacketsAccepted > accepted; }))
        << ::testing::PrintToString(services_.messages);
    EXPECT_EQ(sim_->Controller().settings.uiScanDist, 8020);
    EXPECT_FALSE(dialog.Changed()) << "sent as shown";
    EXPECT_TRUE(services_.messages.empty()) << ::testing::PrintToString(services_.messages);

    // An ASSERT inside a lambda leaves just the lambda, so the loop below wraps the call in
    // ASSERT_NO_FATAL_FAILURE to stop the test when a button can't be clicked.
    auto click = [&](int spin, bool up) {
        QToolButton* button = dialog.SpinButton(spin, up);
        ASSERT_TRUE(button && button->isVisible() && button->isEnabled()) << spin;
        ui_events::Click(button, button->rect().center());
    };
    struct Case {
        int spin;
        bool up;
        QLineEdit* edit;
        const char* before;
        const char* after;
    };
    // Distance steps by 1.0, speed and bottom by 0.01, rate by 1. The rows that keep their text
    // sit on a limit: speed 0.00 and 6.50, rate 5 and 17, top 0.00. The last row has no number to
    // step from.
    const Case cases[] = {
        {CScanSetupDlg::kSpinDistance, true, dialog.DistanceEdit(), "80.0", "81.0"},
        {CScanSetupDlg::kSpinSpeed, false, dialog.SpeedEdit(), "0.01", "0.00"},
        {CScanSetupDlg::kSpinSpeed, false, dialog.SpeedEdit(), "0.00", "0.00"},
        {CScanSetupDlg::kSpinSpeed, true, dialog.SpeedEdit(), "6.50", "6.50"},
        {CScanSetupDlg::kSpinRate, true, dialog.RateEdit(), "16", "17"},
        {CScanSetupDlg::kSpinRate, true, dialog.RateEdit(), "17", "17"},
        {CScanSetupDlg::kSpinRate, false, dialog.RateEdit(), "5", "5"},
        {CScanSetupDlg::kSpinTop, false, dialog.TopEdit(), "0.00", "0.00"},
        {CScanSetupDlg::kSpinBottom, true, dialog.BottomEdit(), "78.00", "78.01"},
        {CScanSetupDlg::kSpinDistance, true, dialog.DistanceEdit(), "x", "x"},
    };
    for (const Case& c : cases) {
        // Each row sets its own starting text, so no row depends on where the one before it left
        // the field.
        c.edit->setText(c.before);
        ASSERT_NO_FATAL_FAILURE(click(c.spin, c.up));
        EXPECT_EQ(c.edit->text().toStdString(), c.after) << c.spin << " from " << c.before;
    }
    EXPECT_TRUE(dialog.Changed());
}
