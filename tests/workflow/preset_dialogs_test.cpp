/*
 * Tests how a preset run is summed up, named and saved. ConfirmPresets turns the run header, scan
 * settings and fraction settings into summary lines, proposes a path and keeps asking until a name
 * is taken or the asking is cancelled; PresetRunSelect fills the same kind of file from a recorded
 * data set. The file dialog is replaced by a scripted list of answers and the message boxes by the
 * test services, so the path tests need no window. The last test shows both real dialogs and
 * checks their layout.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <string>
#include <vector>

#include "data/data_set.h"
#include "platform/file_system.h"
#include "platform/modal.h"
#include "platform/text_file.h"
#include "shell/filedata.h"
#include "tests/data/settings_loader_host.h"
#include "tests/support/layout_check.h"
#include "tests/support/qt_app.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_page_context.h"
#include "workflow/confirm_presets.h"
#include "workflow/confirm_presets_dlg.h"
#include "workflow/preset_run_select.h"
#include "workflow/preset_run_select_dlg.h"

using platform::JoinPath;

namespace {

// Tells three outcomes apart: a line with text, a line to be hidden, and an id the summary does
// not mention. In the last case the dialog keeps its template text, hence the third marker.
std::string TextOf(const std::vector<SummaryLine>& lines, int id) {
    for (const SummaryLine& line : lines)
        if (line.id == id) return line.hidden ? "<hidden>" : line.text;
    return "<template>";
}

// The expected texts below are built from these values. The gradient unit is left at its default,
// which gives the w/v suffix; 0.1 ml per mm is what turns a fraction distance into a volume.
RunHeader AnnaHeader() {
    RunHeader h;
    h.userName = "anna";
    h.manufacturer = "Beckman";
    h.model = "SW41Ti";
    h.gradient = "10-40";
    h.grad_pct1 = 10;
    h.grad_pct2 = 40;
    h.wavelength_a = 254;
    h.wavelength_b = 280;
    h.numtubes = 4;
    h.volume_per_mm = 0.1;
    return h;
}

// Answers the file dialog with the paths given, one per ask; records what
// it was offered.
struct ScriptedAsk {
    std::vector<std::string> answers;
    std::vector<std::string> offered;  // "folder|proposed"
    // The lambda holds a pointer to this object, so the ScriptedAsk must outlive the asker.
    // Answers are used up from the front while the offers pile up for checking.
    PresetPathAsker Asker() {
        return [this](const std::string&, const std::string& folder, const std::string& proposed) {
            offered.push_back(folder + "|" + proposed);
            // An empty path means cancel. Running out of answers therefore ends an asking loop
            // that would otherwise go on.
            if (answers.empty()) return std::string();
            std::string next = answers.front();
            answers.erase(answers.begin());
            return next;
        };
    }
};

std::string ShotFolder() {
    const std::string dir = JoinPath(TEST_OUTPUT_DIR, "layout");
    platform::MakeFolders(dir);
    return dir;
}

}  // namespace

// The summary by detection mode: mode 0 hides the B and C lines, mode 4
// without fluorescence entries keeps their template texts; a gradient unit
// outside the list gets no suffix; the scan and fraction lines follow.
TEST(PresetSummary, LinesFollowTheModeAndTheRecords) {
    // The first pass has a header but no scan settings, so the summary ends before the piston
    // speed and the lines after it.
    PresetSummarySource s;
    s.detector = true;
    s.header = AnnaHeader();
    auto lines = ConfirmPresets::Summary(s);
    EXPECT_EQ(TextOf(lines, ConfirmPresets::kIdUvUnit), "UV Unit: Single UV Wavelength Scan");
    EXPECT_EQ(TextOf(lines, ConfirmPresets::kIdWavelengthA), "UV Wavelength: 254 nm");
    EXPECT_EQ(TextOf(lines, ConfirmPresets::kIdWavelengthB), "<hidden>");
    EXPECT_EQ(TextOf(lines, ConfirmPresets::kIdWavelengthC), "<hidden>");
    EXPECT_EQ(TextOf(lines, ConfirmPresets::kIdGradient), "Gradient: 10-40  10% - 40% w/v");
    EXPECT_EQ(TextOf(lines, ConfirmPresets::kIdPistonSpeed), "<template>") << "no scan settings: stops early";

    s.detectionMode = DetectionMode::kUvDualFluorescence;
    s.header->grad_units = 5;
    // The source keeps a pointer to this record, so it has to live as long as the source is in
    // use. auto_y_axis is left alone and comes out as Autoscale, while the YY axis is given its
    // own range.
    ScanSettings scan;
    scan.scan_speed = 1.5;
    scan.atod_gain = 7;
    scan.auto_yy_axis = false;
    scan.yy_min = 0.5;
    scan.yy_max = 2;
    s.scan = &scan;
    Em1Settings fractions;
    fractions.fraction_distance = 2.0;
    fractions.delaytype = 1;
    s.fractions = fractions;
    // The same source is summed up again. The B and C ids are now absent from the list, where the
    // first pass had them marked hidden.
    lines = ConfirmPresets::Summary(s);
    EXPECT_EQ(TextOf(lines, ConfirmPresets::kIdWavelengthB), "<template>");
    EXPECT_EQ(TextOf(lines, ConfirmPresets::kIdWavelengthC), "<template>");
    EXPECT_EQ(TextOf(lines, ConfirmPresets::kIdGradient), "Gradient: 10-40  10% - 40%");
    EXPECT_EQ(TextOf(lines, ConfirmPresets::kIdPistonSpeed), "Piston Speed: 1.50 mm/sec");
    EXPECT_EQ(TextOf(lines, ConfirmPresets::kIdPc), "pC Value: 350 pF");
    EXPECT_EQ(TextOf(lines, ConfirmPresets::kIdYAxis), "Y-Axis: Autoscale");
    EXPECT_EQ(TextOf(lines, ConfirmPresets::kIdYyAxis), "YY-Axis: 0.50 min to  2.00 max A/B ratio");
    EXPECT_EQ(TextOf(lines, ConfirmPresets::kIdOverlay), "Overlay: None");
    EXPECT_EQ(TextOf(lines, ConfirmPresets::kIdStartAt), "Start recording at: Slow-down distance");
    // 2.0 mm per fraction x 0.1 ml per mm = 0.20 ml.
    EXPECT_EQ(TextOf(lines, ConfirmPresets::kIdVolumePerFraction), "Volume/fraction: 0.20 ml");

    s.detector = false;
    EXPECT_TRUE(ConfirmPresets::Summary(s).empty()) << "without a detector the template texts stay";
}

// The proposed name comes from user, model and gradient inside PRESET
// RUNS (made when missing); a preset in use is proposed instead; a model
// with "/" proposes no name, so nothing leads out of the folder.
TEST(PresetPath, ProposalStaysInsideThePresetFolder) {
    const std::string dir = TestScratchDir();
    TestPageServices services;
    PageContext context = services.Context(dir);
    // The header is set after the context was taken, and the page still has to see it.
    services.header = AnnaHeader();
    ConfirmPresets page(context);
    const std::string folder = JoinPath(dir, "PRESET RUNS");
    // User, model and gradient are each followed by an underscore, which accounts for the one
    // before the extension.
    EXPECT_EQ(page.ProposedPath(""), JoinPath(folder, "anna_SW41Ti_10-40_.txt"));
    EXPECT_EQ(page.ProposedPath("/presets/in use.txt"), "/presets/in use.txt");
    services.header->model = "AH-629/38";
    EXPECT_EQ(page.ProposedPath(""), "");

    // The script holds no answers, so the first ask is cancelled. It was still offered the folder,
    // with an empty name because of the slash in the model.
    ScriptedAsk ask;
    EXPECT_FALSE(page.OnOK(ask.Asker(), "")) << "cancelled: the dialog stays";
    EXPECT_TRUE(platform::FolderExists(folder));
    EXPECT_EQ(ask.offered, std::vector<std::string>{folder + "|"});
}

// An existing preset is replaced only after a YES; a NO asks again; a
// refused name is told and asked again.
TEST(PresetPath, ExistingFileIsReplacedOnlyWhenTheUserSaysSo) {
    const std::string dir = TestScratchDir();
    // Kept to show that choosing and replacing a preset leaves the process's current folder as it
    // was.
    const std::string cwd = platform::CurrentFolder();
    TestPageServices services;
    PageContext context = services.Context(dir);
    const std::string folder = JoinPath(dir, "PRESET RUNS");
    ASSERT_TRUE(platform::MakeFolders(folder));
    const std::string existing = JoinPath(folder, "old.txt");
    ASSERT_TRUE(platform::AtomicReplace(existing, "[scan_settings]\r\n"));

    ScriptedAsk ask;
    // 7 and 6 are the usual Windows values for the No and Yes buttons.
    services.answer = 7;  // NO to the first question
    std::string chosen;
    {
        ConfirmPresets page(context);
        // The NO makes the dialog ask again; YES then takes the file.
        services.messages.clear();
        // Traced through: con.txt, a reserved device name on Windows, is refused with a message;
        // old.txt raises the replace question and gets a NO; the third ask finds the script empty
        // and cancels. That makes two messages and a result of false.
        ask.answers = {JoinPath(folder, "con.txt"), existing};
        EXPECT_FALSE(page.OnOK(ask.Asker(), ""));
        ASSERT_EQ(services.messages.size(), 2u);
        // rfind with position 0 is a test for a prefix; the rest of the message is left open.
        EXPECT_EQ(services.messages[0].rfind("Error|Error, the preset name \"con.txt\"", 0), 0u) << services.messages[0];
        EXPECT_EQ(services.messages[1], "Save Preset Run|old.txt already exists.\nDo you want to replace it?");
        // The last offer is the third ask, which comes back with the file the user had just
        // declined to replace.
        EXPECT_EQ(ask.offered.back(), folder + "|" + existing) << "asked again with the file proposed";
        services.answer = 6;  // YES
        ask.answers = {existing};
        EXPECT_TRUE(page.OnOK(ask.Asker(), ""));
        // Copied out because the page ends with this block.
        chosen = page.ChosenPath();
    }
    EXPECT_EQ(chosen, existing);
    EXPECT_EQ(platform::CurrentFolder(), cwd);
}

// SELECT THIS RUN writes a preset from a data file's header; a file that
// gives no preset parameters is told and writes nothing.
TEST(PresetRunSelect, WritesThePresetOfALoadedDataFile) {
    const std::string dir = TestScratchDir();
    TestPageServices services;
    PageContext context = services.Context(dir);
    TestSettingsHost settings(dir);
    settings.timeBased = true;
    const std::string target = JoinPath(JoinPath(dir, "PRESET RUNS"), "from run.txt");

    DataSet data(std::string(FIXTURES_DIR) + "/data/golden_single_uv_distance.csv");
    // The header is read through this pointer further down, so a fixture that did not load has to
    // end the test here, with the reader's own message.
    ASSERT_NE(data.GetRunHeader(), nullptr) << data.GetReadMessage();
    PresetRunSelect select(context, settings);
    ScriptedAsk ask;
    ask.answers = {target};
    EXPECT_TRUE(select.OnSelectThisRun(data, ask.Asker()));
    // The preset is read back from disk, and its model compared with the one in the data file's
    // header.
    filedata preset(target);
    EXPECT_GE(preset.FindKey("[scan_settings]", "scan_distance"), 0) << preset.Text();
    EXPECT_EQ(preset.GetString("[experiment_settings]", "model"), data.GetRunHeader()->model) << preset.Text();

    // A data set can be made for a file that is not there; the failure shows up when a preset is
    // wanted from it.
    DataSet missing(JoinPath(dir, "no such file.csv"));
    // Cleared so that the count below covers this one call.
    services.messages.clear();
    EXPECT_FALSE(select.OnSelectThisRun(missing, ask.Asker()));
    ASSERT_EQ(services.messages.size(), 1u);
    EXPECT_EQ(services.messages[0].rfind("Error|Error generating preset parameters from file: ", 0), 0u);
    select.OnSelectAnotherRun();
    EXPECT_TRUE(select.AnotherRun());
}

// The two dialogs as shown: every text fits; screenshots for the eye.
TEST(PresetDialogs, TextsFitAndScreenshots) {
    // Widgets need a QApplication, so this comes before either dialog is made.
    EnsureQtApp();
    const std::string dir = TestScratchDir();
    TestPageServices services;
    PageContext context = services.Context(dir);
    PresetSummarySource s;
    s.detector = true;
    // As many fields as possible are filled in so that the layout check sees real texts instead of
    // short defaults. Dual UV is chosen because it also shows the B line, which single UV hides.
    s.header = AnnaHeader();
    s.header->samplevolume = "0.5";
    s.header->speed = "40";
    s.header->time_w2t = "2 h";
    s.header->W2T = "1.25";
    s.header->time_exponent = 11;
    s.detectionMode = DetectionMode::kDualUv;
    s.tubingLength = 290;
    s.integrationTimeMs = 100;
    ScanSettings scan;
    scan.scan_speed = 1.0;
    scan.samples_per_mm = 10;
    scan.scan_distance = 80;
    scan.atod_gain = 3;
    scan.auto_y_axis = false;
    scan.ymin = -0.1;
    scan.ymax = 2.5;
    s.scan = &scan;
    Em1Settings fractions;
    fractions.fraction_distance = 2.0;
    s.fractions = fractions;
    CConfirmPresetsDlg confirm(context, s, "");
    confirm.show();
    // Gives Qt time to lay out and paint before the texts are measured and the picture is taken.
    platform::PumpEvents(50);
    EXPECT_EQ(confirm.Line(ConfirmPresets::kIdWavelengthB)->text().toStdString(), "UV Wavelength B: 280 nm");
    // Problems from both dialogs are gathered in one list and reported together further down; the
    // names confirm and select tell them apart.
    std::vector<std::string> problems = layout_check::LayoutProblems(confirm, "confirm");
    confirm.grab().save(QString::fromStdString(JoinPath(ShotFolder(), "preset_confirm.png")));
    confirm.hide();

    TestSettingsHost settings(dir);
    DataSet data(std::string(FIXTURES_DIR) + "/data/golden_single_uv_distance.csv");
    CPresetRunSelectDlg select(context, settings, data, nullptr);
    select.show();
    platform::PumpEvents(50);
    for (const std::string& p : layout_check::LayoutProblems(select, "select")) problems.push_back(p);
    select.grab().save(QString::fromStdString(JoinPath(ShotFolder(), "preset_select.png")));
    EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems);
    // SELECT ANOTHER RUN ends the dialog with cancel and the flag set.
    select.Button(CPresetRunSelectDlg::kIdSelectAnother)->click();
    EXPECT_TRUE(select.AnotherRun());
    // The result by itself looks like an ordinary cancel. A caller has to ask AnotherRun() to tell
    // the two apart.
    EXPECT_EQ(select.result(), platform::kIdCancel);
}
