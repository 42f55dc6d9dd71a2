// PRINT GRAPH, SAVE GRAPH and SAVE WINDOW on the GRAPH page as the program
// builds it: a loaded data set with four markers printed to a PDF file
// through the print command (a PDF printer in place of the dialog) and read
// back with pdftotext; images of 1100 x 850 in BMP, PNG and TIFF; the
// window capture at the window's size; the window size put back on every
// path; failures told and nothing replaced. The rendered pages of a viewed
// file, a compared set and a live run, and the live page with its settings
// summary, go to test-output/print/.
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/composition_root.h"
#include "data/data_set.h"
#include "graph/graph.h"
#include "graph/graph_print_info.h"
#include "graph/settings_static.h"
#include "graphpage/files/compare_window.h"
#include "graphpage/files/data_file_viewer.h"
#include "graphpage/graph_page_ids.h"
#include "graphpage/markers/data_marker_dialogs.h"
#include "graphpage/markers/data_markers.h"
#include "graphpage/plot/graph_page_print.h"
#include "graphpage/graph_page_template.h"
#include "graphpage/graph_page_widgets.h"
#include "graphpage/graph_page_window.h"
#include "graphpage/plot/live_display.h"
#include "graphpage/run/live_intake.h"
#include "graphpage/prefs_store.h"
#include "graphpage/run_state.h"
#include "graphpage/run/scan_control.h"
#include "graphpage/plot/settings_summary.h"
#include "graphpage/tarvolin_dlg.h"
#include "platform/dialog_units.h"
#include "platform/file_system.h"
#include "platform/modal.h"
#include "platform/serial_ports_file.h"
#include "platform/text_file.h"
#include "shell/big_msg_box_dlg.h"
#include "shell/window_sizer.h"
#include "tests/app/program_session.h"
#include "tests/support/current_folder.h"
#include "tests/support/layout_check.h"
#include "tests/support/modal_driver.h"
#include "tests/support/qt_app.h"
#include "tests/support/scan_user.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/ui_events.h"
#include "tests/support/wait_cursor_watch.h"

using namespace platform;

namespace {

const std::string kShots = JoinPath(TEST_OUTPUT_DIR, "print");

std::string ReadAll(const std::string& path) {
    std::string bytes;
    ReadFileBytes(path, bytes);
    return bytes;
}

// The text of a PDF file, as pdftotext lays it out.
std::string PdfText(const std::string& pdf) {
    QProcess extract;
    extract.start("pdftotext", {"-layout", QString::fromStdString(pdf), "-"});
    EXPECT_TRUE(extract.waitForFinished(30000));
    return extract.readAllStandardOutput().toStdString();
}

// The GRAPH page as a viewer (no station), a data file opened through the
// viewer and four markers placed by clicks.
class PrintViewer : public ::testing::Test {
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
        MakeFolders(kShots);
        driver_ = std::make_unique<ModalDriver>([this](QWidget* w) {
            if (auto* box = qobject_cast<CBigMsgBoxDlg*>(w)) {
                boxes_.push_back(box->m_caption + ": " + box->m_text);
                box->FirstButton()->click();
            } else if (auto* choice = qobject_cast<CAddRemoveCursorDlg*>(w)) {
                choice->OnOK();  // "Add Data Marker", the choice it opens with
            } else {
                w->close();
            }
        });
        page_ = MakeGraphPage();
        page_->PageWindow()->show();
        ASSERT_TRUE(PumpEvents(10000, [&] { return page_->Widgets().WindowSizer() && !QApplication::activeModalWidget(); }));
        boxes_.clear();
    }

    void TearDown() override {
        page_.reset();
        driver_.reset();
        in_.reset();
    }

