// The GRAPH page's axes as the program builds them against the simulated
// station: in each detection mode the trace boxes, their legend strokes and
// the tick labels during a run (screenshots in test-output/axes/), and the
// axis edits, spins and auto-scale boxes driven through the page's methods,
// with the values they refuse.
#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <string>
#include <thread>

#include "graph/graph.h"
#include "graphpage/graph_page_ids.h"
#include "graphpage/plot/axis_labels.h"
#include "graphpage/plot/graph_page_axes.h"
#include "graphpage/plot/graph_page_traces.h"
#include "graphpage/graph_page_window.h"
#include "graphpage/plot/live_axis.h"
#include "graphpage/prefs_store.h"
#include "platform/file_system.h"
#include "platform/gdi_style.h"
#include "platform/text_file.h"
#include "tests/app/program_session.h"
#include "tests/support/mode_number.h"
#include "tests/support/scan_user.h"
#include "tests/support/text_file_edit.h"

namespace {

using TickSet = GraphPageAxes::TickSet;

std::string ShotFolder() {
    const std::string dir = platform::JoinPath(TEST_OUTPUT_DIR, "axes");
    platform::MakeFolders(dir);
    return dir;
}

class GraphAxes : public ProgramSessionTest {
protected:
    void SetUp() override {
        ProgramSessionTest::SetUp();
        if (HasFatalFailure()) return;
        std::vector<station_sim::Peak> peaks;
        for (int i = 1; i < 60; ++i) peaks.push_back({static_cast<double>(i) * 0.8, 0.12, 200000.0});
        sim_->SetChannelPeaks(0, peaks);
        sim_->SetChannelPeaks(1, peaks);
        sim_->SetPistonPosition(300);
    }

    void TearDown() override {
        ProgramSessionTest::TearDown();
        user_.reset();
    }

    // The shipped user measures in DetectionMode `mode`, with a quick scan.
    void UseMode(int mode) {
        std::vector<std::pair<std::string, std::string>> edits = {
            {"wavelength_type 1", "wavelength_type " + std::to_string(mode + 1)}, {"scanspeed 1.0", "scanspeed 2.0"}};
        // The fractions are kept per rotor and mode.
        if (mode != 0) {
            const std::string m = "_00_00_0" + std::to_string(mode);
            edits.push_back({"[EM1_Settings]\n", "[EM1_Settings]\ndistance" + m + " 2.0\nstart_dist" + m +
                                                     " 0.0\nnumber" + m + " 20\n"});
        }
        // The LEDs as the MODE page keeps them for the mode (it derives the
        // mode from them): LED2 at 280 nm for dual UV, at a fluorescence
        // wavelength otherwise; LED1 off for fluorescence alone.
        if (mode != 0) {
            edits.push_back({"led2_off 1", std::string("led2_off 0\nwavelength_chan_b ") +
                                               (mode == 2 ? "280.000000" : "525.000000")});
            if (mode == 1) edits.push_back({"led1_off 0", "led1_off 1"});
        }
        ReplaceInTextFile(platform::JoinPath(folder_, "Users/Demo/settings.txt"), edits);
    }

    void Start(const std::string& saveName) {
        user_ = std::make_unique<ScanUser>(folder_, saveName, 28000);
        ASSERT_TRUE(StartProgram()) << ::testing::PrintToString(user_->boxes);
    }

    GraphPageWindow& Window() { return *page_->PageWindow(); }
    QLineEdit* Edit(int id) { return Window().ControlAs<QLineEdit>(id); }
    void Type(int id, const char* text) { Edit(id)->setText(text); }

    std::unique_ptr<ScanUser> user_;
};

struct ModeCase {
    int mode;
    const char* name;
    TraceFlags visible;
};

TraceFlags Flags(std::initializer_list<int> traces) {
    TraceFlags f{};
    for (int t : traces) f[t] = true;
    return f;
}

class GraphAxesByMode : public GraphAxes, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(GraphAxesByMode, BoxesLegendAndTickLabelsDuringARun) {
    const ModeCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(UseMode(c.mode));
    ASSERT_NO_FATAL_FAILURE(Start(std::string("axes_") + c.name + ".csv"));
    ASSERT_EQ(page_->Run().DetectionMode(), ModeNumber(c.mode));

    // The boxes of the mode, each with its readout right of its column.
    const TraceBoxes boxes = page_->Traces().Boxes();
    EXPECT_EQ(boxes.visible, c.visible);
    for (int t = 0; t < kTraceCount; ++t) {
        if (!c.visible[t]) continue;
        QWidget* box = Window().Control(GraphPageTraces::kBoxIds[t]);
        QWidget* readout = Window().Control(GraphPageTraces::kReadoutIds[t]);
        const int column = GraphPageTraces::kBoxIds[t == kTraceSampleA || t == kTraceSourceA || t == kTraceAbsA ||
                                                             t == kTraceFluor
                                                         ? kTraceSampleA
                                                         : kTraceSampleB];
        // (The page rescales its controls from their template places.)
        EXPECT_NEAR(readout->x(), Window().Control(column)->geometry().right() + 1, 2) << t;
        EXPECT_EQ(readout->y(), box->y()) << t;
    }

