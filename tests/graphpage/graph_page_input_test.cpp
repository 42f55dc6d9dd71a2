// The GRAPH page's keys and pointer gestures, as synthetic events sent to
// the page and its controls: function keys, arrow steps from a focused
// edit, a marker's handle dragged, the FOCUS zoom box and its RESET, and an
// AUTO-ALIGN bracket that lines two compared data sets up on their peaks.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cmath>
#include <fstream>
#include <memory>
#include <string>

#include "data/data_set.h"
#include "graph/auto_align_msg.h"
#include "graph/compare_file_offsets_dlg.h"
#include "graph/y_axis_offsets_dlg.h"
#include "graph/graph.h"
#include "graphpage/files/compare_window.h"
#include "graphpage/files/data_file_viewer.h"
#include "graphpage/graph_page_ids.h"
#include "graphpage/markers/data_markers.h"
#include "graphpage/graph_page_input.h"
#include "graphpage/graph_page_window.h"
#include "graphpage/plot/live_axis.h"
#include "graphpage/plot/live_display.h"
#include "graphpage/prefs_store.h"
#include "graphpage/run_state.h"
#include "graphpage/tarvolin_dlg.h"
#include "platform/c_locale.h"
#include "platform/file_system.h"
#include "platform/text_file.h"
#include "shell/big_msg_box_dlg.h"
#include "shell/window_sizer.h"
#include "tests/support/current_folder.h"
#include "tests/support/modal_driver.h"
#include "tests/support/qt_app.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/ui_events.h"

namespace {

std::string Fixture(const char* name) { return platform::JoinPath(FIXTURES_DIR, std::string("data/") + name); }

// A distance data file of single UV rows every 0.1 mm from 0 to 20 mm with
// one Abs A peak at `peakMm`; the header is that of a shipped layout.
std::string WritePeakFile(const std::string& dir, const std::string& name, double peakMm) {
    std::string text;
    EXPECT_TRUE(platform::ReadTextFile(Fixture("layout00_distance_single_od.csv"), text));
    // Cuts just before the column titles, so the shipped rows go too; the titles and new rows are
    // appended below.
    text = text.substr(0, text.find("Data Columns:"));
    text += "Data Columns:\nSample, Source, Position(mm), Absorbance, Fraction Number, Fraction Volume(ml)\n";
    // Both ends are included, which makes 201 rows. Each x is worked out from i, so rounding
    // errors do not add up along the file.
    for (int i = 0; i <= 200; ++i) {
        const double x = i * 0.1;
        // A peak of height 1 on a baseline of 0.1: 1.1 at peakMm itself, and 0.1 + exp(-2), about
        // 0.235, at 1 mm to either side.
        const double od = 0.1 + std::exp(-(x - peakMm) * (x - peakMm) / 0.5);
        // Sample and source stay constant and the two fraction columns are left empty; only
        // position and absorbance change from row to row.
        text += platform::CFormat("1000.000, 2000.000, %.2f, %.6f, , \n", x, od);
    }
    const std::string path = platform::JoinPath(dir, name);
    EXPECT_TRUE(platform::AtomicReplace(path, text));
    return path;
}

// Graph client point of x (mm or sample) at the graph's middle height.
QPoint At(CTarvolinDlg& page, double x, int y = -1) {
    const LiveView& v = page.View();
    const int w = page.Graph().width();
    // x is scaled by the X window in force at the time of the call, so a point is stale once the
    // window changes. With a window of 0 to 20 and a graph 500 pixels wide, x 5.0 gives pixel 125.
    // A negative y stands for the middle height; x is not held to the graph.
    return QPoint(int(std::lround((x - v.xMin) / (v.xMax - v.xMin) * w)), y < 0 ? page.Graph().height() / 2 : y);
}

// A whole left-to-right, right-to-left or slanted gesture on one widget. The halfway move gives it
// a state between press and end, and the release comes at the point of the last move.
void Drag(QWidget* w, QPoint from, QPoint to) {
    ui_events::Press(w, from);
    ui_events::Move(w, (from + to) / 2);
    ui_events::Move(w, to);
    ui_events::Release(w, to);
}

// Gives each test a scratch folder holding the shipped prefs.cfg and makes it the current folder;
// KeyLog reads the key log from that same folder.
class GraphPageInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Qt needs its application object before the first widget, so this comes before a test can
        // build its page.
        EnsureQtApp();
        dir_ = TestScratchDir();
        ASSERT_TRUE(platform::CopyFile(platform::JoinPath(RESOURCES_DIR, "prefs.cfg"),
                                       platform::JoinPath(dir_, "prefs.cfg"), true));
        // Entered once prefs.cfg is in place. As a member it outlives the test body, so a page
        // made there is destroyed before this object is.
        in_ = std::make_unique<ScopedCurrentFolder>(dir_);
    }
    std::string KeyLog() const {
        std::string log;
        // The result is not checked: a log that has not been written yet is no failure at this
        // point.
        platform::ReadTextFile(platform::JoinPath(dir_, "pressKeyLog.txt"), log);
        return log;
    }
    // Counts hits that do not overlap, since the search goes on behind the whole of each hit: "aa"
    // is found once in "aaa". `what` must not be empty, or the position would never advance.
    static int Count(const std::string& text, const std::string& what) {
        int n = 0;
        for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) ++n;
        return n;
    }
    // A page over an opened data file along its positions.
    void OpenFile(CTarvolinDlg& page, const std::string& path) {
        // A failed ASSERT leaves only this helper, not the test that called it, which is why the
        // tests wrap the call in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(page.Viewer().OpenDataFile(path));
        ASSERT_EQ(page.Axis().XAxisType(), XAxisKind::kPosition);
    }
    QPushButton* Button(CTarvolinDlg& page, int id) { return page.PageWindow()->ControlAs<QPushButton>(id); }

    std::string dir_;
    std::unique_ptr<ScopedCurrentFolder> in_;
};

}  // namespace

