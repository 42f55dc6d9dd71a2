// The connection dialog and its help dialogs, against the station simulator.
// SampleRecord's member named "slots" must come before any Qt header.
#include "instrument/acquisition_session.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <memory>

#include "instrument/vek_device.h"
#include "instrument_dialogs/connect_dlg.h"
#include "instrument_dialogs/connect_host.h"
#include "instrument_dialogs/device_manager_instruct_dlg.h"
#include "instrument_dialogs/reset_frac_power_dlg.h"
#include "instrument_dialogs/restart_instructions_dlg.h"
#include "instrument_dialogs/select_ftdi_dlg.h"
#include "instrument_dialogs/serport_trouble_shooting_dlg.h"
#include "instrument_dialogs/user_page_registry.h"
#include "instrument_dialogs/waiting_for_frac_dlg.h"
#include "platform/modal.h"
#include "platform/text_file.h"
#include "shell/filedata.h"
#include "tests/instrument/session_test_services.h"
#include "tests/support/modal_driver.h"
#include "tests/support/qt_app.h"
#include "tests/support/sim_station.h"

namespace {

using namespace instrument;
using station_sim::SimDevice;

// The GRAPH page as the connection dialog sees it.
class TestConnectHost : public ConnectHost {
public:
    // The simulator is kept by reference, so it must outlive this host; the fixture's TearDown
    // drops the host first.
    TestConnectHost(std::string folder, station_sim::StationSim& sim) : m_folder(std::move(folder)), m_sim(sim) {}
    // The session was given the address of services, so the host lets go of it while that member
    // still exists.
    ~TestConnectHost() override { session.reset(); }

    QWidget* MainWindowWidget() override { return nullptr; }
    std::string VersionText() override { return "2.01B"; }
    bool TestMode() override { return false; }
    int InterByteDelay() override { return 2; }
    void SetControllerComPort(int com) override { controllerPort = com; }
    void SelectComPort(int com) override { selected = com; }
    int SelectNextComPort() override {
        ++nextPortCalls;
        return nextPort;
    }
    std::shared_ptr<AcquisitionSession> GetSession() override { return session; }
    // Builds a real session on the simulated ports and notes what the dialog asked for. An earlier
    // session is replaced, and the detector and controller ports are passed on as they came.
    void BuildSession(int com, int baud, bool buildController, std::unique_ptr<platform::FtdiLink> converter,
                      int detectorCom) override {
        ++builds;
        builtWithController = buildController;
        // Must be noted before the move below, which leaves converter null.
        builtWithConverter = converter != nullptr;
        session = std::make_shared<AcquisitionSession>(m_folder, com, baud, buildController, std::move(converter),
                                                       false, 2, detectorCom, &services);
    }
    void DeleteSession() override { session.reset(); }
    // Counts the request and reports success; no thread is stopped here.
    bool StopReaderThreads() override {
        ++stops;
        return true;
    }
    void CheckKnobPosition() override { ++knobChecks; }
    void GoToUpperLimit(bool) override {
        ++upperLimitRuns;
        // Position 0 is the upper limit, so the simulated piston arrives at once. With
        // pistonGoesUp false the run is still counted but the piston stays where it was, which
        // lets a test see the dialog's failure path.
        if (pistonGoesUp) m_sim.SetPistonPosition(0);
    }

    // Declared before session, so that it is also destroyed after it.
    SessionTestServices services;
    std::shared_ptr<AcquisitionSession> session;
    int controllerPort = 0, selected = 0, nextPort = 0, nextPortCalls = 0;
    int builds = 0, stops = 0, knobChecks = 0, upperLimitRuns = 0;
    bool builtWithController = false, builtWithConverter = false;
    bool pistonGoesUp = true;

private:
    std::string m_folder;
    station_sim::StationSim& m_sim;
};

// Gives each test a simulated station, a host and a scripted USER page in place of the real one.
// Tests change the host's switches or userPage before the dialog is shown.
class ConnectDlgTest : public SimStationTest {
protected:
    void SetUp() override {
        // Qt needs its application object before the first widget is made.
        EnsureQtApp();
        SimStationTest::SetUp();
        SetVekWarningHandler([](const std::string&) {});
        std::string error;
        // lastuser matters too: it is the name a test expects when no USER page is registered.
        ASSERT_TRUE(platform::AtomicReplace(platform::JoinPath(folder_, "prefs.cfg"),
                                            "[prefs]\r\nlastuser bob\r\nbaudrate 57600\r\n", &error));
        host = std::make_unique<TestConnectHost>(folder_, *sim_);
        // userPage is read when the page runs, not now, so a test can still change the outcome
        // after SetUp.
        SetUserPageRunner([this](QWidget*) {
            ++userPageRuns;
            return userPage;
        });
    }
    void TearDown() override {
        // The runner holds this fixture and is removed first. The host follows, and its session
        // with it, while the simulator is still running.
        SetUserPageRunner({});
        host.reset();
        SetVekWarningHandler({});
        SimStationTest::TearDown();
    }

