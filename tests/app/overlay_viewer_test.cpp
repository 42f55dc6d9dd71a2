// The GRAPH page as the program builds it, without a station: an overlay
// over an opened data file (its panel's values against both files, files it
// cannot use, its adjustment panels moving both files' traces), the Graph
// Options and window-size dialogs, and the data-marker dialogs. Screenshots
// go to test-output/overlay/.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionButton>
#include <algorithm>
#include <climits>
#include <cmath>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/composition_root.h"
#include "data/data_set.h"
#include "data/export_file.h"
#include "data/snap_log_range.h"
#include "graph/graph.h"
#include "graph/axis_scale_dlg.h"
#include "graph/compare_file_offsets_dlg.h"
#include "graph/y_axis_offsets_dlg.h"
#include "graphpage/files/data_file_viewer.h"
#include "graphpage/graph_page_ids.h"
#include "graphpage/markers/data_marker_dialogs.h"
#include "graphpage/markers/data_markers.h"
#include "graphpage/plot/graph_options_dlg.h"
#include "graphpage/plot/graph_page_axes.h"
#include "graphpage/plot/graph_page_overlay.h"
#include "graphpage/graph_page_template.h"
#include "graphpage/graph_page_widgets.h"
#include "graphpage/graph_page_window.h"
#include "graphpage/graphing_window_size_dlg.h"
#include "graphpage/plot/live_axis.h"
#include "graphpage/graph_page_input.h"
#include "graphpage/plot/overlay_adjustment_panels.h"
#include "graphpage/plot/overlay_data_set.h"
#include "graphpage/plot/overlay_traces_dlg.h"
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
#include "shell/control_id.h"
#include "shell/window_sizer.h"
#include "tests/app/overlay_panels_check.h"
#include "tests/app/trace_picture_check.h"
#include "tests/support/current_folder.h"
#include "tests/support/modal_driver.h"
#include "tests/support/qt_app.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/ui_events.h"

using namespace platform;

namespace {

const std::string kFixtures = std::string(FIXTURES_DIR) + "/data/";

// A single-UV scan by position: the header of the layout-00 fixture, then n
// rows 0.25 mm apart with one absorbance peak at peakMm.
void WriteScan(const std::string& path, int n, double peakMm, double height) {
    std::ifstream in(kFixtures + "layout00_distance_single_od.csv", std::ios::binary);
    std::string line, text;
    while (std::getline(in, line)) {
        text += line + "\n";
        if (line.rfind("Sample, Source", 0) == 0) break;
    }
    for (int i = 0; i < n; ++i) {
        const double x = i * 0.25;
        const double od = 0.05 + height * std::exp(-(x - peakMm) * (x - peakMm) / 18.0);
        const double source = 2000.0;
        const double sample = source * std::pow(10.0, -od);
        text += CFormat("%.3f, %.3f, %.2f, %.6f, , \r\n", sample, source, x, od);
    }
    std::ofstream(path, std::ios::binary) << text;
}

// A graph client point on series s that no other series is drawn at.
QPoint PointOnSeries(CTarvolinDlg& page, int s) {
    CGraph& graph = page.Graph();
    const LiveView& v = page.View();
    const int W = graph.width(), H = graph.height();
    for (int j = 0; j < graph.GetSeriesCount(s); j += 2) {
        double x = 0, y = 0;
        if (!graph.GetSeriesPoint(s, j, x, y)) continue;
        const QPoint p(int(std::lround((x - v.xMin) / (v.xMax - v.xMin) * W)),
                       int(std::lround(H - (y - v.yMin) / (v.yMax - v.yMin) * H)));
        if (p.x() > 5 && p.x() < W - 5 && p.y() > 20 && p.y() < H - 5 && graph.HitTestSeries(p.x(), p.y()) == s)
            return p;
    }
    return QPoint(-1, -1);
}

class OverlayViewer : public ::testing::Test {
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
        {
            ModalDriver driver([this](QWidget* w) { Answer(w); });
            page_ = MakeGraphPage();
            page_->PageWindow()->show();
            ASSERT_TRUE(PumpEvents(10000, [&] {
                return page_->Widgets().WindowSizer() && !QApplication::activeModalWidget();
            }));
        }
        boxes_.clear();
        shots_ = JoinPath(TEST_OUTPUT_DIR, "overlay");
        MakeFolders(shots_);
    }
    void TearDown() override {
        if (page_) page_->PageWindow()->hide();
        page_.reset();
        SetSysfsRootForTest({});
    }

    // Boxes are recorded and answered with their first button; file dialogs
    // take the next path; other dialogs go to the test's own handler.
    void Answer(QWidget* w) {
        if (auto* box = qobject_cast<CBigMsgBoxDlg*>(w)) {
            boxes_.push_back(box->m_caption + ": " + box->m_text);
            box->FirstButton()->click();
        } else if (auto* dialog = qobject_cast<QFileDialog*>(w)) {
            std::string path = paths_.empty() ? std::string() : paths_.front();
            if (!paths_.empty()) paths_.pop_front();
            if (path.empty()) {
                dialog->reject();
                return;
            }
            dialog->setDirectory(QString::fromStdString(std::filesystem::path(path).parent_path().string()));
            if (auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit"))
                edit->setText(QString::fromStdString(std::filesystem::path(path).filename().string()));
            QMetaObject::invokeMethod(dialog, "accept");
        } else if (onDialog_) {
            onDialog_(w);
        } else {
            w->close();
        }
    }

    void Run(const std::function<void()>& action) {
        ModalDriver driver([this](QWidget* w) { Answer(w); });
        action();
        PumpEvents(50);
    }

    // The "Overlay Graph" / "Remove Overlay" button, the file dialog given path.
    void PressOverlay(const std::string& path = std::string()) {
        paths_.push_back(path);
        Run([&] { Button(kIdOverlayGraph)->click(); });
    }

    QPushButton* Button(int id) const { return page_->PageWindow()->ControlAs<QPushButton>(id); }

    // Opens a scan with its Abs A peak at 30 mm; the path of an earlier one
    // (peak at 22 mm) to lay over it.
    std::string OpenCurrentScan() {
        const std::string current = JoinPath(dir_, "current_scan.csv");
        const std::string earlier = JoinPath(dir_, "earlier_scan.csv");
        WriteScan(current, 240, 30.0, 1.2);
        WriteScan(earlier, 200, 22.0, 0.8);
        EXPECT_TRUE(page_->Viewer().OpenDataFile(current));
        return earlier;
    }

    void Shot(QWidget& w, const std::string& name) {
        PumpEvents(100);
        ASSERT_TRUE(w.grab().save(QString::fromStdString(JoinPath(shots_, name))));
    }

    // Every visible label, button and box of w shows its whole text.
    void ExpectTextsFit(QWidget& w) {
        for (QWidget* c : w.findChildren<QWidget*>()) {
            if (!c->isVisibleTo(&w)) continue;
            QString text;
            int room = c->width();
            if (auto* l = qobject_cast<QLabel*>(c)) {
                if (l->wordWrap()) continue;
                text = l->text();
            } else if (auto* b = qobject_cast<QAbstractButton*>(c)) {
                text = b->text();
                room -= qobject_cast<QPushButton*>(c) ? 6 : 20;
            }
            if (!text.isEmpty())
                EXPECT_LE(QFontMetrics(c->font()).horizontalAdvance(text), room) << text.toStdString();
        }
    }

    std::string dir_, shots_;
    std::unique_ptr<ScopedCurrentFolder> in_;
    std::unique_ptr<CTarvolinDlg> page_;
    std::vector<std::string> boxes_;
    std::deque<std::string> paths_;
    std::function<void(QWidget*)> onDialog_;
};

}  // namespace

// ---------------------------------------------------------------- log ranges

TEST(SnapLogRangeCases, FourDecadesFromTheMinimumOrTheMaximum) {
    struct Case {
        double min, max, wantMin, wantMax;
    };
    const Case cases[] = {
        {0.05, 3, 0.01, 100}, {250, 1000, 100, 1000000}, {0, 3, 0.001, 10}, {-1, 0.0005, 0.0000001, 0.001}};
    for (const Case& c : cases) {
        double lo = c.min, hi = c.max;
        SnapLogRange(lo, hi);
        EXPECT_NEAR(lo, c.wantMin, c.wantMin * 1e-9) << c.min << ".." << c.max;
        EXPECT_NEAR(hi, c.wantMax, c.wantMax * 1e-9) << c.min << ".." << c.max;
    }
}

// ---------------------------------------------------------------- Graph Options

