// A fluorescence run as a user makes it: the LEDs ticked and chosen on the
// MODE page (each choice the page turns into a fluorescence mode), the walk to
// the GRAPH page, a scan recorded, stopped and saved, the file opened again,
// printed and exported. Every page names the channel the MODE page showed:
// SCAN SETUP, the settings summary and the trace switches live; the saved
// file carries its dye, LED wavelength, filters and the on-time of each LED
// the run lit; reopened, the switches, the summary, the printout and the
// export name the same dye, wavelength and filters.
#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <string>
#include <vector>

#include "data/data_set.h"
#include "graph/settings_static.h"
#include "graphpage/graph_page_ids.h"
#include "graphpage/graph_page_template.h"
#include "graphpage/graph_page_window.h"
#include "graphpage/graph_page_widgets.h"
#include "graphpage/plot/graph_page_overlay.h"
#include "graphpage/plot/graph_page_print.h"
#include "graphpage/run/live_intake.h"
#include "graphpage/run_state.h"
#include "graphpage/run/scan_control.h"
#include "platform/file_system.h"
#include "platform/text_file.h"
#include "shell/control_id.h"
#include "tests/app/program_session.h"
#include "tests/support/scan_user.h"
#include "tests/support/text_file_edit.h"
#include "tests/support/ui_events.h"
#include "workflow/mode_page_leds.h"
#include "workflow/scan_setup_dlg.h"
#include "workflow/summary_info_dlg.h"

