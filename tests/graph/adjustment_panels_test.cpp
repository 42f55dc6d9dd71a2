// The adjustment panels of compared data sets: the press and repeat rules of
// each panel (a held button accelerates, quick presses grow the step, a slow
// press starts again), RESET, the rows shown by the data sets, the X-offset
// panel's Value column, the end of a held button's repeat, and the
// adjustments snapshot keyed by file title.
#include <gtest/gtest.h>

#include <QPointer>
#include <QPushButton>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/data_set.h"
#include "graph/adjustment_panel_host.h"
#include "graph/auto_align_msg.h"
#include "graph/axis_scale_dlg.h"
#include "graph/compare_file_offsets_dlg.h"
#include "graph/data_set_adjustments.h"
#include "graph/y_axis_offsets_dlg.h"
#include "platform/modal.h"
#include "tests/support/qt_app.h"
#include "tests/support/ui_events.h"

namespace {

struct PanelHost : AdjustmentPanelHost {
    std::unique_ptr<QWidget> window;
    int refills = 0, redraws = 0, steps = 0;
    double minStep = 0.01;
    bool yy = false;
    QWidget* PanelPage() override { return window.get(); }
    QFont PanelFont() const override { return window->font(); }
    void RefillDisplayRings() override { ++refills; }
    void RedrawPage() override { ++redraws; }
    bool ScaleTitleIsYY() const override { return yy; }
    double YOffsetMinStep() const override { return minStep; }
    void StepActiveDataMarker(bool) override { ++steps; }
};

const std::string kCompareFixtures = std::string(FIXTURES_DIR) + "/compare/";

class AdjustmentPanelsTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureQtApp();
        host_.window = std::make_unique<QWidget>();
        for (const char* name : {"compare_run1_single_od.csv", "compare_run2_single_od.csv"})
            sets_.push_back(std::make_unique<DataSet>(kCompareFixtures + name));
        for (auto& s : sets_) ASSERT_TRUE(s->m_loaded);
    }
    std::array<DataSet*, 4> Rows() { return {sets_[0].get(), sets_[1].get(), nullptr, nullptr}; }

    PanelHost host_;
    std::vector<std::unique_ptr<DataSet>> sets_;
};

// Presses at the given times (ms); the shown value after each.
std::vector<std::string> Presses(AdjustmentPanel& panel, int button, const std::vector<uint32_t>& times) {
    std::vector<std::string> shown;
    for (uint32_t t : times) {
        panel.Press(button, t);
        shown.push_back(panel.ValueText((button > 0 ? button : -button) - 1));
    }
    return shown;
}

// A press at `start`, then a repeat every `every` ms while held.
std::vector<std::string> Hold(AdjustmentPanel& panel, int button, uint32_t start, int repeats) {
    std::vector<std::string> shown;
    const int row = (button > 0 ? button : -button) - 1;
    panel.Press(button, start);
    shown.push_back(panel.ValueText(row));
    uint32_t t = start;
    for (int i = 0; i < repeats; ++i) {
        // Polls within the half second change nothing.
        EXPECT_FALSE(panel.Repeat(t + 250));
        t += 501;
        panel.Repeat(t);
        shown.push_back(panel.ValueText(row));
    }
    return shown;
}

}  // namespace

TEST_F(AdjustmentPanelsTest, ScalePanelsGrowTheirStepWhileHeldOrPressedQuickly) {
    CAxisScaleDlg yScale(Rows(), kAxisScaleY, host_, host_.window.get());
    yScale.ShowPanel();
    // Single presses more than 150 ms apart step by one increment.
    EXPECT_EQ(Presses(yScale, +1, {1000, 2000, 3000}), (std::vector<std::string>{"1.01", "1.02", "1.03"}));
    EXPECT_DOUBLE_EQ(sets_[0]->GetYGain(), 1.03);
    yScale.ResetRow(0);
    EXPECT_EQ(yScale.ValueText(0), "1.00");
    EXPECT_DOUBLE_EQ(sets_[0]->GetYGain(), 1.0);
    // Held: at once, then every half second with a step one increment larger.
    EXPECT_EQ(Hold(yScale, +1, 10000, 3), (std::vector<std::string>{"1.01", "1.03", "1.06", "1.10"}));
    // Two quick presses: the second step is two increments.
    EXPECT_EQ(Presses(yScale, -2, {20000, 20100}), (std::vector<std::string>{"0.99", "0.97"}));
    EXPECT_DOUBLE_EQ(sets_[1]->GetYGain(), 0.97);

    CAxisScaleDlg xScale(Rows(), kAxisScaleX, host_, host_.window.get());
    xScale.ShowPanel();
    EXPECT_EQ(xScale.Title(), "X-Axis Scale");
    EXPECT_EQ(Hold(xScale, +2, 1000, 2), (std::vector<std::string>{"1.001", "1.003", "1.006"}));
    EXPECT_DOUBLE_EQ(sets_[1]->GetXGain(), 1.006);
    xScale.ResetRow(1);
    EXPECT_EQ(xScale.ValueText(1), "1.000");
    // Every change refilled the readouts and redrew the page.
    EXPECT_EQ(host_.refills, host_.redraws);
    EXPECT_GT(host_.redraws, 10);

    // The Y title by the page's axis rule.
    host_.yy = true;
    yScale.UpdateTitle();
    EXPECT_EQ(yScale.Title(), "YY-Axis Scale");
}