TEST_F(OverlayViewer, GraphOptionsAutoWidthLimitsAndHiddenYEdits) {
    page_->OnBnClickedGraphOptions();
    CGraphOptionsDlg* dlg = page_->GraphOptionsDlg();
    ASSERT_NE(dlg, nullptr);
    ASSERT_TRUE(PumpEvents(2000, [&] { return dlg->isVisible(); }));
    auto* width = qobject_cast<QLineEdit*>(dlg->Control(CGraphOptionsDlg::kIdAutoWidth));
    ASSERT_NE(width, nullptr);
    EXPECT_EQ(width->text().toInt(), page_->Prefs().WindowSamples());
    for (int id : {CGraphOptionsDlg::kIdYMin, CGraphOptionsDlg::kIdYYMax, CGraphOptionsDlg::kIdYAutoScale})
        EXPECT_FALSE(dlg->Control(id)->isVisible()) << id;

    struct Case {
        const char* text;
        bool ok;
        const char* message;
    };
    const Case cases[] = {
        {"99", false, "Error: X-axis Auto Width must be greater than or equal to 100"},
        {"25001", false, "Error: X-axis Auto Width must be less than or equal to 25000"},
        {"points", false, "Error: Invalid X-axis Auto Width."},
        {"100", true, nullptr},
        {"25000", true, nullptr},
    };
    for (const Case& c : cases) {
        const int before = page_->Prefs().WindowSamples();
        boxes_.clear();
        width->setText(c.text);
        bool ok = false;
        Run([&] { ok = dlg->ApplyGraphOptions(); });
        EXPECT_EQ(ok, c.ok) << c.text;
        if (c.ok) {
            EXPECT_TRUE(boxes_.empty()) << c.text;
            EXPECT_EQ(page_->Prefs().WindowSamples(), std::atoi(c.text));
        } else {
            ASSERT_EQ(boxes_.size(), 1u) << c.text;
            EXPECT_EQ(boxes_[0], c.message);
            EXPECT_EQ(page_->Prefs().WindowSamples(), before) << "a refused width changes nothing";
        }
    }
    // The spin steps by 100 inside the limits.
    width->setText("24950");
    dlg->OnDeltaPosAutoWidth(true);
    EXPECT_EQ(width->text(), "25000");
    width->setText("150");
    dlg->OnDeltaPosAutoWidth(false);
    EXPECT_EQ(width->text(), "100");

    // The hidden Y edits carry the page's range with two decimals.
    page_->View().yAutoScale = false;
    page_->View().logScale = false;
    page_->View().yMin = 0.123;
    page_->View().yMax = 2.346;
    dlg->hide();
    dlg->show();
    bool ok = false;
    Run([&] { ok = dlg->ApplyGraphOptions(); });
    ASSERT_TRUE(ok) << ::testing::PrintToString(boxes_);
    EXPECT_DOUBLE_EQ(page_->View().yMin, 0.12);
    EXPECT_DOUBLE_EQ(page_->View().yMax, 2.35);

    // Log scale snaps a fixed Y range to four decades.
    qobject_cast<QCheckBox*>(dlg->Control(CGraphOptionsDlg::kIdLogScale))->setChecked(true);
    Run([&] { ok = dlg->ApplyGraphOptions(); });
    ASSERT_TRUE(ok);
    EXPECT_TRUE(page_->View().logScale);
    EXPECT_DOUBLE_EQ(page_->View().yMin, 0.1);
    EXPECT_DOUBLE_EQ(page_->View().yMax, 1000.0);

    // A refused X minimum keeps what was stored before it.
    qobject_cast<QCheckBox*>(dlg->Control(CGraphOptionsDlg::kIdLogScale))->setChecked(false);
    qobject_cast<QCheckBox*>(dlg->Control(CGraphOptionsDlg::kIdXAutoScale))->setChecked(false);
    dlg->OnBnClickedXAutoScale();
    qobject_cast<QLineEdit*>(dlg->Control(CGraphOptionsDlg::kIdXMin))->setText("x");
    boxes_.clear();
    Run([&] { ok = dlg->ApplyGraphOptions(); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(boxes_, std::vector<std::string>{"Error: Invalid x-axis minimum value."});
    EXPECT_FALSE(page_->View().logScale) << "the boxes before the refused edit were stored";
    qobject_cast<QLineEdit*>(dlg->Control(CGraphOptionsDlg::kIdXMin))->setText("5");
    qobject_cast<QLineEdit*>(dlg->Control(CGraphOptionsDlg::kIdXMax))->setText("45.5");
    Run([&] { ok = dlg->ApplyGraphOptions(); });
    EXPECT_TRUE(ok);
    EXPECT_DOUBLE_EQ(page_->View().xMin, 5.0);
    EXPECT_DOUBLE_EQ(page_->View().xMax, 45.5);

    dlg->hide();
    dlg->show();
    Shot(*dlg, "graph_options.png");
    ExpectTextsFit(*dlg);
    dlg->hide();
}

TEST_F(OverlayViewer, WindowSizeDialogOpensOnTheSizeAndOkAppliesIt) {
    CWindowSizer* sizer = page_->Widgets().WindowSizer();
    ASSERT_NE(sizer, nullptr);
    const int start = sizer->GetSizeIndex();
    int seenChecked = -1;
    bool shot = false;
    // The close box changes nothing.
    onDialog_ = [&](QWidget* w) {
        auto* dlg = qobject_cast<CGraphingWindowSizeDlg*>(w);
        ASSERT_NE(dlg, nullptr);
        for (int i = 0; i < 3; ++i)
            if (dlg->Radio(i)->isChecked()) seenChecked = i;
        dlg->Radio((start + 1) % 3)->setChecked(true);
        if (!shot) {
            shot = true;
            Shot(*dlg, "graphing_window_size.png");
            ExpectTextsFit(*dlg);
        }
        dlg->close();
    };
    Run([&] { page_->Widgets().OnMenuCommand(ID_GRAPH_WINDOW_SIZE); });
    EXPECT_EQ(seenChecked, start);
    EXPECT_EQ(sizer->GetSizeIndex(), start);
    // OK applies the checked size, and the next opening shows it.
    const int next = (start + 2) % 3;
    onDialog_ = [&](QWidget* w) {
        auto* dlg = qobject_cast<CGraphingWindowSizeDlg*>(w);
        dlg->Radio(next)->setChecked(true);
        dlg->OnOK();
    };
    Run([&] { page_->Widgets().OnMenuCommand(ID_GRAPH_WINDOW_SIZE); });
    EXPECT_EQ(sizer->GetSizeIndex(), next);
    onDialog_ = [&](QWidget* w) {
        auto* dlg = qobject_cast<CGraphingWindowSizeDlg*>(w);
        for (int i = 0; i < 3; ++i)
            if (dlg->Radio(i)->isChecked()) seenChecked = i;
        dlg->close();
    };
    Run([&] { page_->Widgets().OnMenuCommand(ID_GRAPH_WINDOW_SIZE); });
    EXPECT_EQ(seenChecked, next);
    sizer->SetSize(0);
}

// ---------------------------------------------------------------- marker dialogs

TEST_F(OverlayViewer, MarkerDialogsRefuseToRemoveEveryMarker) {
    ASSERT_TRUE(page_->Viewer().OpenDataFile(kFixtures + "layout01_distance_dual_od.csv"));
    ASSERT_EQ(page_->Axis().XAxisType(), XAxisKind::kPosition);
    CGraph& graph = page_->Graph();
    auto place = [&](double share) {
        Run([&] { page_->Markers().BeginPlaceDataMarker(); });
        ui_events::Click(&graph, QPoint(int(graph.width() * share), graph.height() / 2));
    };
    for (double share : {0.3, 0.55, 0.8}) place(share);
    ASSERT_EQ(page_->Markers().Count(), 4);

    // The marker menu: a press beside a line opens it for that marker.
    const LiveView& v = page_->View();
    auto column = [&](int i) {
        return int(std::lround((page_->Markers().Marker(i)->x - v.xMin) / (v.xMax - v.xMin) * graph.width()));
    };
    const int main = page_->Markers().ActiveIndex();
    const int other = main == 0 ? 1 : 0;
    ui_events::Press(&graph, QPoint(column(main) + 3, 40));
    ui_events::Release(&graph, QPoint(column(main) + 3, 40));
    CDataMarkersDlg* menu = page_->Markers().MarkerMenu();
    ASSERT_NE(menu, nullptr);
    PumpEvents(50);
    EXPECT_EQ(menu->MarkerIndex(), main);
    EXPECT_FALSE(menu->Button(CDataMarkersDlg::kIdAddNew)->isEnabled()) << "four markers: no fifth";
    EXPECT_FALSE(menu->Button(CDataMarkersDlg::kIdMakeMain)->isEnabled()) << "already the main marker";
    Shot(*page_->PageWindow(), "marker_menu.png");
    ExpectTextsFit(*menu);
    // The next press only closes it.
    const double mainX = page_->Markers().Marker(main)->x;
    ui_events::Click(&graph, QPoint(graph.width() / 2 + 7, 40));
    PumpEvents(50);
    EXPECT_EQ(page_->Markers().MarkerMenu(), nullptr);
    EXPECT_DOUBLE_EQ(page_->Markers().Marker(main)->x, mainX);

    ui_events::Press(&graph, QPoint(column(other), 40));
    ui_events::Release(&graph, QPoint(column(other), 40));
    menu = page_->Markers().MarkerMenu();
    ASSERT_NE(menu, nullptr);
    PumpEvents(50);
    EXPECT_TRUE(menu->Button(CDataMarkersDlg::kIdMakeMain)->isEnabled());
    menu->Button(CDataMarkersDlg::kIdDelete)->click();
    PumpEvents(50);
    EXPECT_EQ(page_->Markers().MarkerMenu(), nullptr);
    ASSERT_EQ(page_->Markers().Count(), 3);
    PumpEvents(1100);  // the click that opened the menu is ignored for a second
    ui_events::Press(&graph, QPoint(column(0), 40));
    ui_events::Release(&graph, QPoint(column(0), 40));
    menu = page_->Markers().MarkerMenu();
    ASSERT_NE(menu, nullptr);
    PumpEvents(50);
    EXPECT_TRUE(menu->Button(CDataMarkersDlg::kIdAddNew)->isEnabled()) << "three markers: one more may come";
    page_->Markers().OnCloseMarkerMenu();

    // Add or remove: Cancel does nothing; the choice opens on "Add".
    bool addChecked = false;
    onDialog_ = [&](QWidget* w) {
        auto* choice = qobject_cast<CAddRemoveCursorDlg*>(w);
        ASSERT_NE(choice, nullptr);
        addChecked = choice->Radio(0)->isChecked();
        Shot(*choice, "add_remove_marker.png");
        ExpectTextsFit(*choice);
        choice->reject();
    };
    Run([&] { page_->Widgets().OnMenuCommand(ID_GRAPH_DATA_MARKERS); });
    EXPECT_TRUE(addChecked);
    EXPECT_EQ(page_->Markers().Count(), 3);
    EXPECT_FALSE(page_->Markers().IsPlacingMarker());

    // Remove: every line selected is refused, all but one removes those.
    std::vector<std::string> lines, expected;
    bool startedDisabled = false, followsSelection = false;
    int attempt = 0;
    onDialog_ = [&](QWidget* w) {
        if (auto* choice = qobject_cast<CAddRemoveCursorDlg*>(w)) {
            choice->Radio(1)->setChecked(true);
            choice->OnOK();
            return;
        }
        auto* remove = qobject_cast<CRemoveCursorDlg*>(w);
        ASSERT_NE(remove, nullptr);
        QListWidget* list = remove->List();
        lines.clear();
        expected.clear();
        for (int i = 0; i < list->count(); ++i) {
            lines.push_back(list->item(i)->text().toStdString());
            expected.push_back(CFormat("Marker at X = %.2f mm", page_->Markers().Marker(i)->x));
        }
        startedDisabled = !remove->RemoveButton()->isEnabled();
        list->item(0)->setSelected(true);
        followsSelection = remove->RemoveButton()->isEnabled();
        for (int i = 0; i < list->count(); ++i) list->item(i)->setSelected(true);
        if (attempt++ == 0) {
            Shot(*remove, "remove_markers.png");
            ExpectTextsFit(*remove);
        }
        ModalDriver inner([this](QWidget* box) { Answer(box); });
        remove->RemoveButton()->click();
        EXPECT_TRUE(remove->isVisible()) << "refused: the dialog stays";
        list->item(list->count() - 1)->setSelected(false);
        remove->RemoveButton()->click();
    };
    Run([&] { page_->Widgets().OnMenuCommand(ID_GRAPH_DATA_MARKERS); });
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines, expected);
    EXPECT_TRUE(startedDisabled);
    EXPECT_TRUE(followsSelection);
    EXPECT_EQ(boxes_, std::vector<std::string>{
                          "Error: Must leave at least one marker in the graph. Please de-select at least one marker."});
    ASSERT_EQ(page_->Markers().Count(), 1);
    EXPECT_TRUE(page_->Markers().Marker(0)->isMain) << "the one left is the main marker";

    // With one marker the command places a new one straight away.
    onDialog_ = nullptr;
    Run([&] { page_->Widgets().OnMenuCommand(ID_GRAPH_DATA_MARKERS); });
    EXPECT_TRUE(page_->Markers().IsPlacingMarker());
    ui_events::Click(&graph, QPoint(graph.width() / 3, graph.height() / 2));
    EXPECT_EQ(page_->Markers().Count(), 2);
}

TEST_F(OverlayViewer, RemoveListNamesSampleNumbersOnATimeAxis) {
    ASSERT_TRUE(page_->Viewer().OpenDataFile(kFixtures + "no_positions_single_od.csv"));
    ASSERT_EQ(page_->Axis().XAxisType(), XAxisKind::kSamples);
    page_->Markers().BeginPlaceDataMarker();
    ui_events::Click(&page_->Graph(), QPoint(page_->Graph().width() / 2, 50));
    ASSERT_EQ(page_->Markers().Count(), 2);
    std::vector<std::string> lines;
    onDialog_ = [&](QWidget* w) {
        if (auto* choice = qobject_cast<CAddRemoveCursorDlg*>(w)) {
            choice->Radio(1)->setChecked(true);
            choice->OnOK();
        } else if (auto* remove = qobject_cast<CRemoveCursorDlg*>(w)) {
            for (int i = 0; i < remove->List()->count(); ++i)
                lines.push_back(remove->List()->item(i)->text().toStdString());
            remove->close();
        }
    };
    Run([&] { page_->Widgets().OnMenuCommand(ID_GRAPH_DATA_MARKERS); });
    ASSERT_EQ(lines.size(), 2u);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(lines[size_t(i)], CFormat("Marker at sample #%.0f", page_->Markers().Marker(i)->x));
    EXPECT_EQ(page_->Markers().Count(), 2) << "the close box removes nothing";
}

// ---------------------------------------------------------------- overlay over a file

TEST_F(OverlayViewer, OverlayOverAnOpenedFileShowsBothFilesValues) {
    page_->Prefs().ClearShowTraces();
    for (int t : {kTraceAbsA, kTraceAbsB}) page_->Prefs().SetShowTrace(t, true);
    const std::string current = JoinPath(dir_, "current_scan.csv");
    const std::string earlier = OpenCurrentScan();
    const double xMaxBefore = page_->View().xMax;

    PressOverlay(earlier);
    ASSERT_TRUE(boxes_.empty()) << ::testing::PrintToString(boxes_);
    GraphPageOverlay& overlay = page_->Overlay();
    ASSERT_TRUE(overlay.HasOverlay());
    COverlayTracesDlg* panel = overlay.Panel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(Button(kIdOverlayGraph)->text(), "Remove Overlay");
    EXPECT_EQ(panel->GetTraceDetectionMode(), DetectionMode::kSingleUv);
    EXPECT_EQ(page_->Hosts().GetDetectionMode(), DetectionMode::kSingleUv);
    EXPECT_TRUE(page_->Prefs().ShowTrace(kTraceAbsA));
    EXPECT_FALSE(page_->Prefs().ShowTrace(kTraceAbsB)) << "only Abs A stays of the two";
    EXPECT_FALSE(page_->Prefs().ShowTrace(kTraceSampleA));
    EXPECT_GE(page_->View().xMax, xMaxBefore);
    EXPECT_EQ(panel->CurrentName()->text(), "current_scan.csv");
    EXPECT_EQ(panel->OverlayName()->text(), "earlier_scan.csv");
    EXPECT_TRUE(panel->RowButton(0)->isChecked());
    EXPECT_FALSE(panel->RowButton(1)->isVisible());
    EXPECT_TRUE(page_->Graph().HasSeriesData(0)) << "the opened file's Abs A";
    EXPECT_TRUE(page_->Graph().HasSeriesData(3)) << "the overlay's Abs A";
    EXPECT_TRUE(page_->PageWindow()->ControlAs<QCheckBox>(kIdShowEventMarks)->isChecked())
        << "the button's closing steps show the event marks again";
    for (int id : {kIdSampleA, kIdAbsA, kIdAbsB, kIdAbsAValue, kIdAbsBValue})
        EXPECT_FALSE(page_->PageWindow()->Control(id)->isVisible()) << id;

    // The main marker at 20 mm: CURRENT reads the opened file there, OVERLAY
    // the overlay's nearest sample.
    page_->Markers().SetActiveMarkerX(20.0);
    page_->Hosts().RefillDisplayRings();
    DataSet cur(current), old(earlier);
    const double curA = (*cur.FindNodeAtPosition(20.0)).sample[kSlotOdA];
    const NodeRef near = overlay.Data()->FindNearestSample(20.0);
    ASSERT_TRUE(near);
    EXPECT_DOUBLE_EQ(near->sample[kSlotPosition], 20.0);
    EXPECT_EQ(panel->CurrentReadout(0)->text().toStdString(), CFormat("%.6f", curA));
    EXPECT_EQ(panel->OverlayReadout(0)->text().toStdString(), CFormat("%.5f", old.GetAbsAAt(80)));
    EXPECT_NEAR(panel->GetCurrentAbsA(), curA, 1e-6);
    EXPECT_NEAR(panel->GetOverlayAbsA(), old.GetAbsAAt(80), 1e-5);

    Shot(*page_->PageWindow(), "graph_overlay_on_file.png");
    ExpectTextsFit(*panel);

    // Removing brings the trace boxes back and the file's adjustments to neutral.
    page_->Run().DataFile(0)->SetYGain(2.0);
    PressOverlay();
    EXPECT_FALSE(overlay.HasOverlay());
    EXPECT_EQ(overlay.Panel(), nullptr);
    EXPECT_EQ(Button(kIdOverlayGraph)->text(), "Overlay Graph");
    EXPECT_DOUBLE_EQ(page_->Run().DataFile(0)->GetYGain(), 1.0);
    EXPECT_TRUE(page_->PageWindow()->Control(kIdAbsA)->isVisible());
    EXPECT_FALSE(page_->Graph().HasSeriesData(3));
}

// A dual-UV overlay: its A/B ratio row, and the opened file's, are drawn
// against the right-hand (YY) axis inside the plot, not against the
// absorbance axis they would run off the top of; over a single-UV file the
// overlay's ratio row it ticks is drawn too.
TEST_F(OverlayViewer, DualUvOverlayRatioTracesStandInsideThePlot) {
    struct Case {
        const char* opened;
        bool openedHasRatio;
    };
    const std::string dual = std::string(FIXTURES_DIR) + "/compare/compare_run3_dual_od.csv";
    for (const Case& c : {Case{"dual_uv_254_405.csv", true}, Case{"layout00_distance_single_od.csv", false}}) {
        SCOPED_TRACE(c.opened);
        ASSERT_TRUE(page_->Viewer().OpenDataFile(kFixtures + c.opened));
        PressOverlay(dual);
        ASSERT_TRUE(page_->Overlay().HasOverlay());
        COverlayTracesDlg* panel = page_->Overlay().Panel();
        ASSERT_EQ(panel->GetTraceDetectionMode(), DetectionMode::kDualUv);
        ASSERT_TRUE(panel->RowButton(2)->isVisible());
        ASSERT_TRUE(panel->RowButton(2)->isChecked()) << "the AbsA/AbsB row is ticked";
        PumpEvents(50);
        CGraph& graph = page_->Graph();
        const LiveView& v = page_->View();
        ASSERT_TRUE(graph.HasSeriesData(5)) << "the overlay's ratio is drawn";
        EXPECT_GT(ExpectTraceInsidePlot(graph, 5, v, v.yyMin, v.yyMax, "overlay ratio"), 50);
        if (c.openedHasRatio) {
            ASSERT_TRUE(graph.HasSeriesData(2));
            EXPECT_GT(ExpectTraceInsidePlot(graph, 2, v, v.yyMin, v.yyMax, "opened file's ratio"), 20);
        }
        // The absorbance traces keep the left axis.
        ExpectTraceInsidePlot(graph, 3, v, v.yMin, v.yMax, "overlay Abs A", 0.0);
        if (c.openedHasRatio) Shot(*page_->PageWindow(), "dual_uv_overlay.png");
        Run([&] { Button(kIdOverlayGraph)->click(); });
        ASSERT_FALSE(page_->Overlay().HasOverlay());
    }
}

// A fluorescence overlay whose channel holds one value over a dual-UV
// file: the YY axis is the range the flat trace is drawn in, its edits and
// labels name the same ends, and the trace stands inside the plot.
TEST_F(OverlayViewer, AFlatFluorescenceOverlayHasTheRangeItIsDrawnIn) {
    std::string text;
    ASSERT_TRUE(ReadFileBytes(kFixtures + "layout05_distance_single_fluor.csv", text));
    const size_t rows = text.find('\n', text.find('\n', text.find("Data Columns:")) + 1) + 1;
    std::string flat = text.substr(0, rows);
    for (size_t at = rows; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string row = text.substr(at, end - at);
        flat += "492800.000" + row.substr(row.find(',')) + "\n";
        at = end + 1;
    }
    const std::string overlay = JoinPath(dir_, "flat_fluor.csv");
    ASSERT_TRUE(AtomicReplace(overlay, flat));
    ASSERT_TRUE(page_->Viewer().OpenDataFile(kFixtures + "dual_uv_254_405.csv"));
    PressOverlay(overlay);
    ASSERT_TRUE(boxes_.empty()) << ::testing::PrintToString(boxes_);
    ASSERT_TRUE(page_->Overlay().HasOverlay());
    PumpEvents(100);
    const LiveView& v = page_->View();
    EXPECT_DOUBLE_EQ(v.yyMin, 482800);
    EXPECT_DOUBLE_EQ(v.yyMax, 502800);
    auto* min = page_->PageWindow()->ControlAs<QLineEdit>(kIdYYMin);
    auto* max = page_->PageWindow()->ControlAs<QLineEdit>(kIdYYMax);
    ASSERT_TRUE(min && max && min->isVisible() && max->isVisible());
    EXPECT_EQ(std::stod(min->text().toStdString()), 482800) << min->text().toStdString();
    EXPECT_EQ(std::stod(max->text().toStdString()), 502800) << max->text().toStdString();
    const std::vector<std::string> ticks = page_->Axes().TickTexts(GraphPageAxes::TickSet::kYY);
    EXPECT_EQ(ticks, (std::vector<std::string>{"482800", "487800", "492800", "497800", "502800"}));
    CGraph& graph = page_->Graph();
    ASSERT_TRUE(graph.HasSeriesData(5));
    EXPECT_FALSE(graph.UsesLeftAxis(5));
    EXPECT_GE(ExpectTraceInsidePlot(graph, 5, v, v.yyMin, v.yyMax, "flat fluorescence", 0.6), 5);
}

// At the smallest window size, an overlay over a file whose fluorescence is
// switched off: the overlay's fluorescence row shows the YY axis controls
// after the panels took their place, and the panels leave them free.
TEST_F(OverlayViewer, PanelsOpenedAtTheSmallestSizeLeaveTheYYControlsFree) {
    GraphPageWindow& window = *page_->PageWindow();
    window.resize(1024, 768);
    window.OnSize(FSDialog::kSizeMaximized, 1024, 768);
    PumpEvents(100);
    ASSERT_TRUE(page_->Viewer().OpenDataFile(kFixtures + "layout04_distance_od_single_fluor.csv"));
    PumpEvents(100);
    PressOverlay(kFixtures + "dual_uv_254_405.csv");
    ASSERT_TRUE(boxes_.empty()) << ::testing::PrintToString(boxes_);
    ASSERT_TRUE(page_->Overlay().HasOverlay());
    PumpEvents(100);
    ASSERT_TRUE(window.Control(kIdYYMax)->isVisible());
    EXPECT_EQ(CoveredControls(*page_), std::vector<std::string>{});
    Shot(window, "overlay_panels_opened_at_1024.png");
}

// Fluorescence over dual UV and the reverse: the panel's rows cover both
// files (Abs A, Abs B, Fluor), each file draws only the rows it holds, the
// absorbance on the left axis and the fluorescence on the YY axis, both
// captioned for what they hold and seen inside the plot; the adjustment
// panels leave the YY axis controls free.
TEST_F(OverlayViewer, AFluorescenceOverlayAndADualUvFileEachStandOnTheirOwnCaptionedAxis) {
    struct Case {
        const char* opened;
        const char* overlay;
        int absSide;    // 0: the opened file holds the absorbance, 3: the overlay
    };
    const std::string dual = kFixtures + "dual_uv_254_405.csv";
    const std::string fluor = kFixtures + "layout05_distance_single_fluor.csv";
    for (const Case& c : {Case{"dual_uv_254_405.csv", "layout05_distance_single_fluor.csv", 0},
                          Case{"layout05_distance_single_fluor.csv", "dual_uv_254_405.csv", 3}}) {
        SCOPED_TRACE(c.opened);
        ASSERT_TRUE(page_->Viewer().OpenDataFile(kFixtures + c.opened));
        PressOverlay(kFixtures + c.overlay);
        ASSERT_TRUE(boxes_.empty()) << ::testing::PrintToString(boxes_);
        ASSERT_TRUE(page_->Overlay().HasOverlay());
        COverlayTracesDlg* panel = page_->Overlay().Panel();
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->GetTraceDetectionMode(), DetectionMode::kDualUvSingleFluorescence);
        for (int r = 0; r < 3; ++r) EXPECT_TRUE(panel->RowButton(r)->isVisible()) << r;
        EXPECT_EQ(panel->RowButton(2)->text().toStdString(), "Fluor");

        // The dual-UV file's Abs B can be chosen: a click on its row.
        QCheckBox* absB = panel->RowButton(1);
        ASSERT_TRUE(absB->isVisible() && absB->isEnabled() && !absB->isChecked());
        QStyleOptionButton option;
        option.initFrom(absB);
        ui_events::Click(absB, absB->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, absB).center());
        PumpEvents(50);
        ASSERT_TRUE(absB->isChecked());

        CGraph& graph = page_->Graph();
        const LiveView& v = page_->View();
        const int abs = c.absSide, fl = 3 - c.absSide;
        // Absorbance rows of the dual-UV file, the fluorescence row of the other; nothing else.
        for (int row = 0; row < 3; ++row) {
            SCOPED_TRACE(row);
            EXPECT_EQ(graph.HasSeriesData(abs + row), row < 2);
            EXPECT_EQ(graph.HasSeriesData(fl + row), row == 2);
        }
        for (int s : {abs, abs + 1}) {
            EXPECT_TRUE(graph.UsesLeftAxis(s)) << s;
            EXPECT_GT(ExpectTraceInsidePlot(graph, s, v, v.yMin, v.yMax, "Abs " + std::to_string(s), 0.3), 20);
        }
        EXPECT_FALSE(graph.UsesLeftAxis(fl + 2));
        // The fluorescence file is short: every one of its points, where no absorbance covers it.
        EXPECT_GE(ExpectTraceInsidePlot(graph, fl + 2, v, v.yyMin, v.yyMax, "fluorescence", 0.6), 5);
        // The fluorescence fills its axis: it neither lies flat nor is squeezed.
        EXPECT_GT(v.yyMax - v.yyMin, 100.0);
        EXPECT_LT(v.yMax - v.yMin, 10.0);

        // The panel reads each file's own value of a row, none where the file has no such column.
        page_->Markers().SetActiveMarkerX(1.5);
        page_->Hosts().RefillDisplayRings();
        for (int row = 0; row < 3; ++row) {
            SCOPED_TRACE(row);
            QLabel* absValue = abs == 0 ? panel->CurrentReadout(row) : panel->OverlayReadout(row);
            QLabel* flValue = fl == 0 ? panel->CurrentReadout(row) : panel->OverlayReadout(row);
            EXPECT_EQ(absValue->text().isEmpty(), row == 2) << absValue->text().toStdString();
            EXPECT_EQ(flValue->text().isEmpty(), row < 2) << flValue->text().toStdString();
        }

        GraphPageWindow& window = *page_->PageWindow();
        auto caption = [&](int id) { return window.ControlAs<QLabel>(id)->text().toStdString(); };
        EXPECT_EQ(caption(kIdYMaxCaption), "Abs Max");
        EXPECT_EQ(caption(kIdYYMaxCaption), "Fluor Max");
        EXPECT_TRUE(window.Control(kIdYYMax)->isVisible());
        for (const QSize screen : {QSize(1024, 768), QSize(1280, 1024)}) {
            window.resize(screen);
            window.OnSize(FSDialog::kSizeMaximized, screen.width(), screen.height());
            PumpEvents(100);
            EXPECT_EQ(CoveredControls(*page_), std::vector<std::string>{})
                << screen.width() << "x" << screen.height();
            if (c.absSide == 0)
                Shot(window, "fluor_over_dual_uv_" + std::to_string(screen.width()) + ".png");
        }
        Run([&] { Button(kIdOverlayGraph)->click(); });
        ASSERT_FALSE(page_->Overlay().HasOverlay());
    }
}