    // Shows the dialog (not modal) and pumps until done() holds.
    bool ShowAndWait(CConnectDlg& dlg, const std::function<bool()>& done, uint32_t ms = 15000) {
        // show returns at once, so the test keeps control and handles events itself until done
        // holds or the time is up.
        dlg.show();
        return platform::PumpEvents(ms, done);
    }

    std::unique_ptr<TestConnectHost> host;
    // By default the page is accepted for user alice, with value 3 and next page 0.
    UserPageOutcome userPage{true, "alice", 3, 0};
    int userPageRuns = 0;
};

TEST_F(ConnectDlgTest, AnsweringControllerConnectsRunsUserPageAndDrivesThePistonUp) {
    const int port = Com(SimDevice::Controller);
    CConnectDlg dlg(folder_, port, 57600, 2, 0, *host);
    // This is the last message of the chain, so connecting, the USER page and the piston run are
    // all over when the checks below start.
    ASSERT_TRUE(ShowAndWait(dlg, [&] { return dlg.MessageText() == "Piston positioned to upper limit."; }))
        << dlg.MessageText().toStdString();
    EXPECT_TRUE(dlg.IsConnected());
    EXPECT_EQ(dlg.windowTitle().toStdString(), "Nivora v2.01B");
    EXPECT_EQ(host->controllerPort, port);
    EXPECT_EQ(host->selected, port);
    // Read back from the file, which shows that the port was saved and not just kept in memory.
    EXPECT_EQ(filedata(platform::JoinPath(folder_, "prefs.cfg")).GetInt("[prefs]", "comport"), port);
    EXPECT_EQ(host->builds, 1);
    EXPECT_TRUE(host->builtWithController);
    // Stops the test here if there is no session, because the checks that follow would be
    // pointless without a connection.
    ASSERT_TRUE(host->session && host->session->GetVekDevice());
    EXPECT_EQ(userPageRuns, 1);
    EXPECT_EQ(dlg.UserName(), "alice");
    EXPECT_EQ(dlg.UserPageValue(), 3);
    EXPECT_EQ(dlg.UserPageNextPage(), 0) << "the page it asked for, kept for the GRAPH page";
    EXPECT_TRUE(dlg.IsShownToUser()) << "shown again after the USER page";
    EXPECT_EQ(host->upperLimitRuns, 1);
    EXPECT_GE(host->knobChecks, 2);
    // The piston is up: the next Continue closes the dialog with OK.
    dlg.ContinueButton()->click();
    EXPECT_EQ(dlg.result(), platform::kIdOk);
}

TEST_F(ConnectDlgTest, PistonThatStaysDownIsReportedAndTheDialogStays) {
    host->pistonGoesUp = false;
    CConnectDlg dlg(folder_, Com(SimDevice::Controller), 57600, 2, 0, *host);
    // Has to exist before the dialog is shown: the error box runs modally, and the driver is what
    // closes it. Without it the wait below would hang in the box.
    ModalDriver boxes([](QWidget* w) { static_cast<QDialog*>(w)->done(1); });
    ASSERT_TRUE(ShowAndWait(dlg, [&] { return dlg.MessageText() == "Could not get piston to upper limit switch."; }))
        << dlg.MessageText().toStdString();
    // Exactly one box: the failure is reported once and the dialog stays open for another try.
    EXPECT_EQ(boxes.Seen().size(), 1u) << "the error box";
    EXPECT_TRUE(dlg.ContinueButton()->isEnabled());
    EXPECT_EQ(dlg.ContinueButton()->text(), "Continue");
    EXPECT_TRUE(dlg.isVisible());
}

TEST_F(ConnectDlgTest, SilentPortFailsMovesToTheNextPortAndRetryAsksForARestart) {
    // The port the host offers when the dialog asks for the next one after the failure.
    host->nextPort = Com(SimDevice::Controller);
    CConnectDlg dlg(folder_, Com(SimDevice::Decoy), 57600, 2, 0, *host);
    // The silent controller is asked for seconds: the dialog keeps handling
    // events meanwhile.
    int ticksWhileAsking = 0;
    QTimer ticker;
    ticker.setInterval(100);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        // Ticks count only while the dialog is still asking. The timer fires from the event loop,
        // so a dialog that blocked during its query would leave the count at 0; five ticks stand
        // for about half a second of handled events.
        if (dlg.MessageText() == "Connecting to Zurizidodozi ZUR...") ++ticksWhileAsking;
    });
    ticker.start();
    ASSERT_TRUE(ShowAndWait(dlg, [&] { return dlg.MessageText() == "Connection failed:"; }, 60000))
        << dlg.MessageText().toStdString();
    ticker.stop();
    EXPECT_GE(ticksWhileAsking, 5);
    EXPECT_EQ(dlg.ContinueButton()->text(), "Retry");
    EXPECT_FALSE(dlg.IsConnected());
    EXPECT_EQ(host->nextPortCalls, 1);
    // A failed query gets as far as neither a session nor the USER page.
    EXPECT_EQ(host->builds, 0);
    EXPECT_EQ(userPageRuns, 0);

    ModalDriver restart([](QWidget* w) {
        // Checks which dialog came up before answering it with OK.
        EXPECT_NE(dynamic_cast<CRestartInstructionsDlg*>(w), nullptr);
        static_cast<QDialog*>(w)->done(platform::kIdOk);
    });
    dlg.OnContinue();
    // The result is Cancel here as well as after Escape; the restart request of 1 is what tells
    // the two apart.
    EXPECT_EQ(dlg.RestartRequest(), 1);
    EXPECT_EQ(dlg.result(), platform::kIdCancel);
}