    void OpenWithFourMarkers(const char* fixture) {
        // The file opens with its mode's default traces (dual UV: Abs A and Abs B).
        ASSERT_TRUE(page_->Viewer().OpenDataFile(JoinPath(FIXTURES_DIR, std::string("data/") + fixture)));
        CGraph& graph = page_->Graph();
        auto click = [&](double share) {
            ui_events::Click(&graph, QPoint(int(graph.width() * share), graph.height() / 2));
        };
        click(0.12);
        for (double share : {0.37, 0.63, 0.88}) {
            page_->Widgets().OnMenuCommand(ID_GRAPH_DATA_MARKERS);
            click(share);
        }
        ASSERT_EQ(page_->Markers().Count(), 4);
        PumpEvents(200);
    }

    // Every path the image dialog is asked for, answered from the queue.
    void AnswerPaths(std::vector<std::string> paths) {
        paths_ = std::move(paths);
        page_->Print().SetPathChooser([this](QWidget*) -> std::optional<std::string> {
            sizeIndexAtChoice_.push_back(page_->Widgets().WindowSizer()->GetSizeIndex());
            if (paths_.empty()) return std::nullopt;
            std::string p = paths_.front();
            paths_.erase(paths_.begin());
            return p;
        });
    }

    std::string dir_;
    std::unique_ptr<ScopedCurrentFolder> in_;
    std::unique_ptr<ModalDriver> driver_;
    std::unique_ptr<CTarvolinDlg> page_;
    std::vector<std::string> boxes_;
    std::vector<std::string> paths_;
    std::vector<int> sizeIndexAtChoice_;
};

class PrintPdf : public PrintViewer {};

}  // namespace

TEST_F(PrintPdf, ALoadedDataSetWithFourMarkersPrintsItsSettingsTableAndTitles) {
    ASSERT_NO_FATAL_FAILURE(OpenWithFourMarkers("layout01_distance_dual_od.csv"));
    const std::string pdf = JoinPath(dir_, "graph.pdf");
    bool landscape = false;
    page_->Print().SetPrinterChooser([&](QPrinter& printer, QWidget*, bool& failed) {
        failed = false;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(pdf));
        printer.setResolution(300);
        landscape = printer.pageLayout().orientation() == QPageLayout::Landscape;
        // Portrait: the layout that has room for the blocks below the plot.
        printer.setPageOrientation(QPageLayout::Portrait);
        return true;
    });
    page_->Widgets().OnMenuCommand(ID_FILE_PRINT_GRAPH);
    EXPECT_TRUE(landscape) << "the dialog offers landscape first";
    EXPECT_TRUE(boxes_.empty()) << boxes_.front();
    ASSERT_TRUE(std::filesystem::exists(pdf));

    const std::string text = PdfText(pdf);
    {
        std::FILE* out = std::fopen(JoinPath(kShots, "viewer_page.txt").c_str(), "wb");
        if (out) {
            std::fwrite(text.data(), 1, text.size(), out);
            std::fclose(out);
        }
    }
    const DataSet* file = page_->Run().DataFile(0);
    ASSERT_NE(file, nullptr);
    for (const std::string& expected :
         {std::string("Current Settings"), std::string("Version: 2.01B"), std::string("Wavelength A: "),
          std::string("Wavelength B: "), std::string("Sensitivity: "), std::string("Filename"),
          std::string("Position (mm)"), std::string("Absorbance"), std::string("Cursor: "),
          std::string("Calibration"), file->GetName(), file->GetFilePath(),
          // The file's "Gradient: Sucrose 10.0% to 50.0% w/w": its solute and end points.
          std::string("Solute: Sucrose"), std::string("End Points: 10-50% w/w")})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    // One legend per marker.
    size_t cursors = 0;
    for (size_t at = text.find("Cursor: "); at != std::string::npos; at = text.find("Cursor: ", at + 1)) ++cursors;
    EXPECT_EQ(cursors, 4u) << text;
    const std::string log = ReadAll(JoinPath(dir_, "pressKeyLog.txt"));
    EXPECT_NE(log.find("File | Print Graph menu item clicked on GRAPH page."), std::string::npos);
    // The same page as a portrait letter page at 100 dpi, to look at.
    QImage portrait(850, 1100, QImage::Format_RGB32);
    portrait.fill(Qt::white);
    {
        QPainter painter(&portrait);
        CPrintGraphData().RenderPage(page_->Print(), painter, false, 100);
    }
    EXPECT_TRUE(portrait.save(QString::fromStdString(JoinPath(kShots, "viewer_page_portrait.png"))));

    // A printer that cannot be drawn on is told, and the command says so too.
    page_->Print().SetPrinterChooser([&](QPrinter& printer, QWidget*, bool& failed) {
        failed = false;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(JoinPath(dir_, "no/such/folder/graph.pdf")));
        return true;
    });
    boxes_.clear();
    page_->Widgets().OnMenuCommand(ID_FILE_PRINT_GRAPH);
    EXPECT_EQ(boxes_, (std::vector<std::string>{"Error: Error, unable to attach printer device context.",
                                                 "Error: Error, could not print graph."}));
    // A cancelled dialog: nothing printed, nothing said.
    page_->Print().SetPrinterChooser([](QPrinter&, QWidget*, bool& failed) {
        failed = false;
        return false;
    });
    boxes_.clear();
    page_->Widgets().OnMenuCommand(ID_FILE_PRINT_GRAPH);
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(PrintPdf, AtASmallWindowSizeThePageIsDrawnAgainUnderTheWaitCursor) {
    // A print draws the page at its standard size and then at the user's
    // size again: long for a long run, so under the wait cursor.
    ASSERT_NO_FATAL_FAILURE(OpenWithFourMarkers("layout01_distance_dual_od.csv"));
    page_->Widgets().WindowSizer()->SetSize(2);
    PumpEvents(100);
    const std::string pdf = JoinPath(dir_, "small.pdf");
    page_->Print().SetPrinterChooser([&](QPrinter& printer, QWidget*, bool& failed) {
        failed = false;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(pdf));
        return true;
    });
    auto* print = page_->PageWindow()->ControlAs<QPushButton>(kIdPrintGraph);
    ASSERT_TRUE(print && print->isVisible() && print->isEnabled());
    WaitCursorWatch resizes(QEvent::Resize);
    ui_events::Click(print, print->rect().center());
    resizes.Stop();
    EXPECT_TRUE(boxes_.empty()) << boxes_.front();
    EXPECT_TRUE(std::filesystem::exists(pdf));
    EXPECT_EQ(page_->Widgets().WindowSizer()->GetSizeIndex(), 2);
    EXPECT_GT(resizes.Count(page_->PageWindow(), true), 0);
    EXPECT_EQ(resizes.Count(page_->PageWindow(), false), 0);
    EXPECT_FALSE(platform::WaitCursor::IsShown());
}