// ---------------------------------------------------------------- axes and markers of an opened file

// Each X label's text stands centred under the grid line it names, within a
// pixel, at the three screen sizes (measured in the page's picture).
TEST_F(OverlayViewer, XTickLabelsStandCentredUnderTheirGridLines) {
    ASSERT_TRUE(page_->Viewer().OpenDataFile(kFixtures + "dual_uv_254_405.csv"));
    ASSERT_EQ(page_->Axis().XAxisType(), XAxisKind::kPosition);
    GraphPageWindow& window = *page_->PageWindow();
    CGraph& graph = page_->Graph();
    for (QSize size : {QSize(1024, 768), QSize(1280, 1024), QSize(1920, 1080)}) {
        SCOPED_TRACE(size.width());
        window.resize(size);
        window.OnSize(FSDialog::kSizeMaximized, size.width(), size.height());
        PumpEvents(100);
        const QImage picture = window.grab().toImage();
        const QPoint g = graph.mapTo(&window, QPoint(0, 0));
        auto dark = [&](int x, int y) { return picture.valid(x, y) && qGray(picture.pixel(x, y)) < 110; };
        for (int i = 1; i <= 9; ++i) {
            QWidget* label = page_->Axes().TickLabel(GraphPageAxes::TickSet::kPosition, i);
            ASSERT_NE(label, nullptr) << i;
            ASSERT_TRUE(label->isVisible()) << i;
            // The ink of the label's text.
            const QRect r = label->geometry();
            int left = INT_MAX, right = INT_MIN;
            for (int x = r.left(); x <= r.right(); ++x)
                for (int y = r.top(); y <= r.bottom(); ++y)
                    if (dark(x, y)) {
                        left = std::min(left, x);
                        right = std::max(right, x);
                    }
            ASSERT_LE(left, right) << "label " << i << " shows no text";
            // The dotted grid line: the column near the tenth with the most dark pixels.
            const int expected = g.x() + int(double(i) * graph.width() / 10 + 0.5);
            int line = -1, most = 0;
            for (int x = expected - 4; x <= expected + 4; ++x) {
                int count = 0;
                for (int y = g.y() + 2; y < g.y() + graph.height() - 2; ++y) count += dark(x, y);
                if (count > most) {
                    most = count;
                    line = x;
                }
            }
            ASSERT_GT(most, graph.height() / 4) << "no grid line near column " << expected;
            EXPECT_LE(std::fabs((left + right) / 2.0 - line), 1.0)
                << "label " << i << " \"" << qobject_cast<QLabel*>(label)->text().toStdString() << "\" ink " << left
                << ".." << right << ", grid line at " << line;
        }
        Shot(window, CFormat("x_axis_%dx%d.png", size.width(), size.height()));
        ExpectTextsFit(window);
    }
}