TEST_F(GraphPageInputTest, FunctionKeysActOnTheirFirstPressWhereverTheFocusIs) {
    CTarvolinDlg page;
    // Answers a message box that a key brings up; otherwise its modal loop would wait for a user
    // and the test would hang.
    ModalDriver driver([](QWidget* w) {
        if (auto* box = qobject_cast<CBigMsgBoxDlg*>(w)) box->FirstButton()->click();
    });
    QWidget* window = page.PageWindow();
    auto* cursorEdit = page.PageWindow()->ControlAs<QLineEdit>(kIdCursorEdit);
    struct Case {
        int key;
        QWidget* target;
        const char* logged;
    };
    // (F1 and F2 with a run: tarvolin_dlg_scan_test.cpp, zero_calibration_test.cpp.)
    const Case cases[] = {
        {Qt::Key_F3, cursorEdit, "PAUSE/RESUME button clicked"},
        {Qt::Key_F4, Button(page, kIdResetButton), "REFRESH button clicked"},
        {Qt::Key_F3, window, "PAUSE/RESUME button clicked"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logged);
        // Counted anew for each case, because the first and the third log the same text: the third
        // starts from the entry the first one left.
        const int before = Count(KeyLog(), c.logged);
        ui_events::KeyDown(c.target, c.key);
        EXPECT_EQ(Count(KeyLog(), c.logged), before + 1);
        // Held down: the repeats do nothing here.
        QKeyEvent repeat(QEvent::KeyPress, c.key, Qt::NoModifier, QString(), true);
        // The last constructor argument marks the event as an auto-repeat. sendEvent delivers it
        // before returning and does not take ownership, so an event on the stack will do.
        QApplication::sendEvent(c.target, &repeat);
        EXPECT_EQ(Count(KeyLog(), c.logged), before + 1);
    }
}

TEST_F(GraphPageInputTest, ArrowsStepTheMainMarkerOnceFromAFocusedEdit) {
    CTarvolinDlg page;
    ASSERT_NO_FATAL_FAILURE(OpenFile(page, Fixture("layout00_distance_single_od.csv")));
    DataMarkers& markers = page.Markers();
    markers.SetActiveMarkerX(1.0);
    auto* yMax = page.PageWindow()->ControlAs<QLineEdit>(kIdYMax);
    ASSERT_NE(yMax, nullptr);
    // A key passed from the edit to the page is still one key.
    ui_events::KeyDown(yMax, Qt::Key_Right);
    // One step is 0.5 here. Were the key handled for the edit and again for the page, the marker
    // would stand at 2.0.
    EXPECT_DOUBLE_EQ(markers.GetActiveMarkerX(), 1.5);
    ui_events::KeyDown(page.PageWindow(), Qt::Key_Right);
    EXPECT_DOUBLE_EQ(markers.GetActiveMarkerX(), 2.0);
    ui_events::KeyDown(yMax, Qt::Key_Left);
    EXPECT_DOUBLE_EQ(markers.GetActiveMarkerX(), 1.5);
    // Of the three keys, the first Right and the Left went to this edit and the second Right to
    // the page window, so the count is 2 and not 3.
    EXPECT_EQ(page.InputIfAny()->AxisEditKeyCount(0), 2) << "keys addressed to the Y maximum edit";
    EXPECT_EQ(page.InputIfAny()->AxisEditKeyCount(1), 0);
}

