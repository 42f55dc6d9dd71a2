// The main window against the station simulator: closing and teardown while
// a reader is stuck in a device call.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTimer>
#include <memory>

#include "graphpage/live_display.h"
#include "graphpage/live_intake.h"
#include "graphpage/tarvolin_dlg.h"
#include "instrument/acquisition_session.h"
#include "instrument/vek_device.h"
#include "platform/clock.h"
#include "platform/modal.h"
#include "shell/big_msg_box_dlg.h"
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
        instrument::SetVekWarningHandler([](const std::string&) {});
        saved_ = platform::CurrentFolder();
        platform::SetCurrentFolder(folder_);
    }
    void TearDown() override {
        WaitFor([] { return LiveIntake::LiveThreadCount() == 0; }, 15000);
        EXPECT_EQ(LiveIntake::LiveThreadCount(), 0);
        platform::SetCurrentFolder(saved_);
        instrument::SetVekWarningHandler({});
        SimStationTest::TearDown();
    }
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
    page->m_readerStopWaitMs = 200;
    page->BuildSession(Com(SimDevice::Controller), 57600, true, nullptr, Com(SimDevice::Detector));
    std::weak_ptr<instrument::AcquisitionSession> watch = page->GetSession();
    ASSERT_FALSE(watch.expired());
    ASSERT_NE(page->GetControllerDriver(), nullptr);
    ASSERT_TRUE(page->StartDeviceReaderThread());
    ASSERT_TRUE(WaitFor([&] { return page->Display().SampleCount() > 0; }, 15000)) << "streaming";

    // The detector stops answering: its reader waits inside a frame read.
    sim_->Stall(Index(SimDevice::Detector), 3000);
    platform::SleepMs(300);
    QTimer::singleShot(0, [&] { page->Window()->close(); });
    page->RunModal();
    EXPECT_TRUE(page->m_quitting);
    // Closing did not spin: it ended after the bounded wait and said so when
    // the reader was still inside its call.
    ASSERT_FALSE(boxes.empty());
    EXPECT_NE(boxes.back().find("did not stop in time"), std::string::npos) << boxes.back();
    page.reset();  // teardown while the reader may still be inside its call
    ASSERT_TRUE(WaitFor([] { return LiveIntake::LiveThreadCount() == 0; }, 10000));
    EXPECT_TRUE(watch.expired()) << "the session goes once its last reader ends";
}
