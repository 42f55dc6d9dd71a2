// The Compare Data Sets window as the program builds it: File | Compare Data
// Sets with two, three and four files of different detection modes, their
// colours and the one channel shown; Add File(s) and Remove File(s) keeping
// each remaining file's offsets and gains; an export file from File | Open,
// whose file on disk follows a removal (and stays whole when the removal
// cannot be done); the compare window closing back to the live GRAPH page;
// and the viewer start without any instrument.
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QFileDialog>
#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPageSize>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "data/data_exporter.h"
#include "data/data_set.h"
#include "data/export_file.h"
#include "graph/axis_scale_dlg.h"
#include "graph/compare_file_offsets_dlg.h"
#include "graph/graph.h"
#include "graph/graph_multi_data_sets_dlg.h"
#include "graph/y_axis_offsets_dlg.h"
#include "graphpage/files/compare_window.h"
#include "graphpage/files/data_file_viewer.h"
#include "graphpage/plot/graph_page_axes.h"
#include "graphpage/graph_page_ids.h"
#include "graphpage/markers/data_marker_dialogs.h"
#include "graphpage/markers/data_markers.h"
#include "graphpage/graph_page_template.h"
#include "graphpage/plot/graph_page_traces.h"
#include "graphpage/graph_page_widgets.h"
#include "graphpage/graph_page_window.h"
#include "graphpage/plot/live_axis.h"
#include "graphpage/run/live_intake.h"
#include "graphpage/run_state.h"
#include "graphpage/run/scan_control.h"
#include "platform/c_locale.h"
#include "platform/file_system.h"
#include "platform/serial_ports_file.h"
#include "platform/text_file.h"
#include "shell/big_msg_box_dlg.h"
#include "shell/filedata.h"
#include "shell/window_sizer.h"
#include "tests/app/program_session.h"
#include "tests/app/trace_picture_check.h"
#include "tests/support/layout_check.h"
#include "tests/support/modal_driver.h"
#include "tests/support/pdf_words.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/ui_events.h"
#include "tests/support/wait_cursor_watch.h"

namespace {

const std::string kFixtures = std::string(FIXTURES_DIR) + "/compare/";

std::string ReadBytes(const std::string& path) {
    std::string bytes;
    EXPECT_TRUE(platform::ReadFileBytes(path, bytes)) << path;
    return bytes;
}
constexpr const char* kRun1 = "compare_run1_single_od.csv";
constexpr const char* kRun2 = "compare_run2_single_od.csv";
constexpr const char* kRun3 = "compare_run3_dual_od.csv";
constexpr const char* kRun4 = "compare_run4_od_fluor.csv";
constexpr const char* kRun5 = "compare_run5_single_od.csv";
constexpr const char* kDark = "compare_run7_single_od_dark.csv";  // its channel 0 in every row

// The dialog lists the files compared last: they go, these come.
void ChooseOnly(CGraphMultiDataSetsDlg& d, const std::vector<std::string>& paths) {
    d.FileList()->selectAll();
    d.OnBnClickedRemove();
    d.AddPaths(paths);
}

// Answers the program's modal windows as a user would, from queues the test fills.
struct CompareUser {
    std::vector<std::string> boxes;                            // "caption: text" of every message box
    std::deque<std::vector<std::string>> chooserPaths;         // one entry per file chooser
    std::deque<std::function<void(CGraphMultiDataSetsDlg&)>> onDialog;
    std::deque<QColor> colors;                                 // answers of the colour chooser
    std::vector<std::string> chooserFolders;                   // where each file chooser opened

    void Answer(QWidget* w) {
        if (auto* box = qobject_cast<CBigMsgBoxDlg*>(w)) {
            boxes.push_back(box->m_caption + ": " + box->m_text);
            box->FirstButton()->click();
        } else if (auto* chooser = qobject_cast<QColorDialog*>(w)) {
            if (!colors.empty()) {
                chooser->setCurrentColor(colors.front());
                colors.pop_front();
            }
            chooser->accept();
        } else if (auto* files = qobject_cast<QFileDialog*>(w)) {
            chooserFolders.push_back(files->directory().absolutePath().toStdString());
            std::vector<std::string> paths;
            if (!chooserPaths.empty()) {
                paths = chooserPaths.front();
                chooserPaths.pop_front();
            }
            if (paths.empty()) {
                files->reject();
                return;
            }
            files->setDirectory(QString::fromStdString(std::filesystem::path(paths[0]).parent_path().string()));
            std::string names;
            for (const std::string& p : paths)
                names += (paths.size() > 1 ? "\"" : "") + std::filesystem::path(p).filename().string() +
                         (paths.size() > 1 ? "\" " : "");
            if (auto* edit = files->findChild<QLineEdit*>("fileNameEdit")) edit->setText(QString::fromStdString(names));
            QMetaObject::invokeMethod(files, "accept");
        } else if (auto* dialog = qobject_cast<CGraphMultiDataSetsDlg*>(w)) {
            // The Add File(s) dialog first brings up its chooser.
            if (dialog->AddsOnShow() && !chooserPaths.empty()) return;
            if (onDialog.empty()) {
                dialog->reject();
                return;
            }
            // From the event loop: a step may bring up modal windows of its
            // own, which this answers in turn. Each step closes the dialog
            // (or leaves it up for the next step).
            QTimer::singleShot(0, dialog, [step = onDialog.front(), dialog] { step(*dialog); });
            onDialog.pop_front();
        }
    }
};

class CompareWindowTest : public ProgramSessionTest {
protected:
    std::string Copy(const std::string& name) {
        const std::string folder = platform::JoinPath(folder_, "Data");
        platform::MakeFolders(folder);
        const std::string to = platform::JoinPath(folder, name);
        std::filesystem::copy_file(kFixtures + name, to, std::filesystem::copy_options::overwrite_existing);
        return to;
    }

    void Run(const std::function<void()>& action) {
        ModalDriver driver([this](QWidget* w) { user_.Answer(w); });
        action();
        platform::PumpEvents(50);
    }

    // File | Compare Data Sets with these files (the colour of file 2 chosen anew).
    CTarvolinDlg* Compare(const std::vector<std::string>& paths) {
        user_.onDialog.push_back([paths](CGraphMultiDataSetsDlg& d) {
            ChooseOnly(d, paths);
            d.accept();
        });
        Run([this] { page_->Widgets().OnMenuCommand(ID_FILE_COMPARE_DATA_SETS); });
        return page_->PartnerWindow();
    }

    static std::vector<std::string> ListRows(CTarvolinDlg& w) {
        std::vector<std::string> rows;
        auto* list = w.PageWindow()->ControlAs<QListWidget>(kIdFileList);
        for (int i = 0; list && i < list->count(); ++i) rows.push_back(list->item(i)->text().toStdString());
        return rows;
    }

    static void SelectRows(CTarvolinDlg& w, std::initializer_list<int> rows) {
        auto* list = w.PageWindow()->ControlAs<QListWidget>(kIdFileList);
        list->clearSelection();
        for (int r : rows) list->item(r)->setSelected(true);
    }

    static void Click(CTarvolinDlg& w, int id) {
        auto* button = w.PageWindow()->ControlAs<QPushButton>(id);
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isEnabled()) << id;
        button->click();
    }

    static bool Shown(CTarvolinDlg& w, int id) {
        QWidget* c = w.PageWindow()->Control(id);
        return c && c->isVisible();
    }

    void Shot(QWidget& window, const std::string& name) {
        platform::PumpEvents(100);
        const std::string dir = platform::JoinPath(TEST_OUTPUT_DIR, "compare");
        platform::MakeFolders(dir);
        EXPECT_TRUE(window.grab().save(QString::fromStdString(platform::JoinPath(dir, name + ".png"))));
        for (const std::string& p : layout_check::LayoutProblems(window, name)) std::printf("layout: %s\n", p.c_str());
    }

    CompareUser user_;
};

}  // namespace

namespace {

// One row of a compare fixture as the file holds it.
struct FixtureRow {
    double position = 0.0;
    double absorbance = 0.0;
};

// The rows of a single-absorbance fixture (Sample, Source, Position, Absorbance, ...).
std::vector<FixtureRow> ReadFixtureRows(const std::string& path) {
    std::vector<FixtureRow> rows;
    const std::string text = ReadBytes(path);
    const size_t columns = text.find("Data Columns:");
    EXPECT_NE(columns, std::string::npos) << path;
    size_t at = text.find('\n', text.find('\n', columns) + 1) + 1;
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? text.size() : end + 1;
        double sample = 0, source = 0;
        FixtureRow row;
        if (std::sscanf(line.c_str(), "%lf, %lf, %lf, %lf", &sample, &source, &row.position, &row.absorbance) == 4)
            rows.push_back(row);
    }
    return rows;
}

// The row nearest a position.
const FixtureRow& RowNear(const std::vector<FixtureRow>& rows, double position) {
    size_t best = 0;
    for (size_t i = 1; i < rows.size(); ++i)
        if (std::fabs(rows[i].position - position) < std::fabs(rows[best].position - position)) best = i;
    return rows[best];
}

void ClickWidget(QWidget* w) {
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->isVisible() && w->isEnabled());
    ui_events::Click(w, w->rect().center());
}

void ClickListRow(CTarvolinDlg& page, int row) {
    auto* list = page.PageWindow()->ControlAs<QListWidget>(kIdFileList);
    ASSERT_TRUE(list && list->isVisible() && row < list->count());
    ui_events::Click(list->viewport(), list->visualItemRect(list->item(row)).center());
}

// A click on the graph at a share of its width.
void ClickGraph(CTarvolinDlg& page, double share) {
    CGraph& graph = page.Graph();
    ui_events::Click(&graph, QPoint(int(graph.width() * share), graph.height() / 2));
}

}  // namespace