// The caret put in the window-size edit by a click: Left and Right step the
// main marker and move the caret, as in any edit of the page.
TEST_F(GraphPageInputTest, ArrowsStepTheMainMarkerWithTheCaretInTheWindowSizeEdit) {
    CTarvolinDlg page;
    ASSERT_NO_FATAL_FAILURE(OpenFile(page, Fixture("layout00_distance_single_od.csv")));
    // The page is shown because the edit has to be visible for the click, as asserted below.
    page.PageWindow()->show();
    DataMarkers& markers = page.Markers();
    markers.SetActiveMarkerX(1.0);
    auto* width = page.PageWindow()->ControlAs<QLineEdit>(kIdWindowMm);
    ASSERT_TRUE(width && width->isVisible() && width->isEnabled());
    ui_events::Click(width, width->rect().center());
    // The click leaves the caret wherever the pointer happened to hit the text, so it is put at a
    // known place. The table below follows from caret 2 and marker 1.0: Left gives 1 and 0.5, then
    // two Rights give 2 and 1.0, 3 and 1.5.
    width->setCursorPosition(2);
    struct Step {
        int key;
        double x;
        int caret;
    };
    for (const Step& s : {Step{Qt::Key_Left, 0.5, 1}, Step{Qt::Key_Right, 1.0, 2}, Step{Qt::Key_Right, 1.5, 3}}) {
        // Sent where the window system sends keys: to the edit with the caret.
        ui_events::KeyDown(width, s.key);
        // The release is sent as well, so each step is one complete key stroke and the checks
        // below also cover what a release might do.
        ui_events::KeyUp(width, s.key);
        EXPECT_DOUBLE_EQ(markers.GetActiveMarkerX(), s.x);
        EXPECT_EQ(width->cursorPosition(), s.caret);
    }
}

TEST_F(GraphPageInputTest, MarkerHandleDraggedMovesTheMarkerClicksMoveTheMainMarker) {
    CTarvolinDlg page;
    ASSERT_NO_FATAL_FAILURE(OpenFile(page, WritePeakFile(dir_, "peak.csv", 8.0)));
    CGraph& graph = page.Graph();
    DataMarkers& markers = page.Markers();
    ui_events::Click(&graph, At(page, 5.0));
    // The tolerance is one row of the peak file (0.1 mm), since the click lands on a whole pixel
    // and not exactly on 5.0.
    EXPECT_NEAR(markers.GetActiveMarkerX(), 5.0, 0.1) << "a click moves the main marker under the pointer";

    markers.SelectDataMarkerForMove(0);
    const DataMarker& m = *markers.Marker(0);
    ASSERT_TRUE(m.moveMode);
    // The handle square reaches 8 pixels right and below its point.
    const QPoint handle = At(page, m.x, m.handleY) + QPoint(8, 8);
    // This presses the outermost corner that still takes hold. With the press 9 pixels to the
    // right further down, it pins the handle's reach to the pixel.
    ui_events::Press(&graph, handle);
    EXPECT_TRUE(markers.IsDraggingHandle());
    ui_events::Move(&graph, At(page, 9.0, 40));
    ui_events::Release(&graph, At(page, 9.0, 40));
    EXPECT_NEAR(markers.Marker(0)->x, 9.0, 0.1);
    EXPECT_FALSE(markers.IsDraggingHandle());
    EXPECT_FALSE(markers.Marker(0)->moveMode) << "a release ends move mode";

    // The release above ended move mode, so it is switched on again; without it a press that takes
    // no hold would say nothing about the handle's width. The point is then read afresh, as the
    // drag has moved the marker to about 9.0.
    markers.SelectDataMarkerForMove(0);
    ui_events::Press(&graph, At(page, markers.Marker(0)->x, markers.Marker(0)->handleY) + QPoint(9, 0));
    EXPECT_FALSE(markers.IsDraggingHandle()) << "9 pixels right is beside the handle";
    // Ends the press so that no gesture is left open when the page goes away.
    ui_events::Release(&graph, At(page, 3.0));
}

