// STOP at any moment of a START. The user presses F1 and clicks STOP with
// the mouse while START still works (the click arrives from the event loop
// START keeps running, as a user's does); the simulator's piston must stand
// within 0.5 s, the button must have shown the STOP caption, and the page
// must go on to a whole run.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "graphpage/run/meniscus_search.h"
#include "graphpage/run/scan_control.h"
#include "platform/clock.h"
#include "platform/text_file.h"
#include "shell/big_msg_box_dlg.h"
#include "tests/app/program_session.h"
#include "tests/support/modal_driver.h"
#include "tests/support/text_file_edit.h"
#include "tests/support/ui_events.h"

using station_sim::SimDevice;

namespace {

constexpr const char* kStopCaption = "STOP SCAN, GO TO UPPER LIMIT";
constexpr const char* kStartCaption = "START SCAN (F1)";
constexpr uint32_t kStopWithinMs = 500;

class StopAnytime : public ProgramSessionTest {
protected:
    void SetUp() override {
        ProgramSessionTest::SetUp();
        if (HasFatalFailure()) return;
        // The shipped user's 40 mm at 4 mm/s.
        ASSERT_NO_FATAL_FAILURE(ReplaceInTextFile(platform::JoinPath(folder_, "Users/Demo/settings.txt"),
                                                  {{"scanspeed 1.0", "scanspeed 4.0"}}));
        GiveTubePeaks();
    }

    // YES/OK to boxes, NO to saving; boxes whose text holds leaveUp_ stay up
    // until the test answers them.
    void Answer(QWidget* w) {
        auto* box = qobject_cast<CBigMsgBoxDlg*>(w);
        if (!box) return;
        boxes_.push_back(box->m_caption + ": " + box->m_text);
        if (!leaveUp_.empty() && box->m_text.find(leaveUp_) != std::string::npos) {
            leftUp_ = box;
            return;
        }
        if (box->m_text == "Do you want to save the run?" && box->SecondButton())
            box->SecondButton()->click();
        else
            box->FirstButton()->click();
    }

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

    size_t Errors() const {
        return static_cast<size_t>(std::count_if(boxes_.begin(), boxes_.end(), [](const std::string& b) {
            return b.rfind("Error: ", 0) == 0 && b.find(kModePageMissing) == std::string::npos;
        }));
    }

    std::vector<std::string> boxes_;
    std::string leaveUp_;
    QPointer<CBigMsgBoxDlg> leftUp_;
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
