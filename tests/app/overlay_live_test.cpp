// An overlay opened over a live run of the simulated station: the run goes
// on recording in its own mode, the overlay's Abs A is drawn beside the
// run's, the CURRENT/OVERLAY panel reads the run's sample at the main
// marker and the overlay's nearest sample, and the overlay's X-offset panel
// (the only adjustment panel without an opened file) shifts the overlay's
// trace and read-outs. Screenshot in test-output/overlay/.
#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "data/data_set.h"
#include "graph/graph.h"
#include "graphpage/graph_page_ids.h"
#include "graphpage/graph_page_template.h"
#include "graphpage/markers/data_markers.h"
#include "graphpage/plot/graph_page_overlay.h"
#include "graphpage/graph_page_window.h"
#include "graphpage/plot/live_axis.h"
#include "graphpage/run/live_intake.h"
#include "graphpage/plot/overlay_data_set.h"
#include "graphpage/plot/overlay_traces_dlg.h"
#include "graphpage/run/scan_control.h"
#include "platform/c_locale.h"
#include "graph/compare_file_offsets_dlg.h"
#include "shell/big_msg_box_dlg.h"
#include "tests/app/ended_run_controls_check.h"
#include "tests/app/overlay_panels_check.h"
#include "tests/app/program_session.h"
#include "tests/app/trace_picture_check.h"
#include "tests/support/modal_driver.h"
#include "tests/support/ui_events.h"

namespace {

class OverlayLive : public ProgramSessionTest {
protected:
    void SetUp() override {
        ProgramSessionTest::SetUp();
        GiveTubePeaks();
    }