TEST_F(GraphPageInputTest, ZoomBoxSetsTheRangesAndResetGoesBackToTheFirstView) {
    CTarvolinDlg page;
    ASSERT_NO_FATAL_FAILURE(OpenFile(page, WritePeakFile(dir_, "peak.csv", 8.0)));
    CGraph& graph = page.Graph();
    GraphPageInput& input = *page.InputIfAny();
    // A copy, not a reference: the zooms below change the page's view, and the end of the test
    // compares with this first one.
    const LiveView before = page.View();
    const int w = graph.width(), h = graph.height();
    QPushButton* focus = Button(page, kIdFocusButton);
    QPushButton* reset = Button(page, kIdResetButton);
    EXPECT_FALSE(reset->isEnabled()) << "nothing to reset yet";

    struct Box {
        QPoint from, to;
    };
    // Any direction gives the same ranges; a box beyond the graph is held to it.
    const Box boxes[] = {{{w / 4, h / 4}, {w / 2, h / 2}},
                         {{w / 2, h / 2}, {w / 4, h / 4}},
                         {{w / 4, h / 4}, {w / 2, h / 2}}};
    // The zooms are not undone between rounds, so each box cuts into what the last one left. From
    // 0 to 20, with a width that divides by 4, the X window becomes 5 to 10, then 6.25 to 7.5,
    // then 6.5625 to 6.875.
    for (const Box& b : boxes) {
        // A press on the main marker's line (the middle after a zoom) opens
        // its menu; the marker is clicked aside so the box starts on the graph.
        ui_events::Click(&graph, QPoint(w * 9 / 10, h / 2));
        focus->click();
        ASSERT_TRUE(input.IsZoomArmed());
        EXPECT_TRUE(reset->isEnabled());
        // Copied after arming and just before the drag, because the expected ranges are fractions
        // of the view the box is drawn on.
        const LiveView was = page.View();
        Drag(&graph, b.from, b.to);
        EXPECT_FALSE(input.IsZoomArmed());
        const LiveView& v = page.View();
        // w / 4 is a whole-number division, giving the very pixel the drag used. With w = 402 that
        // is pixel 100, so xa lies 100/402 into the range and not a full quarter.
        const double xa = was.xMin + (w / 4) * (was.xMax - was.xMin) / w;
        const double xb = was.xMin + (w / 2) * (was.xMax - was.xMin) / w;
        EXPECT_DOUBLE_EQ(v.xMin, xa);
        EXPECT_DOUBLE_EQ(v.xMax, xb);
        // Pixel rows count down from the top while y grows upward, so the box's upper edge gives
        // yMax. For y from 0 to 1 and h = 400, row 100 gives a yMax of 0.75 and row 200 a yMin of
        // 0.5.
        EXPECT_DOUBLE_EQ(v.yMax, was.yMin + (was.yMax - was.yMin) * (h - h / 4) / double(h));
        EXPECT_DOUBLE_EQ(v.yMin, was.yMin + (was.yMax - was.yMin) * (h - h / 2) / double(h));
        // The box sets a fixed Y range, so autoscaling must be off both in the view and in its
        // check box.
        EXPECT_FALSE(v.yAutoScale);
        EXPECT_FALSE(page.PageWindow()->ControlAs<QCheckBox>(kIdYAutoScale)->isChecked());
        EXPECT_NEAR(page.Markers().GetActiveMarkerX(), (v.xMin + v.xMax) / 2, (v.xMax - v.xMin) / 50)
            << "the main marker in the middle";
    }
    ui_events::Click(&graph, QPoint(w * 9 / 10, h / 2));
    focus->click();
    const LiveView last = page.View();
    // The drag starts in the middle and leaves the graph at the right and the bottom, so it is
    // xMax and yMin that have to keep their values.
    Drag(&graph, {w / 2, h / 2}, {w * 2, h * 2});
    ASSERT_FALSE(input.IsZoomArmed());
    EXPECT_DOUBLE_EQ(page.View().xMax, last.xMax) << "a box dragged beyond the graph is held to its edges";
    EXPECT_DOUBLE_EQ(page.View().yMin, last.yMin);

    // One click undoes all four zooms: the view that comes back is the one from before the first
    // FOCUS, not the one before the last.
    reset->click();
    EXPECT_FALSE(reset->isEnabled());
    EXPECT_FALSE(input.IsZoomSaved());
    EXPECT_DOUBLE_EQ(page.View().xMin, before.xMin);
    EXPECT_DOUBLE_EQ(page.View().xMax, before.xMax);
    EXPECT_DOUBLE_EQ(page.View().yMax, before.yMax);
    EXPECT_EQ(page.View().yAutoScale, before.yAutoScale);
    // Three clicks in the loop and one for the box dragged beyond the graph.
    EXPECT_EQ(Count(KeyLog(), "FOCUS button clicked on GRAPH page."), 4);
    EXPECT_EQ(Count(KeyLog(), "Top RESET button clicked on GRAPH page."), 1);
}

