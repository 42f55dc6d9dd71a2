// The main window against the station simulator: closing and teardown while
// a reader is stuck in a device call.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFontInfo>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <memory>

#include "graphpage/graph_page_ids.h"
#include "graphpage/graph_page_window.h"
#include "graphpage/plot/live_display.h"
#include "graphpage/run/live_intake.h"
#include "graphpage/tarvolin_dlg.h"
#include "instrument/acquisition_session.h"
#include "instrument/vek_device.h"
#include "instrument_dialogs/connect_dlg.h"
#include "instrument_dialogs/debug_dialog.h"
#include "instrument_dialogs/select_debug_dlg.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/modal.h"
#include "platform/serial_ports_file.h"
#include "shell/big_msg_box_dlg.h"
#include "shell/nav_buttons.h"
#include "tests/support/unattended_boxes.h"
#include "tests/support/modal_driver.h"
#include "tests/support/qt_app.h"
#include "tests/support/sim_station.h"

using station_sim::SimDevice;

namespace {

class TarvolinDlgSim : public SimStationTest {
protected:
    void SetUp() override {
        SimStationTest::SetUp();
        EnsureQtApp();
        unattendedBoxes_ = std::make_unique<UnattendedBoxes>();
        instrument::SetVekWarningHandler([](const std::string&) {});
        saved_ = platform::CurrentFolder();
        platform::SetCurrentFolder(folder_);
    }
    void TearDown() override {
        WaitFor([] { return LiveIntake::LiveThreadCount() == 0; }, 15000);
        EXPECT_EQ(LiveIntake::LiveThreadCount(), 0);
        platform::SetCurrentFolder(saved_);
        instrument::SetVekWarningHandler({});
        unattendedBoxes_.reset();
        SimStationTest::TearDown();
    }
    std::unique_ptr<UnattendedBoxes> unattendedBoxes_;
    std::string saved_;
};

}  // namespace

TEST_F(TarvolinDlgSim, CloseWithAReaderStuckInADeviceCallEndsAndTeardownIsSafe) {
    std::vector<std::string> boxes;
    ModalDriver driver([&](QWidget* w) {
        if (auto* box = qobject_cast<CBigMsgBoxDlg*>(w)) {
            boxes.push_back(box->m_text);
            box->FirstButton()->click();  // YES to the exit question, OK otherwise
            return;
        }
        w->close();
    });
    auto page = std::make_unique<CTarvolinDlg>();
    page->SetReaderStopWaitMs(200);
    page->Hosts().BuildSession(Com(SimDevice::Controller), 57600, true, nullptr, Com(SimDevice::Detector));
    std::weak_ptr<instrument::AcquisitionSession> watch = page->Hosts().GetSession();
    ASSERT_FALSE(watch.expired());
    ASSERT_NE(page->Run().ControllerDriver(), nullptr);
    ASSERT_TRUE(page->StartDeviceReaderThread());
    // The samples reach the display through the GUI thread's event loop.
    ASSERT_TRUE(platform::PumpEvents(15000, [&] { return page->Display().SampleCount() > 0; })) << "streaming";

    // The detector stops answering: its reader waits inside a frame read.
    sim_->Stall(Index(SimDevice::Detector), 3000);
    platform::SleepMs(300);
    QTimer::singleShot(0, [&] { page->Window()->close(); });
    page->RunModal();
    EXPECT_TRUE(page->IsQuitting());
    // Closing did not spin: it ended after the bounded wait, and a reader
    // still inside its call was reported. (The reader rechecks its stop flag
    // between short reads, so it may also have ended within the wait.)
    ASSERT_FALSE(boxes.empty());
    if (LiveIntake::LiveThreadCount() > 0) {
        // Boxes come one at a time, in the order they were asked for.
        EXPECT_TRUE(std::any_of(boxes.begin(), boxes.end(),
                                [](const std::string& box) { return box.find("did not stop in time") != std::string::npos; }))
            << ::testing::PrintToString(boxes);
    }
    page.reset();  // teardown while the reader may still be inside its call
    ASSERT_TRUE(WaitFor([] { return LiveIntake::LiveThreadCount() == 0; }, 10000));
    EXPECT_TRUE(watch.expired()) << "the session goes once its last reader ends";
}