TEST_F(PrintPdf, OnASmallScreenThePageKeepsTheScreensSizeAroundThePrintDialog) {
    // A 1024 x 768 screen: the medium size, the page filling the screen.
    ASSERT_NO_FATAL_FAILURE(OpenWithFourMarkers("layout01_distance_dual_od.csv"));
    page_->Widgets().WindowSizer()->SetSize(1);
    GraphPageWindow& window = *page_->PageWindow();
    const QRect screen(window.geometry().topLeft(), QSize(1024, 768));
    window.setGeometry(screen);
    PumpEvents(100);
    const std::string pdf = JoinPath(dir_, "small_screen.pdf");
    QRect atDialog;
    int indexAtDialog = -1;
    page_->Print().SetPrinterChooser([&](QPrinter& printer, QWidget*, bool& failed) {
        atDialog = window.geometry();
        indexAtDialog = page_->Widgets().WindowSizer()->GetSizeIndex();
        failed = false;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(pdf));
        return true;
    });
    auto* print = window.ControlAs<QPushButton>(kIdPrintGraph);
    ASSERT_TRUE(print && print->isVisible() && print->isEnabled());
    ui_events::Click(print, print->rect().center());
    PumpEvents(100);
    EXPECT_TRUE(std::filesystem::exists(pdf));
    EXPECT_EQ(atDialog, screen) << "no wider than the screen while the dialog is up";
    EXPECT_EQ(indexAtDialog, 1);
    EXPECT_EQ(window.geometry(), screen) << "no bare strip once printed";
    EXPECT_EQ(page_->Widgets().WindowSizer()->GetSizeIndex(), 1);
}

