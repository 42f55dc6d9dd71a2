// The solution editors and the CALIBRATE page's rows, choice and
// navigation, without a station.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QLineEdit>
#include <cmath>

#include "data/preset_run_file.h"
#include "data/run_header.h"
#include "data/scan_settings.h"
#include "detector_setup/calibrate2_dlg.h"
#include "detector_setup/calibrate2_page.h"
#include "detector_setup/edit_cal2_val_dlg.h"
#include "detector_setup/solution_edit_dlg.h"
#include "detector_setup/solution_editors.h"
#include "platform/clock.h"
#include "platform/modal.h"
#include "platform/file_system.h"
#include "platform/text_file.h"
#include "shell/filedata.h"
#include "shell/user_folders.h"
#include "tests/data/settings_loader_host.h"
#include "tests/support/layout_check.h"
#include "tests/support/modal_driver.h"
#include "tests/support/mode_number.h"
#include "tests/support/qt_app.h"
#include "tests/support/test_page_context.h"

namespace {

using K = CalibrationConstants;

// Exercises the single-value editor, the Solution dialog and the CALIBRATE page on a private copy
// of the solutions file and a small user settings file. The editors are given a standard, check
// the typed text, save to both files and then offer the changed copy through Result(). The tests
// compare that copy, the messages and the files read back from disk. Page requests and messages
// gather in the fixture's services, which the context is made from, so cases in a loop clear the
// messages or look at the last request.
class SolutionEditors : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureQtApp();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The test's name and the time keep the folders of different tests and runs apart, so no
        // test reads a solutions file that another has changed.
        dir = platform::JoinPath(TEST_OUTPUT_DIR, std::string("solution_editors_") + info->name() + "_" +
                                                      std::to_string(platform::TimeMs()));
        // The context was made with an empty start folder when the fixture was constructed, so the
        // real one must be set before a page or an editor uses it.
        context.startDir = dir;
        platform::MakeFolders(platform::JoinPath(dir, "Text Files"));
        platform::MakeFolders(platform::JoinPath(dir, "Users/ann"));
        // The tests change and even delete this file, so they work on a copy and leave the fixture
        // file alone.
        ASSERT_TRUE(platform::CopyFile(std::string(FIXTURES_DIR) + "/detector_setup/solutions.txt", SolutionsPath(),
                                       true));
        // These values are there to be compared after a save: useusercal must turn from 0 to 1,
        // while k1_a must still be 1.5. There is no soln_index, which PageRowsAndChoice relies on.
        ASSERT_TRUE(platform::AtomicReplace(UserPath(), "[soln]\r\nuseusercal 0\r\nk1_a 1.5\r\n"));
        pages.header.emplace();
        pages.header->userName = "ann";
        pages.header->wavelength_a = 260;
        pages.header->wavelength_b = 280;
        standard.name = "Std";
        standard.concentration = 1.0;
        // This is deliberately not what the conversion gives: 1.0 * 12.35 / 0.605 is 20.4132. The
        // difference of 0.0093 lets a test see whether a mass was kept or derived again.
        standard.mgPer100ml = 20.4225;
        standard.constants[K::kOd260] = 1.0;
        standard.constants[K::kOd280] = 0.5;
    }
    std::string SolutionsPath() const { return platform::JoinPath(dir, "Text Files/solutions.txt"); }
    std::string UserPath() const { return GetUserSettingsPath(dir, "ann"); }
    // Finds the text anywhere in any message gathered so far. Clear the messages before each case,
    // or the text of an earlier case satisfies the check.
    bool Told(const std::string& text) const {
        for (const std::string& m : pages.messages)
            if (m.find(text) != std::string::npos) return true;
        return false;
    }

    std::string dir;
    TestPageServices pages;
    // Initialised from pages, so it must stay declared after it.
    PageContext context = pages.Context("");
    CalSolution standard;
};

// One folder shared by the screenshots of all tests, outside the per-test folders, so a new run
// overwrites the old pictures.
std::string Shots() {
    const std::string shots = platform::JoinPath(TEST_OUTPUT_DIR, "layout");
    platform::MakeFolders(shots);
    return shots;
}

}  // namespace