TEST_F(CompareWindowTest, ComparesTwoToFourFilesInTheirColoursAndGoesBackToTheLivePage) {
    ASSERT_TRUE(StartProgram());
    // Dual UV first: its detection mode is the window's.
    const std::vector<std::string> all = {Copy(kRun3), Copy(kRun1), Copy(kRun4), Copy(kRun2)};
    for (int n : {2, 3, 4}) {
        SCOPED_TRACE(n);
        user_.boxes.clear();
        // File 2 gets a colour of its own in the dialog.
        user_.colors.push_back(QColor(0, 160, 0));
        const std::vector<std::string> paths(all.begin(), all.begin() + n);
        user_.onDialog.push_back([&](CGraphMultiDataSetsDlg& d) {
            ChooseOnly(d, paths);
            d.OnClickedSwatch(1);
            d.accept();
        });
        Run([this] { page_->Widgets().OnMenuCommand(ID_FILE_COMPARE_DATA_SETS); });
        EXPECT_TRUE(user_.boxes.empty()) << user_.boxes.front();
        CTarvolinDlg* compare = page_->PartnerWindow();
        ASSERT_NE(compare, nullptr);
        ASSERT_TRUE(compare->IsCompareMode());
        // The main window waits hidden with its station still live.
        EXPECT_FALSE(page_->PageWindow()->isVisible());
        EXPECT_TRUE(compare->PageWindow()->isVisible());
        EXPECT_TRUE(page_->Hosts().IsDeviceReaderRunning());
        EXPECT_FALSE(compare->Hosts().HasSession());
        EXPECT_EQ(compare->PageWindow()->windowTitle().toStdString(), "Compare Data Sets");

        // One Abs A trace per file in its colour; the list names each file.
        const std::vector<GraphColor> colors = {page_->Graph().GetPaletteColor(0), 0x00A000, page_->Graph().GetPaletteColor(2),
                                                page_->Graph().GetPaletteColor(3)};
        const std::vector<std::string> rows = ListRows(*compare);
        ASSERT_EQ(rows.size(), size_t(n));
        for (int k = 0; k < n; ++k) {
            const DataSet* set = compare->Run().DataFile(k + 1);
            ASSERT_NE(set, nullptr);
            EXPECT_EQ(compare->Graph().GetSeriesCount(k), set->GetNodeCount());
            EXPECT_EQ(compare->Graph().GetSeriesColor(k), colors[size_t(k)]);
            EXPECT_EQ(rows[size_t(k)], ShortenPath(paths[size_t(k)]) + ", 400 samples");
        }
        EXPECT_EQ(compare->Graph().GetSeriesCount(n), 0);
        EXPECT_TRUE(compare->Prefs().ShowTrace(kTraceAbsA));
        // Chosen colours are kept in prefs.cfg.
        filedata prefs(platform::JoinPath(folder_, "prefs.cfg"));
        EXPECT_EQ(prefs.GetInt("[prefs]", "multicolor2"), 0x00A000);
        EXPECT_EQ(prefs.GetInt("[prefs]", "multi_data_type"), 2);

        // The live-run controls are gone; the file controls and the panels are there.
        EXPECT_FALSE(Shown(*compare, kIdStartButton));
        EXPECT_FALSE(Shown(*compare, kIdComPortCombo));
        EXPECT_TRUE(Shown(*compare, kIdFileList));
        EXPECT_TRUE(Shown(*compare, kIdAutoAlign));
        EXPECT_EQ(compare->PageWindow()->Control(kIdAddFiles)->isEnabled(), n < 4);
        EXPECT_FALSE(compare->PageWindow()->Control(kIdRemoveFiles)->isEnabled());
        CompareWindow& view = compare->Compare();
        ASSERT_NE(view.OffsetsPanel(), nullptr);
        for (AdjustmentPanel* panel : std::initializer_list<AdjustmentPanel*>{
                 view.OffsetsPanel(), view.YOffsetsPanel(), view.XScalePanel(), view.YScalePanel()})
            for (int k = 0; k < 4; ++k) EXPECT_EQ(panel->RowShown(k), k < n);
        EXPECT_FALSE(view.OffsetsPanel()->RowButtonsShown(0));
        EXPECT_EQ(view.OffsetsPanel()->GetValueHeader(), "Abs A");
        if (n == 4) {
            GraphPageWindow& window = *compare->PageWindow();
            // The file list, its buttons, the zoom and alignment buttons and
            // the run-settings summary stand apart from every other control.
            std::vector<const QWidget*> bottom;
            for (int id : {kIdFileList, kIdAddFiles, kIdRemoveFiles, kIdAutoAlign, kIdResetAlignment, kIdFocusButton,
                           kIdResetButton, kIdSettingsSummary})
                if (QWidget* w = window.Control(id); w && w->isVisible()) bottom.push_back(w);
            EXPECT_GE(bottom.size(), 7u);
            auto check = [&](const std::string& name) {
                SCOPED_TRACE(name);
                Shot(window, "compare_four_files_" + name);
                for (const std::string& p : layout_check::OverlapProblems(window, bottom, name)) ADD_FAILURE() << p;
                QWidget* options = window.Control(kIdGraphOptions);
                for (AdjustmentPanel* panel : std::initializer_list<AdjustmentPanel*>{
                         view.OffsetsPanel(), view.YOffsetsPanel(), view.XScalePanel(), view.YScalePanel()}) {
                    EXPECT_TRUE(window.rect().contains(panel->geometry()));
                    EXPECT_FALSE(panel->geometry().intersects(compare->Graph().geometry()));
                    EXPECT_FALSE(options && panel->geometry().intersects(options->geometry()));
                }
            };
            // Every window size the program offers: the presets, maximized on
            // common screens.
            const QSize restore = window.size();
            for (int size : {0, 1, 2}) {
                compare->Widgets().WindowSizer()->SetSize(size);
                check("size" + std::to_string(size));
            }
            for (QSize screen : {QSize(1280, 1024), QSize(1366, 768), QSize(1920, 1080)}) {
                window.resize(screen);
                window.OnSize(FSDialog::kSizeMaximized, screen.width(), screen.height());
                check("screen_" + std::to_string(screen.width()) + "x" + std::to_string(screen.height()));
            }
            window.resize(restore);
            compare->Widgets().WindowSizer()->SetSize(0);
        }

        // The channel choice: Abs B alone, drawn for the dual-UV file only.
        EXPECT_TRUE(Shown(*compare, GraphPageTraces::kBoxIds[kTraceAbsB]));
        auto* absB = compare->PageWindow()->ControlAs<QCheckBox>(GraphPageTraces::kBoxIds[kTraceAbsB]);
        ASSERT_NE(absB, nullptr);
        absB->click();
        EXPECT_TRUE(compare->Prefs().ShowTrace(kTraceAbsB));
        EXPECT_FALSE(compare->Prefs().ShowTrace(kTraceAbsA));
        EXPECT_EQ(compare->Graph().GetSeriesCount(0), compare->Run().DataFile(1)->GetNodeCount());
        EXPECT_EQ(compare->Graph().GetSeriesCount(1), 0);

        // Closing hands the names back and shows the live page again.
        compare->PageWindow()->close();
        platform::PumpEvents(50);
        EXPECT_FALSE(compare->PageWindow()->isVisible());
        EXPECT_TRUE(page_->PageWindow()->isVisible());
        EXPECT_EQ(page_->Compare().CompareFileCountValue(), n);
        EXPECT_EQ(page_->Compare().CompareFileNames()[0], paths[0]);
        EXPECT_TRUE(page_->Hosts().IsDeviceReaderRunning());
    }
}

TEST_F(CompareWindowTest, AnUnreadableFileIsLeftOutAloneWithItsMessage) {
    ASSERT_TRUE(StartProgram());
    const std::string missing = platform::JoinPath(folder_, "Data/gone.csv");
    // With one file left there is nothing to compare: the file open on the
    // page stays open and the page as it was.
    const std::string opened = Copy(kRun3);
    ASSERT_TRUE(page_->Viewer().OpenDataFile(opened));
    EXPECT_EQ(Compare({Copy(kRun1), missing}), nullptr);
    ASSERT_EQ(user_.boxes.size(), 1u) << ::testing::PrintToString(user_.boxes);
    EXPECT_EQ(user_.boxes[0], "Error: Error, unable to open data file #2 (" + missing + ").");
    EXPECT_TRUE(page_->PageWindow()->isVisible());
    ASSERT_NE(page_->Run().DataFile(0), nullptr) << "the open file was closed";
    EXPECT_EQ(page_->Run().DataFile(0)->GetFileTitle(), kRun3);

    // Of four files the three that read are compared, each in its colour.
    user_.boxes.clear();
    const std::vector<std::string> good = {Copy(kRun1), Copy(kRun2), Copy(kRun5)};
    CTarvolinDlg* compare = Compare({good[0], missing, good[1], good[2]});
    ASSERT_NE(compare, nullptr);
    ASSERT_EQ(user_.boxes.size(), 1u) << ::testing::PrintToString(user_.boxes);
    EXPECT_EQ(user_.boxes[0], "Error: Error, unable to open data file #2 (" + missing + ").");
    EXPECT_TRUE(compare->PageWindow()->isVisible());
    const std::vector<std::string> rows = ListRows(*compare);
    ASSERT_EQ(rows.size(), 3u);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(rows[size_t(k)], ShortenPath(good[size_t(k)]) + ", 400 samples");
        EXPECT_EQ(compare->Graph().GetSeriesCount(k), compare->Run().DataFile(k + 1)->GetNodeCount()) << k;
    }
    EXPECT_EQ(compare->Graph().GetSeriesCount(3), 0);
    EXPECT_NE(compare->Graph().GetSeriesColor(1), compare->Graph().GetSeriesColor(2));
    EXPECT_TRUE(compare->PageWindow()->Control(kIdAddFiles)->isEnabled()) << "room for a fourth file";
    compare->PageWindow()->close();
    platform::PumpEvents(50);
    ASSERT_TRUE(page_->PageWindow()->isVisible());

    // Fewer than two files: the dialog says so and stays until cancelled.
    user_.boxes.clear();
    const std::string one = Copy(kRun1);
    user_.onDialog.push_back([one](CGraphMultiDataSetsDlg& d) {
        ChooseOnly(d, {one});
        d.accept();  // refused: the message, and the dialog stays
    });
    user_.onDialog.push_back([](CGraphMultiDataSetsDlg& d) {
        EXPECT_EQ(d.FileList()->count(), 1);
        d.reject();
    });
    Run([this] { page_->Widgets().OnMenuCommand(ID_FILE_COMPARE_DATA_SETS); });
    ASSERT_EQ(user_.boxes.size(), 1u);
    EXPECT_EQ(user_.boxes[0], "Error: Must select at least 2 data files.");
    EXPECT_TRUE(!page_->PartnerWindow() || !page_->PartnerWindow()->PageWindow()->isVisible());
    EXPECT_TRUE(page_->PageWindow()->isVisible());
}

