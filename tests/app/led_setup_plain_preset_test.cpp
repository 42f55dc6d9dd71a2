// The LED Setup page of a station whose controller has no detector board,
// with a preset run chosen on the MODE page, in the program as app/ builds
// it against the simulator: the preset's speed, pulse time and gain fill
// the page and reach the controller, and a gain the user changes is offered
// back to the preset file on leaving by SCAN SETUP.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <algorithm>

#include "data/preset_run_file.h"
#include "detector_setup/led_setup_plain_dlg.h"
#include "pages/page_code.h"
#include "platform/file_system.h"
#include "shell/filedata.h"
#include "tests/app/program_session.h"
#include "tests/support/scan_user.h"
#include "tests/support/ui_events.h"
#include "workflow/mode_page.h"
#include "workflow/mode_page_presets.h"
#include "workflow/scan_setup_dlg.h"
#include "workflow/summary_info_dlg.h"

namespace {

class PlainLedSetupPreset : public ProgramSessionTest {
protected:
    void TearDown() override {
        user_.reset();
        ProgramSessionTest::TearDown();
    }
    std::unique_ptr<ScanUser> user_;
};

}  // namespace

TEST_F(PlainLedSetupPreset, ThePresetFillsThePageAndAChangedGainIsOfferedBack) {
    ASSERT_TRUE(sim_->Unplug(sim_->PortIndex(station_sim::SimDevice::Detector)));
    user_ = std::make_unique<ScanUser>(folder_, "run.csv", 180000);
    ASSERT_TRUE(StartProgram()) << ::testing::PrintToString(user_->boxes);

    // A preset of this run at 0.2 mm/s, 20 per mm (250 ms pulses) and 150 pC,
    // as the program's preset writer makes it.
    PageRunState& run = page_->Pages().run;
    const std::optional<RunHeader> header = run.RunHeaderCopy();
    ASSERT_TRUE(header.has_value());
    const std::string path = platform::JoinPath(folder_, "plain_preset.txt");
    ScanSettings scan;
    scan.scan_speed = 0.2;
    scan.samples_per_mm = 20;
    scan.sample_interval = 250;
    scan.atod_gain = 3;
    scan.num_to_avg = 1;
    ASSERT_TRUE(PresetRunFile::WriteFromRecords(*header, run.RunParameters(), scan, path, page_->Settings()));
    {
        // The writer keeps the detector timing's interval; this preset's pulse is its own.
        filedata preset(path);
        preset.SetInt("[scan_settings]", "sample_interval", 250);
    }
    {
        filedata demo(platform::JoinPath(folder_, "Users/Demo/settings.txt"));
        ASSERT_TRUE(AddPresetEntry(demo, PresetListKeys{header->manufacturer_index, header->rotormodel_index}, path));
    }
    const int accepted = sim_->Controller().settingsPacketsAccepted;
    // RESTART, the user again, NEXT through the steps; on MODE the preset
    // is picked, and its NEXT leads to the LED Setup page.
    bool picked = false, checked = false;
    onModePage_ = [&](CSummaryInfoDlg& mode) {
        auto* radio = mode.ControlAs<QRadioButton>(mode_ids::kPresetRadio1);
        ASSERT_TRUE(radio && radio->isVisible() && radio->isEnabled());
        // On the indicator, where a wide radio button takes its clicks.
        ui_events::Click(radio, QPoint(std::min(12, radio->width() / 2), radio->height() / 2));
        picked = radio->isChecked();
    };
    onWalkPage_[PAGE_LED_SETUP] = [&](FSDialog& shown) {
        auto* page = dynamic_cast<CLEDSetupDlg*>(&shown);
        ASSERT_NE(page, nullptr);
        checked = true;
        EXPECT_EQ(page->SpeedCombo()->currentText(), "0.20");
        EXPECT_EQ(page->PulseCombo()->currentText(), "250");
        EXPECT_EQ(page->PerMmList()->currentText(), "20");
        EXPECT_EQ(page->PcList()->currentText(), "150");
        EXPECT_GT(sim_->Controller().settingsPacketsAccepted, accepted);
        EXPECT_EQ(sim_->Controller().settings.uiIntegrationTime, 250);
        EXPECT_EQ(sim_->Controller().settings.iScanSpeed, 19);
        EXPECT_EQ(sim_->Controller().settings.ucATODGain, 3);
        EXPECT_EQ(user_->BoxesStartingWith("LED Setup: Settings have changed"), 0) << "the preset's own settings";
        // The user picks 350 pC (the list's last entry) with the keyboard;
        // the walk then leaves by SCAN SETUP.
        page->PcList()->setFocus();
        ui_events::KeyDown(page->PcList(), Qt::Key_End);
        EXPECT_EQ(page->PcList()->currentText(), "350");
    };
    // SCAN SETUP: the fractions typed where nothing is filled in.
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
    EXPECT_TRUE(picked);
    EXPECT_TRUE(checked);
    EXPECT_EQ(user_->BoxesStartingWith("LED Setup: Settings have changed. Would you like to save the new settings in "
                                       "the preset file: " + path),
              1)
        << ::testing::PrintToString(user_->boxes);
    EXPECT_EQ(sim_->Controller().settings.ucATODGain, 7);
    RunHeader back;
    PresetRunFile preset(&back, nullptr, path, page_->Settings());
    ScanSettings stored;
    preset.ReadScanSettings(stored);
    EXPECT_EQ(stored.atod_gain, 7) << "YES: the preset keeps the new gain";
    EXPECT_DOUBLE_EQ(stored.sample_interval, 250);
    // (The unplugged detector has its own messages.)
    for (const std::string& box : user_->boxes)
        if (box.find("preset") != std::string::npos) EXPECT_EQ(box.find("Error"), std::string::npos) << box;
}