TEST_F(GraphPageInputTest, AutoAlignBracketLinesComparedSetsUpOnTheirPeaks) {
    const double peaks[] = {8.0, 11.0, 6.5};
    // The bracket must give the same shifts whichever end is pressed first; each direction gets a
    // new page and newly loaded sets, so no shift carries over.
    for (bool rightToLeft : {false, true}) {
        SCOPED_TRACE(rightToLeft ? "bracket drawn right to left" : "left to right");
        CTarvolinDlg page;
        ASSERT_NO_FATAL_FAILURE(OpenFile(page, WritePeakFile(dir_, "base.csv", 8.0)));
        page.SetCompareMode(true);
        // Slot 0 keeps the opened file, and the compared sets go into slots 1 to 3 with peaks at
        // 8.0, 11.0 and 6.5. The page takes ownership of each set.
        for (int i = 0; i < 3; ++i)
            page.Run().SetDataFile(
                1 + i, std::make_unique<DataSet>(WritePeakFile(dir_, "set" + std::to_string(i) + ".csv", peaks[i])));
        page.Prefs().SetShowTrace(kTraceAbsA, true);
        page.View().xMin = 0.0;
        page.View().xMax = 20.0;
        page.Display().RedrawGraph();
        GraphPageInput& input = *page.InputIfAny();
        Button(page, kIdAutoAlign)->click();
        EXPECT_TRUE(input.IsAlignArmed());
        // Worked out only now, because At scales by the X window set above. From 4 to 14 the
        // bracket encloses all three peaks.
        const QPoint a = At(page, 4.0, 30), b = At(page, 14.0, 60);
        Drag(&page.Graph(), rightToLeft ? b : a, rightToLeft ? a : b);
        EXPECT_FALSE(input.IsAlignArmed());
        EXPECT_DOUBLE_EQ(page.Run().DataFile(1)->GetXShift(), 0.0) << "the first compared set is the reference";
        // The shift is the reference peak minus the set's own: 8.0 - 11.0 = -3.0 for slot 2 and
        // 8.0 - 6.5 = 1.5 for slot 3, each to within one row of the file.
        EXPECT_NEAR(page.Run().DataFile(2)->GetXShift(), peaks[0] - peaks[1], 0.1);
        EXPECT_NEAR(page.Run().DataFile(3)->GetXShift(), peaks[0] - peaks[2], 0.1);
        EXPECT_NEAR(page.Markers().GetActiveMarkerX(), peaks[0], 0.1) << "the CURSOR edit shows the peak";
    }
    // The pages of both rounds log into the same scratch folder, so the two clicks add up.
    EXPECT_EQ(Count(KeyLog(), "AUTO_ALIGN button clicked on GRAPH page."), 2);
}