// Show Event Marks unticked hides the file's fraction marks; ticked again
// draws them again.
TEST_F(OverlayViewer, ShowEventMarksOffThenOnDrawsTheMarksAgain) {
    ASSERT_TRUE(page_->Viewer().OpenDataFile(kFixtures + "dual_uv_254_405.csv"));
    auto* box = page_->PageWindow()->ControlAs<QCheckBox>(kIdShowEventMarks);
    ASSERT_TRUE(box && box->isVisible() && box->isEnabled());
    auto marks = [&] {
        page_->Graph().grab();
        return page_->Graph().PaintedMarks().size();
    };
    if (!box->isChecked()) ui_events::Click(box, box->rect().center());
    ASSERT_TRUE(box->isChecked());
    const size_t shown = marks();
    ASSERT_GE(shown, 3u) << "the file's fraction marks";
    ui_events::Click(box, box->rect().center());
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(marks(), 0u);
    ui_events::Click(box, box->rect().center());
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(marks(), shown) << "ticked again: the marks are back";
}

// After an overlay opens, the "Show Event Marks" box names what the plot
// draws: from the button its closing steps tick it and the marks show, from
// a preset it stays clear and none show; clicks turn both over together,
// and so does Remove Overlay.
TEST_F(OverlayViewer, TheEventMarksBoxNamesWhatTheOverlaidPlotDraws) {
    struct Case {
        const char* what;
        bool preset;
        bool checked;
    };
    const std::string file = kFixtures + "dual_uv_254_405.csv";
    auto* box = page_->PageWindow()->ControlAs<QCheckBox>(kIdShowEventMarks);
    ASSERT_NE(box, nullptr);
    auto drawn = [&] {
        page_->Graph().grab();
        return !page_->Graph().PaintedMarks().empty();
    };
    for (const Case& c : {Case{"from the button", false, true}, Case{"from a preset", true, false}}) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(page_->Viewer().OpenDataFile(file));
        if (c.preset) {
            page_->Overlay().ApplyPresetOverlay(file);
        } else {
            PressOverlay(file);
        }
        ASSERT_TRUE(page_->Overlay().HasOverlay()) << ::testing::PrintToString(boxes_);
        ASSERT_TRUE(box->isVisible() && box->isEnabled());
        EXPECT_EQ(box->isChecked(), c.checked);
        EXPECT_EQ(drawn(), box->isChecked());
        for (int click = 1; click <= 2; ++click) {
            ui_events::Click(box, box->rect().center());
            EXPECT_EQ(box->isChecked(), click == 1 ? !c.checked : c.checked) << "click " << click;
            EXPECT_EQ(drawn(), box->isChecked()) << "click " << click;
        }
        PressOverlay();  // Remove Overlay
        ASSERT_FALSE(page_->Overlay().HasOverlay());
        EXPECT_EQ(drawn(), box->isChecked()) << "the overlay removed";
    }
}