    void Answer(QWidget* w) {
        if (auto* box = qobject_cast<CBigMsgBoxDlg*>(w)) {
            boxes_.push_back(box->m_caption + ": " + box->m_text);
            const bool no = box->m_text == "Do you want to save the run?";
            (no && box->SecondButton() ? box->SecondButton() : box->FirstButton())->click();
        } else if (auto* dialog = qobject_cast<QFileDialog*>(w); dialog && !overlayPath_.empty()) {
            dialog->setDirectory(QString::fromStdString(std::filesystem::path(overlayPath_).parent_path().string()));
            if (auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit"))
                edit->setText(QString::fromStdString(std::filesystem::path(overlayPath_).filename().string()));
            overlayPath_.clear();
            QMetaObject::invokeMethod(dialog, "accept");
        } else if (auto* other = qobject_cast<QFileDialog*>(w)) {
            // The pages the program leads through are the session's to answer.
            other->reject();
        }
    }

    // After the overlay's removal: the run controls it covered are back,
    // and ZERO starts (its first step, the rinse adaptor's instruction).
    void ExpectRunControlsBackAndZeroWorks() {
        for (int id : {kIdZeroButton, kIdRefreshButton, kIdPositionText}) {
            QWidget* control = page_->PageWindow()->Control(id);
            ASSERT_NE(control, nullptr);
            EXPECT_TRUE(control->isVisible() && control->isEnabled()) << "control " << id;
        }
        auto* zero = page_->PageWindow()->ControlAs<QPushButton>(kIdZeroButton);
        if (!zero->isVisible()) return;
        ui_events::Click(zero, zero->rect().center());
        EXPECT_TRUE(GuiWait(
            [&] {
                return std::any_of(boxes_.begin(), boxes_.end(),
                                   [](const std::string& b) { return b.find("rinse adaptor") != std::string::npos; });
            },
            20000))
            << ::testing::PrintToString(boxes_);
    }

    // F1 as the user presses it with the focus in the CURRENT/OVERLAY
    // panel: Tab takes the focus along the page's controls to the panel's
    // first row.
    void PressF1InOverlayPanel(COverlayTracesDlg& panel) {
        QCheckBox* row = panel.RowButton(0);
        ASSERT_TRUE(row && row->isVisible() && row->isEnabled());
        page_->PageWindow()->activateWindow();
        ASSERT_TRUE(GuiWait([&] { return QApplication::activeWindow() == page_->PageWindow()->window(); }, 10000));
        for (int tabs = 0; tabs < 200 && QApplication::focusWidget() != row; ++tabs) {
            QWidget* focus = QApplication::focusWidget();
            ASSERT_NE(focus, nullptr);
            ui_events::KeyDown(focus, Qt::Key_Tab);
            ui_events::KeyUp(focus, Qt::Key_Tab);
        }
        ASSERT_EQ(QApplication::focusWidget(), row) << "Tab reached the panel's row";
        ui_events::KeyDown(row, Qt::Key_F1);
        ui_events::KeyUp(row, Qt::Key_F1);
    }

    std::vector<std::string> boxes_;
    std::string overlayPath_;
};

// A stored single-UV scan: rows 0.25 mm apart, one peak.
std::string WriteEarlierScan(const std::string& folder) {
    std::ifstream in(std::string(FIXTURES_DIR) + "/data/layout00_distance_single_od.csv", std::ios::binary);
    std::string line, text;
    while (std::getline(in, line)) {
        text += line + "\n";
        if (line.rfind("Sample, Source", 0) == 0) break;
    }
    for (int i = 0; i < 320; ++i) {
        const double x = i * 0.25;
        const double od = 0.1 + 0.6 * std::exp(-(x - 25.0) * (x - 25.0) / 30.0);
        text += platform::CFormat("%.3f, 2000.000, %.2f, %.6f, , \r\n", 2000.0 * std::pow(10.0, -od), x, od);
    }
    const std::string path = platform::JoinPath(folder, "earlier_run.csv");
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// The colour the screen shows at a point of the overlay panel: what the
// window last painted, not a fresh rendering of the panel.
GraphColor ShownColour(COverlayTracesDlg& panel, QPoint at) {
    QWidget* window = panel.window();
    const QImage shot = window->screen()->grabWindow(window->winId()).toImage();
    const QRgb rgb = shot.pixel(panel.mapTo(window, at));
    return platform::Rgb(qRed(rgb), qGreen(rgb), qBlue(rgb));
}

}  // namespace

TEST_F(OverlayLive, OverlayOverALiveRunReadsBothDataSets) {
    ModalDriver driver([this](QWidget* w) { Answer(w); }, 600000);
    ASSERT_TRUE(StartProgram()) << ::testing::PrintToString(boxes_);
    const DetectionMode runMode = page_->Run().DetectionMode();
    // The overlay is opened on the live view, then the scan starts under it.
    overlayPath_ = WriteEarlierScan(folder_);
    const std::string earlier = overlayPath_;
    page_->PageWindow()->ControlAs<QPushButton>(kIdOverlayGraph)->click();
    GraphPageOverlay& overlay = page_->Overlay();
    ASSERT_TRUE(overlay.HasOverlay()) << ::testing::PrintToString(boxes_);
    ASSERT_TRUE(overlay.Data()->IsRead());
    COverlayTracesDlg* panel = overlay.Panel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->OverlayName()->text(), "earlier_run.csv");
    EXPECT_EQ(panel->GetTraceDetectionMode(), DetectionMode::kSingleUv);
    EXPECT_EQ(page_->Run().DetectionMode(), runMode) << "the run keeps measuring in its own mode";
    const PageAdjustmentPanels& panels = page_->OverlayPanelsIfAny()->Panels();
    CCompareFileOffsetsDlg* xOffsets = panels.XOffsets();
    ASSERT_NE(xOffsets, nullptr);
    EXPECT_EQ(xOffsets->RowDataSet(0), overlay.Data()->GetDataSet());
    EXPECT_TRUE(xOffsets->RowButtonsShown(0));
    EXPECT_TRUE(!panels.YOffsets() && !panels.XScale() && !panels.YScale()) << "no opened file: the X offset alone";
    EXPECT_EQ(CoveredControls(*page_), std::vector<std::string>{});

