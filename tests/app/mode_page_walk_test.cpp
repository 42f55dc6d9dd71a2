// A new user's way through the program: the USER stand-in (prefs.cfg's last
// user, who has no folder yet) connects to the simulated station and goes on
// to the MODE page, the user types the run data, ticks two UV LEDs (one of
// them typed as 254 nm) and goes to the GRAPH page. The
// run then carries the MODE page's detection mode and wavelengths, in the
// live run header and in the saved data file's header; the user's settings
// file holds them under the rotor keys.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "data/data_file_format.h"
#include "data/data_set.h"
#include "pages/navigation_table.h"
#include "graphpage/run/scan_control.h"
#include "platform/c_locale.h"
#include "platform/text_file.h"
#include "shell/big_msg_box_dlg.h"
#include "shell/filedata.h"
#include "shell/nav_buttons.h"
#include "shell/user_folders.h"
#include "tests/app/program_session.h"
#include "tests/support/layout_check.h"
#include "tests/support/modal_driver.h"
#include "tests/support/scan_user.h"
#include "tests/support/ui_events.h"
#include "workflow/summary_info_dlg.h"

namespace {

using namespace mode_ids;

class ModePageWalk : public ProgramSessionTest {
protected:
    void SetUp() override {
        ProgramSessionTest::SetUp();
        if (HasFatalFailure()) return;
        // The USER stand-in takes the last user: a new one.
        filedata prefs(platform::JoinPath(folder_, "prefs.cfg"));
        prefs.SetString("[prefs]", "lastuser", kUser);
        ASSERT_GT(prefs.Save(), 0);
        sim_->SetPistonPosition(300);
    }

    // The user on the MODE page: the run data, LED1 typed as 254 nm, LED2 at
    // 280 nm, LED3 off (then NEXT on to the GRAPH page).
    void Fill(CSummaryInfoDlg& page) {
        ++modeShows_;
        auto edit = [&](int id, const char* text) {
            auto* e = page.ControlAs<QLineEdit>(id);
            ASSERT_NE(e, nullptr) << id;
            TypeOver(e, text);
        };
        auto tick = [&](int id, bool on) {
            auto* box = page.ControlAs<QAbstractButton>(id);
            ASSERT_NE(box, nullptr) << id;
            if (box->isVisible() && box->isChecked() != on) ui_events::Click(box, box->rect().center());
        };
        edit(1087, "10-40% sucrose");
        edit(1229, "10");
        edit(1230, "40");
        edit(1227, "0.5");
        edit(1482, "4");
        tick(kLed1Box, true);
        tick(kLed2Box, true);
        tick(kLed3Box, false);
        page.ControlAs<QComboBox>(kLed1List)->setEditText("254 nm");
        page.ControlAs<QComboBox>(kLed2List)->setCurrentIndex(1);
        // The page as the newer (three-LED) detector has it.
        EXPECT_TRUE(page.Control(kLed3Box)->isVisible());
        EXPECT_FALSE(page.Control(kDeviceType1)->isVisible()) << "a three-LED detector has no type to choose";
        for (const std::string& p : layout_check::LayoutProblems(page, "MODE page")) ADD_FAILURE() << p;
        const std::string shots = platform::JoinPath(TEST_OUTPUT_DIR, "layout");
        platform::MakeFolders(shots);
        EXPECT_TRUE(page.grab().save(QString::fromStdString(platform::JoinPath(shots, "mode_walk_three_leds.png"))));
    }

    static constexpr const char* kUser = "Walker";
    int modeShows_ = 0;
};

}  // namespace

TEST_F(ModePageWalk, NewUserThroughModeToGraphRunsWithTheModePagesDetectionMode) {
    auto user = std::make_unique<ScanUser>(folder_, "walk.csv", 90000);
    // The MODE page the user reaches from the USER page.
    onModePage_ = [this](CSummaryInfoDlg& page) { Fill(page); };
    ASSERT_TRUE(StartProgram()) << ::testing::PrintToString(user->boxes);
    {
        std::optional<RunHeader> header = page_->Run().RunHeaderSnapshot();
        ASSERT_TRUE(header && header->userName);
        EXPECT_EQ(*header->userName, kUser);
    }
    ASSERT_TRUE(GuiWait(
        [&] {
            return modeShows_ > 0 && !QApplication::activeModalWidget() && page_->Window()->isVisible() &&
                   page_->Hosts().IsDeviceReaderRunning();
        },
        30000))
        << ::testing::PrintToString(user->boxes);
    EXPECT_EQ(modeShows_, 1) << ::testing::PrintToString(user->boxes);
    for (const std::string& box : user->boxes) EXPECT_EQ(box.find("Error"), std::string::npos) << box;

    // The live run header follows the page.
    std::optional<RunHeader> header = page_->Run().RunHeaderSnapshot();
    ASSERT_TRUE(header.has_value());
    EXPECT_EQ(header->wavelength_type, DetectionMode::kDualUv) << "two UV LEDs: Dual UV OD";
    EXPECT_DOUBLE_EQ(header->wavelength_a, 254.0);
    EXPECT_DOUBLE_EQ(header->wavelength_b, 280.0);
    EXPECT_FALSE(header->led1_off);
    EXPECT_FALSE(header->led2_off);
    EXPECT_TRUE(header->led3_off);
    EXPECT_EQ(header->gradient.value_or(""), "10-40% sucrose");
    EXPECT_EQ(page_->Run().DetectionMode(), DetectionMode::kDualUv);

    // The user's file: a folder of its own, the mode and the rotor keys.
    {
        filedata settings(GetUserSettingsPath(folder_, kUser));
        ASSERT_TRUE(settings.IsOpen());
        EXPECT_EQ(settings.GetInt("[user_settings]", "wavelength_type"), 3);
        EXPECT_DOUBLE_EQ(settings.GetDouble("[user_settings]", "wavelength_chan_a"), 254.0);
        const std::string key = platform::CFormat("temperature_%02d-%02d-02", header->manufacturer_index,
                                                  header->rotormodel_index);
        EXPECT_DOUBLE_EQ(settings.GetDouble("[user_settings]", key), -21.0) << key;
    }
    EXPECT_EQ(filedata(platform::JoinPath(folder_, "prefs.cfg")).GetString("[prefs]", "lastuser").value_or(""), kUser);

    // A run, saved: its header tells the same.
    PressKey(Qt::Key_F1);
    ASSERT_TRUE(page_->Scan().IsScanStarted()) << ::testing::PrintToString(user->boxes);
    ASSERT_TRUE(GuiWait([&] { return page_->Intake().RecordedCount() > 20; }, 30000));
    ClickStop();
    ASSERT_TRUE(GuiWait([&] { return user->saveDialogs == 1 && !QApplication::activeModalWidget(); }, 30000))
        << ::testing::PrintToString(user->boxes);
    const std::string saved = platform::JoinPath(folder_, "walk.csv");
    std::string text;
    ASSERT_TRUE(platform::ReadTextFile(saved, text));
    EXPECT_NE(text.find("Scanning mode: DUAL UV OD"), std::string::npos) << text.substr(0, 2000);
    EXPECT_NE(text.find("Channel A (LED1) Wavelength: 254 nm"), std::string::npos) << text.substr(0, 2000);
    EXPECT_NE(text.find("Channel B (LED2) Wavelength: 280 nm"), std::string::npos) << text.substr(0, 2000);
    DataSet data(saved);
    ASSERT_TRUE(data.m_loaded) << data.GetReadMessage();
    EXPECT_GT(data.GetNodeCount(), 10);
}
