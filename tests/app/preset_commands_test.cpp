// The GRAPH page's presets as the program builds them against the simulated
// station: SAVE AS PRESET writes the live run's settings with the axes the
// page shows, a preset's graph settings come back onto the page, and a
// stored run opened "For Use as Preset" becomes a preset file with the run's
// settings which, chosen on the MODE page the command ends on, gives the run
// those settings (a cancelled open still ends on the MODE page).
#include <QCheckBox>
#include <QLabel>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "data/preset_run_file.h"
#include "graphpage/graph_page_ids.h"
#include "graphpage/plot/graph_page_axes.h"
#include "graphpage/graph_page_window.h"
#include "graphpage/plot/live_display_host.h"
#include "pages/page_code.h"
#include "pages/page_context.h"
#include "graphpage/files/preset_commands.h"
#include "graphpage/run_state.h"
#include "platform/file_system.h"
#include "platform/text_file.h"
#include "shell/big_msg_box_dlg.h"
#include "shell/filedata.h"
#include "tests/app/program_session.h"
#include "tests/support/text_file_edit.h"
#include "tests/support/modal_driver.h"
#include "workflow/confirm_presets_dlg.h"
#include "workflow/mode_page.h"
#include "workflow/mode_page_presets.h"
#include "workflow/preset_run_select_dlg.h"
#include "workflow/scan_setup_dlg.h"
#include "tests/support/ui_events.h"
#include "workflow/summary_info_dlg.h"

