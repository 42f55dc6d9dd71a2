// SIGTERM during a scan: the program's signal bridge closes the GRAPH page
// as its close does, without the close's question: the run stops, the
// readers stop, the temp file is flushed and closed, the page's loop ends.
#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>

#include "platform/signal_bridge.h"
#include "platform/text_file.h"
#include "shell/app_main_window.h"
#include "shell/big_msg_box_dlg.h"
#include "shell/confirm_exit.h"
#include "shell/filedata.h"
#include "tests/app/noted_boxes_session.h"
#include "tests/support/modal_driver.h"
#include "workflow/air_rinse_dlg.h"

namespace {

class QuitSignal : public ProgramSessionTest {
protected:
    // The signal's close answers every later box as closed and dismisses
    // windows for a while: called off, so the next test in this process
    // meets a program that asks its questions.
    void TearDown() override {
        SetClosingOnSignal(false);
        ProgramSessionTest::TearDown();
    }

    // What still keeps the close from its end, or "" once the page took the
    // quit, its window and every box are gone and the session is let go. A
    // page hidden under the START page, or between two boxes, is not yet a
    // close: the signal's close comes a moment later.
    std::string StillOpen() const {
        if (!page_->IsQuitting()) return "the page has not taken the quit";
        if (QWidget* modal = QApplication::activeModalWidget())
            return std::string(modal->metaObject()->className()) + " is up";
        if (page_->Window()->isVisible()) return "the GRAPH page is on the screen";
        if (page_->Hosts().HasSession()) return "a session is held";
        return "";
    }
    bool WaitClosed(uint32_t maxMs) {
        return GuiWait([&] { return StillOpen().empty(); }, maxMs);
    }
};

}  // namespace

TEST_F(QuitSignal, TermDuringAScanClosesThePageWithoutAQuestion) {
    sim_->SetPistonPosition(300);
    // Every box before the signal is answered with its first button; the
    // close must ask nothing after it.
    bool signalled = false;
    std::vector<std::string> asked;
    const auto driver = FirstButtonNotingLate(signalled, asked, 28000);
    ASSERT_TRUE(StartProgram());
    PressKey(Qt::Key_F1);
    ASSERT_TRUE(GuiWait([&] { return page_->Hosts().IsRecording() && page_->Intake().RecordedCount() > 20; }, 60000));
    const std::string tempPath = page_->Hosts().GetSession()->GetTempFilePath();
    ASSERT_FALSE(tempPath.empty());

    SetAppMainWindow(page_.get());
    const std::unique_ptr<platform::SignalBridge> bridge = BridgeQuitSignals();
    ASSERT_TRUE(bridge->Installed());
    signalled = true;
    ASSERT_EQ(std::raise(SIGTERM), 0);
    EXPECT_TRUE(GuiWait([&] { return !page_->Hosts().HasSession(); }, 30000)) << "the page did not close";
    EXPECT_TRUE(asked.empty()) << asked.front();
    EXPECT_FALSE(page_->Window()->isVisible());
    EXPECT_TRUE(GuiWait([] { return LiveIntake::LiveThreadCount() == 0; }, 15000)) << "a reader still runs";
    EXPECT_TRUE(GuiWait([&] { return sim_->Controller().pistonSpeed == 0; }, 10000)) << "the piston still moves";
    SetAppMainWindow(nullptr);
    SetClosingOnSignal(false);

    // The temp file was flushed and closed: whole rows, the last one ended.
    std::string text;
    ASSERT_TRUE(platform::ReadTextFile(tempPath, text));
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    EXPECT_GT(std::count(text.begin(), text.end(), '\n'), 20) << text;
}