// Screenshots of the hints and drag shapes at the window's preset sizes
// (test-output/input/): the hint's text is wrapped whole inside the graph.
TEST_F(GraphPageInputTest, HintsAndDragShapesAtEachPresetSize) {
    const std::string shots = platform::JoinPath(TEST_OUTPUT_DIR, "input");
    platform::MakeFolders(shots);
    ModalDriver driver([](QWidget* w) {
        if (auto* box = qobject_cast<CBigMsgBoxDlg*>(w)) box->FirstButton()->click();
        else w->close();
    });
    for (int preset : {0, 2}) {
        CTarvolinDlg page;
        ASSERT_NO_FATAL_FAILURE(OpenFile(page, WritePeakFile(dir_, "peak.csv", 8.0)));
        GraphPageWindow& window = *page.PageWindow();
        const QSize size(CWindowSizer::PresetWidth(preset), CWindowSizer::PresetHeight(preset));
        // Shown as a viewer: no page entry (no connection to devices).
        page.SetIgnoreNextShow(true);
        window.show();
        QApplication::processEvents();
        // showNormal leaves a maximized or full-screen state, in which the preset size might not
        // take. OnSize is then handed the same size directly, so the layout does not rest on the
        // resize event alone.
        window.showNormal();
        window.resize(size);
        window.OnSize(0, size.width(), size.height());
        QApplication::processEvents();
        page.Prefs().SetShowTrace(kTraceAbsA, true);
        page.Display().RedrawGraph();
        CGraph& graph = page.Graph();
        const std::string name = std::to_string(size.width()) + "x" + std::to_string(size.height());
        // The size is part of the file name, so the second preset does not overwrite the pictures
        // of the first.
        auto shot = [&](const std::string& what) {
            EXPECT_TRUE(window.grab().save(QString::fromStdString(platform::JoinPath(shots, what + "_" + name + ".png"))));
        };
        auto hintFits = [&] {
            CAutoAlignMsg* hint = nullptr;
            // A hint can stay on as a hidden child of the graph, so the visible one is looked for.
            // isVisibleTo asks about visibility relative to the graph, whether or not the window
            // itself is on screen.
            for (CAutoAlignMsg* each : graph.findChildren<CAutoAlignMsg*>())
                if (each->isVisibleTo(&graph)) hint = each;
            // Inside the lambda a failed ASSERT returns only from the lambda; the screenshots that
            // follow are still taken.
            ASSERT_NE(hint, nullptr);
            EXPECT_TRUE(graph.rect().contains(hint->geometry())) << "inside the graph";
            auto* text = hint->findChild<QLabel*>();
            ASSERT_NE(text, nullptr);
            EXPECT_TRUE(hint->rect().contains(text->geometry()));
            // heightForWidth gives the height the wrapped text needs at the label's present width;
            // a lower label would clip its last line.
            EXPECT_GE(text->height(), text->heightForWidth(text->width())) << "no line cut off";
        };
        Button(page, kIdFocusButton)->click();
        hintFits();
        shot("focus_hint");
        ui_events::Press(&graph, At(page, 5.0, graph.height() / 5));
        ui_events::Move(&graph, At(page, 12.0, graph.height() * 3 / 5));
        // Taken between the move and the release, while the button is still down and the box is
        // being drawn.
        shot("zoom_box");
        ui_events::Release(&graph, At(page, 12.0, graph.height() * 3 / 5));
        // The box left a window of about 5 to 12; RESET takes it back, so the align pictures show
        // the window the file opened with.
        Button(page, kIdResetButton)->click();
        Button(page, kIdAutoAlign)->click();
        hintFits();
        shot("align_hint");
        ui_events::Press(&graph, At(page, 6.0, graph.height() / 3));
        ui_events::Move(&graph, At(page, 10.0, graph.height() / 2));
        shot("align_bracket");
        ui_events::Release(&graph, At(page, 10.0, graph.height() / 2));
    }
}

