// The LED Setup page of a station whose controller has no detector board,
// with a preset run chosen on the MODE page, in the program as app/ builds
// it against the simulator: the preset's speed, pulse time and gain fill
// the page and reach the controller, and a changed gain is offered back to
// the preset file on leaving.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QTimer>

#include "data/preset_run_file.h"
#include "detector_setup/led_setup_plain_dlg.h"
#include "pages/page_code.h"
#include "platform/file_system.h"
#include "shell/filedata.h"
#include "tests/app/program_session.h"
#include "tests/support/scan_user.h"
#include "workflow/mode_page_presets.h"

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
    bool checked = false;
    const auto poll = WhenModalShows<CLEDSetupDlg>(checked, [&](CLEDSetupDlg& shown) {
        CLEDSetupDlg* page = &shown;
        EXPECT_EQ(page->SpeedCombo()->currentText(), "0.20");
        EXPECT_EQ(page->PulseCombo()->currentText(), "250");
        EXPECT_EQ(page->PerMmList()->currentText(), "20");
        EXPECT_EQ(page->PcList()->currentText(), "150");
        EXPECT_GT(sim_->Controller().settingsPacketsAccepted, accepted);
        EXPECT_EQ(sim_->Controller().settings.uiIntegrationTime, 250);
        EXPECT_EQ(sim_->Controller().settings.iScanSpeed, 19);
        EXPECT_EQ(sim_->Controller().settings.ucATODGain, 3);
        EXPECT_EQ(user_->BoxesStartingWith("LED Setup: Settings have changed"), 0) << "the preset's own settings";
        page->Page().OnPcChanged(6);  // the user picks 350 pC
        page->Page().Leave(PAGE_GRAPH);
        page->done(0);
    });
    ASSERT_TRUE(OnModalPage<CSummaryInfoDlg>(PAGE_MODE, [](CSummaryInfoDlg& mode) {
        mode.Page().OnPresetRadio(0);
        EXPECT_TRUE(ClickBar(mode.NavButtons(), CNavButtons::kNext));
    }));
    ASSERT_TRUE(GuiWait([&] { return checked && !dynamic_cast<CLEDSetupDlg*>(QApplication::activeModalWidget()); },
                        60000));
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