TEST_F(CompareWindowTest, AddAndRemoveKeepEachFilesOffsetsAndGains) {
    ASSERT_TRUE(StartProgram());
    const std::string run1 = Copy(kRun1), run2 = Copy(kRun2), run3 = Copy(kRun3), run4 = Copy(kRun4);
    CTarvolinDlg* compare = Compare({run1, run2, run3});
    ASSERT_NE(compare, nullptr);
    CompareWindow& view = compare->Compare();
    view.OffsetsPanel()->SetOffset(1, 25, 0.0);
    view.OffsetsPanel()->SetOffset(2, -7, 0.0);
    view.XScalePanel()->SetScale(2, 1.125);
    view.YScalePanel()->SetScale(1, 1.5);
    ASSERT_TRUE(view.YOffsetsPanel()->Press(+3, 1000));
    const double yOffset3 = compare->Run().DataFile(3)->GetYOffset();
    EXPECT_GT(yOffset3, 0.0);

    // Remove the first file: the others keep their own adjustments.
    SelectRows(*compare, {0});
    EXPECT_TRUE(compare->PageWindow()->Control(kIdRemoveFiles)->isEnabled());
    Run([&] { Click(*compare, kIdRemoveFiles); });
    ASSERT_EQ(ListRows(*compare).size(), 2u);
    const DataSet* a = compare->Run().DataFile(1);
    const DataSet* b = compare->Run().DataFile(2);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(compare->Run().DataFile(3), nullptr);
    EXPECT_EQ(a->GetFileTitle(), kRun2);
    EXPECT_DOUBLE_EQ(a->GetXOffset(), 25);
    EXPECT_DOUBLE_EQ(a->GetYGain(), 1.5);
    EXPECT_EQ(b->GetFileTitle(), kRun3);
    EXPECT_DOUBLE_EQ(b->GetXOffset(), -7);
    EXPECT_DOUBLE_EQ(b->GetXGain(), 1.125);
    EXPECT_DOUBLE_EQ(b->GetYOffset(), yOffset3);
    // The panels show them, row by row.
    EXPECT_EQ(view.OffsetsPanel()->ValueText(0), "25");
    EXPECT_EQ(view.XScalePanel()->ValueText(1), "1.125");
    EXPECT_EQ(view.YScalePanel()->ValueText(0), "1.50");
    EXPECT_TRUE(Shown(*compare, kIdAutoAlign));
    EXPECT_FALSE(compare->PageWindow()->Control(kIdRemoveFiles)->isEnabled());

    // Add a file: the dialog lists the two, the chooser adds the third.
    user_.chooserPaths.push_back({run4});
    user_.onDialog.push_back([](CGraphMultiDataSetsDlg& d) {
        EXPECT_EQ(d.FileList()->count(), 3);
        d.accept();
    });
    Run([&] { Click(*compare, kIdAddFiles); });
    ASSERT_EQ(ListRows(*compare).size(), 3u);
    a = compare->Run().DataFile(1);
    b = compare->Run().DataFile(2);
    const DataSet* c = compare->Run().DataFile(3);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(c->GetFileTitle(), kRun4);
    EXPECT_DOUBLE_EQ(a->GetXOffset(), 25);
    EXPECT_DOUBLE_EQ(a->GetYGain(), 1.5);
    EXPECT_DOUBLE_EQ(b->GetXGain(), 1.125);
    EXPECT_DOUBLE_EQ(b->GetYOffset(), yOffset3);
    EXPECT_DOUBLE_EQ(c->GetXOffset(), 0);
    EXPECT_DOUBLE_EQ(c->GetYGain(), 1.0);
    EXPECT_EQ(compare->Graph().GetSeriesCount(2), c->GetNodeCount());
    // Offsets that are none read "0" as at the first show, whichever way they came back.
    EXPECT_EQ(view.YOffsetsPanel()->ValueText(0), "0");
    EXPECT_EQ(view.YOffsetsPanel()->ValueText(2), "0");
    EXPECT_EQ(view.YOffsetsPanel()->ValueText(1), platform::CFormat("%.2E", yOffset3));
    // The chooser opened in a folder that is there.
    ASSERT_FALSE(user_.chooserFolders.empty());
    EXPECT_TRUE(platform::FolderExists(user_.chooserFolders.back())) << user_.chooserFolders.back();

    // Down to one file: nothing left to align.
    SelectRows(*compare, {0, 2});
    Run([&] { Click(*compare, kIdRemoveFiles); });
    EXPECT_EQ(ListRows(*compare).size(), 1u);
    EXPECT_FALSE(Shown(*compare, kIdAutoAlign));
    EXPECT_FALSE(Shown(*compare, kIdResetAlignment));
    EXPECT_TRUE(user_.boxes.empty()) << user_.boxes.front();
}

TEST_F(CompareWindowTest, AnExportFileFollowsItsRemovalsAndStaysWholeWhenOneCannotBeDone) {
    ASSERT_TRUE(StartProgram());
    // One detection mode: an export document keeps one for all its data sets.
    const std::string run1 = Copy(kRun1), run2 = Copy(kRun2), run3 = Copy(kRun5);
    const std::string exported = platform::JoinPath(folder_, "Data/three.csv");
    {
        DataSet s1(run1), s2(run2), s3(run3);
        DataExporter exporter(nullptr);
        exporter.SetDataSets({&s1, &s2, &s3, nullptr}, 3);
        ASSERT_TRUE(exporter.WriteExportFile(exported));
    }
    user_.chooserPaths.push_back({exported});
    Run([this] { page_->Widgets().OnMenuCommand(ID_FILE_OPEN_DATA_FILE); });
    EXPECT_TRUE(user_.boxes.empty()) << user_.boxes.front();
    CTarvolinDlg* compare = page_->PartnerWindow();
    ASSERT_NE(compare, nullptr);
    // Beside the main window, which stays visible and live.
    EXPECT_TRUE(page_->PageWindow()->isVisible());
    EXPECT_TRUE(page_->Hosts().IsDeviceReaderRunning());
    ASSERT_EQ(ListRows(*compare).size(), 3u);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(compare->Graph().GetSeriesColor(k), CompareWindow::kExportColors[size_t(k)]);
    ASSERT_NE(compare->Run().DataFile(3), nullptr);
    // The export's own Y range, its highest peak inside.
    double highest = 0.0;
    for (const std::string& p : {run1, run2, run3})
        for (const FixtureRow& row : ReadFixtureRows(p)) highest = std::max(highest, row.absorbance);
    EXPECT_GE(compare->View().yMax, highest);
    EXPECT_LT(compare->View().yMin, 0.06);
    EXPECT_GT(compare->Graph().GetSeriesCount(2), 0);
    EXPECT_EQ(compare->Graph().GetSeriesCount(2), compare->Run().DataFile(3)->GetNodeCount());

    // Adjustments go into the document and its file at once.
    CompareWindow& view = compare->Compare();
    view.OffsetsPanel()->SetOffset(1, 12, 0.0);
    view.OffsetsPanel()->SetOffset(2, 30, 0.0);
    view.YScalePanel()->SetScale(2, 2.0);
    {
        DataSet reread(exported);
        ASSERT_TRUE(reread.m_loaded && reread.GetExportFile());
        EXPECT_EQ(reread.GetExportFile()->GetSampleOffset(2), 30);
        EXPECT_DOUBLE_EQ(reread.GetExportFile()->GetYGain(2), 2.0);
    }

    // A removal that cannot read its file again changes neither the window nor the file.
    const std::string moved = exported + ".away";
    std::filesystem::rename(exported, moved);
    SelectRows(*compare, {1});
    Run([&] { Click(*compare, kIdRemoveFiles); });
    ASSERT_EQ(user_.boxes.size(), 1u);
    EXPECT_EQ(user_.boxes[0].rfind("Error: Error, unable to read the export file", 0), 0u) << user_.boxes[0];
    EXPECT_EQ(ListRows(*compare).size(), 3u);
    EXPECT_FALSE(std::filesystem::exists(exported));
    std::filesystem::rename(moved, exported);
    const std::string before = ReadBytes(exported);

    // A write that fails leaves the file as it was and the window too.
    user_.boxes.clear();
    platform::SetAtomicReplaceFailureForTest(10);
    SelectRows(*compare, {1});
    Run([&] { Click(*compare, kIdRemoveFiles); });
    platform::SetAtomicReplaceFailureForTest(-1);
    ASSERT_FALSE(user_.boxes.empty());
    EXPECT_EQ(user_.boxes[0].rfind("Error: Error, unable to write export file", 0), 0u) << user_.boxes[0];
    EXPECT_EQ(ListRows(*compare).size(), 3u);
    EXPECT_EQ(ReadBytes(exported), before);

    // Removing the first: the file holds what a fresh export of the other
    // two holds, the new first data set the reference (offset 0).
    user_.boxes.clear();
    SelectRows(*compare, {0});
    Run([&] { Click(*compare, kIdRemoveFiles); });
    EXPECT_TRUE(user_.boxes.empty()) << user_.boxes.front();
    ASSERT_EQ(ListRows(*compare).size(), 2u);
    EXPECT_DOUBLE_EQ(compare->Run().DataFile(1)->GetXOffset(), 0);
    EXPECT_DOUBLE_EQ(compare->Run().DataFile(2)->GetXOffset(), 18);
    EXPECT_DOUBLE_EQ(compare->Run().DataFile(2)->GetYGain(), 2.0);
    {
        // A fresh export of the other two, given the same adjustments in
        // its own document (which rewrites its file in the same form).
        DataSet s2(run2), s3(run3);
        DataExporter exporter(nullptr);
        exporter.SetDataSets({&s2, &s3, nullptr, nullptr}, 2);
        const std::string fresh = platform::JoinPath(folder_, "Data/fresh.csv");
        ASSERT_TRUE(exporter.WriteExportFile(fresh));
        DataSet freshDocument(fresh);
        ExportFile* document = freshDocument.GetExportFile();
        ASSERT_NE(document, nullptr);
        ASSERT_TRUE(document->SetSampleOffset(18, 1));
        ASSERT_TRUE(document->SetYGain(2.0, 1));
        EXPECT_EQ(ReadBytes(exported), ReadBytes(fresh));
    }
    // Two data sets are the least an export file keeps.
    SelectRows(*compare, {1});
    Run([&] { Click(*compare, kIdRemoveFiles); });
    ASSERT_EQ(user_.boxes.size(), 1u);
    EXPECT_EQ(user_.boxes[0], ": Error, cannot have fewer than 2 files in an Exported Data Set.");
    EXPECT_EQ(ListRows(*compare).size(), 2u);
}