namespace {

class PresetCommandsTest : public ProgramSessionTest {
protected:
    // Boxes are recorded and answered with their first button, file dialogs
    // take the next path, the summary is confirmed and the run chosen.
    void Answer(QWidget* w) {
        if (auto* box = qobject_cast<CBigMsgBoxDlg*>(w)) {
            boxes_.push_back(box->m_caption + ": " + box->m_text);
            box->FirstButton()->click();
        } else if (auto* dialog = qobject_cast<QFileDialog*>(w)) {
            const std::string path = paths_.empty() ? std::string() : paths_.front();
            if (!paths_.empty()) paths_.pop_front();
            if (path.empty()) {
                dialog->reject();
                return;
            }
            dialog->setDirectory(QString::fromStdString(std::filesystem::path(path).parent_path().string()));
            if (auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit"))
                edit->setText(QString::fromStdString(path.substr(path.find_last_of('/') + 1)));
            QMetaObject::invokeMethod(dialog, "accept");
        } else if (auto* confirm = dynamic_cast<CConfirmPresetsDlg*>(w)) {
            ++summaries_;
            if (QLabel* line = confirm->Line(ConfirmPresets::kIdStartAt)) startLine_ = line->text().toStdString();
            // From the event loop: OK runs the file dialog modally.
            QTimer::singleShot(0, confirm, [confirm] { confirm->OnOK(); });
        } else if (auto* select = dynamic_cast<CPresetRunSelectDlg*>(w)) {
            ++selections_;
            QTimer::singleShot(0, select, [select] { select->OnSelectThisRun(); });
        } else if (auto* mode = qobject_cast<CSummaryInfoDlg*>(w)) {
            // The MODE page the command ends on: the walk does what the
            // test does there (onModePage_), then NEXT on to the GRAPH page.
            ++modePages_;
        }
    }

    // The command, then the MODE page it ends on, back on the GRAPH page.
    void OpenForUseAsPreset() {
        ModalDriver driver([this](QWidget* w) { Answer(w); });
        WalkOn();
        page_->Presets().OnOpenDataFileAsPreset();
        EXPECT_EQ(page_->NextPage(), PAGE_MODE);
        EXPECT_TRUE(WaitWalkDone());
        EXPECT_GT(modePages_, 0);
        onModePage_ = nullptr;
    }

    std::string PresetFolder() const { return platform::JoinPath(folder_, "PRESET RUNS"); }

    std::deque<std::string> paths_;
    std::vector<std::string> boxes_;
    int summaries_ = 0;
    int selections_ = 0;
    int modePages_ = 0;
    std::string startLine_;  // the summary's start-recording line
};

TEST_F(PresetCommandsTest, SaveAsPresetKeepsTheShownAxesAndTheyComeBack) {
    ASSERT_TRUE(StartProgram());
    GraphPageWindow& window = *page_->PageWindow();
    // The preset takes the axes as the page shows them.
    const bool autoY = window.ControlAs<QCheckBox>(kIdYAutoScale)->isChecked();
    const bool autoYY = window.ControlAs<QCheckBox>(kIdYYAutoScale)->isChecked();
    const double shownMin = window.ControlAs<QLineEdit>(kIdYMin)->text().toDouble();
    const double shownMax = window.ControlAs<QLineEdit>(kIdYMax)->text().toDouble();
    platform::MakeFolders(PresetFolder());
    const std::string path = platform::JoinPath(PresetFolder(), "live_preset.txt");
    paths_.push_back(path);
    {
        ModalDriver driver([this](QWidget* w) { Answer(w); });
        auto* button = window.ControlAs<QPushButton>(kIdSaveAsPreset);
        ASSERT_NE(button, nullptr);
        button->click();
        EXPECT_TRUE(GuiWait([&] { return !boxes_.empty(); }, 10000));
    }
    EXPECT_EQ(summaries_, 1);
    ASSERT_TRUE(platform::FileExists(path)) << ::testing::PrintToString(boxes_);
    EXPECT_EQ(boxes_, std::vector<std::string>{"Preset: Preset run saved successfully to: " + path});

    // Read back: the run's experiment, the controller's scan and the axes.
    RunHeader header;
    PresetRunFile preset(&header, nullptr, path, page_->Settings());
    ScanSettings scan;
    preset.ReadScanSettings(scan);
    EXPECT_EQ(scan.auto_y_axis, autoY);
    EXPECT_EQ(scan.auto_yy_axis, autoYY);
    if (!autoY) {
        EXPECT_NEAR(scan.ymin, shownMin, 1e-6);
        EXPECT_NEAR(scan.ymax, shownMax, 1e-6);
    }
    EXPECT_GT(scan.scan_speed, 0.0);
    ASSERT_NE(preset.LoadRunHeader(), nullptr);

    // A preset whose Y axis is fixed, in use: its axes go onto the page.
    {
        filedata file(path);
        file.SetInt("[scan_settings]", "auto_y_axis", 0);
        file.SetDouble("[scan_settings]", "ymin", 0.1);
        file.SetDouble("[scan_settings]", "ymax", 2.5);
    }
    PageContext& context = page_->Pages();
    ASSERT_NE(context.run.OpenActivePreset(path), nullptr);
    context.run.SetPresetActive(true);
    context.run.ApplyPresetGraphSettings();
    EXPECT_FALSE(page_->View().yAutoScale);
    EXPECT_DOUBLE_EQ(page_->View().yMin, 0.1);
    EXPECT_DOUBLE_EQ(page_->View().yMax, 2.5);
    EXPECT_FALSE(window.ControlAs<QCheckBox>(kIdYAutoScale)->isChecked());
    EXPECT_EQ(window.ControlAs<QLineEdit>(kIdYMax)->text().toStdString(), "2.50");
    EXPECT_EQ(window.ControlAs<QLineEdit>(kIdYMin)->text().toStdString(), "0.10");
    context.run.SetPresetActive(false);
    context.run.DropActivePreset();
}

// The summary tells the live run's start as SCAN SETUP chose it: an
// OD-sensing (meniscus sensing) run does not start at the slow-down distance.
TEST_F(PresetCommandsTest, TheSummaryTellsTheStartTheRunWasGiven) {
    ASSERT_TRUE(StartProgram());
    GraphPageWindow& window = *page_->PageWindow();
    const std::pair<const char*, const char*> starts[] = {{"Meniscus Sensing.", "Start recording at: OD Sensing"},
                                                          {"Slow Start Point.", "Start recording at: Slow-down distance"}};
    for (const auto& start : starts) {
        // Plain names: a lambda below uses them (clang 14 captures no structured binding).
        const char* const choice = start.first;
        const char* const told = start.second;
        SCOPED_TRACE(choice);
        // SCAN SETUP: the start chosen in its list, as the user picks it.
        ASSERT_TRUE(OnModalPage<CScanSetupDlg3>(PAGE_SCAN_SETUP, [&](CScanSetupDlg3& setup) {
            QComboBox* list = nullptr;
            for (QComboBox* box : setup.findChildren<QComboBox*>())
                if (box->findText(choice) >= 0) list = box;
            ASSERT_NE(list, nullptr);
            ASSERT_TRUE(list->isVisible() && list->isEnabled());
            list->setFocus();
            const int want = list->findText(choice);
            while (list->currentIndex() != want) {
                const int before = list->currentIndex();
                ui_events::KeyDown(list, want > before ? Qt::Key_Down : Qt::Key_Up);
                ASSERT_NE(list->currentIndex(), before);
            }
            // The choice is the run's at once; the page is left with Escape.
        }));
        startLine_.clear();
        paths_.push_back(std::string());  // the file dialog cancelled: nothing written
        {
            ModalDriver driver([this](QWidget* w) {
                if (auto* confirm = dynamic_cast<CConfirmPresetsDlg*>(w)) {
                    ++summaries_;
                    if (QLabel* line = confirm->Line(ConfirmPresets::kIdStartAt))
                        startLine_ = line->text().toStdString();
                    confirm->reject();
                    return;
                }
                Answer(w);
            });
            auto* button = window.ControlAs<QPushButton>(kIdSaveAsPreset);
            ASSERT_NE(button, nullptr);
            ui_events::Click(button, button->rect().center());
            EXPECT_TRUE(GuiWait([&] { return !startLine_.empty() && !QApplication::activeModalWidget(); }, 10000));
        }
        EXPECT_EQ(startLine_, told);
    }
}

TEST_F(PresetCommandsTest, AStoredRunOpenedForUseAsPresetBecomesAPreset) {
    // The stored run's rotor (SW41Ti) has its row in the shipped table:
    // SCAN SETUP sends no rotor it cannot look up.
    ASSERT_TRUE(StartProgram());
    platform::MakeFolders(PresetFolder());
    // A stored run as this program writes it: no calibration line, so the
    // preset takes the default standard.
    const std::string data = platform::JoinPath(folder_, "stored_run.csv");
    ASSERT_TRUE(platform::CopyFile(std::string(FIXTURES_DIR) + "/data/layout01_distance_dual_od.csv", data, true));
    const std::string path = platform::JoinPath(PresetFolder(), "stored_preset.txt");
    paths_ = {data, path};
    // On the MODE page the command ends on: the new preset added to the
    // user's list and chosen; the run then has the stored run's settings.
    std::optional<RunHeader> chosen;
    std::string activePath;
    ModeForm form;
    onModePage_ = [&](CSummaryInfoDlg& mode) {
        paths_ = {path};
        mode.ControlAs<QPushButton>(CSummaryInfoDlg::kAddPresetButton)->click();
        for (int i = 0; i < kMaxShownPresets; ++i) {
            auto* radio = mode.ControlAs<QRadioButton>(mode_ids::kPresetRadio1 + i);
            if (!radio || !radio->isVisible() || !radio->text().contains("stored_preset")) continue;
            radio->click();
            chosen = page_->Pages().run.RunHeaderCopy();
            if (const PresetRunFile* active = page_->Pages().run.ActivePreset()) activePath = active->GetPath();
            form = mode.Page().Form();
            radio->click();  // chosen again: no preset, so GRAPH comes next
            break;
        }
    };
    OpenForUseAsPreset();
    EXPECT_EQ(selections_, 1);
    // Written, not refused ("Error generating preset parameters ...").
    // (The walk's SCAN SETUP may tell that it lengthened the stop.)
    ASSERT_FALSE(boxes_.empty());
    EXPECT_EQ(boxes_.front(), "Preset: Preset run saved successfully to: " + path);
    for (const std::string& box : boxes_) EXPECT_EQ(box.find("Error"), std::string::npos) << box;
    EXPECT_EQ(page_->Run().DataFile(0), nullptr) << "the stored run is closed again";

    // The preset written from the stored run's header.
    ASSERT_TRUE(platform::FileExists(path));
    RunHeader header;
    PresetRunFile preset(&header, nullptr, path, page_->Settings());
    ScanSettings scan;
    preset.ReadScanSettings(scan);
    EXPECT_DOUBLE_EQ(scan.scan_speed, 0.5);
    EXPECT_DOUBLE_EQ(scan.samples_per_mm, 40.0);
    EXPECT_DOUBLE_EQ(scan.scan_distance, 80.0);
    EXPECT_DOUBLE_EQ(scan.sample_interval, 25.0);
    EXPECT_EQ(scan.atod_gain, 3);
    EXPECT_EQ(scan.solutionIndex, 1);
    RunHeader stored;
    ASSERT_TRUE(preset.ReadExperimentSettings(&stored));
    EXPECT_EQ(stored.model.value_or(""), "SW41Ti");
    EXPECT_EQ(stored.gradient.value_or(""), "Sucrose");
    EXPECT_DOUBLE_EQ(stored.grad_pct1, 10.0);
    EXPECT_DOUBLE_EQ(stored.grad_pct2, 50.0);
    EXPECT_EQ(stored.speed.value_or(""), "35000");
    EXPECT_EQ(stored.numtubes, 6);
    EXPECT_DOUBLE_EQ(stored.temperature, 4.0);
    EXPECT_EQ(stored.wavelength_type, DetectionMode::kDualUv);
    EXPECT_DOUBLE_EQ(stored.wavelength_a, 260.0);
    const Em1Settings* fractions = preset.ReadEm1Settings();
    ASSERT_NE(fractions, nullptr);
    EXPECT_EQ(fractions->num_fractions, 10);
    EXPECT_DOUBLE_EQ(fractions->fraction_distance, 8.0);
    EXPECT_DOUBLE_EQ(fractions->start_dist, 1.0);
    EXPECT_DOUBLE_EQ(fractions->speed, 0.5);

    // Chosen on the MODE page, it gives the run those settings.
    EXPECT_EQ(activePath, path);
    ASSERT_TRUE(chosen.has_value()) << "the preset was not listed on the MODE page";
    EXPECT_EQ(chosen->gradient.value_or(""), "Sucrose");
    EXPECT_DOUBLE_EQ(chosen->grad_pct1, 10.0);
    EXPECT_DOUBLE_EQ(chosen->grad_pct2, 50.0);
    EXPECT_EQ(chosen->speed.value_or(""), "35000");
    EXPECT_EQ(chosen->rotormodel_index, stored.rotormodel_index);
    EXPECT_EQ(chosen->wavelength_type, DetectionMode::kDualUv);
    EXPECT_EQ(form.run.gradient, "Sucrose");
    EXPECT_EQ(form.run.speed, "35000");
    EXPECT_EQ(form.run.tubes, "6");

    // Cancelled at the open dialog: no preset, and still the MODE page.
    paths_ = {std::string()};
    selections_ = modePages_ = 0;
    OpenForUseAsPreset();
    EXPECT_EQ(selections_, 0);
}

}  // namespace
