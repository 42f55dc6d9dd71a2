// The page's position line over two runs in a row, as the program builds
// it: each run's positions count from that run's zero, where its file starts
// at 0.00 mm. After a run the piston stands at the upper limit, where the
// controller counts from 0 again, so between runs the line reads 0.00 mm
// there (not the last run's zero below the switch as a negative position);
// at the next START the line shows where the piston is as the new run
// counts it (the approach from the upper limit, then 0.00 at the top of the
// tube), never where the last run ended.
#include <sys/resource.h>

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "graphpage/graph_page_window.h"
#include "graphpage/run/run_buttons.h"
#include "graphpage/run/scan_control.h"
#include "shell/big_msg_box_dlg.h"
#include "tests/app/program_session.h"
#include "tests/support/modal_driver.h"
#include "tests/support/text_file_edit.h"
#include "tests/support/ui_events.h"

namespace {

class PositionLine : public ProgramSessionTest {
protected:
    void SetUp() override {
        ProgramSessionTest::SetUp();
        // The shipped user's run of 40 mm, quicker.
        ASSERT_NO_FATAL_FAILURE(
            ReplaceInTextFile(platform::JoinPath(folder_, "Users/Demo/settings.txt"), {{"scanspeed 1.0", "scanspeed 4.0"}}));
        sim_->SetPistonPosition(300);
    }

    QLabel* Line() { return page_->PageWindow()->ControlAs<QLabel>(kIdPositionText); }

    // The position the line reads; NAN when it reads none.
    static double Shown(const std::string& text) {
        double mm = NAN;
        if (std::sscanf(text.c_str(), "Position %lf mm", &mm) != 1) return NAN;
        return mm;
    }

    bool RunEndedAtHome() {
        return GuiWait(
            [&] {
                return page_->Scan().IsRunEnded() && !page_->Scan().IsBusy() && !QApplication::activeModalWidget() &&
                       sim_->Controller().atUpperLimit && sim_->Controller().pistonSpeed == 0;
            },
            120000);
    }
};

}  // namespace

TEST_F(PositionLine, EachRunCountsFromItsOwnZeroAtItsStartAndAtTheUpperLimitAfterIt) {
    std::vector<std::string> boxes;
    // The runs are not kept: their positions are the point here.
    ModalDriver driver([&](QWidget* w) { AnswerKeepingNoRun(w, boxes); }, 60000);
    ASSERT_TRUE(StartProgram()) << ::testing::PrintToString(boxes);
    ASSERT_NE(Line(), nullptr);

    // Every text the line shows, as the user would see it change, and where
    // the run's travel began (its zero: mm below the upper limit switch).
    std::vector<std::string> seen;
    double zero = NAN;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const std::string text = Line()->text().toStdString();
        if (seen.empty() || seen.back() != text) seen.push_back(text);
        const station_sim::ControllerRecord controller = sim_->Controller();
        if (std::isnan(zero) && controller.scanning) zero = controller.pistonPos / 100.0;
    });
    watch.start(10);

    double lastRunEnd = NAN;
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        seen.clear();
        zero = NAN;
        PressKey(Qt::Key_F1);
        ASSERT_TRUE(GuiWait([&] { return page_->Hosts().IsRecording() && page_->Intake().RecordedCount() > 0; },
                            90000))
            << ::testing::PrintToString(boxes);
        const std::vector<std::string> atStart = seen;
        ASSERT_GT(zero, 5.0) << "the run starts at the top of the tube";

        // From START to the run's first sample: the piston between the
        // switch and the top of the tube, as this run counts it.
        ASSERT_FALSE(atStart.empty());
        bool approachShown = false;
        for (const std::string& text : atStart) {
            const double p = Shown(text);
            if (std::isnan(p)) continue;
            EXPECT_GE(p, -zero - 1.0) << text << " " << ::testing::PrintToString(atStart);
            EXPECT_LE(p, zero + 1.0) << text << " " << ::testing::PrintToString(atStart);
            if (!std::isnan(lastRunEnd)) {
                EXPECT_GT(std::abs(p - lastRunEnd), 1.0) << "the last run's end: " << text;
            }
            approachShown = approachShown || (p > 1.0 && p < zero - 1.0);
        }
        EXPECT_TRUE(approachShown) << "the approach's own positions: " << ::testing::PrintToString(atStart);
        EXPECT_LT(std::abs(Shown(atStart.back())), 1.5)
            << "at the first sample the run is at its zero: " << ::testing::PrintToString(atStart);

        // The run ends by itself and the piston goes home, above the zero.
        ASSERT_TRUE(RunEndedAtHome()) << ::testing::PrintToString(boxes);
        const std::vector<TempFileRecord> rows = page_->Hosts().GetSession()->GetRecording().GetRows();
        ASSERT_FALSE(rows.empty());
        EXPECT_LT(std::abs(rows.front().position), 0.5) << "the run's rows start at its zero";
        lastRunEnd = rows.back().position;
        // At the upper limit, and still after the controller's next
        // settings packets: 0.00 mm, whatever the last run's zero was.
        for (int look = 0; look < 2; ++look) {
            EXPECT_EQ(Line()->text().toStdString(), "Position 0.00 mm  Speed 0.00 mm/sec")
                << "at the upper limit, the run's zero " << zero << " mm below it";
            platform::PumpEvents(2500);
        }
    }
    ASSERT_FALSE(std::isnan(lastRunEnd));
    for (const std::string& box : boxes) EXPECT_EQ(box.find("Error"), std::string::npos) << box;
}