namespace {

using namespace mode_ids;

// What the user chooses on the MODE page, and what every page then names.
// The shipped table's dyes: FITC (list 1, LED2: 470 nm, 470/40, 525/50) and
// Cy5 (list 2, LED3: 625 nm, 620/30, 680/40).
struct Choice {
    // Serves as the gtest parameter name and as part of the saved, exported and screenshot file
    // names. It must therefore be unique in the table and hold letters, digits and underscores
    // only.
    const char* name;
    bool led1;
    int led2;  // 0 off, 1 "280 nm", 2 "Fluorescence"
    bool led3;
    // The test never sets the mode, it only compares it after the walk. It follows from the ticks:
    // LED1 and LED2 at 1 count as UV, LED2 at 2 and LED3 as fluorescence. So true, 1, true gives
    // two UV and one fluorescence, kDualUvSingleFluorescence.
    DetectionMode mode;
    // Compared as a whole list, so the order counts: the name in kFluor1Name comes first, then the
    // one in kFluor2Name.
    std::vector<std::string> dyes;          // the dye names the MODE page shows
    // The switch that carries a dye depends on the mode: Sample B for the first or only dye,
    // Source B for a second one, and the Fluor switch when two UV channels are already in use.
    std::vector<std::pair<int, std::string>> switches;  // trace switch id and its label
    // Compared for equality with the whole text of the field, so two wavelengths must be written
    // as the page joins them, such as "525 nm, 680 nm".
    std::string scanSetup1, scanSetup2;      // SCAN SETUP's two wavelength fields
    // Looked up as parts of the file's text. The on-time entries stop before the number, which
    // depends on the run. Entries that begin with "LED" do double duty: ExpectSummary also looks
    // for them on the panel, so "LED2 (470 nm) On Time: " is checked there but "Channel B (LED2)
    // Fluor: FITC" is not.
    std::vector<std::string> fileLines;      // lines of the saved file's header
    std::vector<std::string> summary;        // lines of the settings summary, live and reopened
    // An empty list asks nothing of the printed text; the page must still be printed and the PDF
    // text extracted.
    std::vector<std::string> print;          // texts of the printed page
    std::vector<std::string> exported;       // texts of the export file
};

// The static is built at the first call, so the table is ready whenever gtest asks for the
// parameters, whatever the order in which other statics are set up.
const std::vector<Choice>& Choices() {
    using M = DetectionMode;
    // Without a UV channel the header numbers the channels from LED1, while the on-time lines keep
    // the LED the user ticked: TwoFluorescence has FITC as "LED1" at 470 nm but its on-time under
    // "LED2 (470 nm)". Filters are lettered by dye, A for the first and B for the second,
    // whichever LED lights them. The texts are matched with case, so "FLuor" for channel C has to
    // stay as it is.
    static const std::vector<Choice> choices = {
        {"UvAndFluorescenceOnLed2", true, 2, false, M::kUvSingleFluorescence, {"FITC"}, {{kIdSampleB, "FITC"}},
         "260 nm", "525 nm",
         {"Channel B (LED2) Fluor: FITC", "Excitation (LED2) Wavelength: 470 nm", "Excitation filter A: 470/40 nm",
          "Emission filter A: 525/50 nm", "LED1 (260 nm) On Time: ", "LED2 (470 nm) On Time: "},
         {"UV1 (A) Wavelength: 260 nm", "VIS1 (A) Wavelength: 470 nm"},
         {"Excitation: 470 nm", "LED2 On Time: "},
         {"FITC", "470/40", "525/50"}},
        {"UvAndFluorescenceOnLed3", true, 0, true, M::kUvSingleFluorescence, {"Cy5"}, {{kIdSampleB, "Cy5"}},
         "260 nm", "680 nm",
         {"Channel B (LED3) Fluor: Cy5", "Excitation (LED3) Wavelength: 625 nm", "Excitation filter A: 620/30 nm",
          "Emission filter A: 680/40 nm", "LED1 (260 nm) On Time: ", "LED3 (625 nm) On Time: "},
         {"UV1 (A) Wavelength: 260 nm", "VIS1 (A) Wavelength: 625 nm"},
         {"Excitation: 625 nm", "LED3 On Time: "},
         {"Cy5", "620/30", "680/40"}},
        {"UvAndTwoFluorescence", true, 2, true, M::kUvDualFluorescence, {"FITC", "Cy5"},
         {{kIdSampleB, "FITC"}, {kIdSourceB, "Cy5"}}, "260 nm", "525 nm, 680 nm",
         {"Channel B (LED2) Fluor: FITC", "Excitation (LED2) Wavelength: 470 nm", "Excitation filter A: 470/40 nm",
          "Emission filter A: 525/50 nm", "Channel B (LED3) Fluor: Cy5", "Excitation (LED3) Wavelength: 625 nm",
          "Excitation filter B: 620/30 nm", "Emission filter B: 680/40 nm", "LED2 (470 nm) On Time: ",
          "LED3 (625 nm) On Time: "},
         {"UV1 (A) Wavelength: 260 nm", "VIS Wavelengths: 470 nm, 625 nm"},
         {"Excitation 1: 470 nm", "Excitation 2: 625 nm"},
         {"FITC", "Cy5", "470/40", "525/50", "620/30", "680/40"}},
        {"TwoFluorescence", false, 2, true, M::kDualFluorescence, {"FITC", "Cy5"},
         {{kIdSampleB, "FITC"}, {kIdSourceB, "Cy5"}}, "470 nm, 625 nm", "525 nm, 680 nm",
         {"Channel A (LED1) Fluor: FITC", "Excitation (LED1) Wavelength: 470 nm", "Excitation filter A: 470/40 nm",
          "Emission filter A: 525/50 nm", "Channel B (LED2) Fluor: Cy5", "Excitation (LED2) Wavelength: 625 nm",
          "Excitation filter B: 620/30 nm", "Emission filter B: 680/40 nm", "LED2 (470 nm) On Time: ",
          "LED3 (625 nm) On Time: "},
         {"VIS Wavelengths: 470 nm, 625 nm", "Emission Wavelengths: 525 nm, 680 nm"},
         {},
         {"FITC", "Cy5", "470/40", "525/50", "620/30", "680/40"}},
        {"FluorescenceOnLed2", false, 2, false, M::kSingleFluorescence, {"FITC"}, {{kIdSampleB, "FITC"}},
         "470 nm", "525 nm",
         {"Channel A (LED1) Fluor: FITC", "Excitation (LED1) Wavelength: 470 nm", "Excitation filter A: 470/40 nm",
          "Emission filter A: 525/50 nm", "LED2 (470 nm) On Time: "},
         {"VIS1 (A) Wavelength: 470 nm", "Emission (A) Wavelength: 525 nm"},
         {"Excitation: 470 nm"},
         {"FITC", "470/40", "525/50"}},
        {"TwoUvAndFluorescence", true, 1, true, M::kDualUvSingleFluorescence, {"Cy5"}, {{kIdFluor, "Cy5"}},
         "260 nm", "280 nm",
         {"Channel C (LED3) FLuor: Cy5", "Excitation (LED3) Wavelength: 625 nm", "Excitation filter A: 620/30 nm",
          "Emission filter A: 680/40 nm", "LED1 (260 nm) On Time: ", "LED2 (280 nm) On Time: ",
          "LED3 (625 nm) On Time: "},
         {"UV1 (A) Wavelength: 260 nm", "UV2 (B) Wavelength: 280 nm", "VIS Wavelength: 625 nm"},
         {},
         {"Cy5", "620/30", "680/40"}},
    };
    return choices;
}

// gtest finds this by argument lookup, so it must stay in the namespace of Choice. Without it a
// failing case would be printed as raw bytes instead of its name.
void PrintTo(const Choice& c, std::ostream* os) { *os << c.name; }

// Runs the pdftotext program, which must be installed on the machine. "-layout" keeps words that
// stand side by side on the page on one line, so "Excitation: 470 nm" can be found as one text,
// and "-" sends the result to standard output.
std::string PdfText(const std::string& pdf) {
    QProcess extract;
    extract.start("pdftotext", {"-layout", QString::fromStdString(pdf), "-"});
    // Also false when the program could not be started. The function then returns an empty text,
    // and the caller's searches fail after this one.
    EXPECT_TRUE(extract.waitForFinished(30000));
    return extract.readAllStandardOutput().toStdString();
}

// Each Choice gets a program session of its own. The test hangs its clicks and readings on the
// base's page hooks, StartProgram walks through the pages and calls them, and the members below
// keep what was seen until the walk is over.
class FluorescenceRuns : public ProgramSessionTest, public ::testing::WithParamInterface<Choice> {
protected:
    void SetUp() override {
        ProgramSessionTest::SetUp();
        // A failed ASSERT in the base only leaves the base's SetUp, so without this check the
        // setup would go on with a half-made session.
        if (HasFatalFailure()) return;
        // The shipped user, set to a quicker scan.
        ASSERT_NO_FATAL_FAILURE(ReplaceInTextFile(platform::JoinPath(folder_, "Users/Demo/settings.txt"),
                                                  {{"scanspeed 1.0", "scanspeed 4.0"}}));
        GiveTubePeaks();
    }