namespace {

// File | <item> as the user picks it: a click on "File" in the menu bar,
// then on the item in the menu that opens.
void ChooseFileMenuItem(CTarvolinDlg& page, int id) {
    QMenuBar* bar = page.PageWindow()->MenuBar();
    ASSERT_TRUE(bar && bar->isVisible());
    QAction* file = nullptr;
    for (QAction* a : bar->actions())
        if (a->menu() && a->text() == "&File") file = a;
    ASSERT_NE(file, nullptr);
    ui_events::Click(bar, bar->actionGeometry(file).center());
    QMenu* menu = file->menu();
    ASSERT_TRUE(platform::PumpEvents(5000, [menu] { return menu->isVisible(); }));
    QAction* item = nullptr;
    for (QAction* a : menu->actions())
        if (a->data().toInt() == id) item = a;
    ASSERT_TRUE(item && item->isVisible() && item->isEnabled()) << id;
    ui_events::Click(menu, menu->actionGeometry(item).center());
}

}  // namespace

TEST_F(CompareWindowTest, AnExportFileOpensOnTheDistanceAxisOfItsRowsWithItsOwnYRange) {
    ASSERT_TRUE(StartProgram());
    // Two runs exported by distance (20 to 30 mm), peaks of 0.9 and 1.4.
    const std::string exported = Copy("export_two_runs_by_distance.csv");
    user_.chooserPaths.push_back({exported});
    // The window and its panels are built and drawn under the wait cursor.
    WaitCursorWatch shows(QEvent::Show);
    Run([&] {
        ChooseFileMenuItem(*page_, ID_FILE_OPEN_DATA_FILE);
        shows.Stop();
    });
    EXPECT_TRUE(user_.boxes.empty()) << user_.boxes.front();
    CTarvolinDlg* compare = page_->PartnerWindow();
    ASSERT_NE(compare, nullptr);
    ASSERT_TRUE(GuiWait([&] { return compare->PageWindow()->isVisible(); }, 10000));
    EXPECT_GT(shows.Count(compare->PageWindow(), true), 0);
    EXPECT_EQ(shows.Count(compare->PageWindow(), false), 0);
    EXPECT_EQ(ListRows(*compare), (std::vector<std::string>{"runA, 21 samples", "runB, 21 samples"}));
    // Both runs drawn, every row at its distance.
    for (int k = 0; k < 2; ++k) {
        const DataSet* set = compare->Run().DataFile(k + 1);
        ASSERT_NE(set, nullptr);
        ASSERT_EQ(set->GetNodeCount(), 21) << k;
        EXPECT_DOUBLE_EQ(set->GetPositionAt(0), 20.0) << k;
        EXPECT_DOUBLE_EQ(set->GetPositionAt(20), 30.0) << k;
        EXPECT_EQ(compare->Graph().GetSeriesCount(k), 21) << k;
    }
    // The distance axis: position captions, the range of the rows' distances.
    EXPECT_EQ(compare->Axis().XAxisType(), XAxisKind::kPosition);
    EXPECT_FALSE(compare->Run().TimeBased());
    EXPECT_EQ(compare->PageWindow()->ControlAs<QLabel>(kIdAxisCaption)->text().toStdString(), "POSITION");
    if (auto* time = compare->PageWindow()->ControlAs<QLabel>(kIdTimeCaption); time && time->isVisible()) {
        EXPECT_NE(time->text().toStdString(), "Time (HH:MM)");
    }
    EXPECT_NEAR(compare->View().xMin, 20.0, 0.01);
    EXPECT_GE(compare->View().xMax, 29.9);
    EXPECT_LT(compare->View().xMax, 60.0);
    // Its own Y range: both peaks inside, the baseline too.
    EXPECT_GE(compare->View().yMax, 1.4);
    EXPECT_LT(compare->View().yMax, 3.0);
    EXPECT_LE(compare->View().yMin, 0.1001);  // the lowest row, 0.100012
    Shot(*compare->PageWindow(), "export_by_distance");
}