    // F1 starts the scan wherever the focus is on the page, the overlay's panel included.
    ASSERT_NO_FATAL_FAILURE(PressF1InOverlayPanel(*panel));
    ASSERT_TRUE(GuiWait([&] { return page_->Hosts().IsRecording() && page_->Intake().RecordedCount() > 3; }, 60000))
        << ::testing::PrintToString(boxes_);
    ASSERT_EQ(page_->Axis().XAxisType(), XAxisKind::kPosition);
    ASSERT_TRUE(overlay.HasOverlay()) << "the scan starts under the overlay";
    EXPECT_EQ(panel->GetTraceDetectionMode(), DetectionMode::kSingleUv);

    // The run goes on and both Abs A traces are drawn.
    const int before = page_->Intake().RecordedCount();
    ASSERT_TRUE(GuiWait([&] { return page_->Intake().RecordedCount() > before + 20; }, 30000));
    GuiWait([] { return false; }, 1500);
    EXPECT_TRUE(page_->Graph().HasSeriesData(0)) << "the run's Abs A";
    EXPECT_TRUE(page_->Graph().HasSeriesData(3)) << "the overlay's Abs A";
    // The panel's strokes under the two names, on the screen, in the colours
    // of the run's trace and of the overlay's.
    const QRect currentName = panel->CurrentName()->geometry(), storedName = panel->OverlayName()->geometry();
    EXPECT_EQ(ShownColour(*panel, {currentName.left() + 15, currentName.bottom() + 10}), page_->Graph().GetSeriesColor(0));
    EXPECT_EQ(ShownColour(*panel, {storedName.left() + 15, storedName.bottom() + 10}), page_->Graph().GetSeriesColor(3));

    // The panel at the main marker: CURRENT from the run, OVERLAY from the
    // stored scan's nearest row.
    page_->Hosts().RefillDisplayRings();
    const double x = page_->Markers().GetActiveMarkerX();
    std::optional<SampleRecord> current = page_->Intake().RunList().CopyAt(x, false);
    ASSERT_TRUE(current);
    EXPECT_EQ(panel->CurrentReadout(0)->text().toStdString(), platform::CFormat("%.6f", (*current)[kSlotOdA]));
    DataSet stored(earlier);
    const int row = std::clamp(int(std::floor((*current)[kSlotPosition] / 0.25 + 0.5)), 0, stored.GetNodeCount() - 1);
    EXPECT_EQ(panel->OverlayReadout(0)->text().toStdString(), platform::CFormat("%.5f", stored.GetAbsAAt(row)))
        << "marker at " << x;

    // "+" on the overlay's row: its trace one row (0.25 mm) on, and its
    // read-out from the row that now lies under the marker.
    QPushButton* plus = xOffsets->Button(+1);
    ui_events::Click(plus, plus->rect().center());
    EXPECT_EQ(xOffsets->ValueText(0), "1");
    EXPECT_FALSE(xOffsets->IsRepeating());
    EXPECT_DOUBLE_EQ(overlay.Data()->GetDataSet()->GetXShift(), 0.25);
    double sx = 0, sy = 0;
    ASSERT_TRUE(page_->Graph().GetSeriesPoint(3, 40, sx, sy));
    EXPECT_DOUBLE_EQ(sx, stored.GetPositionAt(40) + 0.25);
    page_->Hosts().RefillDisplayRings();
    const double shiftedX = page_->Markers().GetActiveMarkerX();
    current = page_->Intake().RunList().CopyAt(shiftedX, false);
    ASSERT_TRUE(current);
    const int shiftedRow =
        std::clamp(int(std::floor(((*current)[kSlotPosition] - 0.25) / 0.25 + 0.5)), 0, stored.GetNodeCount() - 1);
    EXPECT_EQ(panel->OverlayReadout(0)->text().toStdString(), platform::CFormat("%.5f", stored.GetAbsAAt(shiftedRow)))
        << "marker at " << shiftedX;
    EXPECT_EQ(CoveredControls(*page_), std::vector<std::string>{});

