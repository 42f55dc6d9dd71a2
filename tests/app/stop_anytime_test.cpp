// STOP at any moment of a START, and a piston that stops whenever the
// program loses its controller. The user presses F1 and clicks STOP with
// the mouse while START still works (the click arrives from the event loop
// START keeps running, as a user's does); the simulator's piston must stand
// within 0.5 s, the button must have shown the STOP caption, and the page
// must go on to a whole run. A controller cable pulled mid-run or during the
// approach and plugged back while the loss box is still up: the piston
// stands within 0.5 s of the replug, before anyone answers the box.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "graph/graph.h"
#include "graphpage/plot/live_display.h"
#include "graphpage/run/connection_watch.h"
#include "graphpage/run/meniscus_search.h"
#include "graphpage/run/scan_control.h"
#include "platform/clock.h"
#include "platform/text_file.h"
#include "shell/big_msg_box_dlg.h"
#include "tests/app/noted_boxes_session.h"
#include "tests/support/modal_driver.h"
#include "tests/support/text_file_edit.h"
#include "tests/support/ui_events.h"

using station_sim::SimDevice;

namespace {

constexpr const char* kStopCaption = "STOP SCAN, GO TO UPPER LIMIT";
constexpr const char* kStartCaption = "START SCAN (F1)";
constexpr uint32_t kStopWithinMs = 500;

class StopAnytime : public AnsweredRunSession {
protected:
    QPushButton* StartButton() { return page_->PageWindow()->ControlAs<QPushButton>(kIdStartButton); }

    // The user's click on START/STOP: only on a visible, enabled button.
    bool ClickStartButton() {
        QPushButton* button = StartButton();
        if (!button || !button->isVisible() || !button->isEnabled()) return false;
        ui_events::Click(button, button->rect().center());
        return true;
    }

    bool Idle() {
        return !page_->Scan().IsScanStarted() && !page_->Scan().IsBusy() && !QApplication::activeModalWidget();
    }

    int KeyLogLines(const std::string& text) {
        std::string log;
        platform::ReadTextFile(platform::JoinPath(folder_, "pressKeyLog.txt"), log);
        int n = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
        return n;
    }

    int Piston() { return sim_->Controller().pistonPos; }
    // The most points any trace of the live plot holds.
    int Drawn() {
        int most = 0;
        for (int slot = 0; slot < 8; ++slot) most = std::max(most, page_->Graph().GetSeriesCount(slot));
        return most;
    }
    bool PistonStands() { return sim_->Controller().pistonSpeed == 0; }

    // A whole run after the faults: F1, rows, STOP, the run ended.
    void RecordsARun() {
        ASSERT_TRUE(GuiWait([&] { return Idle() && page_->Hosts().IsDeviceReaderRunning(); }, 90000))
            << ::testing::PrintToString(boxes_);
        const size_t errors = Errors();
        PressKey(Qt::Key_F1);
        ASSERT_TRUE(GuiWait([&] { return page_->Hosts().IsRecording() && page_->Intake().RecordedCount() > 10; },
                            60000))
            << ::testing::PrintToString(boxes_);
        EXPECT_EQ(Errors(), errors) << ::testing::PrintToString(boxes_);
        ASSERT_TRUE(ClickStartButton());
        EXPECT_TRUE(GuiWait([&] { return page_->Scan().IsRunEnded() && Idle(); }, 90000))
            << ::testing::PrintToString(boxes_);
    }
};

struct StopCase {
    const char* name;
    uint32_t afterMs;      // after F1; 0: once the meniscus search runs
    bool meniscus = false;
};

}  // namespace

