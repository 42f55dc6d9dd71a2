// A preset chosen on the MODE page after an auto-set and a zero: the preset
// brings its own on-time, so either the run's light and its zero belong
// together (as the saved file's source counts show) or PRE-RUN tells the user
// the zero was taken at another on-time; and the run's name typed on PRE-RUN
// is the file's "Experiment name:".
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <cmath>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "data/data_set.h"
#include "data/led_timing_settings.h"
#include "data/preset_run_file.h"
#include "data/run_header.h"
#include "detector_setup/led_setup_tamsel_dlg.h"
#include "platform/file_system.h"
#include "platform/text_file.h"
#include "shell/big_msg_box_dlg.h"
#include "shell/filedata.h"
#include "shell/user_folders.h"
#include "tests/app/program_session.h"
#include "tests/support/modal_driver.h"
#include "workflow/mode_page.h"
#include "workflow/mode_page_presets.h"
#include "workflow/pre_run_dlg.h"
#include "workflow/summary_info_dlg.h"

namespace {

using mode_ids::kPresetRadio1;

class PresetOnTime : public ProgramSessionTest {
protected:
    std::vector<std::string> boxes_;
    std::deque<std::string> fileNames_;
    std::unique_ptr<ModalDriver> driver_;

    void SetUp() override {
        ProgramSessionTest::SetUp();
        sim_->SetLedResponse(true);
        sim_->SetPistonPosition(300);
        driver_ = std::make_unique<ModalDriver>(
            [this](QWidget* w) {
                if (auto* box = qobject_cast<CBigMsgBoxDlg*>(w)) {
                    boxes_.push_back(box->m_caption + ": " + box->m_text);
                    box->FirstButton()->click();
                } else if (auto* dialog = qobject_cast<QFileDialog*>(w)) {
                    const std::string name = fileNames_.empty() ? std::string("extra.csv") : fileNames_.front();
                    if (!fileNames_.empty()) fileNames_.pop_front();
                    dialog->setDirectory(QString::fromStdString(folder_));
                    if (auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit"))
                        edit->setText(QString::fromStdString(name));
                    QMetaObject::invokeMethod(dialog, "accept");
                }
            },
            120000);
    }
    void TearDown() override {
        driver_.reset();
        ProgramSessionTest::TearDown();
    }

    static double Number(const std::string& text) {
        const size_t at = text.find_first_of("-0123456789");
        return at == std::string::npos ? -1 : std::stod(text.substr(at));
    }
};

}  // namespace

TEST_F(PresetOnTime, APresetChosenAfterAnAutoSetAndAZeroRunsWithItsZeroOrPreRunSaysSo) {
    // LED Setup on the way in: the user's auto-set (22 ms at 100 ms).
    int autoSetOnTime = 0;
    onWalkPage_[PAGE_LED_SETUP] = [&](FSDialog& page) {
        auto& led = dynamic_cast<CLEDSetupTamselDlg&>(page);
        ASSERT_TRUE(PressUsable(led.AutoSetButton()));
        ASSERT_TRUE(GuiWait([&] { return led.Page().IsAutoSetRunning(); }, 20000));
        ASSERT_TRUE(GuiWait([&] { return !led.Page().IsAutoSetRunning(); }, 90000));
        autoSetOnTime = sim_->Detector().led1Ms;
    };
    ASSERT_TRUE(StartProgram()) << ::testing::PrintToString(boxes_) << WalkLog();
    onWalkPage_.erase(PAGE_LED_SETUP);
    ASSERT_EQ(autoSetOnTime, 22);
    // The zero at that light (the ZERO key on the GRAPH page).
    PressKey(Qt::Key_F2);
    const std::string userFile = GetUserSettingsPath(folder_, "Demo");
    ASSERT_TRUE(GuiWait([&] { return !QApplication::activeModalWidget() && !page_->IsDisplaySuspended(); }, 60000));
    {
        filedata user(userFile);
        ASSERT_EQ(user.GetInt("[soln]", "useusercal"), 1);
    }

    // A preset of the user's run made on another day, at 10 ms.
    const std::string preset = platform::JoinPath(folder_, "PRESET RUNS/older.txt");
    ASSERT_TRUE(platform::MakeFolders(platform::JoinPath(folder_, "PRESET RUNS")));
    std::optional<RunHeader> header = page_->Pages().run.RunHeaderCopy();
    ASSERT_TRUE(header.has_value());
    {
        ScanSettings scan;
        scan.scan_speed = 1.0;
        scan.samples_per_mm = 10.0;
        scan.sample_interval = 100.0;
        scan.scan_distance = 20.0;
        ASSERT_TRUE(PresetRunFile::WriteFromRecords(*header, page_->Run().RunParameters(), scan, preset,
                                                    page_->Settings()));
        LedTimingSettings older;
        older.period = 100;
        older.led1OnTime = 10;
        older.sensitivity = 7;
        older.framesAveraged = 1;
        PresetRunFile file(&*header, nullptr, preset, page_->Settings());
        ASSERT_TRUE(file.UpdateLedTiming(&older, preset));
        filedata demo(userFile);
        ASSERT_TRUE(AddPresetEntry(demo, {header->manufacturer_index, header->rotormodel_index}, preset));
    }

    // MODE: the preset chosen, then NEXT through the pages; on PRE-RUN the
    // user reads the zero line and names the run.
    std::string zeroLine;
    onWalkPage_[PAGE_PRE_RUN] = [&](FSDialog& page) {
        auto& preRun = dynamic_cast<CPreRunDlg&>(page);
        for (QLabel* label : preRun.findChildren<QLabel*>())
            if (label->isVisible() && label->text().startsWith("1. ")) zeroLine = label->text().toStdString();
        TypeOver(preRun.RunNameBox(), "onrun");
    };
    ASSERT_TRUE(OnModalPage<CSummaryInfoDlg>(PAGE_MODE, [&](CSummaryInfoDlg& mode) {
        auto* radio = mode.ControlAs<QRadioButton>(kPresetRadio1);
        ASSERT_TRUE(radio && radio->isVisible() && radio->isEnabled());
        ui_events::Click(radio, QPoint(std::min(12, radio->width() / 2), radio->height() / 2));
        ASSERT_TRUE(GuiWait([&] { return radio->isChecked() && QApplication::activeModalWidget() == &mode; }, 20000));
        WalkOn(true);
        ASSERT_TRUE(ClickBar(mode.NavButtons(), CNavButtons::kNext));
    }));
    ASSERT_TRUE(WaitWalkDone()) << ::testing::PrintToString(boxes_);
    ASSERT_NE(page_->Pages().run.ActivePreset(), nullptr) << "the run follows the preset";

    // The run and its file.
    const int runOnTime = sim_->Detector().led1Ms;
    fileNames_ = {"onrun.csv"};
    PressKey(Qt::Key_F1);
    ASSERT_TRUE(GuiWait([&] { return page_->Hosts().IsRecording() && page_->Intake().RecordedCount() > 20; }, 60000))
        << ::testing::PrintToString(boxes_);
    ClickStop();
    const std::string saved = platform::JoinPath(folder_, "onrun.csv");
    ASSERT_TRUE(GuiWait([&] { return platform::FileSize(saved) > 0 && !QApplication::activeModalWidget(); }, 90000))
        << ::testing::PrintToString(boxes_);

    DataSet data(saved);
    ASSERT_GT(data.GetNodeCount(), 10) << data.GetReadMessage();
    EXPECT_EQ(data.GetHeaderText("Experiment name:"), "onrun");
    const double zeroSource = Number(data.GetHeaderText("Source A Zero:"));
    double source = 0;
    for (const DataSetNode& node : data.Nodes()) source += node.sample[kSlotSourceA];
    source /= static_cast<double>(data.Nodes().size());
    const bool together = std::fabs(source - zeroSource) < 0.1 * zeroSource;
    if (runOnTime == autoSetOnTime) {
        EXPECT_TRUE(together) << "zero source " << zeroSource << ", run source " << source;
        EXPECT_EQ(zeroLine, "1. Using last zero calibration.");
    } else {
        // Another light than the zero's: PRE-RUN said so.
        EXPECT_NE(zeroLine.find("The zero was taken at LED1 22 ms"), std::string::npos) << zeroLine;
    }
    // The preset brings its own on-time; the file names the light the run had.
    EXPECT_NE(data.GetHeaderText("LED1 (260 nm) On Time:").find(std::to_string(runOnTime)), std::string::npos)
        << data.GetHeaderText("LED1 (260 nm) On Time:");
}