// The CURSOR spin's arrows step the main marker from row to row: up to the
// right, down to the left.
TEST_F(OverlayViewer, CursorSpinArrowsStepTheMainMarker) {
    ASSERT_TRUE(page_->Viewer().OpenDataFile(kFixtures + "dual_uv_254_405.csv"));
    CGraph& graph = page_->Graph();
    ui_events::Click(&graph, QPoint(graph.width() / 2, graph.height() / 2));
    auto* spin = page_->PageWindow()->ControlAs<QSpinBox>(kIdCursorSpin);
    ASSERT_TRUE(spin && spin->isVisible() && spin->isEnabled());
    auto* edit = page_->PageWindow()->ControlAs<QLineEdit>(kIdCursorEdit);
    DataSet file(kFixtures + "dual_uv_254_405.csv");
    auto onRow = [&](double x) {
        const NodeRef node = file.FindNodeAtPosition(x);
        return node && std::fabs(node->sample[kSlotPosition] - x) < 1e-9;
    };
    const QPoint up(spin->width() - 3, spin->height() / 4), down(spin->width() - 3, spin->height() * 3 / 4);
    // The first step takes the marker onto a row.
    ui_events::Click(spin, up);
    PumpEvents(20);
    double x = page_->Markers().GetActiveMarkerX();
    ASSERT_TRUE(onRow(x)) << x;
    PumpEvents(600);  // a new series of steps: one row each
    for (const auto& [at, right] : {std::pair{up, true}, std::pair{up, true}, std::pair{down, false}}) {
        ui_events::Click(spin, at);
        PumpEvents(20);
        const double now = page_->Markers().GetActiveMarkerX();
        if (right) EXPECT_GT(now, x);
        else EXPECT_LT(now, x);
        EXPECT_LT(std::fabs(now - x), 0.6) << "one row at a time";
        EXPECT_TRUE(onRow(now)) << now;
        EXPECT_EQ(edit->text().toStdString(), CFormat("%.2f", now));
        x = now;
    }
}

// Switching the X unit carries every marker, not only the main one, to the
// same row in the new unit, and back.
TEST_F(OverlayViewer, AUnitSwitchKeepsEveryMarkersPlace) {
    const std::string path = kFixtures + "dual_uv_254_405.csv";
    ASSERT_TRUE(page_->Viewer().OpenDataFile(path));
    ASSERT_EQ(page_->Axis().XAxisType(), XAxisKind::kPosition);
    CGraph& graph = page_->Graph();
    ui_events::Click(&graph, QPoint(graph.width() * 7 / 10, graph.height() / 2));
    Run([&] { page_->Widgets().OnMenuCommand(ID_GRAPH_DATA_MARKERS); });
    ASSERT_TRUE(page_->Markers().IsPlacingMarker());
    ui_events::Click(&graph, QPoint(graph.width() * 3 / 10, graph.height() / 2));
    ASSERT_EQ(page_->Markers().Count(), 2);

    DataSet file(path);
    struct Place {
        const DataMarker* marker;
        int row;
        double position;
    };
    std::vector<Place> places;
    for (int i = 0; i < 2; ++i) {
        const DataMarker* m = page_->Markers().Marker(i);
        const NodeRef node = file.FindNodeAtPosition(m->x);
        ASSERT_TRUE(node);
        places.push_back({m, int(node.Index()), node->sample[kSlotPosition]});
    }
    ASSERT_NE(places[0].row, places[1].row);
    auto click = [&](int id) {
        auto* radio = page_->PageWindow()->ControlAs<QRadioButton>(id);
        ASSERT_TRUE(radio && radio->isVisible() && radio->isEnabled()) << id;
        ui_events::Click(radio, radio->rect().center());
        PumpEvents(20);
    };
    click(kIdRadioNumber);
    ASSERT_EQ(page_->Axis().XAxisType(), XAxisKind::kSamples);
    // Samples of a file with positions are numbered from 1, as its trace is drawn.
    for (const Place& p : places)
        EXPECT_DOUBLE_EQ(p.marker->x, p.row + file.PlotSampleBase()) << "sample number of its row";
    click(kIdRadioPosition);
    ASSERT_EQ(page_->Axis().XAxisType(), XAxisKind::kPosition);
    for (const Place& p : places) EXPECT_DOUBLE_EQ(p.marker->x, p.position) << "back at its row's position";
}

