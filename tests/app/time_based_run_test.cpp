// A time-based run: the station's detector alone, no controller. START
// records at once (no piston to drive), F1 (first press) or a click on STOP
// SCAN stops it while it records, and once the run has ended and been saved
// F1 starts the next.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <string>
#include <utility>
#include <vector>

#include "data/data_set.h"
#include "graphpage/run/scan_control.h"
#include "workflow/scan_setup_dlg.h"
#include "workflow/scan_setup_page.h"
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

    // A key as the user types it: to the control that has the focus on the page.
    void TypeKey(Qt::Key key) {
        QWidget* window = page_->PageWindow();
        window->activateWindow();
        ASSERT_TRUE(GuiWait(
            [&] {
                QWidget* focus = QApplication::focusWidget();
                return focus && (focus == window || window->isAncestorOf(focus)) && focus->isVisible() &&
                       focus->isEnabled();
            },
            10000))
            << "the page has the focus";
        QPointer<QWidget> focus = QApplication::focusWidget();
        ui_events::KeyDown(focus, key);
        if (focus) ui_events::KeyUp(focus, key);
    }

    // One run: F1 starts it; once it recorded some rows it is stopped by F1
    // or by a click on STOP SCAN, and saved as the POST-RUN question asks.
    void RecordAndStop(const std::string& name, bool stopWithF1) {
        SCOPED_TRACE(name);
        user_ = std::make_unique<ScanUser>(folder_, name, 120000);
        QPushButton* button = StartStop();
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(GuiWait([&] { return button->isVisible() && button->isEnabled() && !page_->Scan().IsBusy(); },
                            30000))
            << "START is there for the run";
        ASSERT_NO_FATAL_FAILURE(TypeKey(Qt::Key_F1));
        ASSERT_TRUE(GuiWait([&] { return page_->Hosts().IsRecording() && page_->Intake().RecordedCount() > 10; },
                            30000))
            << ::testing::PrintToString(user_->boxes);
        EXPECT_EQ(button->text(), "STOP SCAN, GO TO UPPER LIMIT");
        ASSERT_TRUE(button->isVisible());
        ASSERT_TRUE(button->isEnabled()) << "STOP can be clicked while the run records";
        if (stopWithF1) {
            // A held key's repeats do not stop it: only a first press does.
            const int before = page_->Intake().RecordedCount();
            QKeyEvent repeat(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier, QString(), true);
            QApplication::sendEvent(QApplication::focusWidget(), &repeat);
            ASSERT_TRUE(GuiWait([&] { return page_->Intake().RecordedCount() > before + 5; }, 30000));
            EXPECT_TRUE(page_->Hosts().IsRecording()) << "an auto-repeat stopped the run";
            ASSERT_NO_FATAL_FAILURE(TypeKey(Qt::Key_F1));
        } else {
            ui_events::Click(button, button->rect().center());
        }
        ASSERT_TRUE(GuiWait([&] { return user_->saveDialogs == 1 && !QApplication::activeModalWidget(); }, 60000))
            << ::testing::PrintToString(user_->boxes);
        EXPECT_FALSE(page_->Hosts().IsRecording());
        EXPECT_TRUE(page_->Scan().IsRunEnded());
        for (const std::string& box : user_->boxes) EXPECT_EQ(box.find("Error"), std::string::npos) << box;
    }

    // The walk of a new user to the GRAPH page: a time-based run has no run
    // time yet, the user types the run's values on SCAN SETUP before its NEXT.
    void WalkToTheGraphPage() {
        sim_->SetLedResponse(true);
        user_ = std::make_unique<ScanUser>(folder_, "unused.csv", 120000);
        onWalkPage_[PAGE_SCAN_SETUP] = [](FSDialog& page) {
            auto* scan = dynamic_cast<CScanSetupDlg3*>(&page);
            ASSERT_NE(scan, nullptr);
            using F = ScanSetupPage::Field;
            for (const auto& [field, text] : {std::pair{F::kNumber, "00:10"}, std::pair{F::kDistance, "1.0"},
                                              std::pair{F::kVolume, "0.5"}, std::pair{F::kTubing, "0"}})
                ASSERT_TRUE(ui_events::TypeInto(scan->Edit(field), text));
        };
        ASSERT_TRUE(StartDetectorOnly()) << ::testing::PrintToString(user_->boxes);
        ASSERT_TRUE(page_->Run().TimeBased());
    }

    std::unique_ptr<ScanUser> user_;
};

}  // namespace