// A box the program opens at START, left up for a while by the user: the
// run's positions are where the simulator's piston is, not late by the time
// the box was up. The knob warning comes before the piston moves; a full
// disk is told as the recording starts, with the piston already going (held
// less than the 10 s the run takes at 4 mm/s).
namespace {

struct HeldBox {
    const char* name;
    const char* text;  // a part of the box's text
    bool fullDisk;
    int heldMs;
};
void PrintTo(const HeldBox& box, std::ostream* os) { *os << box.name; }

class HeldBoxAtStart : public PositionLine, public ::testing::WithParamInterface<HeldBox> {
protected:
    void TearDown() override {
        if (filled_) {
            setrlimit(RLIMIT_FSIZE, &original_);
            std::signal(SIGXFSZ, previousHandler_);
        }
        PositionLine::TearDown();
    }
    // No file may grow past 1,100 bytes (writes fail with EFBIG, as on a
    // full disk): the settings the page writes at START still fit, the temp
    // file's header (some 1,200 bytes) does not.
    void FillDisk() {
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &original_), 0);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit full = original_;
        full.rlim_cur = 1100;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &full), 0);
        filled_ = true;
    }
    rlimit original_{};
    void (*previousHandler_)(int) = SIG_DFL;
    bool filled_ = false;
};

}  // namespace