// STOP at 0.5, 2, 4 and 8 s after START, and during the meniscus search
// (OD Sensing, no liquid in the tube: the search runs the whole way down).
TEST_F(StopAnytime, StopAtAnyMomentStopsThePistonAndTheNextRunRecords) {
    ASSERT_NO_FATAL_FAILURE(ReplaceInTextFile(platform::JoinPath(folder_, "Users/Demo/settings.txt"),
                                              {{"ignore_meniscus 1", "ignore_meniscus 0"}}));
    ModalDriver driver([this](QWidget* w) { Answer(w); }, 600000);
    ASSERT_TRUE(StartProgram()) << ::testing::PrintToString(boxes_);
    const StopCase cases[] = {
        {"0.5 s", 500}, {"2 s", 2000}, {"4 s", 4000}, {"8 s", 8000}, {"meniscus search", 0, true},
    };
    for (const StopCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(GuiWait([&] { return Idle() && Piston() == 0 && PistonStands(); }, 90000))
            << "home before START; " << ::testing::PrintToString(boxes_);
        const int logged = KeyLogLines("START/STOP SCAN button clicked on GRAPH page.");
        const size_t errors = Errors();
        std::string captionAtClick;
        uint32_t clickedAt = 0;
        bool clicked = false;
        int movingAtClick = -1;
        // What the live plot held when STOP came before any recording.
        bool recordingAtClick = false;
        int samplesAtClick = 0, drawnAtClick = 0;
        // The user's click, from the event loop START runs.
        QTimer user;
        const uint32_t pressed = platform::TimeMs();
        QObject::connect(&user, &QTimer::timeout, [&] {
            if (clicked) return;
            const bool due = c.meniscus ? page_->Scan().Meniscus().IsArmed() && page_->Hosts().IsRecording() &&
                                              page_->Intake().RecordedCount() > 3
                                        : platform::TimeMs() - pressed >= c.afterMs;
            if (!due) return;
            clicked = true;
            captionAtClick = StartButton()->text().toStdString();
            movingAtClick = sim_->Controller().pistonSpeed;
            recordingAtClick = page_->Hosts().IsRecording();
            samplesAtClick = page_->Display().SampleCount();
            drawnAtClick = Drawn();
            clickedAt = platform::TimeMs();
            EXPECT_TRUE(ClickStartButton()) << "STOP is on the screen and enabled";
        });
        user.start(10);
        PressKey(Qt::Key_F1);
        ASSERT_TRUE(GuiWait([&] { return clicked; }, 90000));
        // The piston stands within 0.5 s of the click.
        ASSERT_TRUE(GuiWait([&] { return PistonStands() || platform::TimeMs() - clickedAt > kStopWithinMs; }, 5000));
        EXPECT_TRUE(PistonStands()) << "still moving " << platform::TimeMs() - clickedAt << " ms after STOP (moving "
                                    << movingAtClick << " at the click)";
        // From there it goes no further down, on its way home.
        int stoppedAt = Piston(), deepest = stoppedAt;
        ASSERT_TRUE(GuiWait(
            [&] {
                deepest = std::max(deepest, Piston());
                return Idle();
            },
            90000))
            << ::testing::PrintToString(boxes_);
        EXPECT_LE(deepest, stoppedAt + 5) << "the piston went on down after STOP";
        if (!recordingAtClick) {
            // A START stopped before it recorded leaves nothing of its
            // approach on the live plot: what it shows came after.
            if (samplesAtClick > 0) EXPECT_LT(page_->Display().SampleCount(), samplesAtClick);
            if (drawnAtClick > 0) EXPECT_LT(Drawn(), drawnAtClick) << "the traces drawn at STOP";
        }
        EXPECT_EQ(captionAtClick, kStopCaption) << "the page showed START taken";
        EXPECT_EQ(StartButton()->text().toStdString(), kStartCaption);
        EXPECT_EQ(KeyLogLines("START/STOP SCAN button clicked on GRAPH page."), logged + 2) << "F1 and the STOP";
        EXPECT_EQ(Errors(), errors) << "a STOP is no error: " << ::testing::PrintToString(boxes_);
        if (c.meniscus) {
            EXPECT_FALSE(page_->Scan().Meniscus().IsArmed());
        }
        EXPECT_TRUE(!page_->Hosts().IsRecording() || page_->Scan().IsRunEnded()) << "nothing more is recorded";
    }
    ASSERT_NO_FATAL_FAILURE(RecordsARun());
}

struct PullCase {
    const char* name;
    bool duringApproach;  // else mid-run
};

class PullDuringStart : public StopAnytime, public ::testing::WithParamInterface<PullCase> {};