// A readout box dragged to a free column stays there when the marker next
// steps (the columns are given out again at every step).
TEST_F(OverlayViewer, ADroppedReadoutBoxKeepsItsColumnAtTheNextStep) {
    ASSERT_TRUE(page_->Viewer().OpenDataFile(kFixtures + "dual_uv_254_405.csv"));
    CGraph& graph = page_->Graph();
    ui_events::Click(&graph, QPoint(graph.width() / 5, graph.height() / 2));
    PumpEvents(20);
    DataBundle& readout = *page_->Markers().Marker(0)->readout;
    ASSERT_EQ(readout.Column(), 0);
    QWidget* box = readout.Box();
    ASSERT_TRUE(box && box->isVisible());
    const QPoint at = box->rect().center();
    const int target = DataBundle::ColumnPoint(2, graph.mapTo(page_->PageWindow(), QPoint(0, 0)).x(), graph.width());
    ui_events::Press(box, at);
    ui_events::Move(box, at + QPoint(target - (box->x() + at.x()), 0));
    const int movedTo = box->x();
    ui_events::Release(box, at);
    PumpEvents(20);
    ASSERT_EQ(readout.Column(), 2) << "dropped at a free column; box moved to " << movedTo << " + " << at.x()
                                   << ", column 2 at " << target << ", 3 at "
                                   << DataBundle::ColumnPoint(3, graph.mapTo(page_->PageWindow(), QPoint(0, 0)).x(), graph.width());
    ui_events::KeyDown(page_->PageWindow(), Qt::Key_Right);
    PumpEvents(20);
    EXPECT_EQ(readout.Column(), 2) << "the next step keeps it there";
    ASSERT_TRUE(readout.Box() && readout.Box()->isVisible());
    EXPECT_NEAR(readout.Box()->geometry().center().x(), target, 2);
}

TEST_F(OverlayViewer, OverlayFilesThatCannotBeUsed) {
    ASSERT_TRUE(page_->Viewer().OpenDataFile(kFixtures + "layout01_distance_dual_od.csv"));
    const std::string empty = JoinPath(dir_, "empty.csv");
    std::ofstream(empty, std::ios::binary).flush();
    for (const std::string& path : {empty}) {
        boxes_.clear();
        PressOverlay(path);
        EXPECT_EQ(boxes_, std::vector<std::string>{CFormat(
                              "Error: Error, file: %s does not exist or could not be opened.", path.c_str())})
            << path;
        EXPECT_FALSE(page_->Overlay().HasOverlay());
        EXPECT_EQ(Button(kIdOverlayGraph)->text(), "Overlay Graph");
    }
    // Cancel: nothing opens.
    PressOverlay();
    EXPECT_FALSE(page_->Overlay().HasOverlay());

    // A file that exists but is no data file: the panel opens, nothing is drawn.
    const std::string garbage = JoinPath(dir_, "garbage.csv");
    std::ofstream(garbage, std::ios::binary) << "\x01\x02 not a data file\r\n,,,\r\n";
    boxes_.clear();
    PressOverlay(garbage);
    ASSERT_TRUE(page_->Overlay().HasOverlay());
    EXPECT_FALSE(page_->Overlay().Data()->IsRead());
    for (int s : {3, 4, 5}) EXPECT_FALSE(page_->Graph().HasSeriesData(s)) << s;
    EXPECT_FALSE(page_->Overlay().Data()->FindNearestSample(12.0));
    double v = 0;
    EXPECT_FALSE(page_->Overlay().Data()->GetAbsA(0, v));
    page_->Hosts().RefillDisplayRings();
    EXPECT_TRUE(page_->Overlay().Panel()->OverlayReadout(0)->text().isEmpty());
    // The dual-UV file alone decides the rows.
    EXPECT_EQ(page_->Overlay().Panel()->GetTraceDetectionMode(), DetectionMode::kDualUv);
    EXPECT_EQ(page_->Overlay().Panel()->RowButton(2)->text(), "AbsA/AbsB");
    // A preset naming a file that is gone: an overlay that draws nothing.
    const std::string missing = JoinPath(dir_, "gone.csv");
    page_->Overlay().ApplyPresetOverlay(missing);
    ASSERT_TRUE(page_->Overlay().HasOverlay());
    EXPECT_FALSE(page_->Overlay().Data()->IsRead());
    for (int s : {3, 4, 5}) EXPECT_FALSE(page_->Graph().HasSeriesData(s)) << s;
    page_->Hosts().RefillDisplayRings();
    // Opening another file ends the overlay.
    Run([&] { page_->Viewer().OpenDataFile(kFixtures + "layout00_distance_single_od.csv"); });
    EXPECT_FALSE(page_->Overlay().HasOverlay());
}

TEST_F(OverlayViewer, OverlayDataSetFindsSamplesByPositionAndIndex) {
    page_->Prefs().ClearShowTraces();
    page_->Prefs().SetShowTrace(kTraceAbsA, true);
    page_->Prefs().SetShowTrace(kTraceAbsB, true);
    ASSERT_TRUE(page_->Viewer().OpenDataFile(kFixtures + "layout01_distance_dual_od.csv"));
    // Rows at 0.00, 0.50, 1.00 ... mm.
    OverlayDataSet overlay(kFixtures + "layout00_distance_single_od.csv", page_->Parts(), &page_->Hosts());
    EXPECT_TRUE(page_->Prefs().ShowTrace(kTraceAbsA));
    EXPECT_FALSE(page_->Prefs().ShowTrace(kTraceAbsB)) << "both on: only Abs A stays";
    EXPECT_EQ(overlay.GetDetectionMode(), DetectionMode::kSingleUv);
    struct Case {
        double x, position;
    };
    for (const Case& c : {Case{0.25, 0.50}, Case{0.24, 0.00}, Case{-3.0, 0.00}, Case{99.0, 2.50}, Case{1.0, 1.0}}) {
        const NodeRef node = overlay.FindNearestSample(c.x);
        ASSERT_TRUE(node) << c.x;
        EXPECT_DOUBLE_EQ(node->sample[kSlotPosition], c.position) << c.x;
    }
    overlay.GetDataSet()->SetXOffset(3);
    double v = 0;
    EXPECT_TRUE(overlay.GetAbsA(3, v));
    EXPECT_DOUBLE_EQ(v, 0.301030) << "offset k: sample k is the first";
    EXPECT_FALSE(overlay.GetAbsA(2, v));
    EXPECT_FALSE(overlay.GetAbsA(3 + overlay.GetDataSet()->GetSampleCount(), v));
    EXPECT_FALSE(overlay.GetAbsRatio(1 << 30, v));

    page_->Prefs().ClearShowTraces();
    OverlayDataSet none(kFixtures + "layout00_distance_single_od.csv", page_->Parts(), &page_->Hosts());
    EXPECT_TRUE(page_->Prefs().ShowTrace(kTraceAbsA)) << "neither on: Abs A comes on";
}

TEST_F(OverlayViewer, APresetsOverlayOpensWithoutTheButtonsClosingSteps) {
    ASSERT_TRUE(page_->Viewer().OpenDataFile(kFixtures + "layout01_distance_dual_od.csv"));
    GraphPageOverlay& overlay = page_->Overlay();
    overlay.ApplyPresetOverlay(kFixtures + "layout00_distance_single_od.csv");
    ASSERT_TRUE(overlay.HasOverlay());
    EXPECT_FALSE(page_->PageWindow()->ControlAs<QCheckBox>(kIdShowEventMarks)->isChecked())
        << "event marks stay hidden";
    EXPECT_TRUE(page_->View().hideEventMarks);
    EXPECT_TRUE(page_->PageWindow()->Control(kIdAutoAlign)->isVisible()) << "AUTO-ALIGN";
    // Dual UV opened, single UV overlaid: the dual-UV rows.
    EXPECT_EQ(overlay.Panel()->GetTraceDetectionMode(), DetectionMode::kDualUv);
    EXPECT_EQ(overlay.Panel()->RowButton(1)->text(), "AbsB");
    EXPECT_FALSE(overlay.Panel()->RowButton(1)->isChecked());
    EXPECT_TRUE(page_->Prefs().ShowTrace(kTraceRatio));
    // A row button toggles its trace and its read-outs.
    overlay.Panel()->RowButton(1)->click();
    EXPECT_TRUE(page_->Prefs().ShowTrace(kTraceAbsB));
    EXPECT_TRUE(overlay.Panel()->OverlayReadout(1)->isVisible());
    overlay.ApplyPresetOverlay(std::nullopt);
    EXPECT_FALSE(overlay.HasOverlay());
    EXPECT_FALSE(page_->PageWindow()->Control(kIdAutoAlign)->isVisible());
}

// ---------------------------------------------------------------- adjustment panels

