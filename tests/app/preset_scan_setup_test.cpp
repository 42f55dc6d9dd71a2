// Preset runs through the program as app/ builds it, against the simulated
// station: a preset chosen on the MODE page goes (by SHUTDOWN, which leaves
// the page as GO TO GRAPH does) through SCAN SETUP with its
// own fractions (not the user's), its run records them, and a later change
// on SCAN SETUP is offered back to the preset file; SAVE SETTINGS on the
// SCAN SETUP and AUTO pages; Delete Preset Run on the entry right-clicked.
#include <gtest/gtest.h>

#include <QApplication>
#include <algorithm>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include "data/data_file_format.h"
#include "data/data_set.h"
#include "data/preset_run_file.h"
#include "pages/page_code.h"
#include "graphpage/run/scan_control.h"
#include "platform/c_locale.h"
#include "platform/file_system.h"
#include "platform/text_file.h"
#include "shell/filedata.h"
#include "shell/nav_buttons.h"
#include "shell/user_folders.h"
#include "tests/app/program_session.h"
#include "tests/support/scan_user.h"
#include "tests/support/ui_events.h"
#include "workflow/auto_dlg.h"
#include "workflow/mode_page.h"
#include "workflow/mode_page_presets.h"
#include "workflow/pre_run_dlg.h"
#include "workflow/scan_setup_dlg.h"
#include "workflow/shutdown_instructions_dlg.h"
#include "workflow/summary_info_dlg.h"

namespace {

using F = ScanSetupPage;
using mode_ids::kPresetRadio1;

class PresetScanSetup : public ProgramSessionTest {
protected:
    void SetUp() override {
        ProgramSessionTest::SetUp();
        if (HasFatalFailure()) return;
        filedata settings(GetUserSettingsPath(folder_, "Demo"));
        ASSERT_TRUE(settings.IsOpen());
        settings.SetDouble("[user_settings]", "scanspeed", 2.0);
        ASSERT_GT(settings.Save(), 0);
        sim_->SetPistonPosition(300);
    }
    void TearDown() override {
        user_.reset();
        ProgramSessionTest::TearDown();
    }

    void Connect(const std::string& saveName) {
        user_ = std::make_unique<ScanUser>(folder_, saveName, 180000);
        ASSERT_TRUE(StartProgram()) << ::testing::PrintToString(user_->boxes);
    }

    static void Press(QAbstractButton* button) {
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isEnabled() && button->isVisible()) << button->text().toStdString();
        // On the indicator and the start of the label, where a wide button
        // takes its clicks.
        ui_events::Click(button, QPoint(std::min(12, button->width() / 2), button->height() / 2));
    }

    // The fractions the user types on SCAN SETUP.
    static void TypeFractions(F& page, const char* stop, const char* start, const char* distance) {
        page.ChooseStopAt();
        page.SetText(F::kStop, stop);
        page.SetText(F::kStart, start);
        page.SetText(F::kTubing, "50");
        // The rotor's tube holds 0.49 ml a mm: fractions of a few mm need
        // collector tubes above the 1.3 ml of a new user.
        page.SetText(F::kMaxVolume, "2.5");
        page.SetText(F::kDistance, distance);
    }

    // The preset-run entries of Demo's current rotor.
    PresetListKeys Keys() {
        const std::optional<RunHeader> header = page_->Pages().run.RunHeaderCopy();
        EXPECT_TRUE(header.has_value());
        return header ? PresetListKeys{header->manufacturer_index, header->rotormodel_index} : PresetListKeys{-1, -1};
    }

    // SAVE SETTINGS on SCAN SETUP with the fractions given: the preset file
    // named by the user's save dialog.
    void SavePresetFromScanSetup(const char* stop, const char* start, const char* distance) {
        ASSERT_TRUE(OnModalPage<CScanSetupDlg3>(PAGE_SCAN_SETUP, [&](CScanSetupDlg3& page) {
            TypeFractions(page.Page(), stop, start, distance);
            ASSERT_NE(page.NavButtons(), nullptr);
            EXPECT_TRUE(ClickBar(page.NavButtons(), CNavButtons::kSaveSettings));
        }));
    }

