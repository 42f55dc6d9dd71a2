// The older Scan Setup against the simulated controller: its fields from
// prefs.cfg, the checked send that the controller echoes back (scan speed
// included), and a refused check that sends and stores nothing.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>

#include "instrument/vek_device.h"
#include "platform/file_system.h"
#include "platform/text_file.h"
#include "shell/filedata.h"
#include "tests/support/qt_app.h"
#include "tests/support/sim_station.h"
#include "tests/support/test_page_context.h"
#include "workflow/older_scan_setup_dlg.h"

namespace {

class OlderScanSetupDlgTest : public SimStationTest {
protected:
    void SetUp() override {
        SimStationTest::SetUp();
        EnsureQtApp();
        instrument::SetVekWarningHandler([](const std::string&) {});
        ASSERT_TRUE(platform::AtomicReplace(platform::JoinPath(folder_, "prefs.cfg"),
                                            "[scan]\r\ndistance 80.0\r\nspeed 0.5\r\npcpotval 9\r\n"
                                            "a_dutycycle 65\r\nb_dutycycle 35\r\n[rotors]\r\ngeneric 12.0 78.0\r\n"));
        vek_ = std::make_unique<instrument::VekDevice>(folder_, Com(station_sim::SimDevice::Controller), 115200, 2, 0,
                                                       nullptr, nullptr);
        ASSERT_TRUE(vek_->IsOpen());
        services_.controller = vek_.get();
        context_ = std::make_unique<PageContext>(services_.Context(folder_));
    }
    void TearDown() override {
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
    dialog.DistanceEdit()->setText("100");
    dialog.PcList()->setCurrentIndex(0);
    ASSERT_TRUE(dialog.SendScanSetupToUvUnit()) << ::testing::PrintToString(services_.messages);
    const auto s = sim_->Controller().settings;
    EXPECT_EQ(s.uiScanDist, 10020);
    EXPECT_EQ(s.iScanSpeed, 49);
    EXPECT_EQ(s.uiIntegrationTime, 60);
    EXPECT_EQ(s.ucDutyCycleA, 65);
    EXPECT_EQ(s.ucATODGain, 7);
    EXPECT_EQ(s.uiTubeTopPistonPos, 1200);
    EXPECT_EQ(s.uiTubeEndPistonPos, 9000);
    EXPECT_EQ(dialog.ConfirmedDistance(), 100.0);
    filedata prefs(platform::JoinPath(folder_, "prefs.cfg"));
    EXPECT_DOUBLE_EQ(prefs.GetDouble("[scan]", "distance"), 100.0);
    EXPECT_EQ(prefs.GetInt("[scan]", "pcpotval"), 0);
    EXPECT_EQ(prefs.GetInt("[scan]", "samplerate"), 16);
}

TEST_F(OlderScanSetupDlgTest, ARefusedCheckSendsAndStoresNothing) {
    CScanSetupDlg dialog(*context_);
    dialog.FillFromPrefs();
    const int accepted = sim_->Controller().settingsPacketsAccepted;
    dialog.DutyEdit()->setText("95:5");
    EXPECT_FALSE(dialog.SendScanSetupToUvUnit());
    ASSERT_EQ(services_.messages.size(), 1u);
    EXPECT_EQ(services_.messages[0], "Scan Setup|Error, duty cycle must be between 1:9 and 9:1.");
    EXPECT_EQ(sim_->Controller().settingsPacketsAccepted, accepted);
    filedata prefs(platform::JoinPath(folder_, "prefs.cfg"));
    EXPECT_DOUBLE_EQ(prefs.GetDouble("[scan]", "a_dutycycle"), 65.0);
}