TEST_F(TimeBasedRun, StopIsClickableAndTheNextRunStarts) {
    ASSERT_NO_FATAL_FAILURE(WalkToTheGraphPage());

    // The first run stopped from the keyboard, the second with the button.
    ASSERT_NO_FATAL_FAILURE(RecordAndStop("timed1.csv", true));
    ASSERT_NO_FATAL_FAILURE(RecordAndStop("timed2.csv", false));
    EXPECT_TRUE(StartStop()->isEnabled()) << "and START for a third";
    EXPECT_EQ(StartStop()->text(), "START SCAN (F1)");
    for (const char* name : {"timed1.csv", "timed2.csv"}) {
        DataSet saved(platform::JoinPath(folder_, name));
        EXPECT_GT(saved.GetNodeCount(), 5) << name << ": " << saved.GetReadMessage();
    }
}

// The station's controller cable pulled at START of a time-based run: the
// run goes without the controller and never moves its piston, so nothing is
// halted, nothing goes home and no box claims either. The run records on
// and is saved whole; the cable back, the piston stands where it stood
// before START, and the next run is saved whole too.
TEST_F(TimeBasedRun, AControllerPulledAtStartLeavesThePistonAndTheRunAlone) {
    ASSERT_NO_FATAL_FAILURE(WalkToTheGraphPage());
    const int controller = Index(station_sim::SimDevice::Controller);
    const int standing = sim_->Controller().pistonPos;
    user_ = std::make_unique<ScanUser>(folder_, "pulled.csv", 120000);
    bool pulled = false;
    QTimer pull;
    QObject::connect(&pull, &QTimer::timeout, [&] {
        if (!pulled && page_->Scan().IsScanStarted()) pulled = sim_->Unplug(controller);
    });
    pull.start(5);
    ASSERT_NO_FATAL_FAILURE(TypeKey(Qt::Key_F1));
    ASSERT_TRUE(GuiWait([&] { return pulled && page_->Hosts().IsRecording() && page_->Intake().RecordedCount() > 40; },
                        30000))
        << ::testing::PrintToString(user_->boxes);
    pull.stop();
    for (const std::string& box : user_->boxes) {
        EXPECT_EQ(box.find("upper limit"), std::string::npos) << box;
        EXPECT_EQ(box.find("stopped"), std::string::npos) << box;
    }
    EXPECT_EQ(sim_->Controller().pistonPos, standing);
    QPushButton* stop = StartStop();
    ASSERT_TRUE(stop && stop->isVisible() && stop->isEnabled());
    ui_events::Click(stop, stop->rect().center());
    ASSERT_TRUE(GuiWait([&] { return user_->saveDialogs == 1 && !QApplication::activeModalWidget(); }, 60000))
        << ::testing::PrintToString(user_->boxes);
    const std::vector<std::string> boxesOfTheRun = user_->boxes;
    for (const std::string& box : boxesOfTheRun) EXPECT_EQ(box.find("Error"), std::string::npos) << box;

    ASSERT_TRUE(sim_->Replug(controller));
    platform::PumpEvents(3000);
    EXPECT_EQ(sim_->Controller().pistonPos, standing) << "the piston moved after the replug";
    EXPECT_EQ(sim_->Controller().pistonSpeed, 0);
    DataSet pulledRun(platform::JoinPath(folder_, "pulled.csv"));
    EXPECT_GT(pulledRun.GetNodeCount(), 30) << pulledRun.GetReadMessage();
    ASSERT_NO_FATAL_FAILURE(RecordAndStop("next.csv", false));
    DataSet next(platform::JoinPath(folder_, "next.csv"));
    EXPECT_GT(next.GetNodeCount(), 5) << next.GetReadMessage();
    EXPECT_EQ(sim_->Controller().pistonPos, standing);
}