    std::unique_ptr<ScanUser> user_;
};

}  // namespace

TEST_F(PresetScanSetup, APresetRunGoesThroughScanSetupWithItsFractionsAndTakesChangesBack) {
    ASSERT_NO_FATAL_FAILURE(Connect("preset.txt"));
    const std::string preset = platform::JoinPath(folder_, "preset.txt");
    // The preset: 5 fractions of 3 mm from 1 mm, stop at 16 mm.
    ASSERT_NO_FATAL_FAILURE(SavePresetFromScanSetup("16", "1", "3"));
    ASSERT_GT(platform::FileSize(preset), 0) << ::testing::PrintToString(user_->boxes);
    {
        std::string text;
        ASSERT_TRUE(platform::ReadTextFile(preset, text));
        EXPECT_NE(text.find("[auto_settings]"), std::string::npos) << "a whole preset";
    }
    EXPECT_NE(page_->Pages().run.ActivePreset(), nullptr) << "the run follows the file written";
    // The fractions as the preset holds them (the page's rules settle the
    // distance that five fractions from 1 mm to the stop take).
    Em1Settings held;
    {
        RunHeader header;
        PresetRunFile file(&header, nullptr, preset, page_->Settings());
        const Em1Settings* em1 = file.ReadEm1Settings();
        ASSERT_NE(em1, nullptr);
        held = *em1;
    }
    EXPECT_EQ(held.num_fractions, 5);
    EXPECT_DOUBLE_EQ(held.start_dist, 1.0);

    // The user's own fractions differ: 4 of 4 mm from 0 mm. NEXT saves them
    // and leads to PRE-RUN, whose NEXT leads to the GRAPH page.
    bool preRunLeft = false;
    QTimer preRunWatch;
    QObject::connect(&preRunWatch, &QTimer::timeout, [&] {
        auto* preRun = dynamic_cast<CPreRunDlg*>(page_->PageObject(PAGE_PRE_RUN));
        if (!preRun || !preRun->isVisible() || preRunLeft) return;
        preRunLeft = true;
        preRun->RunNameBox()->setText("own");
        EXPECT_TRUE(ClickBar(preRun->NavButtons(), CNavButtons::kNext));
    });
    preRunWatch.start(50);
    ASSERT_TRUE(OnModalPage<CScanSetupDlg3>(PAGE_SCAN_SETUP, [&](CScanSetupDlg3& page) {
        TypeFractions(page.Page(), "16", "0", "4");
        EXPECT_EQ(page.Page().Text(F::kNumber), "4");
        EXPECT_TRUE(ClickBar(page.NavButtons(), CNavButtons::kNext));
    }));
    ASSERT_TRUE(GuiWait([&] { return preRunLeft && page_->PageWindow()->isVisible() && !QApplication::activeModalWidget(); },
                        30000));
    preRunWatch.stop();

    // The MODE page: the preset chosen, then SHUTDOWN, which goes to the
    // GRAPH page the way GO TO GRAPH does and then shows the shutdown page.
    {
        filedata demo(GetUserSettingsPath(folder_, "Demo"));
        ASSERT_TRUE(AddPresetEntry(demo, Keys(), preset));
    }
    user_ = std::make_unique<ScanUser>(folder_, "preset_run.csv", 180000);
    ASSERT_TRUE(OnModalPage<CSummaryInfoDlg>(PAGE_MODE, [&](CSummaryInfoDlg& mode) {
        auto* radio = mode.ControlAs<QRadioButton>(kPresetRadio1);
        ASSERT_NO_FATAL_FAILURE(Press(radio));
        EXPECT_TRUE(radio->isChecked());
        ASSERT_NE(mode.NavButtons(), nullptr);
        EXPECT_TRUE(ClickBar(mode.NavButtons(), CNavButtons::kShutdown));
    }));
    // SCAN SETUP passes the preset's settings on to the GRAPH page by itself,
    // which then runs the SHUTDOWN asked for; DONE returns to the GRAPH page.
    CShutdownInstructionsDlg* shutdown = nullptr;
    ASSERT_TRUE(GuiWait(
        [&] {
            shutdown = dynamic_cast<CShutdownInstructionsDlg*>(page_->PageObject(PAGE_SHUTDOWN));
            return shutdown && shutdown->isVisible();
        },
        60000))
        << ::testing::PrintToString(user_->boxes);
    ASSERT_NO_FATAL_FAILURE(Press(shutdown->Button(CShutdownInstructionsDlg::kIdDone)));
    ASSERT_TRUE(GuiWait([&] { return page_->PageWindow()->isVisible() && !QApplication::activeModalWidget() &&
                                     !page_->Switcher().SwitchPending(); },
                        60000))
        << ::testing::PrintToString(user_->boxes);
    EXPECT_TRUE(page_->Pages().run.PresetActive());
    {
        const std::optional<Em1Settings> run = page_->Run().RunParameters();
        ASSERT_TRUE(run.has_value());
        EXPECT_EQ(run->num_fractions, held.num_fractions);
        EXPECT_NEAR(run->fraction_distance, held.fraction_distance, 0.005);
        EXPECT_NE(run->fraction_distance, 4.0) << "not the user's own";
        EXPECT_DOUBLE_EQ(run->start_dist, 1.0);
    }

    // The run records the preset's fractions.
    PressKey(Qt::Key_F1);
    ASSERT_TRUE(page_->Scan().IsScanStarted()) << ::testing::PrintToString(user_->boxes);
    ASSERT_TRUE(GuiWait([&] { return user_->saveDialogs == 1 && !QApplication::activeModalWidget(); }, 120000))
        << ::testing::PrintToString(user_->boxes);
    DataSet data(platform::JoinPath(folder_, "preset_run.csv"));
    ASSERT_TRUE(data.m_loaded) << data.GetReadMessage();
    EXPECT_EQ(data.ReadHeaderValue(header::kNumberOfFractions.label), held.num_fractions);
    EXPECT_NEAR(data.ReadHeaderValue(header::kDistancePerFraction.label), held.fraction_distance, 0.005);
    EXPECT_DOUBLE_EQ(data.ReadHeaderValue(header::kStartDistance.label), 1.0);

    // SCAN SETUP shows the preset's fractions; a change is offered back to
    // the preset file, and YES writes it there.
    const std::string offer =
        "Nivora: Settings have changed. Would you like to save the new settings in the preset file: " + preset;
    const int offersBefore = user_->BoxesStartingWith(offer);
    bool shownPreset = false;
    ASSERT_TRUE(OnModalPage<CScanSetupDlg3>(PAGE_SCAN_SETUP, [&](CScanSetupDlg3& page) {
        shownPreset = page.Page().Text(F::kNumber) == "5" &&
                      page.Page().Text(F::kDistance) == platform::CFormat("%.2f", held.fraction_distance) &&
                      page.Page().Text(F::kStart) == "1.00";
        EXPECT_TRUE(shownPreset) << page.Page().Text(F::kNumber) << " " << page.Page().Text(F::kDistance);
        page.Page().SetText(F::kDistance, "2.5");
        EXPECT_TRUE(ClickBar(page.NavButtons(), CNavButtons::kNext));
    }));
    EXPECT_EQ(user_->BoxesStartingWith(offer), offersBefore + 1) << ::testing::PrintToString(user_->boxes);
    RunHeader header;
    PresetRunFile back(&header, nullptr, preset, page_->Settings());
    const Em1Settings* em1 = back.ReadEm1Settings();
    ASSERT_NE(em1, nullptr);
    EXPECT_DOUBLE_EQ(em1->fraction_distance, 2.5);
    EXPECT_DOUBLE_EQ(em1->start_dist, 1.0);
}

