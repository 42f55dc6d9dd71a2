// The COM port dialog driving a real port search against the simulator
// (with a decoy port that answers garbage) to its end and saving prefs.cfg
// byte-exact.
#include <gtest/gtest.h>

#include <QPushButton>
#include <algorithm>
#include <memory>
#include <vector>

#include "instrument/com_port_search_thread.h"
#include "instrument/pelko_device.h"
#include "instrument/vek_device.h"
#include "instrument_dialogs/select_com_port_dlg.h"
#include "platform/ftdi_link.h"
#include "platform/modal.h"
#include "platform/text_file.h"
#include "tests/instrument/detector_test_services.h"
#include "tests/support/qt_app.h"
#include "tests/support/sim_station.h"
#include "tests/support/ui_events.h"

using namespace instrument;
using station_sim::SimDevice;

namespace {

class ComPortDialogTest : public SimStationTest {
protected:
    void SetUp() override {
        EnsureQtApp();
        SimStationTest::SetUp();
        prefs_ = platform::JoinPath(folder_, "prefs.cfg");
    }
    // Shows the dialog and pumps events until it closes (bounded).
    int RunToEnd(CSelectCOMPortDlg& dialog, uint32_t maxMs = 25000) {
        dialog.show();
        platform::PumpEvents(maxMs, [&] { return !dialog.isVisible(); });
        return dialog.isVisible() ? -1 : dialog.result();
    }
    std::string Prefs() {
        std::string text;
        platform::ReadFileBytes(prefs_, text);
        return text;
    }
    std::string prefs_;
};

class ComPortDialogNoZa1Test : public ComPortDialogTest {
protected:
    station_sim::SimOptions Options() override {
        station_sim::SimOptions o = ComPortDialogTest::Options();
        o.ports.clear();
        for (const auto& p : station_sim::DefaultPorts())
            if (p.kind != SimDevice::Za1) o.ports.push_back(p);
        return o;
    }
};

}  // namespace

TEST_F(ComPortDialogNoZa1Test, FindsBothDevicesPastADecoyAndSavesPrefs) {
    // The saved detector port is the decoy's, which answers garbage.
    ASSERT_TRUE(platform::AtomicReplace(
        prefs_, "[prefs]\r\ncomport 5\r\ntamsel_port 8\r\nuse_tamsel 0\r\nbaudrate 115200\r\n"));
    CSelectCOMPortDlg dialog(folder_, nullptr, nullptr);
    EXPECT_EQ(RunToEnd(dialog), platform::kIdOk);
    EXPECT_EQ(dialog.ControllerPort(), 5);
    EXPECT_EQ(dialog.DetectorPort(), 6);
    EXPECT_EQ(dialog.StatusText(), "Pelko USB found on COM6, Vek found on COM5.");
    EXPECT_EQ(Prefs(), "[prefs]\r\ncomport 5\r\ntamsel_port 6\r\nuse_tamsel 1\r\nbaudrate 115200\r\n");
    EXPECT_EQ(sim_->Controller().menuState, VEK_SETUP);  // the probe walked it there
}

TEST_F(ComPortDialogTest, MissingControllerOffersToGoOnWithTheDetector) {
    const std::string before = "[prefs]\r\ncomport 5\r\ntamsel_port 6\r\nuse_tamsel 1\r\nbaudrate 115200\r\n";
    ASSERT_TRUE(platform::AtomicReplace(prefs_, before));
    CSelectCOMPortDlg dialog(folder_, nullptr, nullptr);
    // The real detector probe; a controller that never answers.
    dialog.SetProbes([](int com) { return ProbeDetectorPortStrict(com, nullptr); }, [](int) { return false; });
    dialog.show();
    ASSERT_TRUE(platform::PumpEvents(15000, [&] { return dialog.OkWithoutControllerButton()->isVisible(); }));
    EXPECT_TRUE(dialog.StatusText().startsWith("Check to make sure that the Frac USB cable"));
    EXPECT_TRUE(dialog.StatusText().endsWith(QString::fromUtf8("press \"RETRY\u201D.")));
    EXPECT_EQ(dialog.OkButton()->text(), "RETRY");
    EXPECT_TRUE(dialog.OkButton()->isEnabled());
    EXPECT_GT(dialog.OkButton()->x(), dialog.OkWithoutControllerButton()->x());
    dialog.OnOkWithoutController();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), platform::kIdCancel);
    EXPECT_EQ(dialog.DetectorPort(), 6);
    EXPECT_EQ(dialog.ControllerPort(), 0);
    EXPECT_EQ(Prefs(), before);  // nothing saved
}

