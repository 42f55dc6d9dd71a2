// The GRAPH page as the program builds it, with an opened data file and
// data markers placed by clicks, at every window size it offers (the three
// presets, maximized on common screens, its restore size): every readout box
// stands under its column's point in the markers' order, covers no control
// (the run-settings summary included) and no other box, every line of it
// fits the box, the summary covers no control either, and every text of the
// page fits its control; a box dragged sideways with the mouse takes a free
// column. Screenshots go to test-output/markers/.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/composition_root.h"
#include "data/data_set.h"
#include "graph/graph.h"
#include "graphpage/files/data_file_viewer.h"
#include "graphpage/graph_page_ids.h"
#include "graphpage/markers/data_marker_dialogs.h"
#include "graphpage/markers/data_markers.h"
#include "graphpage/graph_page_template.h"
#include "graphpage/graph_page_widgets.h"
#include "graphpage/graph_page_window.h"
#include "graphpage/plot/live_axis.h"
#include "graphpage/plot/live_display.h"
#include "graphpage/prefs_store.h"
#include "graphpage/run_state.h"
#include "graphpage/tarvolin_dlg.h"
#include "platform/dialog_units.h"
#include "platform/file_system.h"
#include "platform/modal.h"
#include "platform/serial_ports_file.h"
#include "platform/text_file.h"
#include "shell/big_msg_box_dlg.h"
#include "shell/window_sizer.h"
#include "tests/support/current_folder.h"
#include "tests/support/layout_check.h"
#include "tests/support/modal_driver.h"
#include "tests/support/qt_app.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/ui_events.h"

using namespace platform;

namespace {

// A data file's rows as the file holds them: position and Abs A.
struct FileRow {
    double position = 0.0;
    double absA = 0.0;
};

std::vector<FileRow> ReadFileRows(const std::string& path) {
    std::vector<FileRow> rows;
    std::string text;
    EXPECT_TRUE(ReadFileBytes(path, text)) << path;
    const size_t columns = text.find("Data Columns:");
    EXPECT_NE(columns, std::string::npos) << path;
    size_t at = text.find('\n', text.find('\n', columns) + 1) + 1;
    while (at > 0 && at < text.size()) {
        const size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? text.size() : end + 1;
        double sampleA = 0, sourceA = 0, sampleB = 0, sourceB = 0;
        FileRow row;
        if (std::sscanf(line.c_str(), "%lf, %lf, %lf, %lf, %lf, %lf", &sampleA, &sourceA, &sampleB, &sourceB,
                        &row.position, &row.absA) == 6)
            rows.push_back(row);
    }
    return rows;
}

// The row a marker at x reads: the nearer of the two rows around it, the
// later one when x lies halfway.
const FileRow& RowAt(const std::vector<FileRow>& rows, double x) {
    size_t best = 0;
    for (size_t i = 1; i < rows.size(); ++i)
        if (std::fabs(rows[i].position - x) <= std::fabs(rows[best].position - x)) best = i;
    return rows[best];
}

// The GRAPH page as the program builds it, in a folder of its own, every box
// it opens answered.
class MarkersScreenshot : public ::testing::Test {
protected:
    void ShowPage() {
        EnsureQtApp();
        QApplication::setFont(DialogUnits().Font());
        const std::string dir = TestScratchDir();
        ASSERT_TRUE(CopyFile(JoinPath(RESOURCES_DIR, "prefs.cfg"), JoinPath(dir, "prefs.cfg"), true));
        SetSerialConfigFolder(dir);
        SetSysfsRootForTest(JoinPath(dir, "no-sysfs"));
        RegisterProgramParts();
        in_.emplace(dir);
        driver_.emplace([](QWidget* w) {
            if (auto* box = qobject_cast<CBigMsgBoxDlg*>(w)) box->FirstButton()->click();
            else if (auto* choice = qobject_cast<CAddRemoveCursorDlg*>(w)) choice->OnOK();
            else w->close();
        });
        page_ = MakeGraphPage();
        page_->PageWindow()->show();
        ASSERT_TRUE(
            PumpEvents(10000, [&] { return page_->Widgets().WindowSizer() && !QApplication::activeModalWidget(); }));
    }

