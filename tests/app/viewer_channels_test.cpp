// An opened data file shown with its own channels, as the program builds the
// GRAPH page: files of other detection modes than the station's show their
// boxes, labels, units and numbered fraction marks, and closing brings the
// station's layout back; the position axis is printed with the screen's
// eleven tick labels; an overlay's values reach the marker readouts and the
// printed page. Screenshots go to test-output/viewer_channels/.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QColor>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/composition_root.h"
#include "data/data_set.h"
#include "graph/data_marker_readout.h"
#include "graph/graph.h"
#include "graph/settings_static.h"
#include "graph/print_graph_data.h"
#include "graphpage/files/data_file_viewer.h"
#include "graphpage/graph_page_ids.h"
#include "graphpage/markers/data_marker_dialogs.h"
#include "graphpage/markers/data_markers.h"
#include "graphpage/plot/graph_page_axes.h"
#include "graphpage/plot/graph_page_overlay.h"
#include "graphpage/plot/graph_page_print.h"
#include "graphpage/graph_page_template.h"
#include "graphpage/graph_page_widgets.h"
#include "graphpage/graph_page_window.h"
#include "graphpage/plot/live_axis.h"
#include "graphpage/plot/overlay_traces_dlg.h"
#include "graphpage/plot/settings_summary.h"
#include "graphpage/prefs_store.h"
#include "graphpage/run_state.h"
#include "graphpage/tarvolin_dlg.h"
#include "platform/c_locale.h"
#include "platform/dialog_units.h"
#include "platform/file_system.h"
#include "platform/modal.h"
#include "platform/serial_ports_file.h"
#include "platform/text_file.h"
#include "shell/big_msg_box_dlg.h"
#include "tests/app/program_session.h"
#include "tests/support/current_folder.h"
#include "tests/support/menu_click.h"
#include "tests/support/modal_driver.h"
#include "tests/support/pdf_words.h"
#include "tests/support/qt_app.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/ui_events.h"

using namespace platform;

namespace {

const std::string kFixtures = std::string(FIXTURES_DIR) + "/data/";
const std::string kShots = JoinPath(TEST_OUTPUT_DIR, "viewer_channels");

// Box ids in trace order: Sample A, Source A, Abs A, Sample B, Source B,
// Abs B, Fluor, AbsA/AbsB.
constexpr int kBoxes[] = {kIdSampleA, kIdSourceA, kIdAbsA, kIdSampleB, kIdSourceB, kIdAbsB, kIdFluor, kIdRatio};

// File dialogs take the next path of the queue (none: Cancel); message
// boxes are recorded and answered with their first button.
class DialogAnswers {
public:
    void Answer(QWidget* w) {
        if (auto* box = qobject_cast<CBigMsgBoxDlg*>(w)) {
            boxes.push_back(box->m_caption + ": " + box->m_text);
            box->FirstButton()->click();
        } else if (auto* dialog = qobject_cast<QFileDialog*>(w)) {
            const std::string path = paths.empty() ? std::string() : paths.front();
            if (!paths.empty()) paths.pop_front();
            if (path.empty()) {
                dialog->reject();
                return;
            }
            dialog->setDirectory(QString::fromStdString(std::filesystem::path(path).parent_path().string()));
            if (auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit"))
                edit->setText(QString::fromStdString(std::filesystem::path(path).filename().string()));
            QMetaObject::invokeMethod(dialog, "accept");
        } else {
            w->close();
        }
    }
    void Run(const std::function<void()>& action) {
        ModalDriver driver([this](QWidget* w) { Answer(w); });
        action();
        PumpEvents(50);
    }

    std::deque<std::string> paths;
    std::vector<std::string> boxes;
};

std::string BoxText(CTarvolinDlg& page, int id) {
    auto* box = page.PageWindow()->ControlAs<QAbstractButton>(id);
    return box ? box->text().toStdString() : std::string();
}

std::set<int> VisibleBoxes(CTarvolinDlg& page) {
    std::set<int> shown;
    for (int id : kBoxes)
        if (QWidget* w = page.PageWindow()->Control(id); w && w->isVisible()) shown.insert(id);
    return shown;
}

std::set<int> CheckedBoxes(CTarvolinDlg& page) {
    std::set<int> checked;
    for (int id : kBoxes)
        if (auto* b = page.PageWindow()->ControlAs<QAbstractButton>(id); b && b->isVisible() && b->isChecked())
            checked.insert(id);
    return checked;
}

std::string LabelText(CTarvolinDlg& page, int id) {
    auto* label = page.PageWindow()->ControlAs<QLabel>(id);
    return label ? label->text().toStdString() : std::string();
}

void SaveShot(QWidget& w, const std::string& name) {
    PumpEvents(100);
    MakeFolders(kShots);
    EXPECT_TRUE(w.grab().save(QString::fromStdString(JoinPath(kShots, name))));
}

// ---------------------------------------------------------------- against the station

class ViewerChannels : public ProgramSessionTest {
protected:
    std::string Copy(const std::string& name) {
        const std::string folder = JoinPath(folder_, "Data");
        MakeFolders(folder);
        const std::string to = JoinPath(folder, name);
        std::filesystem::copy_file(kFixtures + name, to, std::filesystem::copy_options::overwrite_existing);
        return to;
    }
    void Menu(int command, const std::string& path = std::string()) {
        if (!path.empty()) answers_.paths.push_back(path);
        answers_.Run([&] { page_->Widgets().OnMenuCommand(command); });
    }
    bool Live() const { return page_->Hosts().HasSession() && page_->Hosts().IsDeviceReaderRunning(); }