TEST_F(PrintViewer, SaveGraphWritesTheRenderedPageAndSaveWindowTheWindow) {
    ASSERT_NO_FATAL_FAILURE(OpenWithFourMarkers("layout01_distance_dual_od.csv"));
    // At a small window size: the rendering happens at the standard size and
    // the size comes back afterwards.
    page_->Widgets().WindowSizer()->SetSize(2);
    PumpEvents(100);
    const std::vector<std::string> names = {"graph.bmp", "graph.png", "graph.TIF", "graph.tiff"};
    std::vector<std::string> paths;
    for (const std::string& n : names) paths.push_back(JoinPath(kShots, "viewer_" + n));
    AnswerPaths(paths);
    for (size_t i = 0; i < paths.size(); ++i) {
        boxes_.clear();
        if (i == 0) page_->PageWindow()->ControlAs<QPushButton>(kIdSaveGraph)->click();
        else page_->Widgets().OnMenuCommand(ID_FILE_SAVE_GRAPH_IMAGE);
        EXPECT_EQ(boxes_, std::vector<std::string>{"Success: File saved successfully to: " + paths[i]});
        const QImage back(QString::fromStdString(paths[i]));
        EXPECT_EQ(back.size(), QSize(1100, 850)) << paths[i];
        EXPECT_EQ(page_->Widgets().WindowSizer()->GetSizeIndex(), 2);
    }
    // The dialog stands over the page at the user's size.
    EXPECT_EQ(sizeIndexAtChoice_, std::vector<int>(paths.size(), 2));
    const std::string log = ReadAll(JoinPath(dir_, "pressKeyLog.txt"));
    EXPECT_NE(log.find("SAVE GRAPH button clicked on GRAPH page."), std::string::npos);
    EXPECT_NE(log.find("File | Save Graph Image menu item clicked on GRAPH page."), std::string::npos);

    // SAVE WINDOW: the page window at its size, captured before the dialog.
    page_->Widgets().WindowSizer()->SetSize(0);
    PumpEvents(100);
    const std::string window = JoinPath(kShots, "viewer_window.png");
    AnswerPaths({window});
    boxes_.clear();
    page_->PageWindow()->ControlAs<QPushButton>(kIdSaveWindow)->click();
    EXPECT_EQ(boxes_, std::vector<std::string>{"Success: File saved successfully to: " + window});
    EXPECT_EQ(QImage(QString::fromStdString(window)).size(), page_->PageWindow()->size());

    // Cancelled: nothing written, nothing said.
    AnswerPaths({});
    boxes_.clear();
    page_->Widgets().OnMenuCommand(ID_FILE_SAVE_GRAPH_IMAGE);
    page_->PageWindow()->ControlAs<QPushButton>(kIdSaveWindow)->click();
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(PrintViewer, AnImageThatCannotBeWrittenIsToldAndKeepsTheEarlierPicture) {
    ASSERT_NO_FATAL_FAILURE(OpenWithFourMarkers("layout00_distance_single_od.csv"));
    page_->Widgets().WindowSizer()->SetSize(1);
    const std::string kept = JoinPath(dir_, "kept.png");
    ASSERT_TRUE(AtomicReplace(kept, "an earlier picture"));
    struct Case {
        std::string path;
        long long failAfter;  // the disk fills after this many bytes (-1: never)
    } cases[] = {{kept, 200}, {JoinPath(dir_, "no/such/folder/graph.png"), -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        AnswerPaths({c.path});
        boxes_.clear();
        SetAtomicReplaceFailureForTest(c.failAfter);
        page_->Widgets().OnMenuCommand(ID_FILE_SAVE_GRAPH_IMAGE);
        SetAtomicReplaceFailureForTest(-1);
        EXPECT_EQ(boxes_, std::vector<std::string>{"Error: Error, could not save graph image."});
        EXPECT_EQ(page_->Widgets().WindowSizer()->GetSizeIndex(), 1);
    }
    EXPECT_EQ(ReadAll(kept), "an earlier picture");
    // The window capture written to a place that cannot take it is told.
    AnswerPaths({JoinPath(dir_, "no/such/folder/window.png")});
    boxes_.clear();
    page_->PageWindow()->ControlAs<QPushButton>(kIdSaveWindow)->click();
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].rfind("Error: Error, could not write file: ", 0), 0u) << boxes_[0];
}