    void TearDown() override {
        if (page_) page_->PageWindow()->hide();
        SetSysfsRootForTest({});
    }

    // Torn down in reverse: the page, the box answers, then the folder.
    std::optional<ScopedCurrentFolder> in_;
    std::optional<ModalDriver> driver_;
    std::unique_ptr<CTarvolinDlg> page_;
};

}  // namespace

TEST_F(MarkersScreenshot, FourMarkersWithTheirBoxesAtEverySize) {
    ASSERT_NO_FATAL_FAILURE(ShowPage());
    CTarvolinDlg* page = page_.get();
    GraphPageWindow& window = *page->PageWindow();

    // A file with positions, opened through File | Open.
    const std::string file = JoinPath(FIXTURES_DIR, "data/layout01_distance_dual_od.csv");
    ASSERT_TRUE(page->Viewer().OpenDataFile(file));
    const std::vector<FileRow> rows = ReadFileRows(file);
    ASSERT_EQ(rows.size(), 4u);
    // The file opened with its mode's default traces; then four lines' worth.
    page->Prefs().ClearShowTraces();
    for (int t : {kTraceAbsA, kTraceSampleB, kTraceAbsB, kTraceRatio}) page->Prefs().SetShowTrace(size_t(t), true);
    ASSERT_EQ(page->Axis().XAxisType(), XAxisKind::kPosition);

    CGraph& graph = page->Graph();
    auto click = [&](double share) {
        ui_events::Click(&graph, QPoint(int(graph.width() * share), graph.height() / 2));
    };
    // Right to left: each new marker comes before the others in x, and every
    // box must still carry its own marker's title.
    click(0.88);
    for (double share : {0.63, 0.37, 0.12}) {
        page->Widgets().OnMenuCommand(ID_GRAPH_DATA_MARKERS);
        click(share);
    }
    ASSERT_EQ(page->Markers().Count(), 4);

    const std::string shots = JoinPath(TEST_OUTPUT_DIR, "markers");
    MakeFolders(shots);
    std::vector<std::string> problems;
    std::map<std::string, int> textHeights;  // the readout lines' capital height by size
    auto check = [&](const std::string& name) {
        SCOPED_TRACE(name);
        // A marker's title comes from the graph's paint and reaches its box
        // one event later: paint, let the boxes follow, then take the picture.
        window.grab();
        PumpEvents(5000, [&] {
            for (int i = 0; i < 4; ++i) {
                const DataBundle& readout = *page->Markers().Marker(i)->readout;
                if (!readout.Box() || int(readout.Box()->LineTexts().size()) != readout.ValidSlotCount() + 1)
                    return false;
            }
            return true;
        });
        PumpEvents(50);
        ASSERT_TRUE(window.grab().save(QString::fromStdString(JoinPath(shots, "graph_four_markers_" + name + ".png"))));
        for (const std::string& p : layout_check::LayoutProblems(window, name)) problems.push_back(p);
        std::vector<const QWidget*> boxes;
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE("marker " + std::to_string(i));
            const DataBundle& readout = *page->Markers().Marker(i)->readout;
            const CDataBundleDlg* box = readout.Box();
            ASSERT_NE(box, nullptr);
            EXPECT_TRUE(box->isVisible());
            // The title names the row whose values the box shows.
            const double x = page->Markers().Marker(i)->x;
            EXPECT_EQ(readout.Title(), QString::asprintf("Cursor: %.2f mm", RowAt(rows, x).position))
                << "for the marker at " << x;
            // Under its own column's point, 30 pixels below the graph, in
            // the markers' order (four markers take the four columns).
            const QRect g = graph.geometry();
            EXPECT_EQ(readout.Column(), i);
            const int point = DataBundle::ColumnPoint(readout.Column(), g.left(), g.width());
            EXPECT_EQ(readout.BoxLeft(), point);
            EXPECT_LE(std::abs(box->geometry().center().x() - point), 1) << "centred on its column point";
            EXPECT_EQ(box->y(), g.bottom() + 1 + 30) << "below the graph";
            // As large as the page against its first window size: at the
            // three window sizes their own sizes, larger on a large screen.
            EXPECT_EQ(box->size(), DataBundle::BoxSize(readout.ValidSlotCount(), page->Markers().ReadoutScale()));
            if (name.rfind("preset", 0) == 0) {
                EXPECT_EQ(box->size(), DataBundle::BoxSize(readout.ValidSlotCount(),
                                                           page->Widgets().WindowSizer()->GetSizeIndex()));
            }
            textHeights[name] = std::max(textHeights[name], QFontMetrics(box->LineFont()).ascent());
            if (!boxes.empty()) {
                EXPECT_GT(box->x(), boxes.back()->x()) << "in the markers' order";
            }
            // The title and the lines end on one right edge.
            const std::vector<QRect> rects = box->TextRects();
            for (const QRect& r : rects) EXPECT_EQ(r.right(), rects.front().right());
            for (const QWidget* other : boxes)
                EXPECT_FALSE(other->geometry().intersects(box->geometry())) << "boxes do not overlap";
            boxes.push_back(box);
            // Every line (and the title) fits the box beside its stroke.
            const QFontMetrics fm(box->LineFont());
            const std::vector<QString> texts = box->LineTexts();
            EXPECT_EQ(int(texts.size()), readout.ValidSlotCount() + 1) << "the title and every valid line";
            EXPECT_GE(readout.ValidSlotCount(), 4);
            const int stroke = box->StrokeLength();
            for (const QString& text : texts)
                EXPECT_LE(fm.horizontalAdvance(text) + stroke + stroke / 6, box->width() - 2) << text.toStdString();
            EXPECT_LE(int(texts.size()) * box->LineHeight(), box->height() - 2) << "every line inside the box";
            EXPECT_LE(fm.height(), box->LineHeight() + 2) << "the font fits its line";
            EXPECT_GE(fm.height(), 6) << "readable";
        }
        // The boxes and the run-settings summary share the band under the
        // graph: neither covers the other nor any other control.
        const QWidget* summary = window.Control(kIdSettingsSummary);
        ASSERT_NE(summary, nullptr);
        EXPECT_TRUE(summary->isVisible()) << "the opened file's settings";
        std::vector<const QWidget*> floating = boxes;
        floating.push_back(summary);
        for (const std::string& p : layout_check::OverlapProblems(window, floating, name)) problems.push_back(p);
    };
    const QSize restore = window.InitialClientRect().size();
    for (int index : {0, 1, 2}) {
        page->Widgets().WindowSizer()->SetSize(index);
        check("preset" + std::to_string(index) + "_" + std::to_string(CWindowSizer::PresetWidth(index)) + "x" +
              std::to_string(CWindowSizer::PresetHeight(index)));
    }
    for (QSize screen : {QSize(1024, 768), QSize(1280, 1024), QSize(1366, 768), QSize(1920, 1080)}) {
        window.resize(screen);
        window.OnSize(FSDialog::kSizeMaximized, screen.width(), screen.height());
        check("screen_" + std::to_string(screen.width()) + "x" + std::to_string(screen.height()));
    }
    window.resize(restore);
    check("restore");
    // The readout text grows with the screen as the page's own texts do.
    EXPECT_GT(textHeights["screen_1920x1080"], textHeights["screen_1024x768"]);
    EXPECT_GE(textHeights["screen_1920x1080"], 11) << "readable on a large screen";
    EXPECT_GE(textHeights["screen_1024x768"], 7);
    std::string all;
    for (const std::string& p : problems) all += p + "\n";
    EXPECT_TRUE(problems.empty()) << problems.size() << " problems:\n" << all;
}

