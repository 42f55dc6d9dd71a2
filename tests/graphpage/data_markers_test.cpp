// Data markers on the GRAPH page over an opened data file: four markers
// placed with the menu and a click each, their readouts read against the
// file's rows in three detection modes, the fifth refused, the columns of
// the readout boxes, and the main marker stepping to the data's ends.
//
// File | Open is not on this page yet: the test shows a data set the way
// that command ends (the set in slot 0, the X window over its positions or
// samples, the window radio), through the page's own parts.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QLineEdit>
#include <cmath>
#include <map>
#include <memory>
#include <string>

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
#include "platform/c_locale.h"
#include "platform/file_system.h"
#include "shell/big_msg_box_dlg.h"
#include "tests/support/current_folder.h"
#include "tests/support/modal_driver.h"
#include "tests/support/mode_number.h"
#include "tests/support/qt_app.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/ui_events.h"

namespace {

std::string Fixture(const char* name) { return platform::JoinPath(FIXTURES_DIR, std::string("data/") + name); }

// A file opened through File | Open (the window follows its positions or samples).
const DataSet& OpenFile(CTarvolinDlg& page, const char* name) {
    EXPECT_TRUE(page.Viewer().OpenDataFile(Fixture(name))) << name;
    return *page.Run().DataFile(0);
}
const DataSet& ShowFileByPosition(CTarvolinDlg& page, const char* name) { return OpenFile(page, name); }
// ... and shown along its samples.
const DataSet& ShowFileBySample(CTarvolinDlg& page, const char* name) {
    const DataSet& file = OpenFile(page, name);
    page.View().xMin = 0;
    page.View().xMax = file.GetSampleCount();
    page.Axis().ShowWindowSizeCount(file.GetSampleCount());
    page.Axis().SelectWindowRadio(1);
    return file;
}

// The row nearest x, found here by its own walk.
SampleRecord NearestRow(const DataSet& file, double x) {
    const SampleColumns& rows = file.Nodes();
    SampleRecord best = rows.front().sample;
    for (size_t i = 1; i < rows.size(); ++i) {
        const SampleRecord s = rows[i].sample;
        if (std::fabs(s[kSlotPosition] - x) < std::fabs(best[kSlotPosition] - x)) best = s;
    }
    return best;
}

int FieldOfLine(const std::string& name) {
    static const std::map<std::string, int> fields = {
        {"Sample A: ", kSlotSampleA}, {"Source A: ", kSlotSourceA}, {"Abs A: ", kSlotOdA},
        {"Sample B: ", kSlotSampleB}, {"Fluor 1: ", kSlotSampleB},  {"Source B: ", kSlotSourceB},
        {"Fluor 2: ", kSlotSourceB},  {"Abs B: ", kSlotOdB},        {"AbsA/AbsB: ", kSlotRatio},
        {"Fluor: ", kSlotFluor}};
    auto it = fields.find(name);
    return it == fields.end() ? -1 : it->second;
}

void ShowTraces(CTarvolinDlg& page, std::initializer_list<int> on) {
    page.Prefs().ClearShowTraces();
    for (int t : on) page.Prefs().SetShowTrace(size_t(t), true);
}

// A plain left click on the graph at x pixels from its left edge.
void ClickGraph(CTarvolinDlg& page, int x) {
    ui_events::Click(&page.Graph(), QPoint(x, page.Graph().height() / 2));
}

void AddMarkerAt(CTarvolinDlg& page, int x) {
    {
        // With more than one marker the command first asks: add.
        ModalDriver driver([](QWidget* w) {
            if (auto* choice = qobject_cast<CAddRemoveCursorDlg*>(w)) choice->OnOK();
            else w->close();
        });
        page.Widgets().OnMenuCommand(ID_GRAPH_DATA_MARKERS);
    }
    ASSERT_TRUE(page.Markers().IsPlacingMarker());
    ClickGraph(page, x);
}

// The page in a start folder of its own with the shipped prefs.cfg.
class DataMarkersTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureQtApp();
        const std::string dir = TestScratchDir();
        ASSERT_TRUE(platform::CopyFile(platform::JoinPath(RESOURCES_DIR, "prefs.cfg"), platform::JoinPath(dir, "prefs.cfg"), true));
        in_ = std::make_unique<ScopedCurrentFolder>(dir);
    }
    std::unique_ptr<ScopedCurrentFolder> in_;
};

}  // namespace