TEST_F(AdjustmentPanelsTest, OffsetPanelsStepByAQuarterOfTheValue) {
    CCompareFileOffsetsDlg offsets(Rows(), false, host_, host_.window.get());
    offsets.ShowPanel();
    // Held from 0: a quarter of the value, truncated, at least 1.
    EXPECT_EQ(Hold(offsets, +2, 1000, 11),
              (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8", "10", "12", "15", "18"}));
    EXPECT_DOUBLE_EQ(sets_[1]->GetXOffset(), 18);
    offsets.ResetRow(1);
    EXPECT_EQ(offsets.ValueText(1), "0");
    EXPECT_EQ(Hold(offsets, -2, 20000, 2), (std::vector<std::string>{"-1", "-2", "-3"}));
    // From 10, two presses within 150 ms: 11, then 11 + 2.75 (shown rounded).
    offsets.SetOffset(1, 10, 0.0);
    EXPECT_EQ(Presses(offsets, +2, {30000, 30100}), (std::vector<std::string>{"11", "14"}));
    EXPECT_DOUBLE_EQ(sets_[1]->GetXOffset(), 13.75);
    // In the compare window row 0 is the reference: no buttons there.
    EXPECT_TRUE(offsets.RowShown(0));
    EXPECT_FALSE(offsets.RowButtonsShown(0));
    EXPECT_TRUE(offsets.RowButtonsShown(1));
    EXPECT_FALSE(offsets.RowShown(2));
    // The Value column at the main marker.
    offsets.SetValueHeader("Abs A");
    offsets.SetRowValue(1, 0.12345);
    EXPECT_EQ(offsets.GetValueHeader(), "Abs A");
    EXPECT_DOUBLE_EQ(offsets.GetRowValue(1), 0.123);
    offsets.SetRowValueG(0, 1234567.0);
    EXPECT_DOUBLE_EQ(offsets.GetRowValue(0), 1.23457e6);
    offsets.SetRowValue(7, 1.0);  // outside the rows: ignored
    EXPECT_DOUBLE_EQ(offsets.GetRowValue(7), 0.0);
    offsets.ResetAllOffsets();
    EXPECT_DOUBLE_EQ(sets_[1]->GetXOffset(), 0.0);

    // The overlay's panel has row 0's buttons.
    CCompareFileOffsetsDlg overlay({sets_[0].get(), nullptr, nullptr, nullptr}, true, host_, host_.window.get());
    overlay.ShowPanel();
    EXPECT_TRUE(overlay.RowButtonsShown(0));
    EXPECT_TRUE(overlay.Press(+1, 1000));
    EXPECT_FALSE(overlay.Press(+2, 2000));  // a row without a data set does nothing
}

TEST_F(AdjustmentPanelsTest, YOffsetPanelMovesAZeroOffsetAndShowsExponents) {
    CYAxisOffsetsDlg yOffsets(Rows(), host_, host_.window.get());
    yOffsets.ShowPanel();
    EXPECT_EQ(yOffsets.ValueText(0), "0");
    EXPECT_EQ(yOffsets.Title(), "OD Offset");
    // A single press moves a zero offset by the smallest step.
    EXPECT_EQ(Presses(yOffsets, +1, {1000, 2000}), (std::vector<std::string>{"1.00E-02", "2.00E-02"}));
    EXPECT_DOUBLE_EQ(sets_[0]->GetYOffset(), 0.02);
    // Held: at least the smallest step, a quarter of the value once larger.
    host_.minStep = 0.1;
    EXPECT_EQ(Hold(yOffsets, -2, 5000, 2), (std::vector<std::string>{"-1.00E-01", "-2.00E-01", "-3.00E-01"}));
    yOffsets.SetOffsetText(1, 0.5);  // shown only
    EXPECT_EQ(yOffsets.ValueText(1), "5.00E-01");
    EXPECT_NEAR(sets_[1]->GetYOffset(), -0.3, 1e-12);
    yOffsets.ResetRow(1);
    EXPECT_EQ(yOffsets.ValueText(1), "0");
    EXPECT_DOUBLE_EQ(sets_[1]->GetYOffset(), 0.0);
    yOffsets.SetTitle(false, true);
    EXPECT_EQ(yOffsets.Title(), "YY-Axis Offset");
    yOffsets.SetTitle(false, false);
    EXPECT_EQ(yOffsets.Title(), "Y-Axis Offset");
}

TEST_F(AdjustmentPanelsTest, SnapshotKeysAdjustmentsByFileTitle) {
    sets_[0]->ApplyXOffset(12.7, false, 0.0);
    sets_[0]->SetXGain(1.25);
    sets_[0]->SetYGain(0.5);
    sets_[0]->SetYOffset(-0.125);
    // A second data set of the same file: the first entry wins.
    auto twin = std::make_unique<DataSet>(kCompareFixtures + "compare_run1_single_od.csv");
    twin->SetYGain(3.0);
    const DataSetAdjustments snapshot({sets_[0].get(), nullptr, twin.get(), sets_[1].get()});
    EXPECT_EQ(snapshot.Count(), 3);
    const std::string title = "compare_run1_single_od.csv";
    EXPECT_EQ(snapshot.GetXOffset(title), 12);  // whole samples, toward zero
    EXPECT_DOUBLE_EQ(snapshot.GetXGain(title), 1.25);
    EXPECT_DOUBLE_EQ(snapshot.GetYGain(title), 0.5);
    EXPECT_DOUBLE_EQ(snapshot.GetYOffset(title), -0.125);
    // Names are compared exactly; unknown ones give the neutral values.
    for (const std::string name : {"COMPARE_RUN1_SINGLE_OD.CSV", "missing.csv", ""}) {
        EXPECT_EQ(snapshot.GetXOffset(name), 0);
        EXPECT_DOUBLE_EQ(snapshot.GetXGain(name), 1.0);
        EXPECT_DOUBLE_EQ(snapshot.GetYOffset(name), 0.0);
        EXPECT_DOUBLE_EQ(snapshot.GetYGain(name), 1.0);
    }
}

TEST(AutoAlignMsg, ShowsItsTextOrTheStandingHint) {
    EnsureQtApp();
    QWidget page;
    page.show();  // the hint shows on a shown page
    CAutoAlignMsg hint(std::string(), &page);
    hint.show();
    EXPECT_EQ(hint.Text(), CAutoAlignMsg::kDefaultText);
    CAutoAlignMsg told("Left click to place the marker.", &page);
    told.show();
    EXPECT_EQ(told.Text(), "Left click to place the marker.");
}

namespace {

using platform::PumpEvents;

// The window system's left-button state, which offscreen events do not set.
class HeldScalePanel : public CAxisScaleDlg {
public:
    using CAxisScaleDlg::CAxisScaleDlg;
    bool held = false;

protected:
    bool IsLeftButtonDown() const override { return held; }
};

}  // namespace

TEST_F(AdjustmentPanelsTest, AHeldButtonsRepeatEndsOnReleaseFocusLossHidingAndDeletion) {
    host_.window->resize(400, 300);
    host_.window->show();
    auto* panel = new HeldScalePanel(Rows(), kAxisScaleY, host_, host_.window.get());
    QPointer<HeldScalePanel> alive(panel);
    panel->ShowPanel();
    panel->show();
    QPushButton* plus = panel->Button(+1);
    ASSERT_NE(plus, nullptr);
    const QPoint mid = plus->rect().center();
    auto press = [&] {
        panel->held = true;
        ui_events::Press(plus, mid);
    };

    struct Case {
        const char* what;
        std::function<void()> end;
    };
    QWidget other;
    const Case cases[] = {
        {"released on the button", [&] { panel->held = false, ui_events::Release(plus, mid); }},
        // The release went elsewhere: the polled button state ends it.
        {"released anywhere", [&] {
             panel->held = false;
             PumpEvents(2000, [&] { return !panel->IsRepeating(); });
         }},
        {"panel hidden", [&] { panel->hide(); }},
        {"focus to another window", [&] {
             other.show();
             other.activateWindow();
             PumpEvents(2000, [&] { return !panel->IsRepeating(); });
         }},
    };
    for (const Case& c : cases) {
        panel->show();
        host_.window->activateWindow();
        PumpEvents(50);
        const double before = sets_[0]->GetYGain();
        press();
        EXPECT_NEAR(sets_[0]->GetYGain(), before + 0.01, 1e-9) << c.what << ": the press acts at once";
        EXPECT_TRUE(panel->IsRepeating()) << c.what;
        c.end();
        EXPECT_FALSE(panel->IsRepeating()) << c.what;
        // Nothing more changes once the repeat has ended, even with the
        // button reported down past the half second of a repeat step.
        const double after = sets_[0]->GetYGain();
        panel->held = true;
        PumpEvents(700);
        EXPECT_DOUBLE_EQ(sets_[0]->GetYGain(), after) << c.what;
        panel->held = false;
        ui_events::Release(plus, mid);
        other.hide();
    }

    // A panel deleted while its button is held takes the repeat with it.
    panel->show();
    press();
    ASSERT_TRUE(panel->IsRepeating());
    delete panel;
    PumpEvents(600);
    EXPECT_TRUE(alive.isNull());
}