TEST_F(PrintViewer, ACompareWindowPrintsTheTableOfItsFiles) {
    // A compare window holding three files, as the compare command leaves it.
    auto compare = std::make_unique<CTarvolinDlg>(true);
    compare->SetCompareMode(true);
    const char* files[] = {"layout00_distance_single_od.csv", "layout01_distance_dual_od.csv",
                           "layout04_distance_od_single_fluor.csv"};
    for (int i = 0; i < 3; ++i)
        compare->Run().SetDataFile(1 + i, std::make_unique<DataSet>(JoinPath(FIXTURES_DIR, std::string("data/") + files[i])));
    compare->Run().DataFile(2)->SetYGain(1.5);
    // The compare command shows one trace of every file in the file's colour.
    compare->Prefs().ClearShowTraces();
    compare->Prefs().SetShowTrace(size_t(kTraceAbsA), true);
    const GraphColor colours[] = {0x0000FF, 0x00A000, 0xFF0000};
    ASSERT_TRUE(compare->CompareIfAny());
    compare->CompareIfAny()->SetFileColors({colours[0], colours[1], colours[2], kNoSeriesColor});
    compare->PageWindow()->resize(page_->PageWindow()->size());
    compare->PageWindow()->show();
    PumpEvents(300);
    compare->Display().RefreshAxesAndScale();
    PumpEvents(300);
    ASSERT_TRUE(compare->Graph().HasSeriesData(0) && compare->Graph().HasSeriesData(2));

    GraphPrintInfo info;
    info.landscape = true;
    info.dpi = 100;
    compare->Print().FillGraphPrintInfo(info);
    EXPECT_EQ(info.rowCount, 3);
    EXPECT_EQ(info.seriesCount, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(info.paths[i], compare->Run().DataFile(1 + i)->GetFilePath());
        EXPECT_EQ(info.names[i], compare->Run().DataFile(1 + i)->GetName());
    }
    EXPECT_DOUBLE_EQ(info.yGains[1], 1.5);
    CPrintGraphData op;
    const QImage image = op.RenderGraphImage(compare->Print());
    EXPECT_EQ(image.size(), QSize(1100, 850));
    EXPECT_TRUE(image.save(QString::fromStdString(JoinPath(kShots, "compare_page.png"))));
    // A letter page in portrait at 100 dpi: room for the table below the plot.
    QImage portrait(850, 1100, QImage::Format_RGB32);
    portrait.fill(Qt::white);
    {
        QPainter painter(&portrait);
        op.RenderPage(compare->Print(), painter, false, 100);
    }
    EXPECT_TRUE(portrait.save(QString::fromStdString(JoinPath(kShots, "compare_page_portrait.png"))));
    compare.reset();
}

namespace {

class PrintLive : public ProgramSessionTest {
protected:
    void SetUp() override {
        ProgramSessionTest::SetUp();
        if (HasFatalFailure()) return;
        GiveTubePeaks();
        MakeFolders(kShots);
    }
};

}  // namespace