    DialogAnswers answers_;
};

}  // namespace

// The station measures single UV at its own wavelength; files of two other
// modes open over it with their own boxes, labels and units, and the close
// (and a cancelled open) put the station's layout back.
TEST_F(ViewerChannels, FilesOfOtherModesShowTheirOwnBoxesAndLabels) {
    ASSERT_TRUE(StartProgram());
    ASSERT_EQ(page_->Run().DetectionMode(), DetectionMode::kSingleUv);
    const std::set<int> liveBoxes = VisibleBoxes(*page_);
    const std::string liveAbsA = BoxText(*page_, kIdAbsA);
    ASSERT_EQ(liveBoxes, (std::set<int>{kIdSampleA, kIdSourceA, kIdAbsA}));
    ASSERT_NE(liveAbsA.find("nm"), std::string::npos) << liveAbsA;

    struct Case {
        const char* file;
        std::set<int> visible;
        std::set<int> checked;
        std::map<int, std::string> labels;
        int traceSlot;  // a plot slot the file's default traces fill
        const char* shot;
    } cases[] = {
        {"dual_uv_254_405.csv", {kIdSampleA, kIdSourceA, kIdAbsA, kIdSampleB, kIdSourceB, kIdAbsB}, {kIdAbsA, kIdAbsB},
         {{kIdSampleA, "Sample 254nm"}, {kIdAbsA, "Abs 254nm"}, {kIdSampleB, "Sample 405nm"}, {kIdAbsB, "Abs 405nm"}},
         5, "dual_uv_file.png"},
        {"uv_fluor_230.csv",
         {kIdSampleA, kIdSourceA, kIdAbsA, kIdSampleB},
         {kIdAbsA},
         {{kIdSourceA, "Source 230nm"}, {kIdAbsA, "Abs 230nm"}, {kIdSampleB, "Cy3"}},
         2,
         "uv_fluor_file.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Menu(ID_FILE_OPEN_DATA_FILE, Copy(c.file));
        ASSERT_NE(page_->Run().DataFile(0), nullptr) << ::testing::PrintToString(answers_.boxes);
        PumpEvents(200);
        EXPECT_EQ(VisibleBoxes(*page_), c.visible);
        EXPECT_EQ(CheckedBoxes(*page_), c.checked);
        for (const auto& [id, text] : c.labels) EXPECT_EQ(BoxText(*page_, id), text) << id;
        EXPECT_TRUE(page_->Graph().HasSeriesData(c.traceSlot));
        EXPECT_TRUE(page_->Graph().DrawsFractionMarks(CGraph::kMarksSeries)) << "the file's marks are fraction marks";
        // A position scan: the units of distance.
        EXPECT_EQ(LabelText(*page_, kIdAxisCaption), "POSITION");
        SaveShot(*page_->PageWindow(), c.shot);
    }

    // Cancel in the open dialog: the shown file's layout stays whole.
    Menu(ID_FILE_OPEN_DATA_FILE);
    ASSERT_NE(page_->Run().DataFile(0), nullptr);
    EXPECT_EQ(BoxText(*page_, kIdSampleB), "Cy3");
    EXPECT_EQ(VisibleBoxes(*page_), (std::set<int>{kIdSampleA, kIdSourceA, kIdAbsA, kIdSampleB}));

    // Closing: the station's single-UV layout and its wavelength again.
    Menu(ID_FILE_CLOSE_DATA_FILE);
    ASSERT_TRUE(GuiWait([&] { return Live(); }, 10000));
    EXPECT_EQ(VisibleBoxes(*page_), liveBoxes);
    EXPECT_EQ(BoxText(*page_, kIdAbsA), liveAbsA);
    EXPECT_TRUE(page_->PageWindow()->Control(kIdRefreshButton)->isEnabled());

    // An export file after a plain one: the export goes to the compare
    // window and this page is the station's live page again.
    Menu(ID_FILE_OPEN_DATA_FILE, Copy("dual_uv_254_405.csv"));
    ASSERT_NE(page_->Run().DataFile(0), nullptr);
    ASSERT_FALSE(Live());
    Menu(ID_FILE_OPEN_DATA_FILE, Copy("export_tarvolin.csv"));
    EXPECT_EQ(page_->Run().DataFile(0), nullptr);
    EXPECT_NE(page_->PartnerWindow(), nullptr);
    EXPECT_TRUE(GuiWait([&] { return Live(); }, 10000));
    EXPECT_EQ(VisibleBoxes(*page_), liveBoxes);
    EXPECT_TRUE(page_->PageWindow()->Control(kIdRefreshButton)->isEnabled());
}

namespace {

// ---------------------------------------------------------------- without a station

class ViewerPrint : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureQtApp();
        QApplication::setFont(DialogUnits().Font());
        dir_ = TestScratchDir();
        ASSERT_TRUE(CopyFile(JoinPath(RESOURCES_DIR, "prefs.cfg"), JoinPath(dir_, "prefs.cfg"), true));
        SetSerialConfigFolder(dir_);
        SetSysfsRootForTest(JoinPath(dir_, "no-sysfs"));
        RegisterProgramParts();
        in_ = std::make_unique<ScopedCurrentFolder>(dir_);
        answers_.Run([&] {
            page_ = MakeGraphPage();
            page_->PageWindow()->show();
            ASSERT_TRUE(PumpEvents(10000, [&] {
                return page_->Widgets().WindowSizer() && !QApplication::activeModalWidget();
            }));
        });
        answers_.boxes.clear();
        MakeFolders(kShots);
    }
    void TearDown() override {
        if (page_) page_->PageWindow()->hide();
        page_.reset();
        in_.reset();
        SetSysfsRootForTest({});
    }

    void Open(const std::string& fixture) {
        answers_.paths.push_back(kFixtures + fixture);
        answers_.Run([&] { page_->Widgets().OnMenuCommand(ID_FILE_OPEN_DATA_FILE); });
        ASSERT_NE(page_->Run().DataFile(0), nullptr) << ::testing::PrintToString(answers_.boxes);
        PumpEvents(200);
    }

    // PRINT GRAPH, clicked, onto a PDF file; the file's path.
    std::string PrintPdfFile(const std::string& name, QPageLayout::Orientation orientation,
                             QPageSize::PageSizeId size = QPageSize::Letter) {
        const std::string pdf = JoinPath(kShots, name + ".pdf");
        std::filesystem::remove(pdf);
        page_->Print().SetPrinterChooser(PdfPrinter(pdf, orientation, size));
        auto* print = page_->PageWindow()->ControlAs<QPushButton>(kIdPrintGraph);
        EXPECT_TRUE(print && print->isVisible() && print->isEnabled());
        if (print) answers_.Run([&] { ui_events::Click(print, print->rect().center()); });
        EXPECT_TRUE(PumpEvents(10000, [&] { return std::filesystem::exists(pdf); }));
        EXPECT_TRUE(answers_.boxes.empty()) << ::testing::PrintToString(answers_.boxes);
        return pdf;
    }

    // PRINT GRAPH onto a PDF file; its text as pdftotext lays it out.
    std::string PrintToPdf(const std::string& name, QPageLayout::Orientation orientation,
                           QPageSize::PageSizeId size = QPageSize::Letter) {
        const std::string pdf = PrintPdfFile(name, orientation, size);
        QProcess extract;
        extract.start("pdftotext", {"-layout", QString::fromStdString(pdf), "-"});
        EXPECT_TRUE(extract.waitForFinished(30000));
        return extract.readAllStandardOutput().toStdString();
    }

    // A click on the graph at a share of its width: the main marker there.
    void ClickGraph(double share) {
        CGraph& graph = page_->Graph();
        ui_events::Click(&graph, QPoint(int(graph.width() * share), graph.height() / 2));
        PumpEvents(100);
    }

    std::string dir_;
    std::unique_ptr<ScopedCurrentFolder> in_;
    std::unique_ptr<CTarvolinDlg> page_;
    DialogAnswers answers_;
};

// The numbers of a printed line, in order.
std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    for (char ch : line + " ") {
        if (ch == ' ') {
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else {
            word += ch;
        }
    }
    return words;
}

}  // namespace