// SAVE SETTINGS on the AUTO page stores the page's choices for the user
// and says so; the page stays.
TEST_F(PresetScanSetup, SaveSettingsOnTheAutoPage) {
    ASSERT_NO_FATAL_FAILURE(Connect("unused.csv"));
    ASSERT_TRUE(OnModalPage<CAutoDlg>(PAGE_AUTO, [&](CAutoDlg& page) {
        QCheckBox* g1 = page.Check(CAutoDlg::kIdCheckG1);
        ASSERT_NO_FATAL_FAILURE(Press(g1));
        EXPECT_TRUE(g1->isChecked());
        ASSERT_NE(page.NavButtons(), nullptr);
        EXPECT_TRUE(page.NavButtons()->Button(CNavButtons::kSaveSettings)->isVisible());
        EXPECT_TRUE(ClickBar(page.NavButtons(), CNavButtons::kSaveSettings));
        EXPECT_TRUE(page.isVisible()) << "the page stays";
    }));
    EXPECT_EQ(user_->BoxesStartingWith("Settings saved: Settings saved."), 1) << ::testing::PrintToString(user_->boxes);
    filedata demo(GetUserSettingsPath(folder_, "Demo"));
    EXPECT_EQ(demo.GetInt("[user_settings]", "auto_select_move_gilson"), 1);
}

