// The readouts beside the trace boxes follow the live samples on the idle
// GRAPH page, as the user sees them: the newest sample's counts and
// absorbance, never the zeros of an unwritten slot.
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <cstdlib>
#include <string>
#include <vector>

#include "graphpage/graph_page_ids.h"
#include "graphpage/graph_page_window.h"
#include "graphpage/run/scan_control.h"
#include "tests/app/program_session.h"
#include "tests/support/modal_driver.h"
#include "tests/support/ui_events.h"

namespace {

class LiveReadout : public ProgramSessionTest {
protected:
    std::string Text(int id) {
        auto* label = page_->PageWindow()->ControlAs<QLabel>(id);
        return label ? label->text().toStdString() : std::string("(none)");
    }
    // The simulated detector's channels read some 155,000 counts: a readout
    // of the counts at or near 0 is no reading.
    bool CountsRead() {
        return std::atof(Text(kIdSampleAValue).c_str()) > 1000.0 && std::atof(Text(kIdSourceAValue).c_str()) > 1000.0;
    }
    std::string Readouts() {
        return "Sample " + Text(kIdSampleAValue) + " Source " + Text(kIdSourceAValue) + " Abs " + Text(kIdAbsAValue);
    }
};

}  // namespace

TEST_F(LiveReadout, TheIdleGraphShowsTheNewestSamplesCounts) {
    std::vector<std::string> boxes;
    ModalDriver driver([&](QWidget* w) { AnswerKeepingNoRun(w, boxes); }, 60000);
    ASSERT_TRUE(StartProgram()) << ::testing::PrintToString(boxes);
    EXPECT_TRUE(GuiWait([&] { return CountsRead(); }, 20000)) << Readouts();
}

// STOP while START's approach brings the piston down to the tube: the
// readouts go on showing readings (the last ones, then new ones), never the
// zeros of the emptied display, while the piston goes home and after.
TEST_F(LiveReadout, StopDuringTheApproachKeepsReadingsInTheReadouts) {
    sim_->SetQuickApproach(0);  // the STOP comes a second into a whole approach
    std::vector<std::string> boxes;
    ModalDriver driver([&](QWidget* w) { AnswerKeepingNoRun(w, boxes); }, 60000);
    ASSERT_TRUE(StartProgram()) << ::testing::PrintToString(boxes);
    ASSERT_TRUE(GuiWait([&] { return CountsRead(); }, 20000)) << Readouts();
    auto* start = page_->PageWindow()->ControlAs<QPushButton>(kIdStartButton);
    ASSERT_TRUE(start);
    // F1's START runs its steps inside the key press: the user watches the
    // readouts and clicks STOP from the event loop they keep going, a second
    // into the approach.
    std::string notRead, whenNotRead;
    bool stopped = false;
    QElapsedTimer approaching;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (!CountsRead() && notRead.empty()) {
            notRead = Readouts();
            whenNotRead = stopped ? "after STOP" : "before STOP";
        }
        if (stopped) return;
        if (!approaching.isValid() && page_->Scan().IsApproaching()) approaching.start();
        if (!approaching.isValid() || approaching.elapsed() < 1000 || !start->isVisible() || !start->isEnabled())
            return;
        EXPECT_TRUE(page_->Scan().IsApproaching()) << "piston at " << sim_->Controller().pistonPos;
        stopped = true;
        ui_events::Click(start, start->rect().center());
    });
    user.start(5);
    PressKey(Qt::Key_F1);
    // Back home and idle, then a few of the display's refreshes.
    QElapsedTimer idleFor;
    ASSERT_TRUE(GuiWait(
        [&] {
            const bool idle = stopped && !page_->Scan().IsScanStarted() && !page_->Scan().IsBusy() &&
                              !QApplication::activeModalWidget();
            if (!idle) idleFor.invalidate();
            else if (!idleFor.isValid()) idleFor.start();
            return idleFor.isValid() && idleFor.elapsed() > 2500;
        },
        90000))
        << ::testing::PrintToString(boxes);
    user.stop();
    EXPECT_FALSE(page_->Hosts().IsRecording()) << "the STOP came after the approach";
    EXPECT_EQ(notRead, "") << whenNotRead;
    EXPECT_TRUE(CountsRead()) << Readouts();
}