// An overlay over an opened file: the X-offset panel moves the overlay, the
// Y-offset and scale panels move the opened file (row 0) and the overlay
// (row 1); a dragged overlay trace and an AUTO-ALIGN bracket show on the
// panels; RESET ALIGNMENT puts the overlay back; Remove Overlay takes the
// panels away and gives the graph its width back.
TEST_F(OverlayViewer, AdjustmentPanelsMoveBothFilesTracesAndGoWithTheOverlay) {
    page_->Prefs().ClearShowTraces();
    page_->Prefs().SetShowTrace(kTraceAbsA, true);
    const std::string earlier = OpenCurrentScan();
    CGraph& graph = page_->Graph();
    const QRect graphBefore = graph.geometry();

    PressOverlay(earlier);
    ASSERT_TRUE(page_->Overlay().HasOverlay());
    OverlayAdjustmentPanels* overlayPanels = page_->OverlayPanelsIfAny();
    ASSERT_NE(overlayPanels, nullptr);
    const PageAdjustmentPanels& panels = overlayPanels->Panels();
    CCompareFileOffsetsDlg* xOffsets = panels.XOffsets();
    CYAxisOffsetsDlg* yOffsets = panels.YOffsets();
    CAxisScaleDlg* xScale = panels.XScale();
    CAxisScaleDlg* yScale = panels.YScale();
    ASSERT_TRUE(xOffsets && yOffsets && xScale && yScale);
    DataSet* file = page_->Run().DataFile(0);
    DataSet* over = page_->Overlay().Data()->GetDataSet();
    EXPECT_TRUE(xOffsets->IsOverlayPanel());
    EXPECT_EQ(xOffsets->RowDataSet(0), over);
    EXPECT_TRUE(xOffsets->RowButtonsShown(0)) << "the overlay's row has buttons";
    EXPECT_FALSE(xOffsets->RowShown(1));
    for (AdjustmentPanel* p : std::initializer_list<AdjustmentPanel*>{yOffsets, xScale, yScale}) {
        EXPECT_EQ(p->RowDataSet(0), file) << p->Title();
        EXPECT_EQ(p->RowDataSet(1), over) << p->Title();
        EXPECT_TRUE(p->RowShown(0) && p->RowShown(1) && !p->RowShown(2)) << p->Title();
    }
    EXPECT_EQ(yOffsets->ValueText(1), "0");
    EXPECT_EQ(xScale->ValueText(0), "1.000");
    EXPECT_EQ(yScale->ValueText(1), "1.00");
    EXPECT_EQ(ShownPanels(*page_).size(), 4u);
    EXPECT_EQ(CoveredControls(*page_), std::vector<std::string>{});

    // "+" of the overlay's X offset: one sample (0.25 mm) to the right.
    auto click = [&](AdjustmentPanel* p, int button) {
        QPushButton* b = p->Button(button);
        ui_events::Click(b, b->rect().center());
        PumpEvents(20);
    };
    click(xOffsets, +1);
    EXPECT_EQ(xOffsets->ValueText(0), "1");
    EXPECT_DOUBLE_EQ(over->GetXOffset(), 1.0);
    EXPECT_DOUBLE_EQ(over->GetXShift(), 0.25);
    double x = 0, y = 0;
    ASSERT_TRUE(graph.GetSeriesPoint(3, 40, x, y));
    EXPECT_DOUBLE_EQ(x, over->GetPositionAt(40) + 0.25) << "the overlay's trace moved";
    ASSERT_TRUE(graph.GetSeriesPoint(0, 40, x, y));
    EXPECT_DOUBLE_EQ(x, file->GetPositionAt(40)) << "the opened file's did not";

    // Gains and offsets: row 0 the opened file, row 1 the overlay.
    click(yScale, +2);
    EXPECT_EQ(yScale->ValueText(1), "1.01");
    EXPECT_DOUBLE_EQ(over->GetYGain(), 1.01);
    EXPECT_DOUBLE_EQ(graph.GetYScale(3), 1.01);
    EXPECT_DOUBLE_EQ(graph.GetYScale(0), 1.0);
    click(xScale, -1);
    EXPECT_EQ(xScale->ValueText(0), "0.999");
    EXPECT_DOUBLE_EQ(file->GetXGain(), 0.999);
    EXPECT_DOUBLE_EQ(graph.GetXScale(0), 0.999);
    EXPECT_DOUBLE_EQ(graph.GetXScale(3), 1.0);
    click(yOffsets, +1);
    EXPECT_GT(file->GetYOffset(), 0.0);
    EXPECT_EQ(yOffsets->ValueText(0), CFormat("%.2E", file->GetYOffset()));
    EXPECT_NE(graph.GetSeriesYPixelOffset(0), 0);
    EXPECT_EQ(graph.GetSeriesYPixelOffset(3), 0);
    EXPECT_DOUBLE_EQ(over->GetYOffset(), 0.0);
    EXPECT_FALSE(xOffsets->IsRepeating() || yOffsets->IsRepeating() || xScale->IsRepeating() ||
                 yScale->IsRepeating())
        << "released: no repeat left running";

    // The overlay's trace dragged up and right: its Y offset on row 1, its
    // X offset on the X-offset panel.
    GraphPageInput& input = *page_->InputIfAny();
    const QPoint on = PointOnSeries(*page_, 3);
    ASSERT_GE(on.x(), 0) << "a point of the overlay's trace";
    const LiveView& v = page_->View();
    const double ySpan = v.yMax - v.yMin;
    ui_events::Move(&graph, on);
    ASSERT_TRUE(input.IsTraceHover());
    ui_events::Press(&graph, on);
    ASSERT_TRUE(input.IsTraceDragging());
    ui_events::Move(&graph, on + QPoint(12, -10));
    EXPECT_NEAR(over->GetYOffset(), 10 * ySpan / graph.height(), 1e-9) << "dragged up: raised";
    EXPECT_EQ(yOffsets->ValueText(1), CFormat("%.2E", over->GetYOffset()));
    EXPECT_GT(over->GetXOffset(), 1.0) << "dragged right";
    EXPECT_EQ(xOffsets->ValueText(0), CFormat("%d", int(over->GetXOffset())));
    ui_events::Release(&graph, on + QPoint(12, -10));
    EXPECT_FALSE(input.IsTraceDragging());

    // RESET ALIGNMENT: the overlay back where it was read.
    Button(kIdResetAlignment)->click();
    EXPECT_EQ(xOffsets->ValueText(0), "0");
    EXPECT_DOUBLE_EQ(over->GetXOffset(), 0.0);
    EXPECT_DOUBLE_EQ(over->GetXShift(), 0.0);

    // AUTO-ALIGN over both peaks (22 mm overlay, 30 mm file): the overlay's
    // peak moves onto the file's.
    Button(kIdAutoAlign)->click();
    auto at = [&](double mm, int yPx) {
        return QPoint(int(std::lround((mm - v.xMin) / (v.xMax - v.xMin) * graph.width())), yPx);
    };
    ui_events::Press(&graph, at(15.0, 30));
    ui_events::Move(&graph, at(26.0, 60));
    ui_events::Move(&graph, at(37.0, 80));
    ui_events::Release(&graph, at(37.0, 80));
    EXPECT_FALSE(input.IsAlignArmed());
    EXPECT_NEAR(over->GetXShift(), 8.0, 0.26);
    EXPECT_NEAR(over->GetXOffset(), 32.0, 1.0) << "8 mm is 32 samples of 0.25 mm";
    EXPECT_EQ(xOffsets->ValueText(0), CFormat("%d", int(over->GetXOffset())));
    Button(kIdResetAlignment)->click();
    EXPECT_EQ(xOffsets->ValueText(0), "0");

    // Abs A off on the CURRENT/OVERLAY panel: no absorbance trace is left
    // for the Y panels to move, and they step aside until it is back.
    COverlayTracesDlg* traces = page_->Overlay().Panel();
    traces->RowButton(0)->click();
    EXPECT_FALSE(page_->Prefs().ShowTrace(kTraceAbsA));
    EXPECT_FALSE(yOffsets->isVisible() || yScale->isVisible());
    EXPECT_TRUE(xOffsets->isVisible() && xScale->isVisible());
    traces->RowButton(0)->click();
    EXPECT_TRUE(yOffsets->isVisible() && yScale->isVisible());
    EXPECT_EQ(yScale->Title(), "Y-Axis Scale");
    EXPECT_EQ(CoveredControls(*page_), std::vector<std::string>{});

    // Remove Overlay: the panels go, the graph has its width again and the
    // opened file's adjustments are neutral.
    QPointer<QWidget> gone[] = {xOffsets, yOffsets, xScale, yScale};
    PressOverlay();
    EXPECT_FALSE(page_->Overlay().HasOverlay());
    for (const QPointer<QWidget>& p : gone) EXPECT_TRUE(p.isNull());
    EXPECT_FALSE(panels.Any());
    EXPECT_EQ(graph.geometry(), graphBefore);
    EXPECT_DOUBLE_EQ(file->GetXGain(), 1.0);
    EXPECT_DOUBLE_EQ(file->GetYOffset(), 0.0);

    // A preset's overlay laid over a shown one: the panels are built anew
    // over the new overlay's data set (the one they pointed at is gone).
    page_->Overlay().ApplyPresetOverlay(earlier);
    const QPointer<QWidget> first(panels.XOffsets());
    page_->Overlay().ApplyPresetOverlay(JoinPath(dir_, "current_scan.csv"));
    EXPECT_TRUE(first.isNull());
    ASSERT_TRUE(panels.XOffsets() && panels.YScale());
    DataSet* now = page_->Overlay().Data()->GetDataSet();
    EXPECT_EQ(panels.XOffsets()->RowDataSet(0), now);
    EXPECT_EQ(panels.YScale()->RowDataSet(1), now);
    EXPECT_TRUE(panels.XOffsets()->Press(+1, 1000));
    EXPECT_DOUBLE_EQ(now->GetXOffset(), 1.0);

    // An overlay file that cannot be read: its panel has no row to move and
    // its trace none to drag.
    const std::string garbage = JoinPath(dir_, "garbage.csv");
    std::ofstream(garbage, std::ios::binary) << "\x01\x02 not a data file\r\n";
    page_->Overlay().ApplyPresetOverlay(garbage);
    ASSERT_NE(panels.XOffsets(), nullptr);
    EXPECT_FALSE(panels.XOffsets()->RowShown(0));
    EXPECT_FALSE(panels.XOffsets()->Press(+1, 5000));
    EXPECT_EQ(panels.YScale()->RowDataSet(1), nullptr);
    EXPECT_EQ(input.DraggedDataSet(3), nullptr);
    Button(kIdResetAlignment)->click();  // RESET ALIGNMENT with nothing to reset
    page_->Overlay().ApplyPresetOverlay(std::nullopt);
    EXPECT_FALSE(panels.Any());
}