    // The user's clicks on the MODE page: the LED boxes, LED2's list picked
    // with the keyboard (each change shows a notice, answered by the user).
    void SetLeds(CSummaryInfoDlg& page, const Choice& c) {
        // An ASSERT in here leaves only the lambda, so the other boxes are still handled after a
        // failure. A click toggles, hence it is sent only to a box in the wrong state; the last
        // check proves that the page accepted it.
        auto tick = [&](int id, bool on) {
            auto* box = page.ControlAs<QAbstractButton>(id);
            ASSERT_NE(box, nullptr) << id;
            ASSERT_TRUE(box->isVisible() && box->isEnabled()) << id;
            if (box->isChecked() != on) ui_events::Click(box, box->rect().center());
            ASSERT_EQ(box->isChecked(), on) << id;
        };
        tick(kLed1Box, c.led1);
        // Both 1 and 2 tick the box; the list below then tells them apart. For 0 the box is
        // cleared and the list is left alone.
        tick(kLed2Box, c.led2 != 0);
        if (c.led2 != 0) {
            auto* list = page.ControlAs<QComboBox>(kLed2List);
            ASSERT_TRUE(list && list->isVisible() && list->isEnabled());
            // The list takes the keys one step at a time until its index equals led2, so the page
            // sees each entry on the way: from 0 to 2 it passes "280 nm" before "Fluorescence".
            list->setFocus();
            while (list->currentIndex() < c.led2) ui_events::KeyDown(list, Qt::Key_Down);
            while (list->currentIndex() > c.led2) ui_events::KeyDown(list, Qt::Key_Up);
            ASSERT_EQ(list->currentIndex(), c.led2);
        }
        tick(kLed3Box, c.led3);
        // Lets the page react to the last click before the dye labels are read, since a label that
        // is still hidden is skipped.
        platform::PumpEvents(100);
        // The page shows the dye of each fluorescence LED.
        for (int id : {kFluor1Name, kFluor2Name})
            if (auto* label = page.ControlAs<QLabel>(id); label && label->isVisible())
                modeDyes_.push_back(label->text().toStdString());
    }