TEST_P(PullDuringStart, PistonStandsWhenTheControllerAnswersWhileTheBoxIsUp) {
    const PullCase c = GetParam();
    leaveUp_ = "lost the connection to";
    ModalDriver driver([this](QWidget* w) { Answer(w); }, 600000);
    ASSERT_TRUE(StartProgram()) << ::testing::PrintToString(boxes_);
    const int port = Index(SimDevice::Controller);
    bool pulled = false;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (pulled) return;
        const bool due = c.duringApproach ? page_->Scan().IsApproaching() && Piston() > 200
                                          : page_->Hosts().IsRecording() && page_->Intake().RecordedCount() > 20;
        if (!due) return;
        pulled = true;
        EXPECT_TRUE(sim_->Unplug(port));
    });
    user.start(10);
    // The loss box runs its own loop: what the user does while it is up runs
    // from a timer there. The cable goes back in and the piston is watched;
    // the user never answers before the halt (the box may close by itself
    // once the station answers, and is answered only if it is still up).
    int speedAtBox = 0;
    uint32_t replugAt = 0;
    int stoodAfter = -1, haltedAt = 0;
    bool stayed = false, done = false;
    QTimer whileBoxUp;
    QObject::connect(&whileBoxUp, &QTimer::timeout, [&] {
        if (done) return;
        if (replugAt == 0) {
            if (!leftUp_) return;
            speedAtBox = sim_->Controller().pistonSpeed;
            EXPECT_TRUE(sim_->Replug(port));
            replugAt = platform::TimeMs();
            return;
        }
        const uint32_t since = platform::TimeMs() - replugAt;
        if (stoodAfter < 0 && PistonStands()) {
            stoodAfter = static_cast<int>(since);
            haltedAt = Piston();
        }
        if ((stoodAfter >= 0 && since > static_cast<uint32_t>(stoodAfter) + 1000) || since > 6000) {
            stayed = stoodAfter >= 0 && Piston() <= haltedAt + 5;
            done = true;
            leaveUp_.clear();
            if (leftUp_ && leftUp_->isVisible()) leftUp_->FirstButton()->click();
        }
    });
    whileBoxUp.start(10);
    PressKey(Qt::Key_F1);
    ASSERT_TRUE(GuiWait([&] { return done; }, 120000)) << ::testing::PrintToString(boxes_);
    user.stop();
    whileBoxUp.stop();
    EXPECT_GT(speedAtBox, 0) << "cut off, the piston moved on";
    ASSERT_GE(stoodAfter, 0) << "the piston was never halted";
    // The replugged port takes the link a moment to open again; the halt is
    // the first key the controller gets once it answers.
    int firstKey = -1;
    uint32_t firstKeyAt = 0;
    for (const station_sim::KeyPress& key : sim_->Controller().keys)
        if (key.timeMs >= replugAt && firstKey < 0) {
            firstKey = key.key;
            firstKeyAt = key.timeMs - replugAt;
        }
    EXPECT_EQ(firstKey, instrument::KEY_5) << "the first key after the replug halts the piston";
    EXPECT_LE(stoodAfter, static_cast<int>(firstKeyAt + kStopWithinMs))
        << "halted " << stoodAfter << " ms after the replug, its first key at " << firstKeyAt << " ms";
    EXPECT_LE(stoodAfter, static_cast<int>(2 * kStopWithinMs)) << "halted only " << stoodAfter << " ms after the replug";
    EXPECT_TRUE(stayed) << "it stays where it stopped";

    // Then the page reconnects and a run records.
    ASSERT_TRUE(GuiWait([&] { return page_->Connection()->IsConnected() && Idle(); }, 60000))
        << ::testing::PrintToString(boxes_);
    // The piston goes home after the halt, as the loss box said: a run's,
    // and START's, which it would have driven home had the STOP been a click.
    const std::string halted = "Warning: The Zurizidodozi ZUR answers again: its piston, left moving when the "
                               "connection was lost, was stopped and returns to its upper limit once this box is "
                               "closed.";
    EXPECT_EQ(std::count(boxes_.begin(), boxes_.end(), halted), 1) << ::testing::PrintToString(boxes_);
    EXPECT_TRUE(GuiWait([&] { return sim_->Controller().atUpperLimit && Idle(); }, 60000))
        << "the piston was left at " << Piston();
    boxes_.clear();
    ASSERT_NO_FATAL_FAILURE(RecordsARun());
}

INSTANTIATE_TEST_SUITE_P(Controller, PullDuringStart,
                         ::testing::Values(PullCase{"MidRun", false}, PullCase{"DuringTheApproach", true}),
                         [](const ::testing::TestParamInfo<PullCase>& info) { return info.param.name; });
