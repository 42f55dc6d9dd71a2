// The MODE page's window as the user works it: the LED boxes and the LED2
// list change the detection mode and the controls shown, the device-type
// boxes hide what a one- or two-LED detector lacks. Each state is laid out
// at the program's window sizes, checked for texts that do not fit, and
// kept as a screenshot in <test output>/layout/mode_*.png.
#include "workflow/summary_info_dlg.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>

#include "data/fluor_led_settings.h"
#include "platform/dialog_units.h"
#include "platform/file_system.h"
#include "platform/modal.h"
#include "platform/text_file.h"
#include "shell/filedata.h"
#include "shell/window_sizer.h"
#include "tests/support/layout_check.h"
#include "tests/support/qt_app.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_page_context.h"
#include "tests/workflow/two_dye_fluor_table.h"

using namespace mode_ids;

namespace {

std::string ShotFolder() {
    const std::string dir = platform::JoinPath(TEST_OUTPUT_DIR, "layout");
    platform::MakeFolders(dir);
    return dir;
}

class ModePageWindow : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureQtApp();
        QApplication::setFont(platform::DialogUnits().Font());
        dir_ = TestScratchDir();
        ASSERT_TRUE(platform::AtomicReplace(platform::JoinPath(dir_, "prefs.cfg"), "[prefs]\r\nlastuser Demo\r\n\r\n"));
        fluor_ = TwoDyeFluorTable();
        services_.fluorLeds = &fluor_;
        RunHeader header;
        header.userName = "Shot";
        header.gradient = "10-40% sucrose";
        header.samplevolume = "0.5";
        header.speed = "35";
        header.grad_pct1 = 10;
        header.grad_pct2 = 40;
        services_.header = header;
        context_ = std::make_unique<PageContext>(services_.Context(dir_));
        page_ = std::make_unique<CSummaryInfoDlg>(*context_);
        page_->show();
        ASSERT_TRUE(platform::PumpEvents(5000, [&] { return page_->isVisible(); }));
    }

    void TearDown() override { page_.reset(); }

    void Click(int id) {
        auto* button = page_->ControlAs<QAbstractButton>(id);
        ASSERT_NE(button, nullptr) << id;
        button->click();
    }
    void Tick(int id, bool on) {
        auto* button = page_->ControlAs<QAbstractButton>(id);
        ASSERT_NE(button, nullptr) << id;
        if (button->isChecked() != on) button->click();
    }
    // The user picks an entry of an LED list.
    void Choose(int list, int entry) {
        auto* box = page_->ControlAs<QComboBox>(list);
        ASSERT_NE(box, nullptr);
        box->setCurrentIndex(entry);
        emit box->activated(entry);
    }
    bool Shown(int id) { return page_->Control(id) && page_->Control(id)->isVisible(); }

    // The page at each of the program's window sizes; the large one kept.
    void Check(const std::string& name) {
        for (int index : {2, 1, 0}) {
            const QSize size(CWindowSizer::PresetWidth(index), CWindowSizer::PresetHeight(index));
            page_->resize(size);
            page_->OnSize(FSDialog::kSizeMaximized, size.width(), size.height());
            platform::PumpEvents(30);
            for (const std::string& p : layout_check::LayoutProblems(*page_, name + " " + std::to_string(index)))
                problems_.push_back(p);
        }
        ASSERT_TRUE(page_->grab().save(QString::fromStdString(platform::JoinPath(ShotFolder(), "mode_" + name + ".png"))));
    }

    std::string dir_;
    FluorLEDSettings fluor_;
    TestPageServices services_;
    std::unique_ptr<PageContext> context_;
    std::unique_ptr<CSummaryInfoDlg> page_;
    std::vector<std::string> problems_;
};

}  // namespace