    // Puts the panel's three columns one after the other. If the control is missing or of another
    // type the result is empty, and the searches in ExpectSummary fail.
    std::vector<std::string> SummaryLines() const {
        std::vector<std::string> lines;
        if (auto* panel = dynamic_cast<CSettingsStatic*>(page_->PageWindow()->Control(kIdSettingsSummary)))
            for (int i = 0; i < 3; ++i)
                for (const std::string& line : panel->Column(i)) lines.push_back(line);
        return lines;
    }

    void ExpectSummary(const Choice& c, const char* when) {
        const std::vector<std::string> lines = SummaryLines();
        // The lines are joined with a separator so that a wanted text cannot be matched by the end
        // of one line and the start of the next.
        std::string all;
        for (const std::string& line : lines) all += line + " | ";
        for (const std::string& want : c.summary)
            EXPECT_NE(all.find(want), std::string::npos) << when << ": " << want << "\n" << all;
        // Each LED's on-time the file holds, as the live run showed it.
        for (const std::string& want : c.fileLines)
            if (want.rfind("LED", 0) == 0)
                EXPECT_NE(all.find(want), std::string::npos) << when << ": " << want << "\n" << all;
        // No wavelength may be shown as zero. The leading space matters: "470 nm" contains "0 nm"
        // but not " 0 nm".
        EXPECT_EQ(all.find(" 0 nm"), std::string::npos) << when << ": " << all;
    }

    void ExpectSwitches(const Choice& c, const char* when) {
        for (const auto& [id, label] : c.switches) {
            auto* box = page_->PageWindow()->ControlAs<QAbstractButton>(id);
            ASSERT_NE(box, nullptr);
            EXPECT_TRUE(box->isVisible()) << when << ": " << label;
            EXPECT_EQ(box->text().toStdString(), label) << when;
        }
    }

    // SetLeds appends and nothing clears the list, so the MODE page hook may run only once per
    // test; a second pass would list each dye twice.
    std::vector<std::string> modeDyes_;
    // Stay empty if the walk skips SCAN SETUP or a field is not found, which the comparison after
    // the walk then reports.
    std::string scanSetup1_, scanSetup2_;
};

}  // namespace