TEST_F(TarvolinDlgSim, FirstShowConnectsAndStartsTheReaderAndLaterShowsDoNot) {
    ASSERT_TRUE(platform::CopyFile(platform::JoinPath(RESOURCES_DIR, "prefs.cfg"),
                                   platform::JoinPath(folder_, "prefs.cfg"), true));
    std::vector<std::string> boxes;
    ModalDriver driver([&](QWidget* w) {
        if (auto* box = qobject_cast<CBigMsgBoxDlg*>(w)) {
            boxes.push_back(box->m_text);
            box->FirstButton()->click();
            return;
        }
        // The connection dialog runs on its own; anything else is closed.
        if (!dynamic_cast<instrument::CConnectDlg*>(w)) w->close();
    });
    // The user's Continue once the piston is home, as on the station: the
    // dialog waits for it.
    int continues = 0;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        auto* dialog = dynamic_cast<instrument::CConnectDlg*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->IsShownToUser() || !dialog->ContinueButton()->isEnabled()) return;
        if (dialog->MessageText() != "Piston positioned to upper limit.") return;
        ++continues;
        dialog->ContinueButton()->click();
    });
    user.start(20);
    auto page = std::make_unique<CTarvolinDlg>();
    page->SetReaderStopWaitMs(2000);
    page->SetComPorts(Com(SimDevice::Controller), 0);
    page->Window()->show();
    ASSERT_TRUE(WaitFor([&] {
        platform::PumpEvents(20);
        return page->Hosts().HasSession() && page->Hosts().IsDeviceReaderRunning();
    }, 60000)) << "connected";
    EXPECT_EQ(continues, 1);
    EXPECT_FALSE(driver.TimedOut()) << "nothing waited for the test's driver";
    EXPECT_TRUE(boxes.empty()) << ::testing::PrintToString(boxes);
    EXPECT_TRUE(sim_->Controller().atUpperLimit) << "the piston went home";
    auto* combo = page->PageWindow()->ControlAs<QComboBox>(kIdComPortCombo);
    ASSERT_NE(combo, nullptr);
    EXPECT_GE(combo->count(), 1);
    EXPECT_EQ(combo->currentText().toStdString(), "COM" + std::to_string(Com(SimDevice::Controller)));
    EXPECT_EQ(page->Prefs().BaudRate(), 57600);
    ASSERT_NE(page->PageWindow()->NavButtons(), nullptr) << "the bar comes with a session";
    const QMenuBar* menu = page->PageWindow()->findChild<QMenuBar*>();
    ASSERT_NE(menu, nullptr);
    EXPECT_GT(page->PageWindow()->NavButtons()->y(), menu->geometry().bottom()) << "the bar leaves the menus free";
    // FRAC ADV in bold at twice its height, with its tooltip; bold read-outs.
    QWidget* fracAdv = page->PageWindow()->Control(kIdFracAdvButton);
    QWidget* startButton = page->PageWindow()->Control(kIdStartButton);
    EXPECT_EQ(fracAdv->toolTip().toStdString(),
              "Fraction Advance: You can click and move this button around on the screen.");
    EXPECT_TRUE(fracAdv->font().bold());
    EXPECT_GT(QFontInfo(fracAdv->font()).pixelSize(), QFontInfo(startButton->font()).pixelSize());
    EXPECT_TRUE(page->PageWindow()->Control(kIdAbsAValue)->font().bold());
    EXPECT_TRUE(startButton->toolTip().isEmpty());

    // The switcher's own show of the GRAPH page does not run the entry again.
    std::weak_ptr<instrument::AcquisitionSession> session = page->Hosts().GetSession();
    page->SetNextPage(PAGE_GRAPH);
    page->ShowNextPage();
    platform::PumpEvents(300);
    EXPECT_EQ(page->Hosts().GetSession(), session.lock());
    page.reset();
}

TEST_F(TarvolinDlgSim, NoPortsWarnsOnceAndACompareWindowNeverWarns) {
    std::vector<std::string> boxes;
    ModalDriver driver([&](QWidget* w) {
        if (auto* box = qobject_cast<CBigMsgBoxDlg*>(w)) boxes.push_back(box->m_text);
        w->close();
    });
    ASSERT_TRUE(platform::CopyFile(platform::JoinPath(RESOURCES_DIR, "prefs.cfg"),
                                   platform::JoinPath(folder_, "prefs.cfg"), true));
    platform::SetSerialConfigFolder(platform::JoinPath(folder_, "empty"));  // no declared ports
    platform::MakeFolders(platform::JoinPath(folder_, "empty"));
    {
        CTarvolinDlg compare(true);
        compare.Window()->show();
        platform::PumpEvents(300);
    }
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    {
        CTarvolinDlg page;
        page.Window()->show();
        platform::PumpEvents(300);
    }
    EXPECT_EQ(std::count(boxes.begin(), boxes.end(), "No serial COM ports available!"), 1);
    platform::SetSerialConfigFolder(folder_);
}

// Ctrl+D opens the chosen packet debug window on the session's controller;
// a second choice replaces the first, and the window goes before the session.
TEST_F(TarvolinDlgSim, CtrlDOpensTheChosenDebugWindowOnTheController) {
    int choice = 2;
    std::vector<std::string> seen;
    ModalDriver driver([&](QWidget* w) {
        seen.push_back(w->metaObject()->className());
        if (auto* select = qobject_cast<instrument::CSelectDebugDlg*>(w)) {
            select->Combo()->setCurrentIndex(choice);
            select->OnOK();
            return;
        }
        w->close();
    });
    auto page = std::make_unique<CTarvolinDlg>();
    page->SetReaderStopWaitMs(2000);
    page->Hosts().BuildSession(Com(SimDevice::Controller), 57600, true, nullptr, 0);
    ASSERT_NE(page->Run().ControllerDriver(), nullptr);
    auto ctrlD = [&] {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_D, Qt::ControlModifier);
        QApplication::sendEvent(page->Window(), &press);
        platform::PumpEvents(100);
    };
    ctrlD();
    ASSERT_NE(page->Debug().Window(2), nullptr) << ::testing::PrintToString(seen);
    EXPECT_TRUE(page->Debug().Window(2)->isVisible());
    choice = 0;
    ctrlD();
    EXPECT_EQ(page->Debug().Window(2), nullptr) << "one window at a time";
    ASSERT_NE(page->Debug().Window(0), nullptr);
    // Plain D does nothing.
    QKeyEvent plain(QEvent::KeyPress, Qt::Key_D, Qt::NoModifier);
    QApplication::sendEvent(page->Window(), &plain);
    platform::PumpEvents(100);
    EXPECT_EQ(seen.size(), 2u);
    page->Hosts().DeleteSession();
    EXPECT_EQ(page->Debug().Window(0), nullptr) << "closed with the session it watched";
    page.reset();
}
