// A time-based run: the station's detector alone, no controller. START
// records at once (no piston to drive), STOP SCAN can be clicked while it
// records (F1 there does nothing), and once the run has ended and been saved
// START starts the next.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <string>
#include <vector>

#include "data/data_set.h"
#include "graphpage/scan_control.h"
#include "tests/app/program_session.h"
#include "tests/support/scan_user.h"
#include "tests/support/ui_events.h"

namespace {

class TimeBasedRun : public ProgramSessionTest {
protected:
    void TearDown() override {
        ProgramSessionTest::TearDown();
        user_.reset();
    }

    bool StartDetectorOnly() {
        continueAtConnect_.start(50);
        page_ = MakeGraphPage();
        page_->SetReaderStopWaitMs(5000);
        page_->SetComPorts(0, Com(station_sim::SimDevice::Detector));
        page_->Window()->show();
        const bool ready = GuiWait(
            [&] {
                return page_->Hosts().HasSession() && modePageLeft_ && !page_->Switcher().SwitchPending() &&
                       !QApplication::activeModalWidget() && page_->PageWindow()->isVisible();
            },
            60000);
        continueAtConnect_.stop();
        return ready;
    }

    QPushButton* StartStop() { return page_->PageWindow()->ControlAs<QPushButton>(kIdStartButton); }

    // One run: F1 starts it, a click on STOP SCAN ends it once it recorded
    // some rows (F1 meanwhile leaves it recording), and the run is saved as
    // the POST-RUN question asks.
    void RecordAndStop(const std::string& name) {
        SCOPED_TRACE(name);
        user_ = std::make_unique<ScanUser>(folder_, name, 120000);
        QPushButton* button = StartStop();
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(GuiWait([&] { return button->isVisible() && button->isEnabled() && !page_->Scan().IsBusy(); },
                            30000))
            << "START is there for the run";
        PressKey(Qt::Key_F1);
        ASSERT_TRUE(GuiWait([&] { return page_->Hosts().IsRecording() && page_->Intake().RecordedCount() > 10; },
                            30000))
            << ::testing::PrintToString(user_->boxes);
        EXPECT_EQ(button->text(), "STOP SCAN, GO TO UPPER LIMIT");
        // F1 starts a run but never stops one: the run goes on recording.
        const int before = page_->Intake().RecordedCount();
        PressKey(Qt::Key_F1);
        ASSERT_TRUE(GuiWait([&] { return page_->Intake().RecordedCount() > before + 5; }, 30000));
        EXPECT_TRUE(page_->Hosts().IsRecording()) << "F1 stopped the run";
        EXPECT_FALSE(page_->Scan().IsRunEnded());
        EXPECT_EQ(button->text(), "STOP SCAN, GO TO UPPER LIMIT");
        ASSERT_TRUE(button->isVisible());
        ASSERT_TRUE(button->isEnabled()) << "STOP can be clicked while the run records";
        ui_events::Click(button, button->rect().center());
        ASSERT_TRUE(GuiWait([&] { return user_->saveDialogs == 1 && !QApplication::activeModalWidget(); }, 60000))
            << ::testing::PrintToString(user_->boxes);
        EXPECT_TRUE(page_->Scan().IsRunEnded());
        for (const std::string& box : user_->boxes) EXPECT_EQ(box.find("Error"), std::string::npos) << box;
    }

    std::unique_ptr<ScanUser> user_;
};

}  // namespace

TEST_F(TimeBasedRun, StopIsClickableAndTheNextRunStarts) {
    sim_->SetLedResponse(true);
    user_ = std::make_unique<ScanUser>(folder_, "unused.csv", 120000);
    ASSERT_TRUE(StartDetectorOnly()) << ::testing::PrintToString(user_->boxes);
    ASSERT_TRUE(page_->Run().TimeBased());

    ASSERT_NO_FATAL_FAILURE(RecordAndStop("timed1.csv"));
    ASSERT_NO_FATAL_FAILURE(RecordAndStop("timed2.csv"));
    EXPECT_TRUE(StartStop()->isEnabled()) << "and START for a third";
    EXPECT_EQ(StartStop()->text(), "START SCAN (F1)");
    for (const char* name : {"timed1.csv", "timed2.csv"}) {
        DataSet saved(platform::JoinPath(folder_, name));
        EXPECT_GT(saved.GetNodeCount(), 5) << name << ": " << saved.GetReadMessage();
    }
}