TEST_P(HeldBoxAtStart, LeavesTheRunsPositionsOnThePiston) {
    const HeldBox c = GetParam();
    std::vector<std::string> boxes;
    bool held = false;
    ModalDriver driver(
        [&](QWidget* w) {
            auto* box = qobject_cast<CBigMsgBoxDlg*>(w);
            if (box && !held && box->m_text.find(c.text) != std::string::npos) {
                held = true;
                boxes.push_back(box->m_caption + ": " + box->m_text);
                QPointer<CBigMsgBoxDlg> shown(box);
                QTimer::singleShot(c.heldMs, [shown] {
                    if (shown) shown->FirstButton()->click();
                });
                return;
            }
            AnswerKeepingNoRun(w, boxes);
        },
        60000);
    ASSERT_TRUE(StartProgram()) << ::testing::PrintToString(boxes);
    if (!c.fullDisk) sim_->SetKnob(64);  // turned part way

    // The run's zero: where the piston stands as its travel at the run's
    // speed (4 mm/s; the approach goes at 2.55) begins; then the piston against the run's newest sample.
    double zero = NAN;
    double worst = 0.0, worstSim = 0.0, worstRow = 0.0;
    int compared = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const auto controller = sim_->Controller();
        if (std::isnan(zero)) {
            if (controller.pistonSpeed > 300) zero = controller.pistonPos / 100.0 - 0.04;
            return;
        }
        if (!page_->Hosts().IsRecording() || page_->Intake().RecordedCount() < 5 || controller.pistonSpeed <= 300)
            return;
        const double row = page_->Intake().LatestSample()[kSlotPosition];
        const double piston = controller.pistonPos / 100.0 - zero;
        ++compared;
        if (std::abs(piston - row) > worst) {
            worst = std::abs(piston - row);
            worstSim = piston;
            worstRow = row;
        }
    });
    watch.start(10);
    if (c.fullDisk) {
        ASSERT_NO_FATAL_FAILURE(FillDisk());
    }
    PressKey(Qt::Key_F1);
    ASSERT_TRUE(GuiWait([&] { return page_->Intake().RecordedCount() > 40; }, 120000))
        << ::testing::PrintToString(boxes);
    watch.stop();
    EXPECT_TRUE(held) << ::testing::PrintToString(boxes);
    ASSERT_FALSE(std::isnan(zero));
    ASSERT_GT(compared, 10);
    // A sample is read over its batch and handed on: a few tenths of travel.
    EXPECT_LT(worst, 1.5) << "the piston at " << worstSim << " mm, the run's sample at " << worstRow << " mm";
    auto* stop = page_->PageWindow()->ControlAs<QPushButton>(kIdStartButton);
    ASSERT_TRUE(stop && stop->isVisible() && stop->isEnabled());
    ui_events::Click(stop, stop->rect().center());
    EXPECT_TRUE(RunEndedAtHome()) << ::testing::PrintToString(boxes);
}

INSTANTIATE_TEST_SUITE_P(Boxes, HeldBoxAtStart,
                         ::testing::Values(HeldBox{"KnobWarning", "knob", false, 12000},
                                           HeldBox{"FullDisk", "unable to write", true, 5000}),
                         [](const ::testing::TestParamInfo<HeldBox>& info) { return std::string(info.param.name); });

// A START stopped before its approach has zeroed the controller's count (the
// piston still at the upper limit): no run counts the piston's travel then,
// and the line reads 0.00 at the upper limit, not the last run's zero as a
// negative position.
TEST_F(PositionLine, AStartStoppedBeforeItsApproachReadsZeroAtTheUpperLimit) {
    std::vector<std::string> boxes;
    ModalDriver driver([&](QWidget* w) { AnswerKeepingNoRun(w, boxes); }, 60000);
    ASSERT_TRUE(StartProgram()) << ::testing::PrintToString(boxes);
    auto* button = page_->PageWindow()->ControlAs<QPushButton>(kIdStartButton);
    ASSERT_NE(button, nullptr);

    // A run, ended at home: the line reads 0.00 at the upper limit.
    PressKey(Qt::Key_F1);
    ASSERT_TRUE(GuiWait([&] { return page_->Hosts().IsRecording() && page_->Intake().RecordedCount() > 5; }, 90000))
        << ::testing::PrintToString(boxes);
    ui_events::Click(button, button->rect().center());
    ASSERT_TRUE(RunEndedAtHome()) << ::testing::PrintToString(boxes);
    EXPECT_EQ(Line()->text().toStdString(), "Position 0.00 mm  Speed 0.00 mm/sec");

    // START, and STOP 0.2 s later, while START still checks the knob and
    // the upper limit.
    bool clicked = false;
    QTimer::singleShot(200, button, [&] {
        clicked = button->isVisible() && button->isEnabled();
        if (clicked) ui_events::Click(button, button->rect().center());
    });
    PressKey(Qt::Key_F1);
    ASSERT_TRUE(GuiWait(
        [&] {
            return clicked && !page_->Scan().IsBusy() && !page_->Scan().IsScanStarted() &&
                   !QApplication::activeModalWidget() && sim_->Controller().atUpperLimit &&
                   sim_->Controller().pistonSpeed == 0;
        },
        60000))
        << ::testing::PrintToString(boxes);
    platform::PumpEvents(500);
    EXPECT_EQ(Line()->text().toStdString(), "Position 0.00 mm  Speed 0.00 mm/sec");
    for (const std::string& box : boxes) EXPECT_EQ(box.find("Error"), std::string::npos) << box;
}