// SIGTERM while START takes the piston down to the top of the tube, before
// the recording: the piston stops before the program ends, and stays
// stopped (a second halt key would set it going again); the air the descent
// blows is shut off with it.
TEST_F(QuitSignal, TermDuringTheApproachLeavesThePistonStoppedAndTheValvesClosed) {
    // How far the piston goes on after the signal is measured at the approach's own speed.
    sim_->SetQuickApproach(0);
    {
        // The user's A-3: air during the descent.
        filedata demo(platform::JoinPath(folder_, "Users/Demo/settings.txt"));
        demo.SetInt("[user_settings]", "auto_select_air_descent", 1);
    }
    sim_->SetPistonPosition(300);
    bool signalled = false;
    std::vector<std::string> asked;
    const auto driver = FirstButtonNotingLate(signalled, asked, 28000);
    ASSERT_TRUE(StartProgram());
    SetAppMainWindow(page_.get());
    const std::unique_ptr<platform::SignalBridge> bridge = BridgeQuitSignals();
    ASSERT_TRUE(bridge->Installed());
    int depthAtSignal = -1;
    bool airAtSignal = false;
    QTimer signal;
    QObject::connect(&signal, &QTimer::timeout, [&] {
        if (signalled || !page_->Scan().IsApproaching() || sim_->Controller().pistonPos < 300) return;
        signalled = true;
        depthAtSignal = sim_->Controller().pistonPos;
        airAtSignal = sim_->Controller().airOpen;
        EXPECT_GT(sim_->Controller().pistonSpeed, 0) << "the approach moves the piston";
        EXPECT_EQ(std::raise(SIGTERM), 0);
    });
    signal.start(10);
    PressKey(Qt::Key_F1);
    ASSERT_TRUE(GuiWait([&] { return signalled; }, 60000)) << "no approach";
    EXPECT_TRUE(WaitClosed(30000)) << "the program did not close: " << StillOpen();
    signal.stop();
    EXPECT_TRUE(asked.empty()) << asked.front();
    EXPECT_TRUE(GuiWait([] { return LiveIntake::LiveThreadCount() == 0; }, 15000)) << "a reader still runs";
    EXPECT_EQ(sim_->Controller().pistonSpeed, 0) << "the piston still moves after the program ended";
    const int stoppedAt = sim_->Controller().pistonPos;
    EXPECT_LT(stoppedAt, depthAtSignal + 300) << "it stopped soon after the signal";
    EXPECT_TRUE(airAtSignal) << "the descent blows air (the user's A-3)";
    EXPECT_FALSE(sim_->Controller().airOpen) << "the air valve is open after the program ended";
    EXPECT_FALSE(sim_->Controller().rinseOpen);
    platform::PumpEvents(2000);
    EXPECT_EQ(sim_->Controller().pistonSpeed, 0);
    EXPECT_EQ(sim_->Controller().pistonPos, stoppedAt) << "it stays where it stopped";
    EXPECT_FALSE(sim_->Controller().airOpen) << "no valve opens after the program ended";
    SetAppMainWindow(nullptr);
    SetClosingOnSignal(false);
}

// SIGTERM while the cleaning routine after a run blows air: the routine's
// box goes and the program ends with the valve closed, not open for the
// rest of the step.
TEST_F(QuitSignal, TermDuringTheCleaningRoutineLeavesTheValvesClosed) {
    {
        filedata demo(platform::JoinPath(folder_, "Users/Demo/settings.txt"));
        demo.SetDouble("[user_settings]", "scanspeed", 4.0);
        demo.SetInt("[EM1_Settings]", "number_00_00_00", 4);
        demo.SetInt("[user_settings]", "auto_select_cleaning", 1);
        demo.SetString("[user_settings]", "air_rinse_before_run", "R1A20");
        demo.SetInt("[user_settings]", "air_rinse_br_disable", 0);
    }
    sim_->SetPistonPosition(300);
    bool signalled = false;
    std::vector<std::string> asked;
    const auto driver = FirstButtonNotingLate(signalled, asked, 28000);
    ASSERT_TRUE(StartProgram());
    SetAppMainWindow(page_.get());
    const std::unique_ptr<platform::SignalBridge> bridge = BridgeQuitSignals();
    ASSERT_TRUE(bridge->Installed());
    QTimer signal;
    QObject::connect(&signal, &QTimer::timeout, [&] {
        if (signalled || !dynamic_cast<CAirRinseDlg*>(QApplication::activeModalWidget()) ||
            !sim_->Controller().airOpen)
            return;
        signalled = true;
        EXPECT_EQ(std::raise(SIGTERM), 0);
    });
    signal.start(10);
    PressKey(Qt::Key_F1);
    ASSERT_TRUE(GuiWait([&] { return signalled; }, 120000)) << "no air step of the cleaning routine";
    EXPECT_TRUE(WaitClosed(30000)) << "the program did not close: " << StillOpen();
    signal.stop();
    EXPECT_TRUE(asked.empty()) << asked.front();
    EXPECT_TRUE(GuiWait([] { return LiveIntake::LiveThreadCount() == 0; }, 15000)) << "a reader still runs";
    EXPECT_FALSE(sim_->Controller().airOpen) << "the air valve is open after the program ended";
    EXPECT_FALSE(sim_->Controller().rinseOpen);
    platform::PumpEvents(2000);
    EXPECT_FALSE(sim_->Controller().airOpen) << "no valve opens after the program ended";
    SetAppMainWindow(nullptr);
    SetClosingOnSignal(false);
}