TEST(WholeNumber, OnlyAWholeFiniteNumberCounts) {
    // Blanks around a number are allowed, but anything else left over refuses the text, as in
    // "12abc" or the comma of "1,5". "1e999" is too large for a double and is refused like "inf".
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"12", 12.0},   {" 0.5 ", 0.5},         {"-3e2", -300.0},       {"12abc", std::nullopt},
        {"", std::nullopt}, {"  ", std::nullopt}, {"nan", std::nullopt}, {"inf", std::nullopt},
        {"1e999", std::nullopt}, {"1,5", std::nullopt}, {"abc", std::nullopt}};
    for (const auto& [text, value] : cases) EXPECT_EQ(ParseWholeNumber(text), value) << '"' << text << '"';
}

// One value: a number converts its partner with 12.35 / 0.605, is saved at
// once (solutions file and the user's [soln] without the constants) and
// only then reaches the standard; text that is no number is refused.
TEST_F(SolutionEditors, OneValueIsCheckedConvertedAndSavedBeforeItCounts) {
    struct Case {
        int kind;
        const char* text;
        bool saved;
        double concentration, mg, od260, od280;
        const char* told;
    };
    // Typing the concentration already held, 1, still derives the mass again, giving 20.4132 in
    // place of 20.4225. In the other direction 204.1322 * 0.605 / 12.35 gives 10.0. An O.D.
    // changes neither the concentration nor the mass.
    const Case cases[] = {
        {CalValueEditor::kConcentration, "1", true, 1.0, 20.41, 1.0, 0.5, nullptr},
        {CalValueEditor::kConcentration, "2", true, 2.0, 40.83, 1.0, 0.5, nullptr},
        {CalValueEditor::kMgPer100ml, "204.1322", true, 10.0, 204.1322, 1.0, 0.5, nullptr},
        {CalValueEditor::kOd260, "0.8", true, 1.0, 20.4225, 0.8, 0.5, nullptr},
        {CalValueEditor::kOd280, "0.25", true, 1.0, 20.4225, 1.0, 0.25, nullptr},
        {CalValueEditor::kConcentration, "12abc", false, 1.0, 20.4225, 1.0, 0.5, "12abc is not a valid concentration."},
        {CalValueEditor::kOd260, "nan", false, 1.0, 20.4225, 1.0, 0.5, "nan is not a valid OD."},
        {CalValueEditor::kName, "", false, 1.0, 20.4225, 1.0, 0.5, "Error, solution name is not available!\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " kind " + std::to_string(c.kind));
        pages.messages.clear();
        CalValueEditor editor(context, &standard, 0, c.kind);
        EXPECT_EQ(editor.Commit(c.text), c.saved);
        // A refused text is checked on the standard itself, since the editor holds a pointer to
        // it. The saved cases must leave it alone too: the O.D. cases after them still expect its
        // mass of 20.4225.
        const CalSolution& s = c.saved ? editor.Result() : standard;
        // The tolerance is tight enough to tell the derived 20.4132 from the original 20.4225, yet
        // lets the expected values be written with two decimals.
        EXPECT_NEAR(s.concentration, c.concentration, 0.005);
        EXPECT_NEAR(s.mgPer100ml, c.mg, 0.005);
        EXPECT_EQ(s.constants[K::kOd260], c.od260);
        EXPECT_EQ(s.constants[K::kOd280], c.od280);
        if (c.told) {
            EXPECT_TRUE(Told(c.told)) << ::testing::PrintToString(pages.messages);
            // After a refusal the files still hold what the last saved case wrote, so the checks
            // below would compare the wrong values.
            continue;
        }
        filedata solutions(SolutionsPath());
        EXPECT_EQ(solutions.GetString("[saved_solutions]", "soln000"), "Std");
        EXPECT_NEAR(solutions.GetDouble("[saved_solutions]", "conc000"), c.concentration, 0.005);
        filedata user(UserPath());
        EXPECT_EQ(user.GetInt("[soln]", "useusercal"), 1);
        // The file counts from 1: the standard at index 0 is stored as 1.
        EXPECT_EQ(user.GetInt("[soln]", "soln_index"), 1);
        EXPECT_EQ(user.GetDouble("[soln]", "k1_a"), 1.5) << "the constants are not written here";
        EXPECT_NEAR(user.GetDouble("[soln]", "od260"), c.od260, 1e-9);
    }
    // A save that cannot be done leaves the standard as it was.
    ASSERT_TRUE(platform::RemoveFile(SolutionsPath()));
    // The text "3" is a valid concentration, so the refusal can only come from the missing file.
    CalValueEditor editor(context, &standard, 0, CalValueEditor::kConcentration);
    EXPECT_FALSE(editor.Commit("3"));
    EXPECT_TRUE(Told("Error, could not find solutions.txt file.\n"));
    EXPECT_EQ(editor.Result().concentration, 1.0);
}

// The Solution dialog's channel list: by mode and by which channels are
// off; an entry counts by its place in the list, whatever its wavelength.
TEST_F(SolutionEditors, ChannelListFollowsTheModeAndTheChannelsOff) {
    struct Case {
        const char* what;
        int mode;
        double a, b;
        bool offA, offB;
        std::vector<std::string> entries;
        int choice;
        bool enabled, od1, od2;
    };
    // The choice names the channel and not the row: 0 is channel A, 1 is channel B and 2 is both.
    // With A off the list has one entry, at row 0, yet the choice is 1. With both off it is -1 and
    // the list is disabled. In dual mode the list stays enabled even with a single entry.
    const Case cases[] = {
        {"single UV", 0, 260, 280, false, false, {"Do 260 nm calibration"}, 0, false, true, false},
        {"dual UV", 2, 254, 280, false, false,
         {"Do 254 nm calibration", "Do 280 nm calibration", "Do both calibrations at same time."}, 2, true, true,
         true},
        {"dual UV, A off", 2, 260, 280, true, false, {"Do 280 nm calibration"}, 1, true, false, true},
        {"dual UV, B off", 2, 260, 280, false, true, {"Do 260 nm calibration"}, 0, true, true, false},
        {"dual UV, both off", 2, 260, 280, true, true, {}, -1, false, false, false},
        {"rounded wavelengths", 0, 254.6, 280, false, false, {"Do 255 nm calibration"}, 0, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pages.detectionMode = ModeNumber(c.mode);
        pages.header->wavelength_a = c.a;
        pages.header->wavelength_b = c.b;
        pages.header->dontuse_dual_chanA = c.offA;
        pages.header->dontuse_dual_chanB = c.offB;
        SolutionEditor editor(context, 0, standard);
        const SolutionEditor::Shown& shown = editor.Show();
        std::vector<std::string> texts;
        for (const auto& e : shown.entries) texts.push_back(e.text);
        EXPECT_EQ(texts, c.entries);
        EXPECT_EQ(editor.Choice(), c.choice);
        EXPECT_EQ(shown.listEnabled, c.enabled);
        EXPECT_EQ(shown.od1Shown, c.od1);
        EXPECT_EQ(shown.od2Shown, c.od2);
        // The texts given here are valid, so what refuses them is the missing channel.
        if (c.choice < 0) {
            pages.messages.clear();
            EXPECT_FALSE(editor.Commit("Std", "1.000", "1", "1"));
            EXPECT_TRUE(Told("Error, invalid calibration selected."));
        }
    }
    // The 254 nm entry of dual UV is the first channel, not "no choice".
    pages.detectionMode = DetectionMode::kDualUv;
    pages.header->wavelength_a = 254;
    // The last case above switched both channels off in the shared header, and they must be on
    // again to get the full list.
    pages.header->dontuse_dual_chanA = pages.header->dontuse_dual_chanB = false;
    SolutionEditor editor(context, 0, standard);
    editor.SelectEntry(0);
    EXPECT_EQ(editor.Choice(), 0);
    EXPECT_FALSE(editor.Show().od2Shown);
    editor.SelectEntry(1);
    EXPECT_EQ(editor.Choice(), 1);
}

// OK: the texts are checked, the copy saved, and only then handed back.
TEST_F(SolutionEditors, SolutionDialogSavesWhatItWasGiven) {
    SolutionEditor editor(context, 0, standard);
    const std::tuple<const char*, const char*, const char*, const char*> refused[] = {
        {"", "1", "1", "Need to enter a solution name."},
        {"Std", "1x", "1", "Invalid solution concentration."},
        {"Std", "1", "", "Invalid OD."},
        {"Std", "1", "inf", "Invalid OD."},
    };
    // One editor takes all the refusals in turn, so the comparison with the standard also shows
    // that no refused text leaves a part of itself behind for the next.
    for (const auto& [name, conc, od, told] : refused) {
        pages.messages.clear();
        EXPECT_FALSE(editor.Commit(name, conc, od, "0.5"));
        EXPECT_TRUE(Told(told)) << told;
        EXPECT_EQ(editor.Result(), standard);
    }
    // The concentration as shown keeps its mass; O.D. 0.8 is taken.
    ASSERT_TRUE(editor.Commit("Std", "1.000", "0.8", "whatever: channel B is not calibrated"));
    // "1.000" is the displayed form of the concentration already held, so it counts as unchanged.
    // Deriving the mass again would give 20.4132 and lose the stored value.
    EXPECT_EQ(editor.Result().mgPer100ml, 20.4225);
    EXPECT_EQ(editor.Result().constants[K::kOd260], 0.8);
    EXPECT_EQ(editor.Result().constants[K::kOd280], 0.5);
    filedata solutions(SolutionsPath());
    EXPECT_EQ(solutions.GetDouble("[saved_solutions]", "od260_000"), 0.8);
    EXPECT_EQ(solutions.FindKey("[saved_solutions]", "od280_000"), -2) << "channel B was not chosen";
    // A new concentration derives its mass with 12.35 / 0.605.
    CalSolution half = editor.Result();
    // Only the concentration is changed, so the mass is still 20.4225. Typing "1" now differs from
    // the 0.5 shown and must derive 20.4132, and a tolerance of 1e-4 rules out the old mass.
    half.concentration = 0.5;
    SolutionEditor again(context, 0, half);
    ASSERT_TRUE(again.Commit("Std", "1", "0.8", "0.5"));
    EXPECT_EQ(again.Result().concentration, 1.0);
    EXPECT_NEAR(again.Result().mgPer100ml, 20.4132, 1e-4);
}

// The rows and the choice as the page shows them; the choice is kept for
// the user (soln_index = choice + 1) and in the solutions file.
TEST_F(SolutionEditors, PageRowsAndChoice) {
    Calibrate2Page page(context);
    ASSERT_TRUE(page.Show());
    EXPECT_EQ(page.Choice(), 1) << "no soln_index: ZERO ONLY";
    EXPECT_EQ(page.RowText(Calibrate2Page::kUserRow, Calibrate2Page::kName), "My Standard");
    EXPECT_EQ(page.RowText(Calibrate2Page::kUserRow, Calibrate2Page::kMm), "3.000 mM");
    EXPECT_EQ(page.RowText(Calibrate2Page::kDefaultRow, Calibrate2Page::kName), "DEFAULT");
    EXPECT_EQ(page.RowText(Calibrate2Page::kDefaultRow, Calibrate2Page::kMg), "20.42 mg/100 ml");
    EXPECT_EQ(page.RowText(Calibrate2Page::kDefaultRow, Calibrate2Page::kRatio), "2.00");
    EXPECT_EQ(page.RowText(Calibrate2Page::kUserRow, Calibrate2Page::kRatio), "") << "0 / 0 is no ratio";
    // Channel A's heading follows the header, while a wavelength of 0 for channel B falls back to
    // 280 nm.
    pages.header->wavelength_a = 254;
    pages.header->wavelength_b = 0;
    EXPECT_EQ(page.OdHeading(0), "OD 254 nm");
    EXPECT_EQ(page.OdHeading(1), "OD 280 nm");
    // The two files count differently: the user's soln_index is the choice plus 1, the one under
    // [params] is the choice itself. Reading one as the other would be off by one standard.
    page.SelectChoice(0);
    EXPECT_EQ(filedata(UserPath()).GetInt("[soln]", "soln_index"), 1);
    EXPECT_EQ(filedata(SolutionsPath()).GetInt("[params]", "soln_index"), 0);
    Calibrate2Page next(context);
    next.Show();
    EXPECT_EQ(next.Choice(), 0) << "restored from the user's soln_index";
    EXPECT_NE(next.ChoiceToolTip(0).find("3.000 mM My Standard calibration standard"), std::string::npos);
}

// The navigation buttons: each logs and asks for its page; SKIP runs SCAN
// SETUP's action after its own.
TEST_F(SolutionEditors, NavigationButtonsLeadOn) {
    const std::pair<int, int> cases[] = {{Calibrate2Page::kIdSkip, PAGE_SCAN_SETUP},
                                         {Calibrate2Page::kIdUser, PAGE_MODE},
                                         {Calibrate2Page::kIdLedPower, PAGE_LED_SETUP},
                                         {Calibrate2Page::kIdScanSetup, PAGE_SCAN_SETUP},
                                         {Calibrate2Page::kIdGraph, PAGE_GRAPH}};
    for (const auto& [button, next] : cases) {
        // Each button gets a fresh page, while the requests gather over the whole loop, which is
        // why the last one is compared.
        Calibrate2Page page(context);
        EXPECT_TRUE(page.Navigate(button));
        EXPECT_EQ(pages.requests.back(), next) << button;
    }
    EXPECT_EQ(pages.userSettingsLoads, 1) << "GRAPH loads the user's settings";
    std::string log;
    platform::ReadFileBytes(platform::JoinPath(dir, "pressKeyLog.txt"), log);
    // The second search starts where the SKIP line was found, so it can only match a line logged
    // after it.
    const size_t skip = log.find("Pressed Skip button on CALIBRATE page.");
    ASSERT_NE(skip, std::string::npos);
    EXPECT_NE(log.find("Clicked Scan Setup button on the CALIBRATE page.", skip), std::string::npos);
}

// The page and the editors as the user sees them: every text fits.
TEST_F(SolutionEditors, ScreenshotsOfThePageAndTheEditors) {
    pages.detectionMode = DetectionMode::kDualUv;
    pages.header->wavelength_a = 254;
    CCalibrate2Dlg page(context);
    page.resize(1150, 768);
    page.show();
    // Lets Qt handle the pending show, layout and paint events, so that the picture and the layout
    // check see the window in its final sizes.
    platform::PumpEvents(100);
    EXPECT_EQ(page.RowCell(Calibrate2Page::kUserRow, Calibrate2Page::kName).toStdString(), "My Standard");
    EXPECT_EQ(page.ShownCell(0).toStdString(), "DEFAULT");
    EXPECT_TRUE(page.grab().save(QString::fromStdString(platform::JoinPath(Shots(), "calibrate_page.png"))));
    // Each problem is reported without ending the test, so one run lists them all for every
    // window.
    for (const std::string& problem : layout_check::LayoutProblems(page, "CALIBRATE")) ADD_FAILURE() << problem;
    page.hide();

    CSolutionEditDlg solution(context, 0, standard);
    solution.show();
    platform::PumpEvents(50);
    // Dual UV with both channels on offers A, B and both, and the dialog opens with "both" chosen.
    EXPECT_EQ(solution.Choices()->count(), 3);
    EXPECT_EQ(solution.Choices()->currentIndex(), 2);
    EXPECT_TRUE(solution.grab().save(QString::fromStdString(platform::JoinPath(Shots(), "solution_dialog.png"))));
    for (const std::string& problem : layout_check::LayoutProblems(solution, "Solution")) ADD_FAILURE() << problem;
    solution.hide();

    CEditCal2ValDlg value(context, &standard, 0, CalValueEditor::kMgPer100ml);
    value.show();
    platform::PumpEvents(50);
    EXPECT_EQ(value.windowTitle().toStdString(), "Solution Concentration (g / 100 ml)");
    // The mass of 20.4225 is shown with two decimals.
    EXPECT_EQ(value.Edit()->text().toStdString(), "20.42");
    EXPECT_TRUE(value.grab().save(QString::fromStdString(platform::JoinPath(Shots(), "edit_solution_value.png"))));
    for (const std::string& problem : layout_check::LayoutProblems(value, "Edit Solution Value")) ADD_FAILURE() << problem;
}

// A click on the user's concentration edits it: the row shows the new
// concentration and the mass it derives; Page Down is SCAN SETUP.
TEST_F(SolutionEditors, ValueClickEditsTheRowAndPageDownGoesOn) {
    CCalibrate2Dlg page(context);
    page.show();
    platform::PumpEvents(50);
    {
        // The driver must exist before the click, because the click opens a modal dialog and does
        // not return until that is closed. The block ends the driver before the key test.
        ModalDriver driver([](QWidget* w) {
            if (auto* editor = dynamic_cast<CEditCal2ValDlg*>(w)) {
                editor->Edit()->setText("2");
                editor->OkButton()->click();
            }
        });
        page.OnValueClicked(CCalibrate2Dlg::kUserCells[Calibrate2Page::kMm]);
        EXPECT_FALSE(driver.TimedOut());
    }
    // The fixture file's standard starts at 3.000 mM. The new mass is 2 * 12.35 / 0.605, shown as
    // 40.83.
    EXPECT_EQ(page.RowCell(Calibrate2Page::kUserRow, Calibrate2Page::kMm).toStdString(), "2.000 mM");
    EXPECT_EQ(page.RowCell(Calibrate2Page::kUserRow, Calibrate2Page::kMg).toStdString(), "40.83 mg/100 ml");
    EXPECT_EQ(filedata(SolutionsPath()).GetDouble("[saved_solutions]", "conc000"), 2.0);
    // The key goes straight to the page, so the test does not depend on which window has the
    // focus. sendEvent handles it before it returns and does not take ownership, so the event can
    // live on the stack.
    QKeyEvent pageDown(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
    QApplication::sendEvent(&page, &pageDown);
    ASSERT_FALSE(pages.requests.empty());
    EXPECT_EQ(pages.requests.back(), PAGE_SCAN_SETUP);
}

// Fluorescence alone: no standard is loaded; its ZERO goes to the zero page.
TEST_F(SolutionEditors, FluorescenceOnlyZeroGoesToTheZeroPage) {
    pages.detectionMode = DetectionMode::kSingleFluorescence;
    CCalibrate2Dlg page(context);
    page.resize(1150, 768);
    page.show();
    platform::PumpEvents(50);
    EXPECT_EQ(page.Button(Calibrate2Page::kIdOk)->text().toStdString(), "ZERO");
    EXPECT_FALSE(page.Radio(0)->isVisible());
    // Code that asks for the working solution must expect null in this mode.
    EXPECT_EQ(page.Page().GetWorkingSolution(0), nullptr);
    EXPECT_TRUE(page.grab().save(QString::fromStdString(platform::JoinPath(Shots(), "calibrate_page_fluor.png"))));
    for (const std::string& problem : layout_check::LayoutProblems(page, "CALIBRATE fluorescence")) ADD_FAILURE() << problem;
    page.OnOk();
    EXPECT_EQ(pages.requests.back(), PAGE_ZERO);
}

// A preset run's standard: index 3 (the last user calibration) shows in the
// user row with ZERO ONLY chosen; index 0 becomes the user's saved standard
// with USER CALIBRATION chosen.
TEST_F(SolutionEditors, PresetRunStandardShowsInTheUserRow) {
    // The services keep a plain pointer to this local object and outlive it, so the pointer is
    // cleared at the end of the test.
    TestSettingsHost host(dir);
    pages.settingsHost = &host;
    // Both passes use the same files, with index 0 last, the pass that makes the preset's standard
    // the user's saved one. The check after the loop looks for its name in the solutions file.
    for (int index : {3, 0}) {
        SCOPED_TRACE(index);
        PresetRunFile* preset = pages.OpenActivePreset(platform::JoinPath(dir, "preset.txt"));
        ASSERT_NE(preset, nullptr);
        pages.presetActive = true;
        preset->GetScanSettings()->solutionIndex = index;
        CalSolution own = standard;
        own.name = "Preset Std";
        own.concentration = 2.0;
        // The settings hold a shared read-only copy, so it must be complete before this line. The
        // page is made afterwards and finds it when it is shown.
        preset->GetScanSettings()->solution = std::make_shared<const CalSolution>(own);
        Calibrate2Page page(context);
        page.Show();
        EXPECT_EQ(page.RowText(Calibrate2Page::kUserRow, Calibrate2Page::kName), "Preset Std");
        // The copy still carries the mass for 1.0 mM, 20.4225, but the row shows one that fits 2.0
        // mM. It is also not the 40.83 that the editors derive for that concentration.
        EXPECT_EQ(page.RowText(Calibrate2Page::kUserRow, Calibrate2Page::kMg), "40.84 mg/100 ml");
        EXPECT_EQ(page.Choice(), index == 3 ? 1 : 0);
        // The file keeps the preset's own index, here 3 or 0, and not the page's choice, which is
        // 1 or 0.
        EXPECT_EQ(filedata(SolutionsPath()).GetInt("[params]", "soln_index"), index);
    }
    EXPECT_EQ(filedata(SolutionsPath()).GetString("[saved_solutions]", "soln000"), "Preset Std");
    pages.settingsHost = nullptr;
    pages.DropActivePreset();
}