TEST_F(ConnectDlgTest, DetectorOnlyConnectsOnContinueWithoutKnobCheck) {
    // Controller port 0 means no controller; only the detector's port is given.
    CConnectDlg dlg(folder_, 0, 57600, 2, Com(SimDevice::Detector), *host);
    ASSERT_TRUE(ShowAndWait(dlg, [&] { return dlg.MessageText() == "Connection to Pelko USB established."; }));
    EXPECT_EQ(dlg.ContinueButton()->text(), "Continue");
    EXPECT_EQ(host->builds, 0) << "nothing connected yet";
    // Without a runner the dialog falls back on the name in prefs.cfg, so the user becomes bob and
    // not alice.
    SetUserPageRunner({});  // unregistered: the user last saved
    dlg.OnContinue();
    // The dialog may finish after OnContinue has returned, so events are handled until the result
    // is there.
    ASSERT_TRUE(platform::PumpEvents(5000, [&] { return dlg.result() == platform::kIdOk; }));
    EXPECT_EQ(host->builds, 1);
    EXPECT_EQ(host->knobChecks, 0);
    EXPECT_EQ(dlg.UserName(), "bob");
    EXPECT_TRUE(dlg.IsConnected());
}

TEST_F(ConnectDlgTest, CancelledUserPageOrEscapeCloseWithCancel) {
    // First field false: the user left the USER page without accepting it.
    userPage = {false, "", 0};
    CConnectDlg dlg(folder_, Com(SimDevice::Controller), 57600, 2, 0, *host);
    dlg.show();
    ASSERT_TRUE(platform::PumpEvents(15000, [&] { return dlg.result() == platform::kIdCancel; }));
    // Result and connection are separate: the dialog ends with Cancel, yet the session built
    // before the USER page is kept.
    EXPECT_TRUE(dlg.IsConnected()) << "the connection stands";

    // With both ports 0 there is nothing to try, and the dialog goes straight to its failed state.
    CConnectDlg neither(folder_, 0, 57600, 2, 0, *host);
    ASSERT_TRUE(ShowAndWait(neither, [&] { return neither.MessageText() == "Connection failed:"; }));
    EXPECT_EQ(neither.ContinueButton()->text(), "Retry");
    // Called through QDialog, where reject is public; the call is virtual, so an override in the
    // dialog would still run.
    static_cast<QDialog&>(neither).reject();  // Escape and the close box
    EXPECT_EQ(neither.result(), platform::kIdCancel);
    EXPECT_EQ(neither.RestartRequest(), 0);

    // A port without a device: the box, then "Connection failed:".
    ModalDriver box([](QWidget* w) { static_cast<QDialog*>(w)->done(1); });
    // Nothing is at port 42, so the port cannot even be opened. Unlike the silent port above, this
    // failure brings up a box of its own.
    CConnectDlg missing(folder_, 42, 57600, 2, 0, *host);
    ASSERT_TRUE(ShowAndWait(missing, [&] { return missing.MessageText() == "Connection failed:"; }));
    EXPECT_EQ(box.Seen().size(), 1u) << "Could not get serial port handle.";
    EXPECT_EQ(missing.ContinueButton()->text(), "Retry");
}

