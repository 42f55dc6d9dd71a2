// The packet debug windows against the station simulator: packets shown
// field by field on their own link and attached to the driver, pausing,
// settings and key packets sent by hand, menu walks, closing with the
// reader running, and the chooser.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <set>
#include <atomic>
#include <thread>

#include "instrument/vek_device.h"
#include "instrument/vek_menus.h"
#include "instrument_dialogs/cm3_debug_dlg.h"
#include "instrument_dialogs/cmd0_debug_dlg.h"
#include "instrument_dialogs/cmd1_debug_dlg.h"
#include "instrument_dialogs/cmd2_debug_dlg.h"
#include "instrument_dialogs/select_debug_dlg.h"
#include "platform/ftdi_link.h"
#include "platform/modal.h"
#include "platform/text_file.h"
#include "tests/support/qt_app.h"
#include "tests/support/sim_station.h"
#include "tests/support/ui_events.h"

using namespace instrument;
using station_sim::SimDevice;

namespace {

// Runs the packet debug windows against a simulated station. A test sets state in the simulator,
// opens a window on the controller's port or attaches it to a driver, and pumps GUI events until a
// packet count or a field changes. It then compares the fields with the simulator's values, or the
// simulator's record with what the window sent. The dialogs' message handler is static and shared
// by all windows, so each test installs its own and removes it afterwards.
class debug_window_Sim : public SimStationTest {
protected:
    void SetUp() override {
        EnsureQtApp();
        SimStationTest::SetUp();
        ASSERT_TRUE(platform::AtomicReplace(platform::JoinPath(folder_, "prefs.cfg"), "[prefs]\r\nbaudrate 115200\r\n"));
        CDebugDialog::SetMessageHandler([this](const std::string& text) { messages_.push_back(text); });
    }
    void TearDown() override {
        // The handler captures this fixture, so it has to go before the fixture does; otherwise a
        // message in a later test would be pushed into a destroyed vector.
        CDebugDialog::SetMessageHandler({});
        SimStationTest::TearDown();
    }
    // Pumps the GUI until the condition holds, at most timeoutMs.
    static bool Until(const std::function<bool()>& condition, uint32_t timeoutMs = 5000) {
        return platform::PumpEvents(timeoutMs, condition);
    }
    template <class Window>
    void Open(Window& w) {
        // The folder is set before show(), so the window already has it when it starts up. It is
        // the folder into which SetUp wrote prefs.cfg.
        w.SetStartDir(folder_);
        w.show();
    }
    static std::string Text(QLineEdit* edit) { return edit->text().toStdString(); }
    std::vector<std::string> messages_;
};

TEST(debug_window_Parse, NumbersOfTheSendEdits) {
    struct Case {
        const char* text;
        std::optional<int> value;
    };
    // An x at either end, in either case, selects hex: "1Ax" is 1*16 + 10 = 26. Without it the
    // leading decimal digits count and the rest is dropped, so "1a" and "1.5" both give 1. "0xZZ"
    // gives 0 because its leading zero is a digit, while "xZZ" has nothing to read and gives no
    // value.
    const Case cases[] = {{"0x1A", 26}, {"x1A", 26}, {"X1a", 26}, {"1Ax", 26}, {"26", 26},
                          {"1a", 1},    {"1.5", 1},  {"-3", -3},  {"abc", std::nullopt},
                          {"", std::nullopt}, {"x", std::nullopt}, {"xZZ", std::nullopt}, {"0xZZ", 0}};
    for (const Case& c : cases) EXPECT_EQ(CDebugDialog::ParseNumber(c.text), c.value) << c.text;
}

TEST_F(debug_window_Sim, Cmd0WindowShowsTheControllersSettingsPackets) {
    sim_->SetPistonPosition(1234);
    sim_->SetKnob(77);
    CCMD0DebugDlg w(Com(SimDevice::Controller), nullptr, nullptr);
    Open(w);
    // A raised count alone does not prove that the fields have been filled, so the wait also needs
    // text in field 14.
    ASSERT_TRUE(Until([&] { return w.ReceivedCount() >= 2 && !w.Field(14)->text().isEmpty(); }));
    EXPECT_EQ(Text(w.Field(13)), "77") << "ucPotPosition";
    EXPECT_EQ(Text(w.Field(14)), "1234") << "uiPistonPos";
    EXPECT_EQ(Text(w.Field(8)), "900000") << "ulATODADataA0";
    EXPECT_EQ(Text(w.Field(11)), "0") << "ulATODADataB0 (reading word 5)";
    EXPECT_TRUE(w.CountLabel()->text().startsWith("Number of CMD0 Packets Received: "));

    // Paused: counting goes on, the fields stay; resuming shows the latest.
    w.OnPause();
    EXPECT_EQ(w.PauseButton()->text(), "RESUME (F3)");
    sim_->SetPistonPosition(2000);
    // Taken after the piston moved to 2000, so the three further packets arrive with the new
    // position already set.
    const int before = w.ReceivedCount();
    ASSERT_TRUE(Until([&] { return w.ReceivedCount() >= before + 3; }));
    // Extra pumping gives a late display update its chance; field 14 must still hold the value
    // from before the pause.
    platform::PumpEvents(600);
    EXPECT_EQ(Text(w.Field(14)), "1234");
    w.OnPause();
    EXPECT_EQ(w.PauseButton()->text(), "PAUSE (F3)");
    // No events are pumped between resuming and this check, so OnPause itself has to fill the
    // fields from the latest packet.
    EXPECT_EQ(Text(w.Field(14)), "2000");

    w.close();
    EXPECT_FALSE(w.IsReaderRunning()) << "closing waits for the reader";
}

TEST_F(debug_window_Sim, Cmd0SendSettingsReachesTheController) {
    sim_->SetMenuState(VEK_SETUP);  // settings are taken in SETUP
    CCMD0DebugDlg w(Com(SimDevice::Controller), nullptr, nullptr);
    Open(w);
    // In field order. "0x1A" and "x1C" must arrive as 26 and 28, and the blanks at indexes 8 to 15
    // must not stop the send.
    const char* values[CCMD0DebugDlg::kFieldCount] = {"50", "0x1A", "x1C", "3",  "7", "40", "150", "4500", "",
                                                      "",   "",     "",    "",   "",  "",  "",   "1000", "9000"};
    w.OnPause();  // keep the reader from overwriting the edits
    for (int i = 0; i < CCMD0DebugDlg::kFieldCount; ++i) w.Field(i)->setText(values[i]);
    EXPECT_TRUE(w.OnSendSettings());
    // A true return does not mean the controller already has the packet, so the test waits for its
    // accepted count before reading the settings.
    ASSERT_TRUE(Until([&] { return sim_->Controller().settingsPacketsAccepted == 1; }));
    const auto s = sim_->Controller().settings;
    EXPECT_EQ(s.ucDutyCycleA, 50);
    EXPECT_EQ(s.ucWavelenghtA, 26);
    EXPECT_EQ(s.ucWavelenghtB, 28);
    EXPECT_EQ(s.ucATODGain, 3);
    EXPECT_EQ(s.uiIntegrationTime, 40);
    EXPECT_EQ(s.iScanSpeed, 150);
    EXPECT_EQ(s.uiScanDist, 4500);
    EXPECT_EQ(s.uiTubeEndPistonPos, 9000);
    EXPECT_TRUE(messages_.empty());

    // "abc" holds no number, so the send must fail, name the field in a message and leave the
    // accepted count at 1.
    w.Field(0)->setText("abc");
    EXPECT_FALSE(w.OnSendSettings());
    ASSERT_TRUE(Until([&] { return !messages_.empty(); }));
    EXPECT_EQ(messages_.front(), "Invalid duty cycle.");
    EXPECT_EQ(sim_->Controller().settingsPacketsAccepted, 1);
}

TEST_F(debug_window_Sim, Cmd1KeyPressIsSeenByTheControllerAndItsReplyShown) {
    CCMD1DebugDlg w(Com(SimDevice::Controller), nullptr, nullptr);
    Open(w);
    ASSERT_EQ(w.KeyCombo()->count(), 11);
    EXPECT_EQ(w.KeyCombo()->currentText(), "NO_KEY");
    w.KeyCombo()->setCurrentIndex(1);  // KEY_1: MAIN -> SETUP
    w.OnSendKeyPress();
    EXPECT_EQ(Text(w.SendField(0)), "1");
    EXPECT_EQ(Text(w.SendField(1)), "10");
    EXPECT_EQ(Text(w.SendField(2)), "26");
    EXPECT_EQ(Text(w.SendField(3)), "0");
    ASSERT_TRUE(Until([&] { return !sim_->Controller().keys.empty(); }));
    const auto key = sim_->Controller().keys.front();
    EXPECT_EQ(key.key, KEY_1);
    EXPECT_EQ(key.stateByte, 10);
    EXPECT_EQ(sim_->Controller().menuState, VEK_SETUP);
    // The key went out with state byte 10 and moved the menu to SETUP; the reply then shows 11,
    // which sets it apart from the value sent.
    ASSERT_TRUE(Until([&] { return Text(w.ReceiveField(1)) == "11"; })) << "the reply's menu state";
    EXPECT_EQ(Text(w.ReceiveField(2)), "26");
    EXPECT_EQ(w.SentLabel()->text(), "Number of CMD1 Packets Sent: 1");

    // A menu walk on the reader thread.
    w.OnMenuJump(CCMD1DebugDlg::kJumpMscn);
    // The jump returns before the walk is done, so the test waits for the simulator to reach each
    // menu before asking for the next.
    ASSERT_TRUE(Until([&] { return sim_->Controller().menuState == VEK_MSCN; }, 8000));
    w.OnMenuJump(CCMD1DebugDlg::kJumpMain);
    ASSERT_TRUE(Until([&] { return sim_->Controller().menuState == VEK_MAIN; }, 8000));

    w.SendField(3)->setText("zz");
    w.OnSendData();
    ASSERT_TRUE(Until([&] { return !messages_.empty(); }));
    // Checking the first message also shows that the key press and both menu walks raised none.
    EXPECT_EQ(messages_.front(), "Invalid Cntl Info.");
}

TEST_F(debug_window_Sim, Cmd2WindowShowsBothChannels) {
    sim_->SetPistonPosition(321);
    CCMD2DebugDlg w(Com(SimDevice::Controller), nullptr, nullptr);
    Open(w);
    // Field 2 shows one channel at a time, so the values seen are gathered until two different
    // ones have appeared.
    std::set<std::string> channels;
    ASSERT_TRUE(Until([&] {
        if (!w.Field(2)->text().isEmpty()) channels.insert(Text(w.Field(2)));
        return channels.size() == 2;
    }, 8000));
    EXPECT_EQ(Text(w.Field(3)), "321");
    EXPECT_EQ(Text(w.Field(4)), "0");
    const std::string sample = Text(w.Field(0));
    // The wait can end on either channel, so either channel's sample may be on show.
    EXPECT_TRUE(sample == "950000" || sample == "900000") << sample;
}

TEST_F(debug_window_Sim, Cmd3WindowShowsTheScanStream) {
    {
        // Start a scan: 4SCN and KEY_4, then hand the port to the window.
        auto link = OpenFtdiByComPort(Com(SimDevice::Controller), folder_);
        ASSERT_TRUE(link);
        VekLock lock;
        ASSERT_TRUE(GoToVek4Scn(link.get(), &lock));
        ASSERT_TRUE(SendVekKey(link.get(), VEK_4SCN, KEY_4, &lock));
    }
    // The window sends no start key here, so the scan must already be running when it opens.
    ASSERT_TRUE(WaitFor([&] { return sim_->Controller().scanning; }));
    CCM3DebugDlg w(Com(SimDevice::Controller), nullptr);
    Open(w);
    ASSERT_TRUE(Until([&] { return w.ReceivedCount() >= 3 && !w.Field(0)->text().isEmpty(); }));
    for (int i = 0; i < 6; ++i) EXPECT_FALSE(w.Field(i)->text().isEmpty()) << i;
    EXPECT_NE(Text(w.Field(5)), "0") << "the piston travels";
    EXPECT_TRUE(w.CountLabel()->text().startsWith("Number of CMD3 Packets Received: "));
}

TEST_F(debug_window_Sim, AttachedWindowsTakeThePacketsTheDriverReads) {
    sim_->SetPistonPosition(4321);
    VekDevice device(folder_, Com(SimDevice::Controller), 115200, 2, nullptr);
    ASSERT_TRUE(device.IsOpen());
    auto cmd0 = std::make_unique<CCMD0DebugDlg>(0, &device, nullptr);
    // This window takes no driver argument; with port 0 it has no source of packets, hence the
    // count of 0 below.
    CCM3DebugDlg cmd3(0, nullptr);
    cmd0->show();
    cmd3.show();
    EXPECT_FALSE(cmd0->IsReaderRunning()) << "attached windows have no thread";
    std::atomic<bool> stop{false};
    // Stands in for the driver's normal reading. The packet read here is dropped; the window gets
    // its copy through the device while this thread runs beside the GUI thread.
    std::thread reader([&] {
        while (!stop) {
            Cmd0SettingsPacket p;
            device.ReadCmd0Packet(p);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    ASSERT_TRUE(Until([&] { return cmd0->ReceivedCount() >= 3 && !cmd0->Field(14)->text().isEmpty(); }));
    EXPECT_EQ(Text(cmd0->Field(14)), "4321");
    EXPECT_EQ(cmd3.ReceivedCount(), 0) << "an attached CMD3 window stays at 0";
    // The window goes while the driver keeps reading: it unregistered itself.
    cmd0.reset();
    // Long enough for many more reads at 5 ms apart; processEvents then delivers whatever was
    // still queued when the window went.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    QApplication::processEvents();
    // The flag must be set before join, or the loop would never end. The device is declared
    // earlier, so it outlives the thread.
    stop = true;
    reader.join();
}

TEST_F(debug_window_Sim, MissingPortKeepsTryingAndClosesAtOnce) {
    CCMD0DebugDlg w(99, nullptr, nullptr);
    Open(w);
    EXPECT_TRUE(w.IsReaderRunning());
    platform::PumpEvents(300);
    EXPECT_EQ(w.ReceivedCount(), 0);
    const uint32_t start = platform::TimeMs();
    w.close();
    EXPECT_FALSE(w.IsReaderRunning());
    // Closing must cut short the wait between attempts to open the port. The unsigned difference
    // stays right even if the millisecond clock wraps.
    EXPECT_LT(platform::TimeMs() - start, 1000u);
}

TEST_F(debug_window_Sim, UnpluggedControllerIsRetried) {
    CCMD2DebugDlg w(Com(SimDevice::Controller), nullptr, nullptr);
    Open(w);
    ASSERT_TRUE(Until([&] { return w.ReceivedCount() >= 1; }));
    const int port = Index(SimDevice::Controller);
    ASSERT_TRUE(sim_->Unplug(port));
    platform::PumpEvents(400);
    ASSERT_TRUE(sim_->Replug(port));
    // Read after the replug, so packets counted before the cable was pulled cannot satisfy the
    // wait.
    const int before = w.ReceivedCount();
    // The dead link is closed and the port opened again after the replug.
    ASSERT_TRUE(Until([&] { return w.ReceivedCount() >= before + 2; }, 8000));
    w.close();
    EXPECT_FALSE(w.IsReaderRunning());
}

TEST(debug_window_Chooser, ListsTheFourWindows) {
    EnsureQtApp();
    CSelectDebugDlg chooser(nullptr);
    EXPECT_EQ(chooser.Chosen(), -1);
    chooser.show();
    ASSERT_EQ(chooser.Combo()->count(), 4);
    EXPECT_EQ(chooser.Combo()->itemText(0), "UVSCICMD0");
    EXPECT_EQ(chooser.Combo()->itemText(3), "UVSCICMD3");
    chooser.Combo()->setCurrentIndex(2);
    chooser.OnOK();
    EXPECT_EQ(chooser.Chosen(), 2);
    EXPECT_EQ(chooser.result(), platform::kIdOk);
    const int templates[] = {CCMD0DebugDlg::kTemplateId, CCMD1DebugDlg::kTemplateId, CCMD2DebugDlg::kTemplateId,
                             CCM3DebugDlg::kTemplateId};
    // The combo index doubles as the window type, so the order of the templates must match the
    // order of the list. The windows are built with port 0 and no driver, and are never shown.
    for (int choice = 0; choice < 4; ++choice) {
        auto window = CSelectDebugDlg::CreateWindow(choice, 0, nullptr, nullptr);
        ASSERT_TRUE(window);
        EXPECT_EQ(window->TemplateId(), templates[choice]);
    }
    // An index past the last entry yields null, not a default window.
    EXPECT_EQ(CSelectDebugDlg::CreateWindow(4, 0, nullptr, nullptr), nullptr);
}

}  // namespace