// A compare window of two scans of one gradient whose first peaks lie 3 mm
// (15 samples) apart: a trace of the second dragged 10 pixels up raises its
// Y offset by 10 pixels' worth, shown on the Y-offset panel; an AUTO-ALIGN
// bracket over the first peaks gives the second set its offset on the
// X-offset panel and lines the peaks up.
TEST_F(GraphPageInputTest, CompareWindowTraceDraggedAndPeaksAligned) {
    CTarvolinDlg compare(true);
    std::vector<std::unique_ptr<DataSet>> sets;
    CompareFileSet files;
    for (const char* name : {"compare_run1_single_od.csv", "compare_run2_single_od.csv"}) {
        const std::string path = platform::JoinPath(FIXTURES_DIR, std::string("compare/") + name);
        sets.push_back(std::make_unique<DataSet>(path));
        ASSERT_TRUE(sets.back()->m_loaded) << path;
        files.names[size_t(files.count++)] = path;
    }
    // The sets are moved into the page here, so from now on they are reached through its data
    // slots and no longer through `sets`.
    compare.Compare().SetUpCompareWindow(2, std::move(sets), files, CompareWindow::kExportColors);
    compare.Compare().PlacePanels();
    compare.Display().RedrawGraph();
    ASSERT_TRUE(compare.IsCompareMode());
    CCompareFileOffsetsDlg* xPanel = compare.Compare().OffsetsPanel();
    CYAxisOffsetsDlg* yPanel = compare.Compare().YOffsetsPanel();
    ASSERT_NE(xPanel, nullptr);
    ASSERT_NE(yPanel, nullptr);
    // The second set goes by different numbers: it is data slot 2, but series 1 on the graph and
    // row 1 on both offset panels.
    DataSet& second = *compare.Run().DataFile(2);
    CGraph& graph = compare.Graph();
    GraphPageInput& input = *compare.InputIfAny();
    // A reference, so the computations below use the view as it stands at that moment, even after
    // a drag has changed it.
    const LiveView& v = compare.View();
    const int W = graph.width(), H = graph.height();

    // A point of the second set's trace (series 1) that is not the first's.
    QPoint on(-1, -1);
    // Tries every third point and stops at the first that fits; on.x() stays -1 until then. Where
    // the traces lie so close that the hit test answers with the other series, the point is passed
    // over.
    for (int j = 0; j < graph.GetSeriesCount(1) && on.x() < 0; j += 3) {
        double x = 0, y = 0;
        if (!graph.GetSeriesPoint(1, j, x, y)) continue;
        const QPoint p(int(std::lround((x - v.xMin) / (v.xMax - v.xMin) * W)),
                       int(std::lround(H - (y - v.yMin) / (v.yMax - v.yMin) * H)));
        // The margins keep the point off the graph's edges; the 20 pixels at the top also leave
        // room for the drag 10 pixels up.
        if (p.x() > 5 && p.x() < W - 5 && p.y() > 20 && p.y() < H - 5 && graph.HitTestSeries(p.x(), p.y()) == 1)
            on = p;
    }
    ASSERT_GE(on.x(), 0) << "a point of the second trace";
    ui_events::Move(&graph, on);
    EXPECT_TRUE(input.IsTraceHover());
    EXPECT_EQ(graph.cursor().shape(), Qt::PointingHandCursor);
    const double before = second.GetYOffset();
    ui_events::Press(&graph, on);
    EXPECT_TRUE(input.IsTraceDragging());
    ui_events::Move(&graph, on - QPoint(0, 10));
    // Pixels turned into Y units by the current scale: with a range of 2 over 400 pixels, 10
    // pixels are worth 0.05.
    const double raised = before + 10 * (v.yMax - v.yMin) / H;
    EXPECT_NEAR(second.GetYOffset(), raised, 1e-9) << "dragged up: a larger Y offset";
    EXPECT_EQ(yPanel->ValueText(1), platform::CFormat("%.2E", raised)) << "the Y-offset panel shows it at once";
    ui_events::Release(&graph, on - QPoint(0, 10));
    // Drag and hover both end with the release itself; no further move is needed to bring the
    // ordinary pointer back.
    EXPECT_FALSE(input.IsTraceDragging());
    EXPECT_FALSE(input.IsTraceHover());
    EXPECT_NE(graph.cursor().shape(), Qt::PointingHandCursor);

    // The bracket over the first peaks (20 and 23 mm, samples 100 and 115).
    const bool byPosition = IsPositionAxis(compare.Axis().XAxisType());
    // The scans have 5 samples to the millimetre, so both pairs mark the same stretch: 14 mm is
    // sample 70 and 29 mm is sample 145.
    const double from = byPosition ? 14.0 : 70.0, to = byPosition ? 29.0 : 145.0;
    QPushButton* align = Button(compare, kIdAutoAlign);
    align->click();
    Drag(&graph, At(compare, from, 40), At(compare, to, 80));
    EXPECT_FALSE(input.IsAlignArmed());
    // The panel gives the offset in samples on either axis: 100 - 115 = -15, with one sample of
    // tolerance for where each peak is found.
    EXPECT_NEAR(std::stoi(xPanel->ValueText(1)), -15, 1) << "the second set moves 15 samples back";
    if (byPosition) {
        // The same shift in millimetres, 15 samples at 5 to the millimetre, is checked only when
        // the axis runs along positions.
        EXPECT_NEAR(second.GetXShift(), -3.0, 0.2);
    }

    // RESET ALIGNMENT puts the offsets back.
    Button(compare, kIdResetAlignment)->click();
    EXPECT_EQ(xPanel->ValueText(1), "0");
}