TEST_F(PrintLive, ALiveRunShowsItsSettingsSummaryAndRendersItsPage) {
    auto user = std::make_unique<ScanUser>(folder_, "live.csv", 60000);
    ASSERT_TRUE(StartProgram()) << ::testing::PrintToString(user->boxes);
    auto* panel = dynamic_cast<CSettingsStatic*>(page_->PageWindow()->Control(kIdSettingsSummary));
    ASSERT_NE(panel, nullptr);

    PressKey(Qt::Key_F1);
    ASSERT_TRUE(page_->Scan().IsScanStarted()) << ::testing::PrintToString(user->boxes);
    ASSERT_TRUE(GuiWait([&] { return page_->Intake().RecordedCount() > 40; }, 30000));

    // The page of the running scan.
    const std::string running = JoinPath(kShots, "live_running_page.png");
    page_->Print().SetPathChooser([&](QWidget*) -> std::optional<std::string> { return running; });
    page_->Widgets().OnMenuCommand(ID_FILE_SAVE_GRAPH_IMAGE);
    EXPECT_EQ(QImage(QString::fromStdString(running)).size(), QSize(1100, 850));

    ClickStop();
    ASSERT_TRUE(GuiWait([&] { return user->saveDialogs == 1 && !QApplication::activeModalWidget(); }, 30000));
    PumpEvents(500);

    // After the run: the summary of the run in three columns.
    ASSERT_TRUE(panel->isVisible());
    std::vector<std::string> lines;
    for (int c = 0; c < 3; ++c)
        for (const std::string& line : panel->Column(c)) lines.push_back(line);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front().rfind("Date: ", 0), 0u) << ::testing::PrintToString(lines);
    EXPECT_EQ(lines.back().rfind("START MODE: ", 0), 0u) << ::testing::PrintToString(lines);
    bool speed = false, fractions = false;
    for (const std::string& line : lines) {
        speed = speed || line.rfind("Speed: ", 0) == 0;
        fractions = fractions || line.rfind("Number of Fractions: ", 0) == 0;
    }
    EXPECT_TRUE(speed && fractions) << ::testing::PrintToString(lines);
    EXPECT_EQ(panel->Column(0).size(), lines.size() / 3);

    // Every line fits its column at every window size the page offers.
    for (int size = 0; size < 3; ++size) {
        page_->Widgets().WindowSizer()->SetSize(size);
        PumpEvents(300);
        const std::string shot = JoinPath(kShots, "live_summary_size" + std::to_string(size) + ".png");
        EXPECT_TRUE(page_->PageWindow()->grab().save(QString::fromStdString(shot)));
        for (int c = 0; c < 3; ++c) EXPECT_LE(panel->WidestLine(c), panel->ColumnWidth()) << "size " << size;
        EXPECT_LE(panel->NeededHeight(), panel->height()) << "size " << size;
    }
    page_->Widgets().WindowSizer()->SetSize(0);
    PumpEvents(200);

    // The page of the ended run, through SAVE GRAPH.
    const std::string ended = JoinPath(kShots, "live_page.png");
    page_->Print().SetPathChooser([&](QWidget*) -> std::optional<std::string> { return ended; });
    page_->PageWindow()->ControlAs<QPushButton>(kIdSaveGraph)->click();
    EXPECT_EQ(QImage(QString::fromStdString(ended)).size(), QSize(1100, 850));
    GraphPrintInfo info;
    info.landscape = true;
    info.dpi = 100;
    page_->Print().FillGraphPrintInfo(info);
    EXPECT_EQ(info.rowCount, 1);
    EXPECT_TRUE(info.hasYTitle);

    // PRINT GRAPH of the ended run to a PDF: the run's gradient names its solute.
    const std::string pdf = JoinPath(folder_, "live.pdf");
    page_->Print().SetPrinterChooser([&](QPrinter& printer, QWidget*, bool& failed) {
        failed = false;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(pdf));
        printer.setResolution(300);
        printer.setPageOrientation(QPageLayout::Portrait);
        return true;
    });
    auto* print = page_->PageWindow()->ControlAs<QPushButton>(kIdPrintGraph);
    ASSERT_TRUE(print && print->isVisible() && print->isEnabled());
    ui_events::Click(print, print->rect().center());
    ASSERT_TRUE(std::filesystem::exists(pdf));
    const std::string text = PdfText(pdf);
    EXPECT_NE(text.find("Solute: 10-40% sucrose"), std::string::npos) << text;
}