// Two runs of one gradient, each with three peaks a little apart: AUTO-ALIGN
// with a bracket around the middle peaks lays the overlay's middle peak on
// the opened file's, within one sample, whatever the peaks outside it.
TEST_F(OverlayViewer, AutoAlignLaysTheBracketedOverlayPeakOnTheFilesPeak) {
    page_->Prefs().ClearShowTraces();
    page_->Prefs().SetShowTrace(kTraceAbsA, true);
    const std::string compare = std::string(FIXTURES_DIR) + "/compare/";
    const std::string first = JoinPath(dir_, "compare_run1_single_od.csv");
    const std::string second = JoinPath(dir_, "compare_run2_single_od.csv");
    ASSERT_TRUE(CopyFile(compare + "compare_run1_single_od.csv", first, true));
    ASSERT_TRUE(CopyFile(compare + "compare_run2_single_od.csv", second, true));
    paths_.push_back(first);
    Run([&] { page_->Widgets().OnMenuCommand(ID_FILE_OPEN_DATA_FILE); });
    ASSERT_NE(page_->Run().DataFile(0), nullptr);
    PressOverlay(second);
    ASSERT_TRUE(page_->Overlay().HasOverlay());
    DataSet* over = page_->Overlay().Data()->GetDataSet();
    CGraph& graph = page_->Graph();
    const LiveView& v = page_->View();

    // The highest drawn point of a series between two positions.
    auto peakOf = [&](int series, double from, double to) {
        double best = -1e9, at = 0.0, x = 0.0, y = 0.0;
        for (int j = 0; j < graph.GetSeriesCount(series); ++j)
            if (graph.GetSeriesPoint(series, j, x, y) && x >= from && x <= to && y > best) {
                best = y;
                at = x;
            }
        return at;
    };
    EXPECT_NEAR(peakOf(0, 40.0, 53.0), 45.0, 0.2) << "the file's middle peak";
    EXPECT_NEAR(peakOf(3, 40.0, 53.0), 48.0, 0.2) << "the overlay's, 3 mm later";

    // The pointer rested on the overlay's trace (the hand shows), then went
    // to AUTO-ALIGN and back to the graph to draw the bracket.
    const QPoint onTrace = PointOnSeries(*page_, 3);
    ASSERT_GE(onTrace.x(), 0);
    ui_events::Move(&graph, onTrace);
    ASSERT_TRUE(page_->InputIfAny()->IsTraceHover());
    Button(kIdAutoAlign)->click();
    auto at = [&](double mm, int yPx) {
        return QPoint(int(std::lround((mm - v.xMin) / (v.xMax - v.xMin) * graph.width())), yPx);
    };
    ui_events::Press(&graph, at(40.0, 40));
    EXPECT_FALSE(page_->InputIfAny()->IsTraceDragging()) << "the press begins the bracket";
    ui_events::Move(&graph, at(46.0, 60));
    ui_events::Move(&graph, at(53.0, 80));
    ui_events::Release(&graph, at(53.0, 80));
    PumpEvents(50);
    const double sample = 0.2;  // the fixtures' rows are 0.2 mm apart
    EXPECT_NEAR(peakOf(3, 40.0, 53.0), peakOf(0, 40.0, 53.0), sample + 1e-9)
        << "the overlay's bracketed peak on the file's";
    EXPECT_NEAR(over->GetXShift(), -3.0, sample + 1e-9);
    EXPECT_DOUBLE_EQ(over->GetYOffset(), 0.0) << "the bracket dragged no trace";
    OverlayAdjustmentPanels* panels = page_->OverlayPanelsIfAny();
    ASSERT_NE(panels, nullptr);
    ASSERT_NE(panels->Panels().XOffsets(), nullptr);
    EXPECT_EQ(panels->Panels().XOffsets()->ValueText(0), CFormat("%d", int(over->GetXOffset())));
    EXPECT_NEAR(over->GetXOffset(), -15.0, 1.0) << "3 mm is 15 samples of 0.2 mm";
}

// The page with an overlay and its panels at each window size the program
// offers: every panel's text fits, no panel covers a control.
TEST_F(OverlayViewer, OverlayPanelsCoverNoControlAtEveryWindowSize) {
    const std::string earlier = OpenCurrentScan();
    PressOverlay(earlier);
    ASSERT_TRUE(page_->Overlay().HasOverlay());
    CWindowSizer* sizer = page_->Widgets().WindowSizer();
    ASSERT_NE(sizer, nullptr);
    for (int index : {0, 1, 2}) {
        sizer->SetSize(index);
        PumpEvents(100);
        const std::string size =
            std::to_string(page_->PageWindow()->width()) + "x" + std::to_string(page_->PageWindow()->height());
        SCOPED_TRACE(size);
        const std::vector<AdjustmentPanel*> shown = ShownPanels(*page_);
        ASSERT_EQ(shown.size(), 4u);
        EXPECT_EQ(CoveredControls(*page_), std::vector<std::string>{});
        for (AdjustmentPanel* p : shown) {
            EXPECT_TRUE(page_->PageWindow()->rect().contains(p->geometry())) << p->Title();
            ExpectTextsFit(*p);
        }
        Shot(*page_->PageWindow(), "graph_overlay_panels_" + size + ".png");
    }
    sizer->SetSize(0);
}

// Remove Overlay leaves the page as it was before the overlay came: every
// control it shows was shown then and stands where it stood, the value
// figures under the plot among them, over the live page and over an opened
// file alike.
TEST_F(OverlayViewer, RemoveOverlayLeavesEveryControlWhereItStood) {
    // The page's controls by id (the tick labels, which follow the ranges, aside).
    auto layout = [&] {
        std::map<int, QRect> at;
        for (QWidget* c : page_->PageWindow()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (const int id = shell::ControlId(*c); id != 0 && c->isVisible()) at[id] = c->geometry();
        return at;
    };
    auto text = [](const QRect& r) {
        return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
               std::to_string(r.height());
    };
    const std::string earlier = JoinPath(dir_, "earlier_scan.csv");
    WriteScan(earlier, 200, 22.0, 0.8);
    for (const bool withFile : {false, true}) {
        SCOPED_TRACE(withFile ? "over an opened file" : "over the live page");
        if (withFile) OpenCurrentScan();
        PumpEvents(100);
        const std::map<int, QRect> before = layout();
        PressOverlay(earlier);
        ASSERT_TRUE(page_->Overlay().HasOverlay());
        PumpEvents(100);
        Run([&] { Button(kIdOverlayGraph)->click(); });
        ASSERT_FALSE(page_->Overlay().HasOverlay());
        PumpEvents(100);
        const std::map<int, QRect> after = layout();
        for (const auto& [id, rect] : after) {
            const auto found = before.find(id);
            if (found == before.end())
                ADD_FAILURE() << "control " << id << " is shown now, at " << text(rect);
            else
                EXPECT_EQ(text(rect), text(found->second)) << "control " << id;
        }
    }
}

// File | Export Data Sets writes the opened file and its overlay into one
// export file that reads back with both; without an overlay it says so.
TEST_F(OverlayViewer, ExportDataSetsWritesTheOpenedFileAndItsOverlay) {
    const std::string earlier = OpenCurrentScan();
    const std::string exported = JoinPath(dir_, "both.csv");
    paths_.push_back(exported);
    Run([&] { page_->Widgets().OnMenuCommand(ID_FILE_EXPORT_DATA_SETS); });
    EXPECT_EQ(boxes_, std::vector<std::string>{"Error: Error, no data files available for export."});
    EXPECT_FALSE(FileExists(exported));

    PressOverlay(earlier);
    ASSERT_TRUE(page_->Overlay().HasOverlay());
    boxes_.clear();
    paths_.push_back(exported);
    Run([&] { page_->Widgets().OnMenuCommand(ID_FILE_EXPORT_DATA_SETS); });
    EXPECT_EQ(boxes_, std::vector<std::string>{"Success: Data exported successfully to: " + exported});
    DataSet reread(exported);
    ASSERT_TRUE(reread.m_loaded && reread.GetExportFile());
    ASSERT_EQ(reread.GetExportFile()->GetDataSetCount(), 2);
    EXPECT_EQ(reread.GetExportFile()->GetRowCount(0), 240) << "the opened file";
    EXPECT_EQ(reread.GetExportFile()->GetRowCount(1), 200) << "the overlay";

    // A cancelled dialog writes nothing and says nothing.
    boxes_.clear();
    paths_.push_back(std::string());
    Run([&] { page_->Widgets().OnMenuCommand(ID_FILE_EXPORT_DATA_SETS); });
    EXPECT_TRUE(boxes_.empty());
}