TEST_F(DataMarkersTest, FourMarkersReadTheFileRowsInThreeModes) {
    struct Case {
        const char* file;
        int mode;
        std::initializer_list<int> traces;
        std::vector<std::string> lines;  // by slot order
    };
    const Case cases[] = {
        {"layout00_distance_single_od.csv", 0, {kTraceSampleA, kTraceSourceA, kTraceAbsA},
         {"Sample A: ", "Source A: ", "Abs A: "}},
        {"layout01_distance_dual_od.csv", 2, {kTraceAbsA, kTraceSampleB, kTraceAbsB, kTraceRatio},
         {"Abs A: ", "Sample B: ", "Abs B: ", "AbsA/AbsB: "}},
        {"layout04_distance_od_single_fluor.csv", 3, {kTraceAbsA, kTraceSampleB}, {"Abs A: ", "Fluor 1: "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        CTarvolinDlg page;
        const DataSet& file = ShowFileByPosition(page, c.file);
        ASSERT_TRUE(file.m_loaded);
        // The file opened with its mode's default traces; then the case's.
        ShowTraces(page, c.traces);
        EXPECT_EQ(page.Run().DetectionMode(), ModeNumber(c.mode));
        DataMarkers& markers = page.Markers();
        ASSERT_EQ(markers.Count(), 1) << "a page starts with one marker";
        const int w = page.Graph().width();
        // Clicks away from the midpoints between rows.
        ClickGraph(page, w * 13 / 100);  // the first marker goes under the pointer
        for (int x : {w * 33 / 100, w * 57 / 100, w * 86 / 100}) AddMarkerAt(page, x);
        ASSERT_EQ(markers.Count(), 4);
        EXPECT_EQ(markers.ActiveIndex(), 3) << "the newest marker is the main one";

        for (int i = 0; i < 4; ++i) {
            const DataMarker& m = *markers.Marker(i);
            EXPECT_EQ(m.readout->Column(), i) << "four markers take the columns in x order";
            const SampleRecord& row = NearestRow(file, m.x);
            std::vector<std::string> names;
            for (int slot = 0; slot < DataBundle::kSlotCount; ++slot) {
                const DataBundleSlot* line = m.readout->GetSlot(slot);
                if (!line || !line->valid) continue;
                names.push_back(line->name);
                const int field = FieldOfLine(line->name);
                ASSERT_GE(field, 0) << line->name;
                EXPECT_DOUBLE_EQ(line->value, row[field]) << "marker " << i << " " << line->name;
            }
            EXPECT_EQ(names, c.lines) << "marker " << i;
            ASSERT_NE(m.readout->Box(), nullptr) << "no reader runs: the boxes show";
        }
        // The main marker's row is in the value statics too.
        const SampleRecord& mainRow = NearestRow(file, markers.GetActiveMarkerX());
        auto* absA = page.PageWindow()->ControlAs<QLabel>(kIdAbsAValue);
        EXPECT_EQ(absA->text().toStdString(), platform::CFormat("%.5f", mainRow[kSlotOdA]));
    }
}

TEST_F(DataMarkersTest, AFifthMarkerIsRefusedWithTheMessage) {
    CTarvolinDlg page;
    ShowFileByPosition(page, "layout00_distance_single_od.csv");
    const int w = page.Graph().width();
    for (int x : {w / 5, w * 2 / 5, w * 3 / 5}) AddMarkerAt(page, x);
    ASSERT_EQ(page.Markers().Count(), 4);
    std::string text, caption;
    ModalDriver driver([&](QWidget* modal) {
        if (auto* box = qobject_cast<CBigMsgBoxDlg*>(modal)) {
            text = box->m_text;
            caption = box->m_caption;
            box->FirstButton()->click();
        }
    });
    AddMarkerAt(page, w * 4 / 5);
    EXPECT_EQ(caption, "Error");
    EXPECT_EQ(text, "No more than 4 data markers are permitted.");
    EXPECT_EQ(page.Markers().Count(), 4);
    EXPECT_FALSE(page.Markers().IsPlacingMarker());
}

TEST_F(DataMarkersTest, ReadoutColumnsFollowTheVisibleWindow) {
    CTarvolinDlg page;
    DataMarkers& markers = page.Markers();
    struct Case {
        double xMin, xMax;
        std::vector<double> xs;
        std::vector<int> columns;
    };
    const Case cases[] = {
        {0, 100, {30}, {1}},          {0, 100, {25}, {1}},          {0, 100, {80}, {3}},
        {0, 100, {10, 15}, {0, 1}},   {0, 100, {60, 70}, {2, 3}},   {100, 200, {110, 160}, {0, 2}},
        {0, 100, {5, 60, 70}, {0, 2, 3}}, {0, 100, {30, 40, 50}, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        while (markers.Count() > 1) {
            markers.SetSelectedMarker(1);
            markers.DeleteSelectedDataMarker();
        }
        while (markers.Count() < int(c.xs.size())) markers.AddDataMarker();
        // Listed in reverse: the columns go by x, not by list order.
        for (int i = 0; i < markers.Count(); ++i) {
            markers.SetActiveDataMarker(i);
            markers.SetActiveMarkerX(c.xs[c.xs.size() - 1 - size_t(i)]);
        }
        page.View().xMin = c.xMin;
        page.View().xMax = c.xMax;
        markers.AssignReadoutColumns();
        for (size_t i = 0; i < c.xs.size(); ++i) {
            EXPECT_EQ(markers.Marker(int(i))->x, c.xs[i]);
            EXPECT_EQ(markers.Marker(int(i))->readout->Column(), c.columns[i]) << "x " << c.xs[i];
        }
    }
    // A page x goes to the column whose point under the graph is nearest
    // (a tie to the lower one).
    const QRect g = markers.GraphRectInPage();
    auto point = [&](int i) { return int(g.width() * 0.1 + g.left() + i * 0.27 * g.width()); };
    for (int i = 0; i < 4; ++i) EXPECT_EQ(markers.FindReadoutColumn(point(i)), i);
    const int mid = point(0) + (point(1) - point(0)) / 2;
    EXPECT_EQ(markers.FindReadoutColumn(mid - 1), 0);
    EXPECT_EQ(markers.FindReadoutColumn(mid + 1), 1);
    EXPECT_EQ(markers.FindReadoutColumn(100000), 3);
    EXPECT_EQ(markers.FindReadoutColumn(-100000), 0);
}

TEST_F(DataMarkersTest, DeletingTheMainMarkerMakesTheFirstOneMain) {
    CTarvolinDlg page;
    ShowFileByPosition(page, "layout00_distance_single_od.csv");
    DataMarkers& markers = page.Markers();
    const int w = page.Graph().width();
    ClickGraph(page, w / 4);
    AddMarkerAt(page, w / 2);
    ASSERT_EQ(markers.ActiveIndex(), 1);
    markers.SetSelectedMarker(7);
    markers.DeleteSelectedDataMarker();  // out of range: ignored
    EXPECT_EQ(markers.Count(), 2);
    markers.SetSelectedMarker(1);
    markers.DeleteSelectedDataMarker();
    ASSERT_EQ(markers.Count(), 1);
    EXPECT_EQ(markers.ActiveIndex(), 0);
    auto* cursor = page.PageWindow()->ControlAs<QLineEdit>(kIdCursorEdit);
    EXPECT_EQ(cursor->text().toStdString(), platform::CFormat("%.2f", markers.Marker(0)->x));
    markers.SetActiveDataMarker(-1);
    markers.SelectDataMarkerForMove(3);
    EXPECT_EQ(markers.ActiveIndex(), 0);
}

TEST_F(DataMarkersTest, StepsStopAtTheEndsOfAnOpenedFile) {
    CTarvolinDlg page;
    const DataSet& file = ShowFileByPosition(page, "layout00_distance_single_od.csv");
    DataMarkers& markers = page.Markers();
    QWidget* window = page.PageWindow();
    const double first = file.Nodes().front().sample[kSlotPosition];
    const double last = file.Nodes().back().sample[kSlotPosition];

    // Typed into the CURSOR edit: the marker goes there.
    auto* cursor = page.PageWindow()->ControlAs<QLineEdit>(kIdCursorEdit);
    cursor->setText(QString::number(last - 1.0, 'f', 2));
    EXPECT_DOUBLE_EQ(markers.GetActiveMarkerX(), last - 1.0);
    cursor->setText("abc");
    EXPECT_DOUBLE_EQ(markers.GetActiveMarkerX(), last - 1.0) << "a text that is no number changes nothing";

    for (int i = 0; i < 30; ++i) ui_events::KeyDown(window, Qt::Key_Right);
    EXPECT_DOUBLE_EQ(markers.GetActiveMarkerX(), last);
    for (int i = 0; i < 200; ++i) ui_events::KeyDown(window, Qt::Key_Left);
    EXPECT_DOUBLE_EQ(markers.GetActiveMarkerX(), first);
    ui_events::KeyDown(window, Qt::Key_Left);
    EXPECT_DOUBLE_EQ(markers.GetActiveMarkerX(), first);
    EXPECT_GE(markers.GetActiveMarkerX(), page.View().xMin) << "the window keeps the marker in view";
}

TEST_F(DataMarkersTest, StepsOnTheSampleAxisGrowAndStopAtTheEnds) {
    CTarvolinDlg page;
    const DataSet& file = ShowFileBySample(page, "layout09_time_single_od.csv");
    ASSERT_EQ(page.Axis().XAxisType(), XAxisKind::kSamples);
    DataMarkers& markers = page.Markers();
    QWidget* window = page.PageWindow();
    markers.SetActiveMarkerX(0.5);
    ui_events::KeyDown(window, Qt::Key_Left);
    EXPECT_EQ(markers.GetActiveMarkerX(), 0.0) << "not -0.5";
    for (int i = 0; i < 3; ++i) ui_events::KeyDown(window, Qt::Key_Right);
    EXPECT_EQ(markers.GetActiveMarkerX(), 3.0);
    for (int i = 0; i < 50; ++i) ui_events::KeyDown(window, Qt::Key_Right);
    EXPECT_EQ(markers.GetActiveMarkerX(), double(file.GetSampleCount())) << "the right end is the sample count";
    EXPECT_LE(markers.GetActiveMarkerX(), page.View().xMax);
}