TEST_P(FluorescenceRuns, EveryPageAndTheSavedFileNameTheChannelTheModePageSet) {
    const Choice& c = GetParam();
    const std::string fileName = std::string("fluor_") + c.name + ".csv";
    // Has to exist before StartProgram, because boxes can already come up during the walk and need
    // an answer.
    ScanUser user(folder_, fileName, 600000);
    // Both hooks must be set before StartProgram, which makes the walk. A failed ASSERT in SetLeds
    // ends only SetLeds; the walk goes on.
    onModePage_ = [&](CSummaryInfoDlg& page) { SetLeds(page, c); };
    // The fields are read while the page is open and kept as text, to be compared once the walk is
    // done.
    onWalkPage_[PAGE_SCAN_SETUP] = [&](FSDialog& scan) {
        if (auto* e = qobject_cast<QLineEdit*>(shell::FindControl(&scan, CScanSetupDlg3::kIdWavelength1)))
            scanSetup1_ = e->text().toStdString();
        if (auto* e = qobject_cast<QLineEdit*>(shell::FindControl(&scan, CScanSetupDlg3::kIdWavelength2)))
            scanSetup2_ = e->text().toStdString();
    };
    ASSERT_TRUE(StartProgram()) << ::testing::PrintToString(user.boxes);
    // Fatal, because every later expectation belongs to this mode.
    ASSERT_EQ(page_->Run().DetectionMode(), c.mode) << ::testing::PrintToString(user.boxes);
    EXPECT_EQ(modeDyes_, c.dyes) << "the MODE page's dyes";
    EXPECT_EQ(scanSetup1_, c.scanSetup1) << "SCAN SETUP";
    EXPECT_EQ(scanSetup2_, c.scanSetup2) << "SCAN SETUP";
    ExpectSummary(c, "live");
    ExpectSwitches(c, "live");

    // A scan, stopped and saved.
    PressKey(Qt::Key_F1);
    // Waits for recorded rows and not just for the start, so the saved file has samples to draw,
    // print and export.
    ASSERT_TRUE(GuiWait([&] { return page_->Hosts().IsRecording() && page_->Intake().RecordedCount() > 15; }, 90000))
        << ::testing::PrintToString(user.boxes);
    ClickStop();
    ASSERT_TRUE(GuiWait(
        [&] {
            // The dialog count alone is not enough: the scan must also be finished, no box may be
            // open and the device reader must run again before the next menu click.
            return user.saveDialogs == 1 && !QApplication::activeModalWidget() && !page_->Scan().IsBusy() &&
                   page_->Hosts().IsDeviceReaderRunning();
        },
        120000))
        << ::testing::PrintToString(user.boxes);
    const std::string path = platform::JoinPath(folder_, fileName);
    std::string text;
    ASSERT_TRUE(platform::ReadTextFile(path, text)) << path;
    for (const std::string& line : c.fileLines) EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;

    // Opened again.
    ClickMenu("File", ID_FILE_OPEN_DATA_FILE);
    ASSERT_TRUE(GuiWait([&] { return page_->Run().DataFile(0) && !QApplication::activeModalWidget(); }, 60000))
        << ::testing::PrintToString(user.boxes);
    platform::PumpEvents(300);
    ExpectSummary(c, "reopened");
    ExpectSwitches(c, "reopened");
    {
        // The picture goes to the common output folder, one per case, for a person to look at. A
        // failed save does not fail the test.
        const std::string shots = platform::JoinPath(TEST_OUTPUT_DIR, "fluorescence");
        platform::MakeFolders(shots);
        page_->PageWindow()->grab().save(QString::fromStdString(platform::JoinPath(shots, std::string(c.name) + ".png")));
    }

    // Printed.
    const std::string pdf = platform::JoinPath(folder_, "fluor.pdf");
    // Takes the place of the printer dialog and directs the print to a PDF file. The path is
    // captured by reference, so it must outlive the print.
    page_->Print().SetPrinterChooser([&](QPrinter& printer, QWidget*, bool& failed) {
        failed = false;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(pdf));
        printer.setPageOrientation(QPageLayout::Portrait);
        return true;
    });
    auto* print = page_->PageWindow()->ControlAs<QPushButton>(kIdPrintGraph);
    ASSERT_TRUE(print && print->isVisible() && print->isEnabled());
    ui_events::Click(print, print->rect().center());
    ASSERT_TRUE(GuiWait([&] { return platform::FileExists(pdf) && !QApplication::activeModalWidget(); }, 60000));
    const std::string printed = PdfText(pdf);
    for (const std::string& want : c.print) EXPECT_NE(printed.find(want), std::string::npos) << want << "\n" << printed;

    // Exported with the same file laid over it.
    auto* overlay = page_->PageWindow()->ControlAs<QPushButton>(kIdOverlayGraph);
    ASSERT_TRUE(overlay && overlay->isVisible() && overlay->isEnabled());
    ui_events::Click(overlay, overlay->rect().center());
    // The export below must not start before the second file is loaded.
    ASSERT_TRUE(GuiWait([&] { return page_->Overlay().HasOverlay() && !QApplication::activeModalWidget(); }, 60000))
        << ::testing::PrintToString(user.boxes);
    const std::string exportName = std::string("export_") + c.name + ".csv";
    // Queued before the menu click, as that click opens the dialog which needs the name.
    user.fileNames.push_back(exportName);
    ClickMenu("File", ID_FILE_EXPORT_DATA_SETS);
    const std::string exportPath = platform::JoinPath(folder_, exportName);
    ASSERT_TRUE(GuiWait([&] { return platform::FileExists(exportPath) && !QApplication::activeModalWidget(); }, 60000))
        << ::testing::PrintToString(user.boxes);
    std::string exportText;
    ASSERT_TRUE(platform::ReadTextFile(exportPath, exportText));
    for (const std::string& want : c.exported)
        EXPECT_NE(exportText.find(want), std::string::npos) << want << "\n" << exportText;
    // Checked last so that it covers the boxes of the whole session, from the walk to the export.
    for (const std::string& box : user.boxes) EXPECT_EQ(box.find("Error"), std::string::npos) << box;
}

// The case's own name ends the test name, so one choice can be picked with a filter such as
// *TwoFluorescence.
INSTANTIATE_TEST_SUITE_P(ModePageChoices, FluorescenceRuns, ::testing::ValuesIn(Choices()),
                         [](const ::testing::TestParamInfo<Choice>& info) { return std::string(info.param.name); });