    const std::string shots = platform::JoinPath(TEST_OUTPUT_DIR, "overlay");
    platform::MakeFolders(shots);
    ASSERT_TRUE(page_->PageWindow()->grab().save(QString::fromStdString(platform::JoinPath(shots, "graph_overlay_live.png"))));

    // A position-based run is never stopped by F1, from the panel neither;
    // STOP SCAN ends it, and the run is not kept.
    ASSERT_NO_FATAL_FAILURE(PressF1InOverlayPanel(*panel));
    const int atF1 = page_->Intake().RecordedCount();
    ASSERT_TRUE(GuiWait([&] { return page_->Intake().RecordedCount() > atF1 + 5; }, 20000));
    EXPECT_TRUE(page_->Hosts().IsRecording() && !page_->Scan().IsRunEnded());
    ClickStop();
    EXPECT_TRUE(GuiWait(
        [&] { return !page_->Hosts().IsRecording() && !QApplication::activeModalWidget() && !page_->Scan().IsBusy(); },
        90000));

    // The run's end resets the alignment: the next run starts unaligned.
    ASSERT_TRUE(overlay.HasOverlay()) << "the run's end keeps the overlay";
    // The page laid out for the next run keeps the plot beside the panel.
    EXPECT_EQ(CoveredControls(*page_), std::vector<std::string>{});
    EXPECT_EQ(xOffsets->ValueText(0), "0");
    EXPECT_DOUBLE_EQ(overlay.Data()->GetDataSet()->GetXShift(), 0.0);
    // The run's controls as its end leaves them.
    ExpectEndedRunControls(*page_->PageWindow());
    ui_events::Click(plus, plus->rect().center());
    ASSERT_EQ(xOffsets->ValueText(0), "1");

    // RESET ALIGNMENT, then Remove Overlay takes the panel with it.
    page_->PageWindow()->ControlAs<QPushButton>(kIdResetAlignment)->click();
    EXPECT_EQ(xOffsets->ValueText(0), "0");
    EXPECT_DOUBLE_EQ(overlay.Data()->GetDataSet()->GetXShift(), 0.0);
    QPointer<QWidget> gone(xOffsets);
    page_->PageWindow()->ControlAs<QPushButton>(kIdOverlayGraph)->click();
    EXPECT_FALSE(overlay.HasOverlay());
    EXPECT_TRUE(gone.isNull());
    EXPECT_FALSE(panels.Any());
    ExpectRunControlsBackAndZeroWorks();
}

// Opened and removed on the idle live page: the run controls the overlay
// covered come back with its removal, and ZERO still works.
TEST_F(OverlayLive, RemovedFromTheIdlePageGivesTheRunControlsBack) {
    ModalDriver driver([this](QWidget* w) { Answer(w); }, 600000);
    ASSERT_TRUE(StartProgram()) << ::testing::PrintToString(boxes_);
    auto* button = page_->PageWindow()->ControlAs<QPushButton>(kIdOverlayGraph);
    overlayPath_ = WriteEarlierScan(folder_);
    ui_events::Click(button, button->rect().center());
    ASSERT_TRUE(page_->Overlay().HasOverlay()) << ::testing::PrintToString(boxes_);
    EXPECT_TRUE(page_->PageWindow()->Control(kIdZeroButton)->isHidden()) << "covered by the overlay";
    ui_events::Click(button, button->rect().center());
    ASSERT_FALSE(page_->Overlay().HasOverlay());
    ExpectRunControlsBackAndZeroWorks();
}

// The live trace keeps its own colour through an overlay's opening and
// removal: after the removal it is drawn in the colour it had before (the
// palette's first, black), not in a colour handed out while the overlay
// was shown; so too after REFRESH, and for a data file opened under an
// overlay and closed again.
TEST_F(OverlayLive, RemovedOverlayGivesTheLiveTraceItsOwnColourBack) {
    ModalDriver driver([this](QWidget* w) { Answer(w); }, 600000);
    ASSERT_TRUE(StartProgram()) << ::testing::PrintToString(boxes_);
    CGraph& graph = page_->Graph();
    const LiveView& v = page_->View();
    constexpr int kAbsA = 2, kLiveAbsAUnderOverlay = 0, kOverlayAbsA = 3;
    constexpr GraphColor kBlack = 0x000000;
    auto drawn = [&](int slot) { return GuiWait([&] { return graph.GetSeriesCount(slot) > 20; }, 30000); };
    // Abs A alone, in black: on its points in the picture, and no pixel of
    // the plot in another palette colour. (The stored scan's flat base lies
    // on the bottom edge of its automatic range, under the frame.)
    auto expectAbsAInBlack = [&](const char* what, double minShown = 0.9) {
        SCOPED_TRACE(what);
        ASSERT_TRUE(drawn(kAbsA));
        EXPECT_EQ(graph.GetSeriesColor(kAbsA), kBlack);
        EXPECT_GT(ExpectTraceInsidePlot(graph, kAbsA, v, v.yMin, v.yMax, what, minShown), 5);
        const QImage picture = graph.grab().toImage();
        std::vector<int> pixels(9, 0);
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const QRgb rgb = picture.pixel(x, y);
                const GraphColor c = platform::Rgb(qRed(rgb), qGreen(rgb), qBlue(rgb));
                for (int k = 1; k < 9; ++k)
                    if (c == graph.GetPaletteColor(k)) ++pixels[size_t(k)];
            }
        EXPECT_EQ(pixels, std::vector<int>(9, 0)) << "pixels of palette colours 0..8";
    };
    auto* button = page_->PageWindow()->ControlAs<QPushButton>(kIdOverlayGraph);
    auto openOverlay = [&] {
        overlayPath_ = WriteEarlierScan(folder_);
        ui_events::Click(button, button->rect().center());
        ASSERT_TRUE(page_->Overlay().HasOverlay()) << ::testing::PrintToString(boxes_);
        ASSERT_EQ(button->text(), "Remove Overlay");
        ASSERT_TRUE(graph.HasSeriesData(kOverlayAbsA));
    };