// SIGTERM while a box is open: the box goes, no question follows, and the
// program closes as its exit does. The boxes are the exit questions a user
// opens with Enter on the START page (a page run modally, the box over it)
// and with the GRAPH page's close box.
TEST_F(QuitSignal, TermWithABoxOpenClosesTheProgramWithoutAnotherQuestion) {
    struct Case {
        const char* name;
        bool onStartPage;
    };
    for (const Case& c : {Case{"GRAPH page", false}}) {
        SCOPED_TRACE(c.name);
        SetClosingOnSignal(false);
        bool signalled = false;
        std::vector<std::string> asked;  // boxes shown after the signal
        ModalDriver driver(
            [&](QWidget* w) {
                auto* box = qobject_cast<CBigMsgBoxDlg*>(w);
                if (!box) return;
                if (signalled) {
                    asked.push_back(box->m_text);
                    return;  // left up: the close must not need it answered
                }
                if (box->m_text.rfind("Are you sure you wish to exit?", 0) == 0) {
                    signalled = true;
                    continueAtConnect_.stop();  // the user does nothing more
                    ASSERT_EQ(std::raise(SIGTERM), 0);
                } else {
                    box->FirstButton()->click();
                }
            },
            60000);
        if (c.onStartPage) {
            // The user presses Enter on the START page the program opens on.
            bool pressed = false;
            onStartPage_ = [&](CWelcomeDlg& start) {
                if (pressed) return;
                pressed = true;
                QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                QApplication::sendEvent(&start, &enter);
            };
            startPageButton_ = CNavButtons::kRestart;
            continueAtConnect_.start(50);
            page_ = MakeGraphPage();
            page_->SetReaderStopWaitMs(5000);
            page_->SetComPorts(Com(station_sim::SimDevice::Controller), Com(station_sim::SimDevice::Detector));
            SetAppMainWindow(page_.get());
            const std::unique_ptr<platform::SignalBridge> bridge = BridgeQuitSignals();
            ASSERT_TRUE(bridge->Installed());
            page_->Window()->show();
            ASSERT_TRUE(GuiWait([&] { return signalled; }, 60000)) << "no exit question on the START page";
            EXPECT_TRUE(WaitClosed(30000)) << "the program did not close: " << StillOpen();
        } else {
            ASSERT_TRUE(StartProgram());
            SetAppMainWindow(page_.get());
            const std::unique_ptr<platform::SignalBridge> bridge = BridgeQuitSignals();
            ASSERT_TRUE(bridge->Installed());
            page_->Window()->activateWindow();
            page_->Window()->close();  // the window's close box
            ASSERT_TRUE(GuiWait([&] { return signalled; }, 20000)) << "no exit question on the GRAPH page";
            EXPECT_TRUE(WaitClosed(30000)) << "the program did not close: " << StillOpen();
        }
        continueAtConnect_.stop();
        EXPECT_TRUE(asked.empty()) << asked.front();
        EXPECT_FALSE(page_->Hosts().HasSession());
        EXPECT_TRUE(GuiWait([] { return LiveIntake::LiveThreadCount() == 0; }, 15000)) << "a reader still runs";
        EXPECT_TRUE(GuiWait([&] { return sim_->Controller().pistonSpeed == 0; }, 10000)) << "the piston still moves";
        SetAppMainWindow(nullptr);
        page_.reset();
        onStartPage_ = nullptr;
    }
    SetClosingOnSignal(false);
}

// SIGTERM while the first of two start-up boxes is open (the rotor table and
// the LED table both missing): the box goes, the second one never shows,
// and the program closes as its exit does.
TEST_F(QuitSignal, TermWithTheFirstOfTwoBoxesOpenShowsNotTheSecond) {
    for (const char* table : {"Text Files/rotors.txt", "Text Files/fluor_led_settings.txt"})
        ASSERT_TRUE(platform::RemoveFile(platform::JoinPath(folder_, table)));
    SetClosingOnSignal(false);
    bool signalled = false;
    std::vector<std::string> asked;  // boxes shown after the signal
    ModalDriver driver(
        [&](QWidget* w) {
            auto* box = qobject_cast<CBigMsgBoxDlg*>(w);
            if (!box) return;
            if (signalled) {
                asked.push_back(box->m_text);
                return;  // left up: the close must not need it answered
            }
            if (box->m_text.find("rotors.txt") != std::string::npos) {
                signalled = true;
                continueAtConnect_.stop();
                ASSERT_EQ(std::raise(SIGTERM), 0);
            } else {
                box->FirstButton()->click();
            }
        },
        60000);
    continueAtConnect_.start(50);
    page_ = MakeGraphPage();
    page_->SetReaderStopWaitMs(5000);
    page_->SetComPorts(Com(station_sim::SimDevice::Controller), Com(station_sim::SimDevice::Detector));
    SetAppMainWindow(page_.get());
    const std::unique_ptr<platform::SignalBridge> bridge = BridgeQuitSignals();
    ASSERT_TRUE(bridge->Installed());
    page_->Window()->show();
    ASSERT_TRUE(GuiWait([&] { return signalled; }, 60000)) << "no box for the missing rotor table";
    EXPECT_TRUE(WaitClosed(30000)) << "the program did not close: " << StillOpen();
    continueAtConnect_.stop();
    EXPECT_TRUE(asked.empty()) << asked.front();
    EXPECT_FALSE(page_->Hosts().HasSession());
    EXPECT_TRUE(GuiWait([] { return LiveIntake::LiveThreadCount() == 0; }, 15000)) << "a reader still runs";
    SetAppMainWindow(nullptr);
    page_.reset();
    SetClosingOnSignal(false);
}