// Markers put between the file's rows, by clicks and by the arrow keys:
// each box's title names the row whose values its lines show.
TEST_F(MarkersScreenshot, TheTitleNamesTheRowTheBoxReads) {
    ASSERT_NO_FATAL_FAILURE(ShowPage());
    CTarvolinDlg* page = page_.get();
    GraphPageWindow& window = *page->PageWindow();
    const std::string file = JoinPath(FIXTURES_DIR, "data/layout01_distance_dual_od.csv");
    ASSERT_TRUE(page->Viewer().OpenDataFile(file));
    const std::vector<FileRow> rows = ReadFileRows(file);
    ASSERT_EQ(rows.size(), 4u);
    page->Prefs().ClearShowTraces();
    page->Prefs().SetShowTrace(size_t(kTraceAbsA), true);
    ASSERT_EQ(page->Axis().XAxisType(), XAxisKind::kPosition);

    CGraph& graph = page->Graph();
    // A click on the graph where the axis has this x.
    auto clickAt = [&](double x) {
        const LiveView& v = page->View();
        ui_events::Click(&graph, QPoint(int((x - v.xMin) / (v.xMax - v.xMin) * graph.width() + 0.5), graph.height() / 2));
    };
    // Once the box shows the lines and the graph titled it: its title and
    // its Abs A line both come from the row the marker reads.
    auto check = [&](int i, const std::string& how) {
        SCOPED_TRACE(how + ", marker " + std::to_string(i));
        const DataMarker& marker = *page->Markers().Marker(i);
        const DataBundle& readout = *marker.readout;
        const FileRow& row = RowAt(rows, marker.x);
        const QString title = QString::asprintf("Cursor: %.2f mm", row.position);
        graph.grab();
        EXPECT_TRUE(PumpEvents(5000, [&] {
            graph.grab();
            return readout.Box() && readout.Box()->isVisible() && readout.Title() == title &&
                   !readout.Box()->LineTexts().empty() && readout.Box()->LineTexts().front() == title;
        })) << readout.Title().toStdString() << " for the marker at " << marker.x << ", row at " << row.position;
        const DataBundleSlot* line = readout.GetSlot(2);
        ASSERT_TRUE(line && line->valid);
        EXPECT_EQ(line->name, "Abs A: ");
        EXPECT_DOUBLE_EQ(line->value, row.absA) << "the values are that row's";
        ASSERT_NE(readout.Box(), nullptr);
        const std::vector<QString> texts = readout.Box()->LineTexts();
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(texts.front().toStdString(), title.toStdString()) << "the box draws the title it holds";
    };

    // Between the first two rows, nearer the first; then nearer the second.
    clickAt(10.09);
    ASSERT_EQ(page->Markers().Count(), 1);
    EXPECT_GT(std::fabs(page->Markers().Marker(0)->x - 10.0), 0.03) << "the click put the marker between rows";
    check(0, "clicked at 10.09");
    clickAt(10.20);
    EXPECT_GT(std::fabs(page->Markers().Marker(0)->x - 10.25), 0.02);
    check(0, "clicked at 10.20");

    // A second marker between the last two rows.
    page->Widgets().OnMenuCommand(ID_GRAPH_DATA_MARKERS);
    clickAt(10.56);
    ASSERT_EQ(page->Markers().Count(), 2);
    for (int i = 0; i < 2; ++i) check(i, "two markers");
    const std::string shots = JoinPath(TEST_OUTPUT_DIR, "markers");
    MakeFolders(shots);
    ASSERT_TRUE(window.grab().save(QString::fromStdString(JoinPath(shots, "graph_two_markers_row_titles.png"))));

    // The arrow keys, typed to the control with the focus, step the main
    // marker from row to row.
    auto typeArrow = [&](Qt::Key key) {
        window.activateWindow();
        QWidget* focus = QApplication::focusWidget();
        if (!focus || !(focus == &window || window.isAncestorOf(focus))) focus = &window;
        ui_events::KeyDown(focus, key);
        ui_events::KeyUp(focus, key);
        PumpEvents(20);
    };
    const int main = page->Markers().ActiveIndex();
    typeArrow(Qt::Key_Right);
    check(main, "Right arrow");
    typeArrow(Qt::Key_Left);
    typeArrow(Qt::Key_Left);
    check(main, "Left arrow twice");
}