// The viewer start without any instrument: no ports, no station, no session.
TEST(CompareWithoutInstruments, TheViewerStartReachesTheCompareWindow) {
    EnsureQtApp();
    const std::string original = platform::CurrentFolder();
    const std::string dir = TestScratchDir();
    std::filesystem::copy(RESOURCES_DIR, dir,
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    platform::SetSerialConfigFolder(dir);
    platform::SetSysfsRootForTest(platform::JoinPath(dir, "no-sysfs"));
    RegisterProgramParts();
    ScopedCurrentFolder in(dir);
    platform::MakeFolders(platform::JoinPath(dir, "Data"));
    std::vector<std::string> paths;
    for (const char* name : {kRun1, kRun4}) {
        paths.push_back(platform::JoinPath(dir, std::string("Data/") + name));
        std::filesystem::copy_file(kFixtures + name, paths.back());
    }
    CompareUser user;
    user.onDialog.push_back([&](CGraphMultiDataSetsDlg& d) {
        d.AddPaths(paths);
        d.accept();
    });
    std::unique_ptr<CTarvolinDlg> page;
    {
        ModalDriver driver([&](QWidget* w) {
            if (auto* intro = qobject_cast<CIntroDlg*>(w))
                EXPECT_TRUE(PressNavButton(*intro, CNavButtons::kNext)) << "the USER page's NEXT";
            else if (qobject_cast<CBigMsgBoxDlg*>(w) || qobject_cast<CGraphMultiDataSetsDlg*>(w)) user.Answer(w);
            else if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
        });
        page = MakeGraphPage();
        page->PageWindow()->show();
        ASSERT_TRUE(platform::PumpEvents(10000, [&] { return page->Widgets().WindowSizer() && !QApplication::activeModalWidget(); }));
        EXPECT_FALSE(page->Hosts().HasSession());
        page->Widgets().ViewWithoutInstruments();
        ASSERT_TRUE(platform::PumpEvents(10000, [&] { return page->PartnerWindow() && !QApplication::activeModalWidget(); }));
    }
    CTarvolinDlg* compare = page->PartnerWindow();
    ASSERT_TRUE(compare->IsCompareMode());
    EXPECT_EQ(compare->Graph().GetSeriesCount(0), 400);
    EXPECT_EQ(compare->Graph().GetSeriesCount(1), 400);
    EXPECT_FALSE(page->Hosts().HasSession());
    compare->PageWindow()->close();
    platform::PumpEvents(50);
    EXPECT_TRUE(page->PageWindow()->isVisible());
    page.reset();
    platform::SetSysfsRootForTest("/sys");
    platform::SetSerialConfigFolder(original);
}

// Opening and closing the compare window many times frees what each built.
TEST_F(CompareWindowTest, OpensAndClosesFiftyTimes) {
    ASSERT_TRUE(StartProgram());
    const std::vector<std::string> paths = {Copy(kRun1), Copy(kRun2), Copy(kRun3)};
    for (int i = 0; i < 50; ++i) {
        CTarvolinDlg* compare = Compare(paths);
        ASSERT_NE(compare, nullptr) << i;
        compare->PageWindow()->close();
        platform::PumpEvents(5);
        ASSERT_TRUE(page_->PageWindow()->isVisible()) << i;
    }
    EXPECT_TRUE(user_.boxes.empty()) << user_.boxes.front();
}


TEST_F(CompareWindowTest, MarkersReadEveryComparedFilesRowWithItsOffsets) {
    ASSERT_TRUE(StartProgram());
    const std::vector<std::string> paths = {Copy(kRun1), Copy(kRun2), Copy(kRun5)};
    CTarvolinDlg* compare = Compare(paths);
    ASSERT_NE(compare, nullptr);
    ASSERT_TRUE(user_.boxes.empty()) << user_.boxes.front();
    ASSERT_EQ(compare->Axis().XAxisType(), XAxisKind::kPosition);
    // Eleven position labels over ten grid divisions.
    EXPECT_TRUE(compare->Graph().TenthGrid());
    CompareWindow& view = compare->Compare();
    ASSERT_NE(view.OffsetsPanel(), nullptr);

    // File 2 moved 3 samples right, file 3 one left; file 3 raised a little.
    for (int i = 0; i < 3; ++i) ClickWidget(view.OffsetsPanel()->Button(+2));
    ClickWidget(view.OffsetsPanel()->Button(-3));
    ClickWidget(view.YOffsetsPanel()->Button(+3));
    EXPECT_EQ(view.OffsetsPanel()->ValueText(1), "3");
    EXPECT_EQ(view.OffsetsPanel()->ValueText(2), "-1");
    const double yOffset3 = compare->Run().DataFile(3)->GetYOffset();
    EXPECT_GT(yOffset3, 0.0);

    // Two markers, over the first and over the second peak.
    user_.onDialog.clear();
    ClickGraph(*compare, 0.27);
    {
        ModalDriver driver([](QWidget* w) {
            if (auto* choice = qobject_cast<CAddRemoveCursorDlg*>(w)) choice->OnOK();
        });
        compare->Widgets().OnMenuCommand(ID_GRAPH_DATA_MARKERS);
        platform::PumpEvents(50);
    }
    ClickGraph(*compare, 0.58);
    platform::PumpEvents(100);
    ASSERT_EQ(compare->Markers().Count(), 2);

    struct Expect {
        int file;
        std::string name;
        double shiftSamples;
        double yOffset;
    };
    const std::vector<Expect> files = {{0, "compare_run1_single_od", 0, 0.0},
                                       {1, "compare_run2_single_od", 3, 0.0},
                                       {2, "compare_run5_single_od", -1, yOffset3}};
    std::vector<std::vector<FixtureRow>> rows;
    for (const std::string& p : paths) rows.push_back(ReadFixtureRows(p));
    for (int m = 0; m < 2; ++m) {
        SCOPED_TRACE("marker " + std::to_string(m));
        const DataMarker& marker = *compare->Markers().Marker(m);
        const DataBundle& readout = *marker.readout;
        platform::PumpEvents(5000, [&] {
            return readout.Box() && readout.Box()->isVisible() && readout.ValidSlotCount() == 3;
        });
        ASSERT_TRUE(readout.Box() && readout.Box()->isVisible())
            << "valid lines " << readout.ValidSlotCount() << ", marker at " << marker.x;
        EXPECT_EQ(readout.ValidSlotCount(), 3);
        // The lines under the title (when the box has one).
        std::vector<QString> texts = readout.Box()->LineTexts();
        ASSERT_GE(texts.size(), 3u);
        texts.erase(texts.begin(), texts.end() - 3);
        for (const Expect& f : files) {
            SCOPED_TRACE(f.name);
            // 0.2 mm a sample: the file's row under the marker, its offset taken off.
            const FixtureRow& row = RowNear(rows[size_t(f.file)], marker.x - f.shiftSamples * 0.2);
            const double value = row.absorbance + f.yOffset;
            const DataBundleSlot* slot = readout.GetSlot(f.file);
            ASSERT_TRUE(slot && slot->valid);
            EXPECT_EQ(slot->name, f.name + ", Abs A: ");
            EXPECT_NEAR(slot->value, value, 1e-9);
            EXPECT_EQ(slot->color, compare->Graph().GetSeriesColor(f.file));
            // Drawn whole, or with the file name shortened in the middle
            // where the box is too narrow for it.
            const std::string tail = ", Abs A: " + platform::CFormat("%.3G", value);
            const QString text = texts[size_t(f.file)];
            if (text.toStdString() != f.name + tail) {
                EXPECT_TRUE(text.endsWith(QString::fromStdString(tail)) && text.contains(QChar(0x2026)) &&
                            text.startsWith(QString::fromStdString(f.name.substr(0, 3))))
                    << text.toStdString();
            }
            // The panel's Value column reads the main marker.
            if (marker.isMain) {
                EXPECT_EQ(view.OffsetsPanel()->GetRowValue(f.file), std::stod(platform::CFormat("%.6G", value)));
            }
        }
        // Different peaks, different values: the marker reads its own rows.
        EXPECT_NE(readout.GetSlot(0)->value, readout.GetSlot(1)->value);
        // Under its column's point below the graph, every line whole.
        const QRect g = compare->Graph().geometry();
        const CDataBundleDlg& box = *readout.Box();
        EXPECT_LE(std::abs(box.geometry().center().x() - DataBundle::ColumnPoint(readout.Column(), g.left(), g.width())), 1);
        EXPECT_EQ(box.y(), g.bottom() + 1 + 30);
        for (const QRect& r : box.TextRects()) EXPECT_GE(r.left(), 1) << "no line cut on the left";
        EXPECT_LE(int(box.LineTexts().size()) * box.LineHeight(), box.height() - 2);
    }
    EXPECT_LT(compare->Markers().Marker(0)->readout->Column(), compare->Markers().Marker(1)->readout->Column());
    EXPECT_LT(compare->Markers().Marker(0)->readout->Box()->x(), compare->Markers().Marker(1)->readout->Box()->x());
    EXPECT_NE(compare->Markers().Marker(0)->readout->GetSlot(0)->value,
              compare->Markers().Marker(1)->readout->GetSlot(0)->value);

    // Another channel: the Value header and the panel titles follow it.
    auto* sampleA = compare->PageWindow()->ControlAs<QCheckBox>(GraphPageTraces::kBoxIds[kTraceSampleA]);
    ASSERT_NE(sampleA, nullptr);
    ClickWidget(sampleA);
    const DataBundle& main = *compare->Markers().GetActiveMarker()->readout;
    ASSERT_TRUE(platform::PumpEvents(5000, [&] {
        return main.GetSlot(0) && main.GetSlot(0)->name == "compare_run1_single_od, Sample A: ";
    }));
    EXPECT_TRUE(compare->Prefs().ShowTrace(kTraceSampleA));
    EXPECT_FALSE(compare->Prefs().ShowTrace(kTraceAbsA));
    EXPECT_EQ(view.OffsetsPanel()->GetValueHeader(), "Sample A");
    EXPECT_EQ(view.YOffsetsPanel()->Title(), "Y-Axis Offset");
    // Raw counts in the panel: three decimals.
    EXPECT_EQ(view.OffsetsPanel()->GetRowValue(0), std::stod(platform::CFormat("%.3f", main.GetSlot(0)->value)));
    auto* absA = compare->PageWindow()->ControlAs<QCheckBox>(GraphPageTraces::kBoxIds[kTraceAbsA]);
    ClickWidget(absA);
    EXPECT_EQ(view.OffsetsPanel()->GetValueHeader(), "Abs A");
    EXPECT_EQ(view.YOffsetsPanel()->Title(), "OD Offset");

    // The picture: three files, two markers with their boxes.
    GraphPageWindow& window = *compare->PageWindow();
    for (QSize screen : {QSize(1024, 768), QSize(1280, 1024)}) {
        window.resize(screen);
        window.OnSize(FSDialog::kSizeMaximized, screen.width(), screen.height());
        platform::PumpEvents(100);
        Shot(window, "compare_three_files_markers_" + std::to_string(screen.width()) + "x" +
                         std::to_string(screen.height()));
        EXPECT_TRUE(compare->Graph().TenthGrid()) << "ten grid divisions under the eleven position labels";
    }
    EXPECT_TRUE(user_.boxes.empty()) << user_.boxes.front();
}

// A file with a long name among three compared: its readout lines keep the
// box's text size and shorten the name in the middle, the rest of each line
// whole.
TEST_F(CompareWindowTest, ALongFileNameIsShortenedInTheReadoutsNotTheirText) {
    ASSERT_TRUE(StartProgram());
    const std::string longStem = "compare_run1_single_od_sucrose_10_to_50_percent_SW41_tube3_replicate_B";
    const std::string longPath = platform::JoinPath(folder_, "Data/" + longStem + ".csv");
    std::filesystem::rename(Copy(kRun1), longPath);
    const std::vector<FixtureRow> rows1 = ReadFixtureRows(longPath);

    // Two markers over the compared files; the boxes once they show three lines.
    auto compareWithMarkers = [&](const std::vector<std::string>& paths) -> CTarvolinDlg* {
        CTarvolinDlg* compare = Compare(paths);
        if (!compare) return nullptr;
        GraphPageWindow& window = *compare->PageWindow();
        window.resize(QSize(1024, 768));
        window.OnSize(FSDialog::kSizeMaximized, 1024, 768);
        platform::PumpEvents(50);
        ClickGraph(*compare, 0.27);
        user_.onDialog.clear();
        {
            ModalDriver driver([](QWidget* w) {
                if (auto* choice = qobject_cast<CAddRemoveCursorDlg*>(w)) choice->OnOK();
            });
            compare->Widgets().OnMenuCommand(ID_GRAPH_DATA_MARKERS);
            platform::PumpEvents(50);
        }
        ClickGraph(*compare, 0.58);
        platform::PumpEvents(100);
        EXPECT_EQ(compare->Markers().Count(), 2);
        EXPECT_TRUE(platform::PumpEvents(5000, [&] {
            compare->Graph().grab();
            for (int m = 0; m < compare->Markers().Count(); ++m) {
                const DataBundle& r = *compare->Markers().Marker(m)->readout;
                if (!r.Box() || !r.Box()->isVisible() || r.ValidSlotCount() != 3) return false;
            }
            return true;
        }));
        return compare;
    };

    // The size the lines take with short names.
    std::vector<double> shortPoints;
    {
        CTarvolinDlg* compare = compareWithMarkers({Copy(kRun1), Copy(kRun2), Copy(kRun5)});
        ASSERT_NE(compare, nullptr);
        for (int m = 0; m < 2; ++m) shortPoints.push_back(compare->Markers().Marker(m)->readout->Box()->LineFont().pointSizeF());
        compare->PageWindow()->close();
        platform::PumpEvents(50);
    }

    CTarvolinDlg* compare = compareWithMarkers({longPath, Copy(kRun2), Copy(kRun5)});
    ASSERT_NE(compare, nullptr);
    ASSERT_EQ(compare->Markers().Count(), 2);
    for (int m = 0; m < 2; ++m) {
        SCOPED_TRACE("marker " + std::to_string(m));
        const DataMarker& marker = *compare->Markers().Marker(m);
        const DataBundle& readout = *marker.readout;
        const CDataBundleDlg& box = *readout.Box();
        // The data stay whole; only the box shortens what it draws.
        const DataBundleSlot* first = readout.GetSlot(0);
        ASSERT_TRUE(first && first->valid);
        EXPECT_EQ(first->name, longStem + ", Abs A: ");
        EXPECT_EQ(box.LineFont().pointSizeF(), shortPoints[size_t(m)]) << "the text keeps its size";
        // The three lines (under the title, when the box has one).
        std::vector<QString> texts = box.LineTexts();
        ASSERT_GE(texts.size(), 3u);
        const std::vector<QString> lines(texts.end() - 3, texts.end());
        const QString line = lines[0];
        const QString tail = QString::fromStdString(", Abs A: " + DataBundle::BoxValueText(first->name, first->value));
        EXPECT_TRUE(line.endsWith(tail)) << line.toStdString();
        // Its name differs from the others' from "run1" on: that part stays.
        EXPECT_TRUE(line.startsWith("compare_run1")) << line.toStdString();
        EXPECT_TRUE(line.contains(QChar(0x2026))) << "shortened: " << line.toStdString();
        EXPECT_LT(line.size(), QString::fromStdString(first->name).size());
        // The other lines too: whole, or their names shortened; their values whole.
        for (int j = 1; j < 3; ++j) {
            const DataBundleSlot& slot = *readout.GetSlot(j);
            const std::string whole = slot.name + DataBundle::BoxValueText(slot.name, slot.value);
            if (lines[size_t(j)].toStdString() != whole) {
                EXPECT_TRUE(lines[size_t(j)].endsWith(QString::fromStdString(
                                ", Abs A: " + DataBundle::BoxValueText(slot.name, slot.value))) &&
                            lines[size_t(j)].contains(QChar(0x2026)))
                    << lines[size_t(j)].toStdString();
            }
        }
        // Every line fits beside its stroke.
        const QFontMetrics fm(box.LineFont());
        const int stroke = box.StrokeLength();
        for (const QString& text : texts)
            EXPECT_LE(fm.horizontalAdvance(text) + stroke + stroke / 6, box.width() - 2) << text.toStdString();
        for (const QRect& r : box.TextRects()) EXPECT_GE(r.left(), 1) << "no line cut on the left";
        // The long-named file's row under the marker.
        EXPECT_NEAR(first->value, RowNear(rows1, marker.x).absorbance, 1e-9);
    }
    Shot(*compare->PageWindow(), "compare_three_files_long_name_markers_1024x768");
    EXPECT_TRUE(user_.boxes.empty()) << user_.boxes.front();
}

TEST_F(CompareWindowTest, AnUnreadableAddedFileIsLeftOutAndTheOthersStay) {
    ASSERT_TRUE(StartProgram());
    const std::string run1 = Copy(kRun1), run2 = Copy(kRun2), run3 = Copy(kRun5);
    const std::string broken = platform::JoinPath(folder_, "Data/broken.csv");
    const std::string broken2 = platform::JoinPath(folder_, "Data/broken2.csv");
    ASSERT_TRUE(platform::AtomicReplace(broken, "not a data file\r\n"));
    ASSERT_TRUE(platform::AtomicReplace(broken2, "not a data file either\r\n"));
    CTarvolinDlg* compare = Compare({run1, run2, run3});
    ASSERT_NE(compare, nullptr);
    ClickGraph(*compare, 0.4);

    // Add File(s): the chooser brings the unreadable file as the fourth.
    user_.chooserPaths.push_back({broken});
    user_.onDialog.push_back([](CGraphMultiDataSetsDlg& d) {
        EXPECT_EQ(d.FileList()->count(), 4);
        d.accept();
    });
    Run([&] { ClickWidget(compare->PageWindow()->Control(kIdAddFiles)); });
    ASSERT_EQ(user_.boxes.size(), 1u) << ::testing::PrintToString(user_.boxes);
    EXPECT_EQ(user_.boxes[0], "Error: Error, unable to open data file #4 (" + broken + ").");
    // The three files that read stay: their rows, traces, panels and readouts.
    ASSERT_EQ(ListRows(*compare).size(), 3u);
    for (int k = 0; k < 3; ++k) EXPECT_GT(compare->Graph().GetSeriesCount(k), 0) << k;
    EXPECT_EQ(compare->Graph().GetSeriesCount(3), 0);
    EXPECT_NE(compare->Compare().OffsetsPanel(), nullptr);
    EXPECT_TRUE(Shown(*compare, kIdAutoAlign));
    EXPECT_TRUE(Shown(*compare, kIdSettingsSummary));
    ASSERT_TRUE(platform::PumpEvents(5000, [&] {
        return compare->Markers().GetActiveMarker()->readout->ValidSlotCount() == 3;
    }));

    // A choice of which no file reads leaves no compared file shown: no list
    // row, trace, panel or readout.
    user_.boxes.clear();
    user_.onDialog.push_back([&](CGraphMultiDataSetsDlg& d) {
        ChooseOnly(d, {broken, broken2});
        d.accept();
    });
    Run([&] { ClickWidget(compare->PageWindow()->Control(kIdAddFiles)); });
    ASSERT_EQ(user_.boxes.size(), 2u) << ::testing::PrintToString(user_.boxes);
    EXPECT_EQ(user_.boxes[1], "Error: Error, unable to open data file #2 (" + broken2 + ").");
    EXPECT_TRUE(ListRows(*compare).empty());
    for (int k = 0; k < 4; ++k) EXPECT_EQ(compare->Graph().GetSeriesCount(k), 0) << k;
    EXPECT_EQ(compare->Compare().OffsetsPanel(), nullptr);
    EXPECT_EQ(compare->Compare().YOffsetsPanel(), nullptr);
    EXPECT_EQ(compare->Markers().GetActiveMarker()->readout->ValidSlotCount(), 0);
    EXPECT_FALSE(Shown(*compare, kIdAutoAlign));
    EXPECT_FALSE(Shown(*compare, kIdSettingsSummary)) << "no settings of files no longer shown";

    // The next Add starts from an empty list and compares again.
    user_.boxes.clear();
    user_.chooserPaths.push_back({run2, run3});
    user_.onDialog.push_back([](CGraphMultiDataSetsDlg& d) {
        EXPECT_EQ(d.FileList()->count(), 2);
        d.accept();
    });
    Run([&] { ClickWidget(compare->PageWindow()->Control(kIdAddFiles)); });
    EXPECT_TRUE(user_.boxes.empty()) << user_.boxes.front();
    ASSERT_EQ(ListRows(*compare).size(), 2u);
    EXPECT_TRUE(compare->IsCompareMode());
    EXPECT_EQ(compare->Run().DataFile(1)->GetFileTitle(), kRun2);
    EXPECT_EQ(compare->Graph().GetSeriesCount(0), compare->Run().DataFile(1)->GetNodeCount());
    EXPECT_EQ(compare->Graph().GetSeriesCount(1), compare->Run().DataFile(2)->GetNodeCount());
    ASSERT_NE(compare->Compare().OffsetsPanel(), nullptr);
    EXPECT_TRUE(Shown(*compare, kIdAutoAlign));
    EXPECT_TRUE(Shown(*compare, kIdSettingsSummary)) << "the first compared file's settings";
    ASSERT_TRUE(platform::PumpEvents(5000, [&] {
        return compare->Markers().GetActiveMarker()->readout->ValidSlotCount() == 2;
    }));

    // File | Close Data File closes the compare window.
    Run([&] { compare->Widgets().OnMenuCommand(ID_FILE_CLOSE_DATA_FILE); });
    EXPECT_FALSE(compare->PageWindow()->isVisible());
    EXPECT_TRUE(page_->PageWindow()->isVisible());
}

TEST_F(CompareWindowTest, EachFileKeepsItsColourWhenAnotherIsRemoved) {
    ASSERT_TRUE(StartProgram());
    CTarvolinDlg* compare = Compare({Copy(kRun1), Copy(kRun2), Copy(kRun5)});
    ASSERT_NE(compare, nullptr);
    std::vector<GraphColor> colors;
    for (int k = 0; k < 3; ++k) colors.push_back(compare->Graph().GetSeriesColor(k));
    ASSERT_NE(colors[0], colors[1]);
    ASSERT_NE(colors[1], colors[2]);
    struct Case {
        int row;                    // the row removed
        std::vector<size_t> after;  // the remaining files' colours, by their first index
    };
    // First the middle file, then the first of the two left.
    for (const Case& c : {Case{1, {0, 2}}, Case{0, {2}}}) {
        SCOPED_TRACE(c.row);
        ClickListRow(*compare, c.row);
        Run([&] { ClickWidget(compare->PageWindow()->Control(kIdRemoveFiles)); });
        ASSERT_EQ(ListRows(*compare).size(), c.after.size());
        for (size_t k = 0; k < c.after.size(); ++k) {
            EXPECT_EQ(compare->Graph().GetSeriesColor(int(k)), colors[c.after[k]]) << k;
            EXPECT_EQ(compare->Graph().GetSeriesCount(int(k)), compare->Run().DataFile(int(k) + 1)->GetNodeCount());
        }
    }
    EXPECT_TRUE(user_.boxes.empty()) << user_.boxes.front();
}

TEST_F(CompareWindowTest, WindowRadiosEndAFocusZoomAndCarryTheMarkerIntoTheNewUnit) {
    ASSERT_TRUE(StartProgram());
    CTarvolinDlg* compare = Compare({Copy(kRun1), Copy(kRun2)});
    ASSERT_NE(compare, nullptr);
    ASSERT_EQ(compare->Axis().XAxisType(), XAxisKind::kPosition);
    GraphPageWindow& window = *compare->PageWindow();

    // FOCUS, then a box drawn over the middle of the graph (the press puts
    // the marker there too).
    ClickWidget(window.Control(kIdFocusButton));
    CGraph& graph = compare->Graph();
    const QPoint from(int(graph.width() * 0.3), int(graph.height() * 0.2));
    const QPoint to(int(graph.width() * 0.7), int(graph.height() * 0.8));
    ui_events::Press(&graph, from);
    ui_events::Move(&graph, to);
    ui_events::Release(&graph, to);
    platform::PumpEvents(50);
    ASSERT_TRUE(compare->View().zoomSaved);
    ASSERT_TRUE(window.Control(kIdResetButton)->isEnabled());
    const double mm = compare->Markers().MainMarkerX().value_or(-1);
    ASSERT_GT(mm, 0.0);

    struct Case {
        int radio;
        XAxisKind axisType;
        double x;  // the marker's x in the new unit: 0.2 mm a sample, numbered from 1 at 0 mm
        double tolerance;
    };
    for (const Case& c : {Case{kIdRadioNumber, XAxisKind::kSamples, mm / 0.2 + 1, 1.0},
                          Case{kIdRadioPosition, XAxisKind::kPosition, mm, 0.21}}) {
        SCOPED_TRACE(c.radio);
        ClickWidget(window.Control(c.radio));
        platform::PumpEvents(50);
        EXPECT_EQ(compare->Axis().XAxisType(), c.axisType);
        // The zoom ended as RESET ends it: nothing saved, RESET disabled.
        EXPECT_FALSE(compare->View().zoomSaved);
        EXPECT_FALSE(window.Control(kIdResetButton)->isEnabled());
        const double x = compare->Markers().MainMarkerX().value_or(-1);
        EXPECT_NEAR(x, c.x, c.tolerance);
        EXPECT_EQ(window.ControlAs<QLineEdit>(kIdCursorEdit)->text().toStdString(),
                  platform::CFormat(IsPositionAxis(c.axisType) ? "%.2f" : "%.0f", x));
        EXPECT_LE(compare->View().xMin, x);
        EXPECT_GE(compare->View().xMax, x);
    }
    EXPECT_TRUE(user_.boxes.empty()) << user_.boxes.front();
}

// Each detection mode's channels have their boxes in the compare window (the
// A/B ratio and the own fluorescence trace included, where the mode has
// them); a mouse click on each box draws that channel for every file that
// carries it, on its axis, every point inside the plot.
TEST_F(CompareWindowTest, EachModesChannelsHaveTheirBoxesAndDrawInsideThePlot) {
    ASSERT_TRUE(StartProgram());
    const std::string data = std::string(FIXTURES_DIR) + "/data/";
    const std::string run6 = "compare_run6_dual_od_fluor.csv";
    struct Case {
        const char* name;
        std::vector<std::string> files;  // compare fixtures, or data/ fixtures with their folder
        std::vector<int> boxes;          // the boxes shown, in trace order
        std::vector<int> carriers;       // per box: how many of the files draw it
    };
    const std::vector<int> dualBoxes = {kTraceSampleA, kTraceSourceA, kTraceAbsA, kTraceSampleB,
                                        kTraceSourceB, kTraceAbsB,    kTraceRatio};
    const std::vector<Case> cases = {
        {"single UV", {kRun1, kRun2}, {kTraceSampleA, kTraceSourceA, kTraceAbsA}, {2, 2, 2}},
        {"dual UV", {kRun3, data + "dual_uv_254_405.csv"}, dualBoxes, {2, 2, 2, 2, 2, 2, 2}},
        {"UV with fluorescence", {kRun4, data + "uv_fluor_230.csv"},
         {kTraceSampleA, kTraceSourceA, kTraceAbsA, kTraceSampleB}, {2, 2, 2, 2}},
        {"dual UV with fluorescence", {run6, kRun3},
         {kTraceSampleA, kTraceSourceA, kTraceAbsA, kTraceSampleB, kTraceSourceB, kTraceAbsB, kTraceFluor,
          kTraceRatio},
         {2, 2, 2, 2, 2, 2, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> paths;
        for (const std::string& f : c.files) paths.push_back(f.find('/') == std::string::npos ? Copy(f) : f);
        CTarvolinDlg* compare = Compare(paths);
        ASSERT_NE(compare, nullptr);
        ASSERT_TRUE(user_.boxes.empty()) << user_.boxes.front();
        ASSERT_TRUE(compare->IsCompareMode());
        platform::PumpEvents(50);
        GraphPageWindow& window = *compare->PageWindow();
        std::vector<int> shown;
        for (int t = 0; t < kTraceCount; ++t)
            if (Shown(*compare, GraphPageTraces::kBoxIds[t])) shown.push_back(t);
        std::vector<int> expected = c.boxes;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(shown, expected);

        CGraph& graph = compare->Graph();
        for (size_t b = 0; b < c.boxes.size(); ++b) {
            const int t = c.boxes[b];
            SCOPED_TRACE("box " + std::to_string(t));
            auto* box = window.ControlAs<QCheckBox>(GraphPageTraces::kBoxIds[t]);
            ASSERT_TRUE(box && box->isVisible() && box->isEnabled());
            // A click on the box's square, where a user ticks it.
            QStyleOptionButton option;
            option.initFrom(box);
            const QRect square = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
            if (!box->isChecked()) ui_events::Click(box, square.center());
            platform::PumpEvents(20);
            ASSERT_TRUE(box->isChecked()) << box->text().toStdString();
            for (int o = 0; o < kTraceCount; ++o) EXPECT_EQ(compare->Prefs().ShowTrace(o), o == t) << o;
            const LiveView& v = compare->View();
            // The ratio and the fluorescence trace stand on the right-hand axis.
            const bool right = t == kTraceRatio || t == kTraceFluor;
            int drawn = 0, last = -1;
            for (int k = 0; k < int(paths.size()); ++k)
                if (graph.HasSeriesData(k)) last = k;
            for (int k = 0; k < int(paths.size()); ++k) {
                if (!graph.HasSeriesData(k)) continue;
                ++drawn;
                EXPECT_EQ(graph.UsesLeftAxis(k), !right) << "file " << k;
                // Files' flat source counts lie on one line: the last drawn covers the others.
                EXPECT_GT(ExpectTraceInsidePlot(graph, k, v, right ? v.yyMin : v.yMin, right ? v.yyMax : v.yMax,
                                                "file " + std::to_string(k), k == last ? 0.3 : 0.0),
                          20);
            }
            EXPECT_EQ(drawn, c.carriers[b]);
            if (t == kTraceRatio && std::string(c.name) == "dual UV") Shot(window, "compare_dual_uv_ratio");
            if (t == kTraceAbsB && std::string(c.name) == "dual UV") Shot(window, "compare_dual_uv_abs_b");
        }
        window.close();
        platform::PumpEvents(50);
        ASSERT_TRUE(page_->PageWindow()->isVisible());
    }
}

// Each line of a compared file's readout names that file, also where its
// mode holds no value of the compared channel (the A/B ratio beside a
// single-UV and a fluorescence run).
TEST_F(CompareWindowTest, EachReadoutLineNamesItsOwnFile) {
    ASSERT_TRUE(StartProgram());
    const std::vector<std::string> paths = {Copy(kRun3), Copy(kRun1), Copy(kRun4)};
    CTarvolinDlg* compare = Compare(paths);
    ASSERT_NE(compare, nullptr);
    ASSERT_TRUE(user_.boxes.empty()) << user_.boxes.front();
    auto* ratio = compare->PageWindow()->ControlAs<QCheckBox>(GraphPageTraces::kBoxIds[kTraceRatio]);
    ASSERT_TRUE(ratio && ratio->isVisible() && ratio->isEnabled());
    QStyleOptionButton option;
    option.initFrom(ratio);
    ui_events::Click(ratio, ratio->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, ratio).center());
    platform::PumpEvents(20);
    ASSERT_TRUE(compare->Prefs().ShowTrace(kTraceRatio));
    ClickGraph(*compare, 0.4);
    const DataBundle& readout = *compare->Markers().GetActiveMarker()->readout;
    ASSERT_TRUE(platform::PumpEvents(5000, [&] {
        return readout.Box() && readout.Box()->isVisible() && readout.ValidSlotCount() == 3;
    }));
    const char* names[] = {"compare_run3_dual_od, AbsA/AbsB: ", "compare_run1_single_od: ", "compare_run4_od_fluor: "};
    for (int k = 0; k < 3; ++k) {
        const DataBundleSlot* slot = readout.GetSlot(k);
        ASSERT_NE(slot, nullptr) << k;
        EXPECT_EQ(slot->name, names[k]) << k;
    }
    Shot(*compare->PageWindow(), "compare_readout_names");
}

// PRINT GRAPH of a compare window whose second file was moved back by
// presses of its "-" and raised by one press of its O.D. offset "+": each
// cell of the printed table stands in its own column, and the O.D. offset
// prints as the panel shows it, not rounded to "0".
TEST_F(CompareWindowTest, ThePrintedTableShowsEachFilesOffsetsInTheirOwnColumns) {
    ASSERT_TRUE(StartProgram());
    CTarvolinDlg* compare = Compare({Copy(kRun1), Copy(kRun2)});
    ASSERT_NE(compare, nullptr);
    CompareWindow& view = compare->Compare();
    platform::PumpEvents(100);
    // Press by press, past a hundred samples back.
    QPushButton* back = view.OffsetsPanel()->Button(-2);
    ASSERT_NE(back, nullptr);
    for (int press = 0; press < 130 && compare->Run().DataFile(2)->GetXOffset() > -100; ++press)
        ASSERT_NO_FATAL_FAILURE(ClickWidget(back));
    const double xOffset = compare->Run().DataFile(2)->GetXOffset();
    ASSERT_LE(xOffset, -100);
    ASSERT_NO_FATAL_FAILURE(ClickWidget(view.YOffsetsPanel()->Button(+2)));
    const double yOffset = compare->Run().DataFile(2)->GetYOffset();
    ASSERT_GT(yOffset, 0.0);
    ASSERT_LT(yOffset, 0.5);
    const std::string yText = view.YOffsetsPanel()->ValueText(1);
    EXPECT_EQ(yText, platform::CFormat("%.2E", yOffset));

    const std::string dir = platform::JoinPath(TEST_OUTPUT_DIR, "compare");
    platform::MakeFolders(dir);
    for (QPageLayout::Orientation orientation : {QPageLayout::Landscape, QPageLayout::Portrait}) {
        const std::string name = orientation == QPageLayout::Landscape ? "landscape" : "portrait";
        SCOPED_TRACE(name);
        const std::string pdf = platform::JoinPath(dir, "compare_table_" + name + ".pdf");
        std::filesystem::remove(pdf);
        compare->Print().SetPrinterChooser(PdfPrinter(pdf, orientation, QPageSize::A4));
        Run([&] { ClickWidget(compare->PageWindow()->ControlAs<QPushButton>(kIdPrintGraph)); });
        EXPECT_TRUE(user_.boxes.empty()) << ::testing::PrintToString(user_.boxes);
        ASSERT_TRUE(std::filesystem::exists(pdf));
        const PdfPage page = ReadPdfWords(pdf);
        // Each file's row: its X offset, X scale, O.D. offset and Y scale.
        const std::string shifted = platform::CFormat("%.0f", xOffset);
        EXPECT_NE(LineWith(page, shifted).find(shifted + " samples 1.000 " + yText + " 1.00"), std::string::npos)
            << LineWith(page, shifted) << "\n" << PageText(page);
        EXPECT_NE(LineWith(page, "0").find("0 samples 1.000 0 1.00"), std::string::npos)
            << LineWith(page, "0") << "\n" << PageText(page);
        for (const std::string& clash : InkClashes(page)) ADD_FAILURE() << clash;
        // The whole table lies on the page, its time column too.
        for (const PdfWord& w : page.words)
            EXPECT_LE(w.xMax, page.width) << "\"" << w.text << "\" runs off the page";
        QProcess picture;
        picture.start("pdftoppm", {"-png", "-r", "80", "-singlefile", QString::fromStdString(pdf),
                                   QString::fromStdString(platform::JoinPath(dir, "compare_table_" + name))});
        EXPECT_TRUE(picture.waitForFinished(30000));
    }
}

// PRINT GRAPH of compared files under long names, on Letter and A4 in both
// orientations: the titles down from the top of the page stand apart, no
// colour stroke crosses one, and every word lies on the page, the marker's
// legend under the plot too.
TEST_F(CompareWindowTest, ThePrintedTitlesStandApartAndEveryWordOnEveryPaper) {
    ASSERT_TRUE(StartProgram());
    const std::string first = platform::JoinPath(folder_, "dual_uv_254_405_sucrose_gradient_second_replicate.csv");
    const std::string second = platform::JoinPath(folder_, "layout01_distance_dual_od_after_rinse_and_dry.csv");
    std::filesystem::copy_file(std::string(FIXTURES_DIR) + "/data/dual_uv_254_405.csv", first,
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(std::string(FIXTURES_DIR) + "/data/layout01_distance_dual_od.csv", second,
                               std::filesystem::copy_options::overwrite_existing);
    CTarvolinDlg* compare = Compare({first, second});
    ASSERT_NE(compare, nullptr);
    platform::PumpEvents(100);
    const std::string dir = platform::JoinPath(TEST_OUTPUT_DIR, "compare");
    platform::MakeFolders(dir);
    const std::vector<std::string> titles = {"dual_uv_254_405_sucrose_gradient_second_replicate",
                                             "layout01_distance_dual_od_after_rinse_and_dry"};
    for (const PrintPaper& p : kPrintPapers) {
        SCOPED_TRACE(p.name);
        const std::string pdf = platform::JoinPath(dir, std::string("compare_titles_") + p.name + ".pdf");
        std::filesystem::remove(pdf);
        compare->Print().SetPrinterChooser(PdfPrinter(pdf, p.orientation, p.size));
        Run([&] { ClickWidget(compare->PageWindow()->ControlAs<QPushButton>(kIdPrintGraph)); });
        EXPECT_TRUE(user_.boxes.empty()) << ::testing::PrintToString(user_.boxes);
        ASSERT_TRUE(std::filesystem::exists(pdf));
        const PdfPage page = ReadPdfWords(pdf);
        for (const PdfWord& w : page.words)
            EXPECT_TRUE(w.xMin >= 0 && w.yMin >= 0 && w.xMax <= page.width && w.yMax <= page.height)
                << "\"" << w.text << "\" leaves the page";
        for (const std::string& clash : InkClashes(page)) ADD_FAILURE() << clash;
        const std::vector<std::string> phrases = Phrases(page);
        for (const std::string& title : titles)
            EXPECT_NE(std::find(phrases.begin(), phrases.end(), title), phrases.end())
                << title << "\n" << ::testing::PrintToString(phrases);
        // Each title's colour stroke stands left of every title, clear of its ink.
        const QImage image = PdfPicture(pdf, 150, platform::JoinPath(dir, std::string("compare_titles_ink_") + p.name));
        ASSERT_FALSE(image.isNull());
        const double dots = 150.0 / 72.0;
        for (const PdfWord& w : page.words) {
            if (std::find(titles.begin(), titles.end(), w.text) == titles.end()) continue;
            int coloured = 0;
            for (int y = int(w.yMin * dots) + 1; y < int(w.yMax * dots) - 1; ++y)
                for (int x = int(w.xMin * dots); x < int(w.xMax * dots) && x < image.width(); ++x) {
                    const QColor ink(image.pixel(x, y));
                    coloured += ink.saturation() > 100;
                }
            EXPECT_EQ(coloured, 0) << "a colour stroke over \"" << w.text << "\"";
        }
        QProcess picture;
        picture.start("pdftoppm", {"-png", "-r", "60", "-singlefile", QString::fromStdString(pdf),
                                   QString::fromStdString(platform::JoinPath(dir, std::string("compare_titles_") + p.name))});
        EXPECT_TRUE(picture.waitForFinished(30000));
    }
}

// Time-based files compared: the HH:MM edit shows the time the longest file's
// rows span, from its own first and last times, on the volume axis it opens
// on and on the time axis the "number" radio brings.
TEST_F(CompareWindowTest, TimeBasedFilesShowTheTimeTheirRowsSpan) {
    ASSERT_TRUE(StartProgram());
    const std::string folder = platform::JoinPath(folder_, "Data");
    platform::MakeFolders(folder);
    struct Case {
        std::vector<const char*> files;
        const char* hhmm;
    } cases[] = {
        // 0 .. 40 s and 0 .. 3725.5 s: the longer, 1 h 2 min.
        {{"time_rows_far_apart.csv", "layout09_time_single_od.csv"}, "01:02"},
        // 100 .. 200 s and 0 .. 40 s: the 100 s of the first (to the nearest
        // minute), not its last time of 200 s.
        {{"layout16_time_dual_fluor.csv", "time_rows_far_apart.csv"}, "00:02"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.files[0]);
        std::vector<std::string> paths;
        for (const char* n : c.files) {
            const std::string to = platform::JoinPath(folder, n);
            std::filesystem::copy_file(std::string(FIXTURES_DIR) + "/data/" + n, to,
                                       std::filesystem::copy_options::overwrite_existing);
            paths.push_back(to);
        }
        CTarvolinDlg* compare = Compare(paths);
        ASSERT_NE(compare, nullptr);
        platform::PumpEvents(300);
        auto* count = compare->PageWindow()->ControlAs<QLineEdit>(kIdWindowCount);
        ASSERT_NE(count, nullptr);
        EXPECT_TRUE(IsPositionAxis(compare->Axis().XAxisType()));
        EXPECT_EQ(count->text().toStdString(), c.hhmm) << "on the volume axis";
        auto* radio = compare->PageWindow()->ControlAs<QAbstractButton>(kIdRadioNumber);
        ASSERT_TRUE(radio && radio->isVisible() && radio->isEnabled());
        ui_events::Click(radio, QPoint(6, radio->height() / 2));
        platform::PumpEvents(300);
        ASSERT_FALSE(IsPositionAxis(compare->Axis().XAxisType()));
        EXPECT_EQ(count->text().toStdString(), c.hhmm) << "on the time axis";
        Run([&] { compare->PageWindow()->close(); });
        platform::PumpEvents(200);
    }
}

// Compared files whose shown channel holds one value (a channel without
// light, all zeros): the range edits name the range the traces are drawn
// in, the ends of the labels beside them, not "0.000" twice.
TEST_F(CompareWindowTest, AFlatComparedChannelHasTheRangeItIsDrawnIn) {
    ASSERT_TRUE(StartProgram());
    // Abs A (column 5) of a dual-UV run set to 0 or to 1.5 in every row.
    auto place = [&](const char* as, const char* value) {
        std::string text;
        EXPECT_TRUE(platform::ReadFileBytes(std::string(FIXTURES_DIR) + "/data/dual_uv_254_405.csv", text));
        std::string out = text.substr(0, text.find('\n', text.find('\n', text.find("Data Columns:")) + 1) + 1);
        for (size_t at = out.size(); at < text.size();) {
            size_t end = text.find('\n', at);
            if (end == std::string::npos) end = text.size();
            std::string row = text.substr(at, end - at);
            size_t from = 0;
            for (int c = 0; c < 5; ++c) from = row.find(',', from) + 1;
            row.replace(from, row.find(',', from) - from, std::string(" ") + value);
            out += row + "\n";
            at = end + 1;
        }
        const std::string path = platform::JoinPath(folder_, as);
        EXPECT_TRUE(platform::AtomicReplace(path, out));
        return path;
    };
    struct Case {
        const char* value;
        const char *min, *max;  // the edits
        std::vector<std::string> ticks;
    } cases[] = {
        {"0.000000", "-0.5", "0.5", {"-0.500", "-0.250", "0.000", "0.250", "0.500"}},
        {"1.500000", "1.400", "1.600", {"1.400", "1.450", "1.500", "1.550", "1.600"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        CTarvolinDlg* compare = Compare({place("flatA.csv", c.value), place("flatB.csv", c.value)});
        ASSERT_NE(compare, nullptr);
        platform::PumpEvents(300);
        ASSERT_TRUE(compare->Prefs().ShowTrace(kTraceAbsA));
        auto* min = compare->PageWindow()->ControlAs<QLineEdit>(kIdYMin);
        auto* max = compare->PageWindow()->ControlAs<QLineEdit>(kIdYMax);
        ASSERT_TRUE(min && max && min->isVisible() && max->isVisible());
        EXPECT_EQ(min->text().toStdString(), c.min);
        EXPECT_EQ(max->text().toStdString(), c.max);
        EXPECT_EQ(compare->Axes().TickTexts(GraphPageAxes::TickSet::kY), c.ticks);
        Run([&] { compare->PageWindow()->close(); });
        platform::PumpEvents(200);
    }
}

// Compared files one of which had its channel dark (0 in every row): the
// marker's legend has a line for every file, the dark one's reading 0, in
// its box on the screen and in the printed legend, wherever the dark file
// stands in the list.
TEST_F(CompareWindowTest, ADarkFileHasItsLegendLineOnScreenAndInPrint) {
    ASSERT_TRUE(StartProgram());
    const std::string dir = platform::JoinPath(TEST_OUTPUT_DIR, "compare");
    platform::MakeFolders(dir);
    const std::vector<std::vector<const char*>> orders = {
        {kRun1, kDark, kRun2}, {kDark, kRun1}, {kRun2, kRun5, kDark}, {kRun1, kRun2, kRun5, kDark}};
    for (const std::vector<const char*>& order : orders) {
        std::vector<std::string> paths, stems;
        for (const char* name : order) {
            paths.push_back(Copy(name));
            stems.push_back(std::string(name).substr(0, std::string(name).find('.')));
        }
        SCOPED_TRACE(stems.front() + " first of " + std::to_string(stems.size()));
        CTarvolinDlg* compare = Compare(paths);
        ASSERT_NE(compare, nullptr);
        ASSERT_TRUE(user_.boxes.empty()) << ::testing::PrintToString(user_.boxes);
        platform::PumpEvents(100);
        ASSERT_TRUE(compare->Prefs().ShowTrace(kTraceAbsA));
        ClickGraph(*compare, 0.4);
        const DataBundle& readout = *compare->Markers().GetActiveMarker()->readout;
        platform::PumpEvents(5000, [&] {
            return readout.Box() && readout.Box()->isVisible() &&
                   readout.Box()->LineTexts().size() >= stems.size();
        });
        ASSERT_TRUE(readout.Box() && readout.Box()->isVisible());
        // On the screen: each file's line, in the order of the list.
        std::vector<QString> lines = readout.Box()->LineTexts();
        ASSERT_GE(lines.size(), stems.size()) << ::testing::PrintToString(lines);
        lines.erase(lines.begin(), lines.end() - std::ptrdiff_t(stems.size()));
        for (size_t k = 0; k < stems.size(); ++k) {
            EXPECT_TRUE(lines[k].startsWith(QString::fromStdString(stems[k].substr(0, 3))) &&
                        lines[k].contains(", Abs A: "))
                << k << ": " << lines[k].toStdString();
            if (stems[k] == "compare_run7_single_od_dark")
                EXPECT_TRUE(lines[k].endsWith(", Abs A: 0")) << lines[k].toStdString();
        }
        Shot(*compare->PageWindow(), "compare_dark_file_" + stems.front());

        // In print: the same lines under the plot.
        const std::string pdf = platform::JoinPath(dir, "compare_dark_file_" + stems.front() + ".pdf");
        std::filesystem::remove(pdf);
        compare->Print().SetPrinterChooser(PdfPrinter(pdf, QPageLayout::Landscape));
        Run([&] { ClickWidget(compare->PageWindow()->ControlAs<QPushButton>(kIdPrintGraph)); });
        EXPECT_TRUE(user_.boxes.empty()) << ::testing::PrintToString(user_.boxes);
        ASSERT_TRUE(std::filesystem::exists(pdf));
        const PdfPage page = ReadPdfWords(pdf);
        for (const std::string& stem : stems) {
            const std::string line = LineWith(page, stem + ",");
            EXPECT_NE(line.find(stem + ", Abs A: "), std::string::npos)
                << stem << " has no legend line: " << PageText(page);
            if (stem == "compare_run7_single_od_dark")
                EXPECT_NE(line.find(stem + ", Abs A: 0"), std::string::npos) << line;
        }
        Run([&] { compare->PageWindow()->close(); });
        platform::PumpEvents(200);
    }
}
