// An opened data file shown with its own channels, as the program builds the
// GRAPH page: files of other detection modes than the station's show their
// boxes, labels, units and numbered fraction marks, and closing brings the
// station's layout back; the position axis is printed with the screen's
// eleven tick labels; an overlay's values reach the marker readouts and the
// printed page. Screenshots go to test-output/viewer_channels/.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/composition_root.h"
#include "data/data_set.h"
#include "graph/data_marker_readout.h"
#include "graph/graph.h"
#include "graph/print_graph_data.h"
#include "graphpage/data_file_viewer.h"
#include "graphpage/data_markers.h"
#include "graphpage/graph_page_axes.h"
#include "graphpage/graph_page_overlay.h"
#include "graphpage/graph_page_print.h"
#include "graphpage/graph_page_template.h"
#include "graphpage/graph_page_widgets.h"
#include "graphpage/graph_page_window.h"
#include "graphpage/live_axis.h"
#include "graphpage/overlay_traces_dlg.h"
#include "graphpage/prefs_store.h"
#include "graphpage/run_state.h"
#include "graphpage/tarvolin_dlg.h"
#include "platform/c_locale.h"
#include "platform/dialog_units.h"
#include "platform/file_system.h"
#include "platform/modal.h"
#include "platform/serial_ports_file.h"
#include "shell/big_msg_box_dlg.h"
#include "tests/app/program_session.h"
#include "tests/support/current_folder.h"
#include "tests/support/modal_driver.h"
#include "tests/support/qt_app.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/ui_events.h"

using namespace platform;

namespace {

const std::string kFixtures = std::string(FIXTURES_DIR) + "/data/";
const std::string kShots = JoinPath(TEST_OUTPUT_DIR, "viewer_channels");

// Box ids in trace order: Sample A, Source A, Abs A, Sample B, Source B,
// Abs B, Fluor, AbsA/AbsB.
constexpr int kBoxes[] = {1006, 1007, 1008, 1009, 1010, 1011, 1029, 1017};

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
    ASSERT_EQ(page_->Run().DetectionMode(), 0);
    const std::set<int> liveBoxes = VisibleBoxes(*page_);
    const std::string liveAbsA = BoxText(*page_, 1008);
    ASSERT_EQ(liveBoxes, (std::set<int>{1006, 1007, 1008}));
    ASSERT_NE(liveAbsA.find("nm"), std::string::npos) << liveAbsA;

    struct Case {
        const char* file;
        std::set<int> visible;
        std::set<int> checked;
        std::map<int, std::string> labels;
        int traceSlot;  // a plot slot the file's default traces fill
        const char* shot;
    } cases[] = {
        {"dual_uv_254_405.csv", {1006, 1007, 1008, 1009, 1010, 1011}, {1008, 1011},
         {{1006, "Sample 254nm"}, {1008, "Abs 254nm"}, {1009, "Sample 405nm"}, {1011, "Abs 405nm"}}, 5,
         "dual_uv_file.png"},
        {"uv_fluor_230.csv", {1006, 1007, 1008, 1009}, {1008}, {{1007, "Source 230nm"}, {1008, "Abs 230nm"}, {1009, "Cy3"}},
         2, "uv_fluor_file.png"},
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
        EXPECT_TRUE(page_->Graph().EventMarksOn()) << "the file's marks are fraction marks";
        // A position scan: the units of distance.
        EXPECT_EQ(LabelText(*page_, 1712), "POSITION");
        SaveShot(*page_->PageWindow(), c.shot);
    }

    // Cancel in the open dialog: the shown file's layout stays whole.
    Menu(ID_FILE_OPEN_DATA_FILE);
    ASSERT_NE(page_->Run().DataFile(0), nullptr);
    EXPECT_EQ(BoxText(*page_, 1009), "Cy3");
    EXPECT_EQ(VisibleBoxes(*page_), (std::set<int>{1006, 1007, 1008, 1009}));

    // Closing: the station's single-UV layout and its wavelength again.
    Menu(ID_FILE_CLOSE_DATA_FILE);
    ASSERT_TRUE(GuiWait([&] { return Live(); }, 10000));
    EXPECT_EQ(VisibleBoxes(*page_), liveBoxes);
    EXPECT_EQ(BoxText(*page_, 1008), liveAbsA);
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

    // PRINT GRAPH onto a PDF file; its text as pdftotext lays it out.
    std::string PrintToPdf(const std::string& name, QPageLayout::Orientation orientation,
                           QPageSize::PageSizeId size = QPageSize::Letter) {
        const std::string pdf = JoinPath(kShots, name + ".pdf");
        std::filesystem::remove(pdf);
        page_->Print().SetPrinterChooser([&](QPrinter& printer, QWidget*, bool& failed) {
            failed = false;
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(QString::fromStdString(pdf));
            printer.setResolution(300);
            printer.setPageSize(QPageSize(size));
            printer.setPageOrientation(orientation);
            return true;
        });
        answers_.Run([&] { page_->PageWindow()->ControlAs<QPushButton>(1026)->click(); });
        EXPECT_TRUE(answers_.boxes.empty()) << ::testing::PrintToString(answers_.boxes);
        EXPECT_TRUE(std::filesystem::exists(pdf));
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

// The position axis: ten grid divisions under eleven labels on the screen,
// and the printout's X labels are the screen's eleven, for a whole scan and
// for a range of less than a millimetre. No station: the file's marks are
// fraction marks on the screen too.
TEST_F(ViewerPrint, PositionAxisPrintsTheScreensElevenTicks) {
    struct Case {
        const char* file;
        const char* first;  // the first and last tick as the screen shows them
        const char* last;
    } cases[] = {{"dual_uv_254_405.csv", "0.00", "10.75"}, {"layout01_distance_dual_od.csv", "10.00", "10.75"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_NO_FATAL_FAILURE(Open(c.file));
        ASSERT_EQ(page_->Axis().XAxisType(), 1);
        EXPECT_TRUE(page_->Graph().EventMarksOn());
        const std::vector<std::string> screen = page_->Axes().TickTexts(GraphPageAxes::TickSet::kPosition);
        ASSERT_EQ(screen.size(), 11u);
        EXPECT_EQ(screen.front(), c.first);
        EXPECT_EQ(screen.back(), c.last);
        const std::string text = PrintToPdf(std::string("ticks_") + c.file, QPageLayout::Landscape);
        // The line that carries the first and the last tick holds all eleven.
        std::vector<std::string> printed;
        size_t start = 0;
        while (start < text.size()) {
            const size_t end = text.find('\n', start);
            const std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
            const std::vector<std::string> words = Words(line);
            if (words.size() >= 11 && words.front() == screen.front() && words.back() == screen.back()) printed = words;
            if (end == std::string::npos) break;
            start = end + 1;
        }
        EXPECT_EQ(printed, screen) << text;
    }
    SaveShot(*page_->PageWindow(), "position_axis_grid.png");
}

// An overlay over an opened file: the marker readout reads both files, and
// the printed page names the overlay with its offsets and scales.
TEST_F(ViewerPrint, AnOverlaysValuesReachTheMarkersAndThePrintout) {
    ASSERT_NO_FATAL_FAILURE(Open("dual_uv_254_405.csv"));
    answers_.paths.push_back(kFixtures + "layout01_distance_dual_od.csv");
    answers_.Run([&] { page_->PageWindow()->ControlAs<QPushButton>(GraphPageOverlay::kIdOverlayButton)->click(); });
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