// Three markers placed by clicks leave column 3 free: a box pressed and
// pulled sideways with the mouse goes there, at every screen size; pulled
// onto a column another box holds, it goes back to its own.
TEST_F(MarkersScreenshot, ABoxDraggedSidewaysTakesAFreeColumn) {
    ASSERT_NO_FATAL_FAILURE(ShowPage());
    CTarvolinDlg* page = page_.get();
    GraphPageWindow& window = *page->PageWindow();
    ASSERT_TRUE(page->Viewer().OpenDataFile(JoinPath(FIXTURES_DIR, "data/layout01_distance_dual_od.csv")));
    page->Prefs().ClearShowTraces();
    for (int t : {kTraceAbsA, kTraceSampleB, kTraceAbsB, kTraceRatio}) page->Prefs().SetShowTrace(size_t(t), true);

    CGraph& graph = page->Graph();
    auto click = [&](double share) {
        ui_events::Click(&graph, QPoint(int(graph.width() * share), graph.height() / 2));
    };
    click(0.12);
    for (double share : {0.63, 0.37}) {
        page->Widgets().OnMenuCommand(ID_GRAPH_DATA_MARKERS);
        click(share);
    }
    ASSERT_EQ(page->Markers().Count(), 3);
    const DataBundle& first = *page->Markers().Marker(0)->readout;
    auto shown = [&] {
        for (int i = 0; i < 3; ++i) {
            const DataBundle& r = *page->Markers().Marker(i)->readout;
            if (!r.Box() || !r.Box()->isVisible() || r.Title().isEmpty()) return false;
        }
        return true;
    };
    auto point = [&](int column) {
        const QRect g = graph.geometry();
        return DataBundle::ColumnPoint(column, g.left(), g.width());
    };
    for (QSize screen : {QSize(1024, 768), QSize(1280, 1024), QSize(1920, 1080)}) {
        const std::string name = std::to_string(screen.width()) + "x" + std::to_string(screen.height());
        SCOPED_TRACE(name);
        window.resize(screen);
        window.OnSize(FSDialog::kSizeMaximized, screen.width(), screen.height());
        window.grab();
        ASSERT_TRUE(PumpEvents(5000, shown));
        PumpEvents(50);
        for (int i = 0; i < 3; ++i) page->Markers().Marker(i)->readout->Box()->grab();
        // Columns 0, 1 and 2 under the markers, left to right.
        for (int i = 0; i < 3; ++i) {
            const DataBundle& r = *page->Markers().Marker(i)->readout;
            EXPECT_EQ(r.Column(), i);
            EXPECT_LE(std::abs(r.Box()->geometry().center().x() - point(i)), 1) << "marker " << i;
        }
        // Pressed in its middle, pulled to column 3's point, let go: the
        // pointer's place goes to the box in its own coordinates.
        auto drag = [&](int toX, int upBy) {
            CDataBundleDlg* box = first.Box();
            const QPoint grip = box->rect().center();
            const QPoint pressed = box->pos() + grip;
            const int top = box->y();
            ui_events::Press(box, grip);
            const QPoint to(toX, pressed.y() - upBy);
            ui_events::Move(box, to - box->pos());
            EXPECT_EQ(box->y(), top) << "sideways only";
            EXPECT_LE(std::abs(box->geometry().center().x() - toX), 1) << "follows the pointer";
            ui_events::Release(box, to - box->pos());
        };
        drag(point(3), 200);
        EXPECT_EQ(first.Column(), 3);
        ASSERT_TRUE(PumpEvents(5000, shown));
        EXPECT_LE(std::abs(first.Box()->geometry().center().x() - point(3)), 1) << "placed at its new column";
        std::vector<const QWidget*> boxes;
        for (int i = 0; i < 3; ++i) boxes.push_back(page->Markers().Marker(i)->readout->Box());
        for (const std::string& p : layout_check::OverlapProblems(window, boxes, name)) ADD_FAILURE() << p;
        for (const std::string& p : layout_check::LayoutProblems(window, name)) ADD_FAILURE() << p;

        // Onto column 1, which the second box holds: back to column 3.
        drag(point(1), 0);
        EXPECT_EQ(first.Column(), 3);
        ASSERT_TRUE(PumpEvents(5000, shown));
        EXPECT_LE(std::abs(first.Box()->geometry().center().x() - point(3)), 1);
        // Home again for the next size.
        drag(point(0), 0);
        EXPECT_EQ(first.Column(), 0);
        ASSERT_TRUE(PumpEvents(5000, shown));
    }
}