TEST_F(ConnectDlgTest, PortChooserListsTheFtdiPortsAndReadsTheTypedOne) {
    CSelectFTDIDlg chooser(nullptr);
    chooser.FillList();
    // The entries are read by index below, so fewer than two would make those reads meaningless.
    ASSERT_GE(chooser.List()->count(), 2);
    EXPECT_EQ(chooser.List()->itemText(0).toStdString(), "COM" + std::to_string(Com(SimDevice::Controller)));
    EXPECT_EQ(chooser.List()->itemText(1).toStdString(), "COM" + std::to_string(Com(SimDevice::Detector)));
    EXPECT_EQ(chooser.List()->currentIndex(), 0);
    // The number is taken from the edited text, not from the selected entry: "COM7" gives 7
    // although the first list entry was current.
    chooser.List()->setEditText("COM7");
    chooser.OnOK();
    EXPECT_EQ(chooser.ChosenComPort(), 7);
    EXPECT_EQ(chooser.result(), platform::kIdOk);

    sim_->Stop();
    CSelectFTDIDlg empty(nullptr);
    empty.FillList();
    EXPECT_EQ(empty.PromptText(), "No FTDI serial ports available.");
    empty.OnOK();
    // An empty list still closes without trouble, and 0 tells the caller that no port was chosen.
    EXPECT_EQ(empty.ChosenComPort(), 0);
}

TEST_F(ConnectDlgTest, HelpDialogsShowTheirTextsAndAct) {
    // The repower prompt closes at once without a session.
    CResetFracPowerDlg repower(*host, folder_);
    repower.OnOK();
    EXPECT_EQ(repower.result(), platform::kIdOk);

    CWaitingForFracDlg waiting("", nullptr);
    EXPECT_EQ(waiting.MessageText(), "Waiting for response from Vek, please wait...");
    EXPECT_TRUE(waiting.isVisible()) << "shown when made";
    waiting.SetMessageText("Moving piston...");
    EXPECT_EQ(waiting.MessageText(), "Moving piston...");

    const std::string xp = CDeviceManagerInstructDlg::StepsText(CDeviceManagerInstructDlg::kIdXp);
    // rfind with position 0 looks at the very start only, so the result 0 means that the text
    // begins with this line.
    EXPECT_EQ(xp.rfind("1. Click on Start and then Control Panel.\n", 0), 0u);
    EXPECT_TRUE(xp.ends_with("click on the Device Manager button.\n"));
    // One driver serves both modal checks below, so its list grows from one to two.
    ModalDriver boxes([](QWidget* w) { static_cast<QDialog*>(w)->done(1); });
    CDeviceManagerInstructDlg instructions(nullptr);
    instructions.OnButton(CDeviceManagerInstructDlg::kIdSeven);
    ASSERT_EQ(boxes.Seen().size(), 1u) << "the steps in the message box";

    CSerportTroubleShootingDlg sheet(nullptr);
    const QString plain = sheet.PlainText();
    // Segments are trimmed before the search, because blanks at their ends need not survive in the
    // sheet's plain text.
    for (const auto& segment : CSerportTroubleShootingDlg::Segments())
        EXPECT_TRUE(plain.contains(QString::fromUtf8(segment.text).trimmed())) << segment.text;
    sheet.OnClickHere();
    EXPECT_EQ(boxes.Seen().size(), 2u) << "the Device Manager instructions ran modally";

    // A missing picture leaves its control empty.
    CRestartInstructionsDlg restart(nullptr, folder_);
    // Showing the dialog must work without the picture file; folder_ belongs to the test and was
    // given none.
    restart.show();
    EXPECT_TRUE(restart.Picture()->pixmap().isNull());
}

}  // namespace