// The program started again after a crash, with the controller switched
// off: the dead program left the detector streaming, and the saved
// controller port is gone, so the search first tries the next port (the
// ZA-1 converter, which never answers a detector's command) as the detector.
// That silent port is the search's finding, not an error box; the detector
// is found streaming on its own port, stopped, and the session's driver
// then opens it and reads from it.
TEST_F(ComPortDialogTest, AfterACrashWithTheControllerOffASilentPortGivesNoBox) {
    const int detectorCom = Com(SimDevice::Detector);
    {
        // What a killed program leaves: the stream started, the port closed
        // without the stop.
        std::unique_ptr<platform::FtdiLink> left;
        for (const platform::FtdiDeviceInfo& info : platform::ListFtdiDevices())
            if (info.comNumber == detectorCom) left = platform::FtdiLink::OpenBySerialNumber(info.serialNumber);
        ASSERT_TRUE(left);
        const uint8_t start = 0x01;
        size_t written = 0;
        ASSERT_TRUE(left->Write(&start, 1, written));
        ASSERT_TRUE(WaitFor([&] { return sim_->Detector().streaming; }));
        platform::SleepMs(300);  // the line fills while nobody reads it
    }
    ASSERT_TRUE(sim_->Unplug(Index(SimDevice::Controller)));
    const std::string before = "[prefs]\r\ncomport 5\r\ntamsel_port 6\r\nuse_tamsel 1\r\nbaudrate 115200\r\n";
    ASSERT_TRUE(platform::AtomicReplace(prefs_, before));
    DetectorTestServices services;
    CSelectCOMPortDlg dialog(folder_, nullptr, &services);
    // The dialog's own detector probe; no controller answers anywhere (a
    // stand-in that says so at once).
    dialog.SetProbes(nullptr, [](int) { return false; });
    dialog.show();
    ASSERT_TRUE(platform::PumpEvents(20000, [&] { return dialog.OkWithoutControllerButton()->isVisible(); }))
        << dialog.StatusText().toStdString();
    const std::vector<uint8_t> toZa1 = sim_->ReceivedBytes(Index(SimDevice::Za1));
    EXPECT_NE(std::find(toZa1.begin(), toZa1.end(), uint8_t{0x09}), toZa1.end())
        << "the converter was asked for a detector's version";
    EXPECT_EQ(services.Errors(), std::vector<std::string>{}) << "a probe tells the user nothing";
    EXPECT_FALSE(sim_->Detector().streaming) << "the probe stopped the stream";
    QPushButton* goOn = dialog.OkWithoutControllerButton();
    ASSERT_TRUE(goOn->isEnabled());
    ui_events::Click(goOn, goOn->rect().center());
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.DetectorPort(), detectorCom);
    EXPECT_EQ(Prefs(), before);

    // The session's driver on the port found: its version, its settings, a stream.
    PelkoDevice detector(dialog.DetectorPort(), &services);
    ASSERT_TRUE(detector.IsOpen());
    EXPECT_GT(detector.GetFirmwareVersion(), 0.0);
    ASSERT_TRUE(detector.SendSettings(10, 4, 4, 4, 1, 3));
    ASSERT_TRUE(detector.StartStreaming());
    DetectorReading reading;
    EXPECT_TRUE(detector.ReadAveragedSample(reading));
    ASSERT_TRUE(detector.StopStreaming());
    EXPECT_EQ(services.Errors(), std::vector<std::string>{});
}

TEST_F(ComPortDialogTest, RetryAfterTheDetectorCameBack) {
    const int detector = Index(SimDevice::Detector);
    ASSERT_TRUE(sim_->Unplug(detector));
    ASSERT_TRUE(platform::AtomicReplace(
        prefs_, "[prefs]\r\ncomport 5\r\ntamsel_port 6\r\nuse_tamsel 1\r\nbaudrate 115200\r\n"));
    CSelectCOMPortDlg dialog(folder_, nullptr, nullptr);
    // Stand-in detector probe that answers only on the simulator's detector port.
    dialog.SetProbes([this](int com) { return com == 6 && sim_->Port(SimDevice::Detector).pluggedIn; },
                     [this](int com) { return com == Com(SimDevice::Controller); });
    dialog.show();
    ASSERT_TRUE(platform::PumpEvents(10000, [&] { return dialog.OkButton()->text() == "RETRY"; }));
    EXPECT_EQ(dialog.StatusText(),
              "Make sure the Pelko USB cable is connected to both the PC and Pelko and press \"RETRY\".");
    // The dialog shows the status and RETRY only; the user's click in the
    // middle of RETRY reaches it (no port list lies over it).
    QPushButton* retry = dialog.OkButton();
    const QPoint middle = retry->geometry().center();
    QWidget* under = dialog.childAt(middle);
    ASSERT_EQ(under, retry) << "covered by " << (under ? under->metaObject()->className() : "nothing");
    ASSERT_TRUE(sim_->Replug(detector));
    ui_events::Click(retry, retry->rect().center());
    platform::PumpEvents(10000, [&] { return !dialog.isVisible(); });
    EXPECT_EQ(dialog.result(), platform::kIdOk);
    EXPECT_EQ(dialog.DetectorPort(), 6);
    EXPECT_EQ(dialog.ControllerPort(), 5);
}

TEST(ComPortDialogNoDevice, ClosesAtOnceWithBothPortsZero) {
    EnsureQtApp();
    const std::string folder = platform::JoinPath(TEST_OUTPUT_DIR, "com_dialog_none");
    platform::RemoveFolderTree(folder);
    ASSERT_TRUE(platform::MakeFolders(folder));
    platform::SetSerialConfigFolder(folder);
    platform::SetSysfsRootForTest(platform::JoinPath(folder, "no-sysfs"));
    CSelectCOMPortDlg dialog(folder, nullptr, nullptr);
    dialog.show();
    EXPECT_TRUE(platform::PumpEvents(2000, [&] { return !dialog.isVisible(); }));
    EXPECT_EQ(dialog.ControllerPort(), 0);
    EXPECT_EQ(dialog.DetectorPort(), 0);
    EXPECT_FALSE(dialog.IsSearchRunning());
    platform::SetSysfsRootForTest("/sys");
    platform::SetSerialConfigFolder(platform::CurrentFolder());
}