// The X labels the printout shows are the screen's: the position axis's
// eleven for a whole scan and for a range of less than a millimetre, and
// the sample axis's six of an old file without positions, three samples
// wide, whose labels fall between whole numbers and must not repeat one
// (that file has no run header: its printout carries no tick values).
// No station: the file's marks are fraction marks on the screen too.
TEST_F(ViewerPrint, XAxisPrintsTheScreensTicks) {
    struct Case {
        const char* file;
        bool position;
        std::vector<std::string> ends;  // the first and last tick as the screen shows them
        std::vector<std::string> all;   // every tick, where the case names them
    } cases[] = {
        {"dual_uv_254_405.csv", true, {"0.00", "10.75"}, {}},
        {"layout01_distance_dual_od.csv", true, {"10.00", "10.75"}, {}},
        {"legacy18_sample_source_abs.csv", false, {"0.0", "3.0"}, {"0.0", "0.6", "1.2", "1.8", "2.4", "3.0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_NO_FATAL_FAILURE(Open(c.file));
        ASSERT_EQ(page_->Axis().XAxisType(), c.position ? XAxisKind::kPosition : XAxisKind::kSamples);
        if (c.position) EXPECT_TRUE(page_->Graph().DrawsFractionMarks(CGraph::kMarksSeries));
        const std::vector<std::string> screen =
            page_->Axes().TickTexts(c.position ? GraphPageAxes::TickSet::kPosition : GraphPageAxes::TickSet::kTime);
        ASSERT_EQ(screen.size(), c.position ? 11u : 6u);
        EXPECT_EQ(screen.front(), c.ends.front());
        EXPECT_EQ(screen.back(), c.ends.back());
        if (!c.all.empty()) EXPECT_EQ(screen, c.all);
        EXPECT_EQ(std::set<std::string>(screen.begin(), screen.end()).size(), screen.size())
            << "a label repeated: " << ::testing::PrintToString(screen);
        if (!c.position) continue;
        const std::string text = PrintToPdf(std::string("ticks_") + c.file, QPageLayout::Landscape);
        // The line that carries the first and the last tick holds them all.
        std::vector<std::string> printed;
        size_t start = 0;
        while (start < text.size()) {
            const size_t end = text.find('\n', start);
            const std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
            const std::vector<std::string> words = Words(line);
            if (words.size() >= screen.size() && words.front() == screen.front() && words.back() == screen.back())
                printed = words;
            if (end == std::string::npos) break;
            start = end + 1;
        }
        EXPECT_EQ(printed, screen) << text;
    }
    SaveShot(*page_->PageWindow(), "x_axis_ticks.png");
}

// An overlay over an opened file: the marker readout reads both files, and
// the printed page names the overlay with its offsets and scales.
TEST_F(ViewerPrint, AnOverlaysValuesReachTheMarkersAndThePrintout) {
    ASSERT_NO_FATAL_FAILURE(Open("dual_uv_254_405.csv"));
    answers_.paths.push_back(kFixtures + "layout01_distance_dual_od.csv");
    answers_.Run([&] { page_->PageWindow()->ControlAs<QPushButton>(kIdOverlayGraph)->click(); });
    ASSERT_TRUE(page_->Overlay().HasOverlay()) << ::testing::PrintToString(answers_.boxes);
    ASSERT_TRUE(page_->Overlay().Panel());
    EXPECT_EQ(page_->Overlay().Panel()->CurrentName()->text(), "dual_uv_254_405.csv");

    // A marker at the overlay's range (10.0 .. 10.75 mm), where both files have samples.
    const double share = (10.25 - page_->View().xMin) / (page_->View().xMax - page_->View().xMin);
    ClickGraph(share);
    ASSERT_GE(page_->Markers().Count(), 1);
    const DataBundle* readout = page_->Markers().Marker(0)->readout.get();
    ASSERT_NE(readout, nullptr);
    std::vector<std::string> names;
    for (int s = 0; s < DataBundle::kSlotCount; ++s)
        if (const DataBundleSlot* slot = readout->GetSlot(s); slot && slot->valid) names.push_back(slot->name);
    EXPECT_NE(std::find(names.begin(), names.end(), "CURRENT Abs A: "), names.end()) << ::testing::PrintToString(names);
    EXPECT_NE(std::find(names.begin(), names.end(), "OVERLAY Abs A: "), names.end()) << ::testing::PrintToString(names);

    // Without a live run the run header is the opened file's; both print.
    const std::string text = PrintToPdf("overlay_page", QPageLayout::Portrait);
    for (const std::string& expected :
         {std::string("CURRENT: dual_uv_254_405"), std::string("OVERLAY: layout01_distance_dual_od"),
          std::string("X-axis"), std::string("Y-axis"), std::string("0 samples"), std::string("Cursor: ")})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    SaveShot(*page_->PageWindow(), "overlay_on_file.png");
}

// The printed page of one file, and of a file with an overlay of its own
// mode and of a fluorescence mode, also under long names, on Letter and A4
// in both orientations: every block is there, on the page, whole (its
// longest texts too) and apart from the others (no two words share ink);
// the titles and the calibration zeros stand clear of the blocks beside
// them. Pictures of the pages go to test-output/viewer_channels/.
TEST_F(ViewerPrint, EveryPrintedBlockIsWholeAndApartOnEveryPage) {
    // Long names: copies of the fixtures, the titles then wider than their box.
    const std::string longOpened = JoinPath(dir_, "dual_uv_254_405_sucrose_gradient_second_replicate.csv");
    const std::string longOverlay = JoinPath(dir_, "layout05_distance_single_fluor_after_rinse_and_dry.csv");
    ASSERT_TRUE(CopyFile(kFixtures + "dual_uv_254_405.csv", longOpened, true));
    ASSERT_TRUE(CopyFile(kFixtures + "layout05_distance_single_fluor.csv", longOverlay, true));
    struct Case {
        const char* name;
        std::string opened, overlay;  // overlay: none when empty
        double markerAt;              // mm
        std::vector<std::string> titles, more;
    };
    const std::string dual = kFixtures + "dual_uv_254_405.csv";
    const Case cases[] = {
        {"single", dual, "", 4.75, {"dual_uv_254_405"}, {}},
        {"overlay",
         dual,
         kFixtures + "layout01_distance_dual_od.csv",
         4.75,
         {"CURRENT: dual_uv_254_405", "OVERLAY: layout01_distance_dual_od"},
         {"layout01_distance_dual_od.csv", "Offset", "Scale"}},
        {"fluor_overlay",
         dual,
         kFixtures + "layout05_distance_single_fluor.csv",
         1.5,
         {"CURRENT: dual_uv_254_405", "OVERLAY: layout05_distance_single_fluor"},
         {"layout05_distance_single_fluor.csv", "OVERLAY Fluor: "}},
        {"long_single", longOpened, "", 4.75, {"dual_uv_254_405_sucrose_gradient_second_replicate"}, {}},
        {"long_fluor_overlay",
         longOpened,
         longOverlay,
         1.5,
         {"CURRENT: dual_uv_254_405_sucrose_gradient_second_replicate",
          "OVERLAY: layout05_distance_single_fluor_after_rinse_and_dry"},
         {"OVERLAY Fluor: "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        answers_.paths.push_back(c.opened);
        answers_.Run([&] { page_->Widgets().OnMenuCommand(ID_FILE_OPEN_DATA_FILE); });
        ASSERT_NE(page_->Run().DataFile(0), nullptr) << ::testing::PrintToString(answers_.boxes);
        PumpEvents(200);
        if (!c.overlay.empty()) {
            answers_.paths.push_back(c.overlay);
            answers_.Run([&] { page_->PageWindow()->ControlAs<QPushButton>(kIdOverlayGraph)->click(); });
            ASSERT_TRUE(page_->Overlay().HasOverlay()) << ::testing::PrintToString(answers_.boxes);
        }
        ClickGraph((c.markerAt - page_->View().xMin) / (page_->View().xMax - page_->View().xMin));
        ASSERT_GE(page_->Markers().Count(), 1);
        if (std::find(c.more.begin(), c.more.end(), "OVERLAY Fluor: ") != c.more.end()) {
            // The readout reads the fluorescence file's own column: its counts, 1000.25 + 400 per mm.
            const DataBundle* readout = page_->Markers().Marker(0)->readout.get();
            ASSERT_NE(readout, nullptr);
            bool found = false;
            for (int s = 0; s < DataBundle::kSlotCount; ++s)
                if (const DataBundleSlot* slot = readout->GetSlot(s); slot && slot->valid && slot->name == "OVERLAY Fluor: ") {
                    found = true;
                    EXPECT_NEAR(slot->value, 1200.25, 100.0);
                }
            EXPECT_TRUE(found);
        }
        for (const PrintPaper& p : kPrintPapers) {
            const std::string name = std::string(c.name) + "_" + p.name;
            SCOPED_TRACE(name);
            PrintToPdf(name, p.orientation, p.size);
            const std::string pdf = JoinPath(kShots, name + ".pdf");
            const PdfPage page = ReadPdfWords(pdf);
            ASSERT_GT(page.words.size(), 20u);
            const std::string text = PageText(page);
            std::vector<std::string> expected = {"Current Settings", "Version: ", "Wavelength B: 405 nm", "Filename",
                                                 std::filesystem::path(c.opened).filename().string(), "Calibration",
                                                 "Sample A Zero: 12.0", "Source B Zero: 16.5", "Cursor: ", "mm"};
            expected.insert(expected.end(), c.more.begin(), c.more.end());
            for (const std::string& e : expected) EXPECT_NE(text.find(e), std::string::npos) << e << "\n" << text;
            for (const PdfWord& a : page.words)
                EXPECT_TRUE(a.xMin >= 0 && a.yMin >= 0 && a.xMax <= page.width && a.yMax <= page.height)
                    << a.text << " leaves the page";
            for (const std::string& clash : InkClashes(page)) ADD_FAILURE() << clash;
            // Each title, and each zero, is a phrase of its own.
            const std::vector<std::string> phrases = Phrases(page);
            for (const std::string& title : c.titles)
                EXPECT_NE(std::find(phrases.begin(), phrases.end(), title), phrases.end())
                    << title << "\n" << ::testing::PrintToString(phrases);
            for (const std::string& phrase : phrases) {
                for (const char* start : {"CURRENT: ", "OVERLAY: "})
                    if (phrase.find(start) != std::string::npos)
                        EXPECT_NE(std::find(c.titles.begin(), c.titles.end(), phrase), c.titles.end()) << phrase;
                if (phrase.find("Zero:") != std::string::npos)
                    EXPECT_TRUE(phrase == "Sample A Zero: 12.0" || phrase == "Source A Zero: 15.5" ||
                                phrase == "Sample B Zero: 13.0" || phrase == "Source B Zero: 16.5")
                        << phrase;
            }
            QProcess picture;
            picture.start("pdftoppm", {"-png", "-r", "60", "-singlefile", QString::fromStdString(pdf),
                                       QString::fromStdString(JoinPath(kShots, name))});
            EXPECT_TRUE(picture.waitForFinished(30000));
        }
        // The saved image of the same page.
        const std::string image = JoinPath(kShots, std::string(c.name) + "_image.png");
        page_->Print().SetPathChooser([&](QWidget*) -> std::optional<std::string> { return image; });
        answers_.Run([&] { page_->PageWindow()->ControlAs<QPushButton>(kIdSaveGraph)->click(); });
        EXPECT_EQ(QImage(QString::fromStdString(image)).size(), QSize(1100, 850));
        answers_.boxes.clear();
        if (!c.overlay.empty()) {
            answers_.Run([&] { page_->PageWindow()->ControlAs<QPushButton>(kIdOverlayGraph)->click(); });
            ASSERT_FALSE(page_->Overlay().HasOverlay());
        }
    }
}

namespace {

// The most common ink (any colour but white: black is a trace colour too)
// in a band of rows between two columns.
std::optional<QRgb> InkIn(const QImage& picture, int left, int right, int top, int bottom) {
    std::map<QRgb, int> counts;
    for (int y = std::max(top, 0); y <= std::min(bottom, picture.height() - 1); ++y)
        for (int x = std::max(left, 0); x < std::min(right, picture.width()); ++x)
            if (const QRgb p = picture.pixel(x, y) & 0xFFFFFFu; p != 0xFFFFFFu) ++counts[p];
    if (counts.empty()) return std::nullopt;
    return std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
}

int CountInk(const QImage& picture, QRgb colour, int fromRow) {
    int n = 0;
    for (int y = std::max(fromRow, 0); y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if ((picture.pixel(x, y) & 0xFFFFFFu) == (colour & 0xFFFFFFu)) ++n;
    return n;
}

}  // namespace

// The overlay's printed legend: the CURRENT line and the OVERLAY line each
// carry a stroke in the colour their file's trace has in the printed plot
// and on the screen, for an overlay of the opened file's mode and for one
// of a fluorescence mode (whose trace is drawn only for it). The user opens
// the file from the File menu, presses "Overlay Graph" and PRINT GRAPH.
TEST_F(ViewerPrint, EachOverlayLegendLineHasTheColourOfItsTrace) {
    struct Case {
        const char* name;
        const char* overlay;
        const char* overlayTitle;
    } cases[] = {{"legend_same_mode", "layout01_distance_dual_od.csv", "OVERLAY: layout01_distance_dual_od"},
                 {"legend_fluor_overlay", "layout05_distance_single_fluor.csv", "OVERLAY: layout05_distance_single_fluor"}};
    const int dpi = 150;
    const double scale = dpi / 72.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GraphPageWindow& window = *page_->PageWindow();
        answers_.paths.push_back(kFixtures + "dual_uv_254_405.csv");
        answers_.Run([&] { ClickMenuItem(window.MenuBar(), "File", ID_FILE_OPEN_DATA_FILE); });
        ASSERT_TRUE(PumpEvents(5000, [&] { return page_->Run().DataFile(0) != nullptr; }))
            << ::testing::PrintToString(answers_.boxes);
        PumpEvents(200);
        auto* overlayButton = window.ControlAs<QPushButton>(kIdOverlayGraph);
        ASSERT_TRUE(overlayButton && overlayButton->isVisible() && overlayButton->isEnabled());
        answers_.paths.push_back(kFixtures + c.overlay);
        answers_.Run([&] { ui_events::Click(overlayButton, overlayButton->rect().center()); });
        ASSERT_TRUE(PumpEvents(5000, [&] { return page_->Overlay().HasOverlay(); }))
            << ::testing::PrintToString(answers_.boxes);
        PumpEvents(200);
        const QImage screen = page_->Graph().grab().toImage().convertToFormat(QImage::Format_RGB32);

        const std::string pdf = PrintPdfFile(c.name, QPageLayout::Landscape);
        PumpEvents(200);
        EXPECT_TRUE(answers_.boxes.empty()) << ::testing::PrintToString(answers_.boxes);

        const PdfPage page = ReadPdfWords(pdf);
        const QImage picture = PdfPicture(pdf, dpi, JoinPath(kShots, c.name));
        ASSERT_FALSE(picture.isNull());
        // A title's line: its first word's band, from its last word's right end.
        auto titleLine = [&](const std::string& title, int& x, int& top, int& bottom) {
            const std::string first = title.substr(0, title.find(' '));
            const std::string last = title.substr(title.find(' ') + 1);
            const auto a = std::find_if(page.words.begin(), page.words.end(), [&](const PdfWord& w) { return w.text == first; });
            const auto b = std::find_if(page.words.begin(), page.words.end(), [&](const PdfWord& w) {
                return w.text == last && a != page.words.end() && std::abs(w.yMin - a->yMin) < 1.0;
            });
            if (a == page.words.end() || b == page.words.end()) return false;
            x = int(b->xMax * scale);
            top = int(a->yMin * scale);
            bottom = int(a->yMax * scale);
            return true;
        };
        int cx = 0, ct = 0, cb = 0, ox = 0, ot = 0, ob = 0;
        ASSERT_TRUE(titleLine("CURRENT: dual_uv_254_405", cx, ct, cb)) << PageText(page);
        ASSERT_TRUE(titleLine(c.overlayTitle, ox, ot, ob)) << PageText(page);
        // The strokes stand a quarter label width right of the wider title,
        // half a label width long; the trace labels begin after them.
        const int from = std::max(cx, ox) + dpi / 10, to = std::max(cx, ox) + dpi * 68 / 100;
        const std::optional<QRgb> current = InkIn(picture, from, to, ct, cb);
        const std::optional<QRgb> overlay = InkIn(picture, from, to, ot, ob);
        ASSERT_TRUE(current) << "no stroke on the CURRENT line";
        ASSERT_TRUE(overlay) << "no stroke on the OVERLAY line";
        EXPECT_NE(*current, *overlay);
        // Below the legend: the plot, where each colour draws a trace.
        for (const QRgb ink : {*current, *overlay}) {
            SCOPED_TRACE(QColor(ink).name().toStdString());
            EXPECT_GT(CountInk(picture, ink, ob + dpi / 10), 100);
            EXPECT_GT(CountInk(screen, ink, 0), 50);
        }
        answers_.Run([&] { ui_events::Click(overlayButton, overlayButton->rect().center()); });
        ASSERT_TRUE(PumpEvents(5000, [&] { return !page_->Overlay().HasOverlay(); }));
        answers_.boxes.clear();
    }
}

namespace {

// The lines of the settings summary panel as it paints them (empty when hidden).
std::vector<std::string> SummaryLines(CTarvolinDlg& page) {
    auto* panel = dynamic_cast<CSettingsStatic*>(page.PageWindow()->Control(kIdSettingsSummary));
    std::vector<std::string> lines;
    if (!panel || !panel->isVisible()) return lines;
    for (int c = 0; c < 3; ++c)
        for (const std::string& line : panel->Column(c)) lines.push_back(line);
    return lines;
}

bool HasLine(const std::vector<std::string>& lines, const std::string& start) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; });
}

// The printed line that starts with first and ends with last, as words.
std::vector<std::string> PrintedRow(const std::string& text, const std::string& first, const std::string& last) {
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        const std::vector<std::string> words =
            Words(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (words.size() >= 2 && words.front() == first && words.back() == last) return words;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return {};
}

}  // namespace

// A time-based (FPLC/LC) file in its own units: the volume captions and
// millilitre ticks on its axis, the flow rate, volume per fraction and run
// time in the summary; on the time axis the printout's tick labels are the
// screen's elapsed times.
TEST_F(ViewerPrint, ATimeBasedFileShowsVolumesAndItsTimesPrintAsOnTheScreen) {
    for (const char* file : {"layout09_time_single_od.csv", "golden_dual_uv_time.csv"}) {
        SCOPED_TRACE(file);
        ASSERT_NO_FATAL_FAILURE(Open(file));
        ASSERT_EQ(page_->Axis().XAxisType(), XAxisKind::kPosition);
        EXPECT_EQ(LabelText(*page_, kIdAxisCaption), "VOLUME");
        EXPECT_EQ(LabelText(*page_, kIdTimeCaption), "Volume (ml)");
        EXPECT_TRUE(page_->PageWindow()->Control(kIdTimeCaption)->isVisible());
        EXPECT_EQ(LabelText(*page_, kIdWindowMmUnit), "ml");
        EXPECT_EQ(LabelText(*page_, kIdWindowCountUnit), "HH:MM");
        // The ticks are the file's volumes: its last row's.
        const std::vector<std::string> volumes = page_->Axes().TickTexts(GraphPageAxes::TickSet::kPosition);
        ASSERT_EQ(volumes.size(), 11u);
        const double lastVolume = page_->Run().DataFile(0)->GetLastNode()->sample[kSlotVolume];
        EXPECT_NEAR(std::atof(volumes.back().c_str()), lastVolume, 0.006) << volumes.back();

        const std::vector<std::string> lines = SummaryLines(*page_);
        for (const char* line : {"Flow Rate: 0.60 ml/min", "Vol/Frac: 0.50 ml", "Run Time: 90 min"})
            EXPECT_TRUE(HasLine(lines, line)) << line << "\n" << ::testing::PrintToString(lines);
        for (const char* line : {"Distance: ", "Number of Fractions: ", "Samples/mm: ", "Speed: "})
            EXPECT_FALSE(HasLine(lines, line)) << line << "\n" << ::testing::PrintToString(lines);
    }
    SaveShot(*page_->PageWindow(), "time_based_volume_axis.png");

    // The time axis: the user picks the HH:MM window.
    auto* hours = page_->PageWindow()->ControlAs<QAbstractButton>(kIdRadioNumber);
    ASSERT_TRUE(hours && hours->isVisible() && hours->isEnabled());
    ui_events::Click(hours, hours->rect().center());
    PumpEvents(200);
    ASSERT_EQ(page_->Axis().XAxisType(), XAxisKind::kSamples);
    EXPECT_EQ(LabelText(*page_, kIdTimeCaption), "Time (HH:MM)");
    const std::vector<std::string> times = page_->Axes().TickTexts(GraphPageAxes::TickSet::kTime);
    ASSERT_EQ(times.size(), 6u);
    for (const std::string& t : times) EXPECT_EQ(std::count(t.begin(), t.end(), ':'), 2) << t;
    SaveShot(*page_->PageWindow(), "time_based_time_axis.png");
    const std::string text = PrintToPdf("time_ticks", QPageLayout::Landscape);
    EXPECT_EQ(PrintedRow(text, times.front(), times.back()), times) << text;
    EXPECT_NE(text.find("Time (HH:MM)"), std::string::npos);

    // A time-based export opens in the compare window with the same units.
    answers_.paths.push_back(kFixtures + "golden_export_nivora_time.csv");
    answers_.Run([&] { page_->Widgets().OnMenuCommand(ID_FILE_OPEN_DATA_FILE); });
    CTarvolinDlg* compare = page_->PartnerWindow();
    ASSERT_NE(compare, nullptr) << ::testing::PrintToString(answers_.boxes);
    PumpEvents(200);
    EXPECT_TRUE(compare->Run().TimeBased());
    EXPECT_EQ(LabelText(*compare, kIdWindowMmUnit), "ml");
    EXPECT_EQ(LabelText(*compare, kIdWindowCountUnit), "HH:MM");
    EXPECT_EQ(LabelText(*compare, kIdAxisCaption), !IsPositionAxis(compare->Axis().XAxisType()) ? "TIME" : "VOLUME");
    SaveShot(*compare->PageWindow(), "time_based_export_compare.png");
}

// The printed settings and the summary say what the file's header says: the
// gradient's name (a "%" in it too), end points and unit, the stored
// sensitivity and the stated total distance.
TEST_F(ViewerPrint, ThePrintedGradientSensitivityAndDistanceAreTheHeaders) {
    std::string text;
    ASSERT_TRUE(ReadFileBytes(kFixtures + "golden_single_uv_distance.csv", text));
    auto replace = [&](const std::string& label, const std::string& value) {
        const size_t at = text.find(label);
        ASSERT_NE(at, std::string::npos) << label;
        text.replace(at, text.find_first_of("\r\n", at) - at, label + value);
    };
    replace("Gradient: ", "10-40% sucrose 10.0% to 40.0% v/v");
    replace("Sensitivity: ", "0");
    replace("Total Distance: ", "78.0 mm");  // ten fractions of 8 mm reach further
    const std::string path = JoinPath(dir_, "header_run.csv");
    ASSERT_TRUE(AtomicReplace(path, text));
    answers_.paths.push_back(path);
    answers_.Run([&] { page_->Widgets().OnMenuCommand(ID_FILE_OPEN_DATA_FILE); });
    ASSERT_NE(page_->Run().DataFile(0), nullptr) << ::testing::PrintToString(answers_.boxes);
    PumpEvents(200);

    const std::vector<std::string> lines = SummaryLines(*page_);
    for (const char* line : {"Gradient: 10-40% sucrose", "Sensitivity: 0", "Total Distance: 78.00 mm"})
        EXPECT_TRUE(HasLine(lines, line)) << line << "\n" << ::testing::PrintToString(lines);
    // A marker: its legend is the file's one readout block, with its "Cursor:" line.
    ClickGraph(0.5);
    ASSERT_EQ(page_->Markers().Count(), 1);
    const std::string printed = PrintToPdf("header_values", QPageLayout::Portrait);
    for (const char* line : {"Solute: 10-40% sucrose", "End Points: 10-40% v/v", "Sensitivity: 0",
                             "Scan Distance: 78.00 mm", "Cursor: "})
        EXPECT_NE(printed.find(line), std::string::npos) << line << "\n" << printed;
    size_t absA = 0;
    for (size_t at = printed.find("Abs A: "); at != std::string::npos; at = printed.find("Abs A: ", at + 1)) ++absA;
    EXPECT_EQ(absA, 1u) << "the live readouts hold nothing of a file\n" << printed;
    QProcess picture;
    picture.start("pdftoppm", {"-png", "-r", "60", "-singlefile", QString::fromStdString(JoinPath(kShots, "header_values.pdf")),
                               QString::fromStdString(JoinPath(kShots, "header_values"))});
    EXPECT_TRUE(picture.waitForFinished(30000));
}

// Files without the newer header after a file with one: nothing of the
// first file's summary stays, the traces are named without a "0nm", and the
// absorbance/event file is drawn on its full scale.
TEST_F(ViewerPrint, FilesWithoutTheNewerHeaderShowOnlyWhatTheyHold) {
    ASSERT_NO_FATAL_FAILURE(Open("golden_single_uv_distance.csv"));
    ASSERT_TRUE(HasLine(SummaryLines(*page_), "Date: "));
    for (const char* file : {"legacy22_absorbance_event.csv", "maintenance_events.csv"}) {
        SCOPED_TRACE(file);
        ASSERT_NO_FATAL_FAILURE(Open(file));
        const std::vector<std::string> lines = SummaryLines(*page_);
        for (const char* line : {"Date: ", "Time: ", "Gradient: ", "Experiment: ", "Distance: 8.00 mm"})
            EXPECT_FALSE(HasLine(lines, line)) << line << "\n" << ::testing::PrintToString(lines);
        for (int id : kBoxes) EXPECT_EQ(BoxText(*page_, id).find("0nm"), std::string::npos) << BoxText(*page_, id);
        SaveShot(*page_->PageWindow(), std::string("older_") + file + ".png");
    }
    ASSERT_NO_FATAL_FAILURE(Open("legacy22_absorbance_event.csv"));
    const std::vector<std::string> lines = SummaryLines(*page_);
    EXPECT_TRUE(HasLine(lines, "Distance: 5.00 mm")) << ::testing::PrintToString(lines);
    EXPECT_DOUBLE_EQ(page_->View().yMin, 0.0);
    EXPECT_DOUBLE_EQ(page_->View().yMax, 0.5);  // its "(AUFS): 0.5"
    // No full scale stated: the file's values set the scale, its trace in view.
    ASSERT_NO_FATAL_FAILURE(Open("maintenance_events.csv"));
    EXPECT_GE(page_->View().yMax, 0.17);
    EXPECT_LE(page_->View().yMin, 0.1);
}

namespace {

// An absorbance/event file whose distances end between whole millimetres.
std::string WriteEventFile(const std::string& folder) {
    std::string text;
    EXPECT_TRUE(ReadFileBytes(kFixtures + "legacy22_absorbance_event.csv", text));
    text = text.substr(0, text.find("Distance(mm), Absorbance, Event"));
    text += "Distance(mm), Absorbance, Event\r\n";
    for (int i = 0; i <= 9; ++i)
        text += CFormat("%.1f, %.2f, %d\r\n", 0.5 * i, 0.10 + 0.04 * (i % 5), i == 4 ? 1 : 0);
    const std::string path = JoinPath(folder, "event_to_4_5.csv");
    EXPECT_TRUE(AtomicReplace(path, text));
    return path;
}

// The x a readout box's title names: "Cursor: 16.58 mm" reads "16.58".
std::string TitleX(const DataBundle& readout) {
    std::string title = readout.Title().toStdString();
    const std::string prefix = "Cursor: ";
    if (title.rfind(prefix, 0) == 0) title = title.substr(prefix.size());
    if (const size_t unit = title.find(' '); unit != std::string::npos) title = title.substr(0, unit);
    return title;
}

}  // namespace

// The window-size count edit shows an absorbance/event file's width in its
// distances, so the whole file stays in the window; wherever the main
// marker goes (clicks, arrow keys), the CURSOR edit and the readout box's
// title name the same x.
TEST_F(ViewerPrint, TheCursorEditAndTheReadoutTitleNameTheSameX) {
    struct Case {
        std::string path;
        const char* countText;  // the count edit after the open (its rows); null: not checked here
    };
    const std::vector<Case> cases = {{kFixtures + "dual_uv_254_405.csv", nullptr},
                                     {WriteEventFile(dir_), "10"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        answers_.paths.push_back(c.path);
        answers_.Run([&] { page_->Widgets().OnMenuCommand(ID_FILE_OPEN_DATA_FILE); });
        const DataSet* file = page_->Run().DataFile(0);
        ASSERT_NE(file, nullptr) << ::testing::PrintToString(answers_.boxes);
        PumpEvents(200);
        auto* count = page_->PageWindow()->ControlAs<QLineEdit>(1217);
        ASSERT_NE(count, nullptr);
        if (c.countText) {
            EXPECT_EQ(count->text().toStdString(), c.countText);
            double lo = 0, hi = 0;
            file->GetPositionRange(lo, hi);
            EXPECT_DOUBLE_EQ(page_->View().xMax - page_->View().xMin, hi - lo) << "the whole file in the window";
            auto* mm = page_->PageWindow()->ControlAs<QLineEdit>(1216);
            ASSERT_NE(mm, nullptr);
            EXPECT_EQ(mm->text().toStdString(), CFormat("%.2f", hi - lo));
        }
        auto* cursor = page_->PageWindow()->ControlAs<QLineEdit>(1158);
        ASSERT_TRUE(cursor && cursor->isVisible());
        auto expectSame = [&](const std::string& step) {
            PumpEvents(50);
            ASSERT_GE(page_->Markers().Count(), 1) << step;
            const DataBundle& readout = *page_->Markers().Marker(0)->readout;
            EXPECT_EQ(cursor->text().toStdString(), TitleX(readout))
                << step << ": title \"" << readout.Title().toStdString() << "\"";
        };
        for (double share : {0.31, 0.62, 0.87}) {
            ClickGraph(share);
            expectSame(CFormat("click at %.2f", share));
        }
        for (int key : {Qt::Key_Left, Qt::Key_Left, Qt::Key_Right}) {
            ui_events::KeyDown(page_->PageWindow(), key);
            ui_events::KeyUp(page_->PageWindow(), key);
            expectSame(key == Qt::Key_Left ? "Left" : "Right");
        }
    }
}

// Dual-fluorescence files: the value box beside the second fluorescence's
// switch reads that fluorescence at the marker, as the marker's own readout
// does, on the position and on the time axis alike.
TEST_F(ViewerPrint, TheSecondFluorescenceBoxReadsTheFileAtTheMarker) {
    for (const char* fixture :
         {"layout07_distance_dual_fluor.csv", "layout06_distance_od_dual_fluor.csv", "layout16_time_dual_fluor.csv"}) {
        SCOPED_TRACE(fixture);
        ASSERT_NO_FATAL_FAILURE(Open(fixture));
        EXPECT_EQ(BoxText(*page_, kIdSourceB), "Cy5");
        // Its trace on, where the file does not show it at first.
        auto* trace = page_->PageWindow()->ControlAs<QAbstractButton>(kIdSourceB);
        ASSERT_TRUE(trace && trace->isVisible() && trace->isEnabled());
        if (!trace->isChecked()) {
            ui_events::Click(trace, QPoint(6, trace->height() / 2));  // on its tick square
            PumpEvents(100);
        }
        ASSERT_TRUE(trace->isChecked());
        auto* box = page_->PageWindow()->ControlAs<QLabel>(kIdSourceBValue);
        ASSERT_TRUE(box && box->isVisible());
        for (double share : {0.37, 0.71}) {
            SCOPED_TRACE(share);
            ClickGraph(share);
            ASSERT_GE(page_->Markers().Count(), 1);
            const DataBundle& readout = *page_->Markers().Marker(0)->readout;
            const DataBundleSlot* fluor2 = nullptr;
            for (int i = 0; i < DataBundle::kSlotCount; ++i)
                if (const DataBundleSlot* slot = readout.GetSlot(i);
                    slot && slot->valid && slot->name.find("Fluor 2: ") != std::string::npos)
                    fluor2 = slot;
            ASSERT_NE(fluor2, nullptr) << "the marker reads the second fluorescence";
            ASSERT_GT(fluor2->value, 0.0) << "the marker sits on the file's data";
            EXPECT_EQ(box->text().toStdString(), CFormat("%.3f", fluor2->value));
        }
    }
}

// A file printed before any marker is put on it: the readouts beside the
// graph print as its readings block, each as the screen shows it.
TEST_F(ViewerPrint, AFilePrintedWithoutAMarkerPrintsTheReadoutsBesideTheGraph) {
    ASSERT_NO_FATAL_FAILURE(Open("golden_single_uv_distance.csv"));
    // The opened file's main marker, deleted from its menu (a press on its line).
    ASSERT_EQ(page_->Markers().Count(), 1);
    CGraph& graph = page_->Graph();
    const LiveView& v = page_->View();
    const int column = std::min(graph.width() - 2, int(std::lround((page_->Markers().Marker(0)->x - v.xMin) /
                                                                    (v.xMax - v.xMin) * graph.width())));
    ui_events::Press(&graph, QPoint(column, 40));
    ui_events::Release(&graph, QPoint(column, 40));
    CDataMarkersDlg* menu = page_->Markers().MarkerMenu();
    ASSERT_NE(menu, nullptr);
    PumpEvents(50);
    QPushButton* remove = menu->Button(CDataMarkersDlg::kIdDelete);
    ASSERT_TRUE(remove && remove->isVisible() && remove->isEnabled());
    ui_events::Click(remove, remove->rect().center());
    PumpEvents(50);
    ASSERT_EQ(page_->Markers().Count(), 0);
    // No marker, no value beside the graph: the shown trace prints its
    // name and stroke, no made-up 0.
    auto* absA = page_->PageWindow()->ControlAs<QLabel>(1145);
    ASSERT_NE(absA, nullptr);
    ASSERT_TRUE(absA->text().isEmpty()) << absA->text().toStdString();
    ASSERT_TRUE(page_->Prefs().ShowTrace(kTraceAbsA));
    const std::string printed = PrintToPdf("no_marker", QPageLayout::Portrait);
    const size_t at = printed.find("Abs A:");
    ASSERT_NE(at, std::string::npos) << printed;
    EXPECT_EQ(Words(printed.substr(at, printed.find('\n', at) - at)), (std::vector<std::string>{"Abs", "A:"})) << printed;
    EXPECT_EQ(printed.find("Cursor: "), std::string::npos) << "no marker, no legend\n" << printed;
    QProcess picture;
    picture.start("pdftoppm", {"-png", "-r", "60", "-singlefile", QString::fromStdString(JoinPath(kShots, "no_marker.pdf")),
                               QString::fromStdString(JoinPath(kShots, "no_marker"))});
    EXPECT_TRUE(picture.waitForFinished(30000));
}

// An absorbance/event file of the older layout holds its tubing, dead
// volume, distance, start and full scale, nothing else: its summary, on the
// screen and printed, names only those, not zeros for what it lacks.
TEST_F(ViewerPrint, AnOlderEventFilesSummaryShowsOnlyWhatItHolds) {
    ASSERT_NO_FATAL_FAILURE(Open("legacy22_absorbance_event.csv"));
    const std::vector<std::string> lines = SummaryLines(*page_);
    // Its "Distance: 5", and the start its header gives (no event-mark line: manual).
    EXPECT_TRUE(HasLine(lines, "Distance: 5.00 mm")) << ::testing::PrintToString(lines);
    EXPECT_TRUE(HasLine(lines, "START MODE: ")) << ::testing::PrintToString(lines);
    for (const char* line : {"UV Wavelength: ", "Samples/sec: ", "Speed: ", "Total Distance: ", "Number: "})
        EXPECT_FALSE(HasLine(lines, line)) << line << "\n" << ::testing::PrintToString(lines);
    SaveShot(*page_->PageWindow(), "older_event_summary.png");
    const std::string printed = PrintToPdf("older_event_summary", QPageLayout::Portrait);
    for (const char* zero : {": 0 nm", ": 0 ms", ": 0.00 mm/sec", "Samples/mm: 0.00"})
        EXPECT_EQ(printed.find(zero), std::string::npos) << zero << "\n" << printed;
}

namespace {

// The value of the readout line that begins with `name`, if shown.
std::optional<double> ReadoutValue(const DataBundle& readout, const std::string& name) {
    for (int i = 0; i < DataBundle::kSlotCount; ++i)
        if (const DataBundleSlot* slot = readout.GetSlot(i); slot && slot->valid && slot->name.rfind(name, 0) == 0)
            return slot->value;
    return std::nullopt;
}

// The y the graph draws series `s` at exactly x, if it has a point there.
std::optional<double> DrawnAt(CGraph& graph, int s, double x) {
    for (int j = 0; j < graph.GetSeriesCount(s); ++j) {
        double px = 0, py = 0;
        if (graph.GetSeriesPoint(s, j, px, py) && px == x) return py;
    }
    return std::nullopt;
}

}  // namespace

// On the sample-number axis the marker reads the row the trace draws under
// its line: the sample number in its title names that row of the file (rows
// the reader skipped are not counted), for an old file without positions and
// for a file with positions switched to its numbers.
TEST_F(ViewerPrint, OnTheSampleAxisTheReadoutIsTheRowTheTitleNames) {
    struct Click {
        double share;
        const char* title;
        double absA;  // the row's Abs A as the file holds it
    };
    struct Case {
        const char* fixture;
        bool toNumbers;  // click the "number" radio first
        std::vector<Click> clicks;
    };
    const std::vector<Case> cases = {
        // Rows 100/0.301, 110/0.260, (a bad row), 120/0.222: samples 1, 2, 3.
        {"legacy18_sample_source_abs.csv", false, {{0.36, "Cursor: 1", 0.301}, {0.66, "Cursor: 2", 0.260},
                                                   {0.97, "Cursor: 3", 0.222}}},
        {"layout00_distance_single_od.csv", true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        ASSERT_NO_FATAL_FAILURE(Open(c.fixture));
        if (c.toNumbers) {
            auto* radio = page_->PageWindow()->ControlAs<QAbstractButton>(kIdRadioNumber);
            ASSERT_TRUE(radio && radio->isVisible() && radio->isEnabled());
            ui_events::Click(radio, QPoint(6, radio->height() / 2));
            PumpEvents(150);
        }
        ASSERT_FALSE(IsPositionAxis(page_->Axis().XAxisType()));
        std::vector<Click> clicks = c.clicks;
        if (clicks.empty())
            for (double share : {0.23, 0.48, 0.81}) clicks.push_back({share, nullptr, 0.0});
        for (const Click& k : clicks) {
            SCOPED_TRACE(k.share);
            ClickGraph(k.share);
            ASSERT_GE(page_->Markers().Count(), 1);
            const DataBundle& readout = *page_->Markers().Marker(0)->readout;
            if (k.title) EXPECT_EQ(readout.Title().toStdString(), k.title);
            const std::string x = TitleX(readout);
            const std::optional<double> value = ReadoutValue(readout, "Abs A: ");
            ASSERT_TRUE(value.has_value()) << "no Abs A line";
            if (k.title) EXPECT_DOUBLE_EQ(*value, k.absA);
            // The trace's point under the line is the value read.
            const std::optional<double> drawn = DrawnAt(page_->Graph(), 2, std::stod(x));
            ASSERT_TRUE(drawn.has_value()) << "no point drawn at sample " << x;
            EXPECT_DOUBLE_EQ(*value, *drawn) << "at sample " << x;
        }
    }
}