    expectAbsAInBlack("live, before the overlay");
    openOverlay();
    ASSERT_TRUE(drawn(kLiveAbsAUnderOverlay)) << "the live Abs A beside the overlay";
    EXPECT_NE(graph.GetSeriesColor(kOverlayAbsA), graph.GetSeriesColor(kLiveAbsAUnderOverlay));
    ui_events::Click(button, button->rect().center());
    ASSERT_FALSE(page_->Overlay().HasOverlay());
    EXPECT_FALSE(graph.HasSeriesData(kLiveAbsAUnderOverlay));
    expectAbsAInBlack("live, after the overlay's removal");

    auto* refresh = page_->PageWindow()->ControlAs<QPushButton>(kIdRefreshButton);
    ASSERT_TRUE(refresh->isVisible() && refresh->isEnabled());
    ui_events::Click(refresh, refresh->rect().center());
    ASSERT_TRUE(GuiWait([&] { return graph.GetSeriesCount(kAbsA) < 20; }, 30000)) << "REFRESH empties the display";
    expectAbsAInBlack("live, after REFRESH");

    // A file opened while an overlay is shown takes the overlay's place.
    openOverlay();
    overlayPath_ = WriteEarlierScan(folder_);
    ClickMenu("File", ID_FILE_OPEN_DATA_FILE);
    ASSERT_NE(page_->Run().DataFile(0), nullptr) << ::testing::PrintToString(boxes_);
    ASSERT_FALSE(page_->Overlay().HasOverlay());
    expectAbsAInBlack("the opened file", 0.3);
    // An overlay on the file, then the file closed: the overlay goes with it.
    openOverlay();
    ClickMenu("File", ID_FILE_CLOSE_DATA_FILE);
    ASSERT_EQ(page_->Run().DataFile(0), nullptr);
    ASSERT_FALSE(page_->Overlay().HasOverlay());
    ASSERT_TRUE(GuiWait([&] { return page_->Hosts().IsDeviceReaderRunning(); }, 10000));
    expectAbsAInBlack("live, after the file's closing");
}