// Delete Preset Run on the second of four entries while the first is
// selected: the second goes, the first stays selected and in use.
TEST_F(PresetScanSetup, DeletePresetRunRemovesTheEntryRightClicked) {
    ASSERT_NO_FATAL_FAILURE(Connect("p1.txt"));
    ASSERT_NO_FATAL_FAILURE(SavePresetFromScanSetup("16", "1", "3"));
    const std::string first = platform::JoinPath(folder_, "p1.txt");
    std::string text;
    ASSERT_TRUE(platform::ReadFileBytes(first, text)) << ::testing::PrintToString(user_->boxes);
    std::vector<std::string> paths = {first};
    for (const char* name : {"p2.txt", "p3.txt", "p4.txt"}) {
        paths.push_back(platform::JoinPath(folder_, name));
        ASSERT_TRUE(platform::AtomicReplace(paths.back(), text));
    }
    {
        filedata demo(GetUserSettingsPath(folder_, "Demo"));
        for (const std::string& path : paths) ASSERT_TRUE(AddPresetEntry(demo, Keys(), path));
    }
    const PresetListKeys keys = Keys();
    ASSERT_TRUE(OnModalPage<CSummaryInfoDlg>(PAGE_MODE, [&](CSummaryInfoDlg& mode) {
        auto* firstRadio = mode.ControlAs<QRadioButton>(kPresetRadio1);
        ASSERT_NO_FATAL_FAILURE(Press(firstRadio));
        ASSERT_TRUE(firstRadio->isChecked());
        // The right-click on the second entry's label, then the menu's item.
        auto* second = mode.ControlAs<QRadioButton>(kPresetRadio1 + 1);
        ASSERT_TRUE(second && second->isVisible());
        QTimer menuUser;
        QObject::connect(&menuUser, &QTimer::timeout, [&] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                menuUser.stop();
                ASSERT_FALSE(menu->actions().isEmpty());
                menu->setActiveAction(menu->actions().first());
                ui_events::KeyDown(menu, Qt::Key_Return);
            }
        });
        menuUser.start(20);
        const QPoint at(second->width() - 4, second->height() / 2);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, second->mapToGlobal(at));
        QApplication::sendEvent(second, &event);
        menuUser.stop();
        platform::PumpEvents(100);
        EXPECT_EQ(firstRadio->text().toStdString(), "p1.txt");
        EXPECT_TRUE(firstRadio->isChecked()) << "the selection stays on the first entry";
        EXPECT_EQ(second->text().toStdString(), "p3.txt");
        EXPECT_FALSE(mode.ControlAs<QRadioButton>(kPresetRadio1 + 3)->isVisible());
    }));
    filedata demo(GetUserSettingsPath(folder_, "Demo"));
    EXPECT_EQ(demo.GetInt("[preset_runs]", keys.Count()), 3);
    EXPECT_EQ(demo.GetString("[preset_runs]", keys.Entry(1)).value_or(""), paths[0]);
    EXPECT_EQ(demo.GetString("[preset_runs]", keys.Entry(2)).value_or(""), paths[2]);
    EXPECT_EQ(demo.GetString("[preset_runs]", keys.Entry(3)).value_or(""), paths[3]);
    EXPECT_EQ(demo.GetInt("[preset_runs]", keys.Selection()), 0);
}