    PressKey(Qt::Key_F1);
    ASSERT_TRUE(GuiWait([&] { return page_->Hosts().IsRecording() && page_->Intake().RecordedCount() > 40; }, 60000));
    // Two live refreshes: the plot, its ranges and the labels follow.
    GuiWait([] { return false; }, 2500);

    const LiveView& v = page_->View();
    GraphPageAxes& axes = page_->Axes();
    const bool position = IsPositionAxis(page_->Axis().XAxisType());
    const std::vector<std::string> x = axes.TickTexts(position ? TickSet::kPosition : TickSet::kTime);
    EXPECT_EQ(x.size(), position ? 11u : 6u);
    EXPECT_TRUE(axes.TickTexts(position ? TickSet::kTime : TickSet::kPosition).empty()) << "one X set at a time";
    EXPECT_EQ(axes.TickTexts(TickSet::kY), axis_labels::YTickTexts(v.yMin, v.yMax, v.logScale));
    EXPECT_LT(v.xMin, v.xMax);

    // Legend: a stroke in its trace's colour left of each checked box with data.
    const QImage shot = Window().grab().toImage();
    ASSERT_TRUE(shot.save(QString::fromStdString(platform::JoinPath(ShotFolder(), std::string("graph_") + c.name + ".png"))));
    CGraph& graph = page_->Graph();
    int strokes = 0;
    for (int t = 0; t < kTraceCount; ++t) {
        QWidget* box = Window().Control(GraphPageTraces::kBoxIds[t]);
        const int slot = GraphSlotOfTrace(t);
        if (box->isHidden() || !page_->Prefs().ShowTrace(t) || !graph.HasSeriesData(slot)) continue;
        const QColor expected = platform::ToQColor(graph.GetSeriesColor(slot));
        const QPoint at(box->x() - 15, box->geometry().center().y());
        EXPECT_EQ(shot.pixelColor(at * shot.devicePixelRatio()).rgb(), expected.rgb()) << "trace " << t;
        ++strokes;
    }
    EXPECT_GE(strokes, 1);

    // The "number" window: the sample axis with its six labels.
    Window().ControlAs<QRadioButton>(kIdRadioNumber)->click();
    EXPECT_EQ(page_->Axis().XAxisType(), XAxisKind::kSamples);
    GuiWait([] { return false; }, 1500);
    EXPECT_EQ(axes.TickTexts(TickSet::kTime).size(), 6u);
    EXPECT_TRUE(axes.TickTexts(TickSet::kPosition).empty());
    ASSERT_TRUE(Window().grab().save(
        QString::fromStdString(platform::JoinPath(ShotFolder(), std::string("graph_") + c.name + "_samples.png"))));

    ClickStop();  // the user declines nothing and saves
    EXPECT_TRUE(GuiWait([&] { return user_->saveDialogs == 1 && !QApplication::activeModalWidget(); }, 90000));
}

INSTANTIATE_TEST_SUITE_P(
    Modes, GraphAxesByMode,
    ::testing::Values(ModeCase{0, "single_uv", Flags({kTraceSampleA, kTraceSourceA, kTraceAbsA})},
                      ModeCase{1, "fluorescence", Flags({kTraceSampleB})},
                      ModeCase{2, "dual_uv",
                               Flags({kTraceSampleA, kTraceSourceA, kTraceAbsA, kTraceSampleB, kTraceSourceB,
                                      kTraceAbsB})},
                      ModeCase{3, "uv_fluorescence", Flags({kTraceSampleA, kTraceSourceA, kTraceAbsA, kTraceSampleB})}),
    [](const ::testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.name); });