TEST_F(ModePageWindow, DetectionModesShowTheControlsTheyNeed) {
    // Single UV: LED1 alone, no fluor controls.
    Tick(kLed2Box, false);
    Tick(kLed3Box, false);
    EXPECT_EQ(page_->Page().DetectionModeFromLeds(), DetectionMode::kSingleUv);
    EXPECT_TRUE(Shown(kLed1List));
    EXPECT_FALSE(Shown(kLed2List));
    EXPECT_FALSE(Shown(kLed3Edit));
    EXPECT_FALSE(Shown(kEditFluor1));
    Check("single_uv");

    // UV with fluorescence: LED2 on "Fluorescence" brings its fluor settings.
    Tick(kLed2Box, true);
    services_.messages.clear();
    Choose(kLed2List, 2);
    ASSERT_EQ(services_.messages.size(), 1u) << "changing an LED's wavelength reminds of the LEDs and filters";
    EXPECT_EQ(services_.messages[0],
              "Install matching LEDs and Filter Sets|You must install the matching LEDs and Filter Sets in the Pelko "
              "to change these values.");
    EXPECT_EQ(page_->Page().DetectionModeFromLeds(), DetectionMode::kUvSingleFluorescence);
    EXPECT_TRUE(Shown(kLed2List));
    EXPECT_TRUE(Shown(kEditFluor1));
    EXPECT_TRUE(Shown(kFluor1Text));
    Check("uv_with_fluorescence");

    // Two UV LEDs and LED3's fluorescence.
    Choose(kLed2List, 1);
    Tick(kLed3Box, true);
    EXPECT_EQ(page_->Page().DetectionModeFromLeds(), DetectionMode::kDualUvSingleFluorescence);
    EXPECT_FALSE(Shown(kEditFluor1));
    EXPECT_TRUE(Shown(kLed3Edit));
    EXPECT_TRUE(Shown(kEditFluor2));
    Check("dual_uv_with_fluorescence");

    std::string all;
    for (const std::string& p : problems_) all += p + "\n";
    EXPECT_TRUE(problems_.empty()) << all;
}

TEST_F(ModePageWindow, DeviceTypesHideWhatTheDetectorLacks) {
    Check("device_three_leds");
    Click(kDeviceType1);
    EXPECT_TRUE(page_->ControlAs<QAbstractButton>(kDeviceType1)->isChecked());
    EXPECT_FALSE(page_->ControlAs<QAbstractButton>(kDeviceType2)->isChecked());
    EXPECT_FALSE(Shown(kLed2Box));
    EXPECT_FALSE(Shown(kLed2List));
    EXPECT_FALSE(Shown(kLed3Box));
    EXPECT_EQ(page_->Page().DetectionModeFromLeds(), DetectionMode::kSingleUv) << "only LED1 counts";
    EXPECT_EQ(filedata(platform::JoinPath(dir_, "prefs.cfg")).GetInt("[nivora_device]", "device_type"), 1);
    Check("device_type_1");

    Click(kDeviceType2);
    EXPECT_FALSE(page_->ControlAs<QAbstractButton>(kDeviceType1)->isChecked());
    EXPECT_TRUE(Shown(kLed2Box));
    EXPECT_TRUE(Shown(kLed2List));
    EXPECT_FALSE(Shown(kLed3Box));
    EXPECT_FALSE(Shown(kLed3Edit));
    EXPECT_EQ(filedata(platform::JoinPath(dir_, "prefs.cfg")).GetInt("[nivora_device]", "device_type"), 0);
    Check("device_type_2");

    std::string all;
    for (const std::string& p : problems_) all += p + "\n";
    EXPECT_TRUE(problems_.empty()) << all;
}

// A time-based run: the FPLC/LC panel takes the rotor run data's place,
// shows the run's column settings, and fits at every size.
TEST_F(ModePageWindow, TheFplcPanelStandsInForTheRotorRunData) {
    page_.reset();
    services_.timeBased = true;
    services_.standalone = StandaloneSettings(1.0, 30.0, 8.0, "Superose 6", 0.5, "PBS", "NaCl");
    page_ = std::make_unique<CSummaryInfoDlg>(*context_);
    page_->show();
    ASSERT_TRUE(platform::PumpEvents(5000, [&] { return page_->isVisible(); }));
    auto text = [&](int id) {
        auto* edit = page_->ControlAs<QLineEdit>(id);
        return edit ? edit->text().toStdString() : std::string("(none)");
    };
    // Width, length, temperature, matrix, volume, eluants in their edits.
    EXPECT_EQ(text(1229), "1");
    EXPECT_EQ(text(1230), "30");
    EXPECT_EQ(text(1482), "8");
    EXPECT_EQ(text(1085), "Superose 6");
    EXPECT_EQ(text(1227), "0.50");
    EXPECT_EQ(text(1088), "PBS");
    EXPECT_EQ(text(1090), "NaCl");
    for (int id : {1086, 1087, 1231, 1232}) EXPECT_FALSE(Shown(id)) << id << " hides behind the panel";
    for (int id : {1229, 1230, 1482, 1085, 1227, 1088, 1090}) EXPECT_TRUE(Shown(id)) << id;
    Check("fplc_panel");
    EXPECT_TRUE(problems_.empty()) << ::testing::PrintToString(problems_);
    // What the user types there is what the page saves.
    page_->ControlAs<QLineEdit>(1230)->setText("25");
    page_->Collect();
    EXPECT_EQ(page_->Page().Form().standalone.length, "25");
    EXPECT_EQ(page_->Page().Form().standalone.matrix, "Superose 6");
}