TEST_F(GraphAxes, AxisEditsSpinsAndAutoScaleThroughThePage) {
    ASSERT_NO_FATAL_FAILURE(Start("unused.csv"));
    GraphPageAxes& axes = page_->Axes();
    LiveView& v = page_->View();

    // A worker asks for the labels: they are built on the GUI thread, later.
    axes.DeleteTickLabels(TickSet::kY);
    std::thread worker([&] { page_->Hosts().RequestAxisLabelUpdate(); });
    worker.join();
    EXPECT_TRUE(axes.TickTexts(TickSet::kY).empty());
    EXPECT_TRUE(GuiWait([&] { return !axes.TickTexts(TickSet::kY).empty(); }, 5000));
    EXPECT_EQ(axes.TickLabel(TickSet::kY, 0)->thread(), QApplication::instance()->thread());

    // Y auto scale off: the range edits take typed values (once the live
    // samples have given the axis a range).
    ASSERT_TRUE(GuiWait([&] { return v.yMin <= v.yMax; }, 10000)) << v.yMin << " " << v.yMax;
    ASSERT_TRUE(v.yAutoScale) << "prefs.cfg's yautoscale 1";
    axes.OnBnClickedYAutoScale();
    EXPECT_FALSE(v.yAutoScale);
    EXPECT_FALSE(Window().ControlAs<QCheckBox>(kIdYAutoScale)->isChecked());
    EXPECT_TRUE(Edit(kIdYMax)->isEnabled());
    Type(kIdYMax, "3");
    axes.OnEnChangeYMax();
    Type(kIdYMin, "0.5");
    axes.OnEnChangeYMin();
    EXPECT_EQ(v.yMin, 0.5);
    EXPECT_EQ(v.yMax, 3.0);

    // Refused: no number, a maximum under the minimum, a minimum over the maximum.
    for (const char* text : {"abc", "", "-1", "0.5"}) {
        Type(kIdYMax, text);
        axes.OnEnChangeYMax();
        EXPECT_EQ(v.yMax, 3.0) << text;
    }
    Type(kIdYMin, "4");
    axes.OnEnChangeYMin();
    EXPECT_EQ(v.yMin, 0.5);
    // A spin from refused text that would cross the minimum is refused too.
    Type(kIdYMax, "-1");
    axes.OnDeltaPosYMax(true);
    EXPECT_EQ(v.yMax, 3.0);

    // Spins step a quarter of the span from the edit's value; the page
    // writes the value back.
    axes.UpdateAxisRangeCaptions(true);
    EXPECT_EQ(Edit(kIdYMax)->text().toStdString(), "3.00");
    axes.OnDeltaPosYMax(true);
    EXPECT_DOUBLE_EQ(v.yMax, 3.625);
    axes.OnDeltaPosYMin(false);
    EXPECT_DOUBLE_EQ(v.yMin, 0.5 - 3.125 * 0.25);
    page_->Axes().OnUpdateAxisLabels();
    EXPECT_EQ(axes.TickTexts(TickSet::kY), axis_labels::YTickTexts(v.yMin, v.yMax, false));

    // YY the same way.
    axes.OnBnClickedYYAutoScale();
    EXPECT_FALSE(v.yyAutoScale);
    Type(kIdYYMax, "2");
    axes.OnEnChangeYYMax();
    Type(kIdYYMin, "1");
    axes.OnEnChangeYYMin();
    EXPECT_EQ(v.yyMin, 1.0);
    EXPECT_EQ(v.yyMax, 2.0);
    Type(kIdYYMin, "2");
    axes.OnEnChangeYYMin();
    EXPECT_EQ(v.yyMin, 1.0) << "a zero-height axis never reaches the plot";

    // The visible window in samples: the time axis, its six labels.
    LiveAxis& axis = page_->Axis();
    axis.SelectWindowRadio(1);
    EXPECT_EQ(axis.XAxisType(), XAxisKind::kSamples);
    Type(kIdWindowCount, "500");
    axis.OnEnChangeWindow2();
    EXPECT_DOUBLE_EQ(v.xMax - v.xMin, 500);
    for (const char* text : {"0", "-20", "abc"}) {
        Type(kIdWindowCount, text);
        axis.OnEnChangeWindow2();
        EXPECT_DOUBLE_EQ(v.xMax - v.xMin, 500) << text;
    }
    Type(kIdWindowCount, "500");
    axis.OnDeltaPosWindow2(true);
    EXPECT_EQ(Edit(kIdWindowCount)->text().toStdString(), "625");
    EXPECT_DOUBLE_EQ(v.xMax - v.xMin, 625);
    axes.OnUpdateAxisLabels();
    EXPECT_EQ(axes.TickTexts(TickSet::kTime).size(), 6u);

    // In mm: the position axis replaces the six labels by eleven.
    axis.SelectWindowRadio(0);
    EXPECT_EQ(axis.XAxisType(), XAxisKind::kPosition);
    Type(kIdWindowMm, "40");
    axis.OnEnChangeWindow1();
    EXPECT_DOUBLE_EQ(v.xMax - v.xMin, 40);
    Type(kIdWindowMm, "0");
    axis.OnEnChangeWindow1();
    EXPECT_DOUBLE_EQ(v.xMax - v.xMin, 40);
    axes.OnUpdateAxisLabels();
    EXPECT_TRUE(axes.TickTexts(TickSet::kTime).empty());
    const std::vector<std::string> mm = axes.TickTexts(TickSet::kPosition);
    ASSERT_EQ(mm.size(), 11u);
    EXPECT_EQ(mm[10], axis_labels::PositionTickText(v.xMax, nullptr));

    // A scan without a distance keeps the window.
    page_->Hosts().SetScanXRange(0, 0);
    EXPECT_DOUBLE_EQ(v.xMax - v.xMin, 40);

    // The visible window the data markers use.
    EXPECT_FALSE(axis.SetVisibleXRange(10, 10));
    EXPECT_FALSE(axis.SetVisibleXRange(20, 10));
    EXPECT_TRUE(axis.SetVisibleXRange(5, 25));
    EXPECT_EQ(axis.VisibleXRange().min, 5);
    EXPECT_EQ(axis.VisibleXRange().max, 25);

    // Auto scale back on: the edits are the plot's again.
    axes.OnBnClickedYAutoScale();
    EXPECT_TRUE(v.yAutoScale);
    EXPECT_FALSE(Edit(kIdYMax)->isEnabled());
    EXPECT_TRUE(Window().ControlAs<QCheckBox>(kIdYAutoScale)->isChecked());
}

}  // namespace
