// SIGTERM during a scan: the program's signal bridge closes the GRAPH page
// as its close does, without the close's question: the run stops, the
// readers stop, the temp file is flushed and closed, the page's loop ends.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <filesystem>

#include "app/composition_root.h"
#include "graphpage/live_intake.h"
#include "graphpage/page_code.h"
#include "graphpage/page_registry.h"
#include "graphpage/scan_control.h"
#include "graphpage/tarvolin_dlg.h"
#include "instrument/acquisition_session.h"
#include "instrument/vek_device.h"
#include "platform/modal.h"
#include "platform/signal_bridge.h"
#include "platform/text_file.h"
#include "shell/app_main_window.h"
#include "shell/big_msg_box_dlg.h"
#include "tests/support/current_folder.h"
#include "tests/support/modal_driver.h"
#include "tests/support/qt_app.h"
#include "tests/support/sim_station.h"

using station_sim::SimDevice;

namespace {

bool GuiWait(const std::function<bool()>& done, uint32_t maxMs) { return platform::PumpEvents(maxMs, done); }

class QuitSignal : public SimStationTest {};

}  // namespace

TEST_F(QuitSignal, TermDuringAScanClosesThePageWithoutAQuestion) {
    EnsureQtApp();
    RegisterProgramParts();
    UnregisterPage(PAGE_POST_RUN);
    instrument::SetVekWarningHandler([](const std::string&) {});
    std::filesystem::copy(RESOURCES_DIR, folder_,
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    ScopedCurrentFolder inFolder(folder_);
    sim_->SetPistonPosition(300);

    // Every box before the signal is answered with its first button; the
    // close must ask nothing after it.
    bool signalled = false;
    std::vector<std::string> asked;
    ModalDriver driver(
        [&](QWidget* w) {
            auto* box = qobject_cast<CBigMsgBoxDlg*>(w);
            if (!box) return;
            if (signalled) asked.push_back(box->m_text);
            box->FirstButton()->click();
        },
        28000);
    QTimer userAtConnect;
    QObject::connect(&userAtConnect, &QTimer::timeout, [] {
        if (QWidget* modal = QApplication::activeModalWidget())
            for (QPushButton* button : modal->findChildren<QPushButton*>())
                if (button->text() == "Continue" && button->isEnabled() && button->isVisible()) button->click();
    });
    userAtConnect.start(50);

    std::unique_ptr<CTarvolinDlg> page = MakeGraphPage();
    page->m_readerStopWaitMs = 2000;
    page->SetComPorts(Com(SimDevice::Controller), Com(SimDevice::Detector));
    page->Window()->show();
    ASSERT_TRUE(GuiWait([&] { return page->HasSession() && page->IsDeviceReaderRunning(); }, 20000));
    userAtConnect.stop();
    QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    QApplication::sendEvent(page->Window(), &f1);
    ASSERT_TRUE(page->Scan().IsScanStarted());
    ASSERT_TRUE(GuiWait([&] { return page->Intake().RecordedCount() > 20; }, 30000));
    const std::string tempPath = page->GetSession()->GetTempFilePath();
    ASSERT_FALSE(tempPath.empty());

    SetAppMainWindow(page.get());
    const std::unique_ptr<platform::SignalBridge> bridge = BridgeQuitSignals();
    ASSERT_TRUE(bridge->Installed());
    signalled = true;
    ASSERT_EQ(std::raise(SIGTERM), 0);
    EXPECT_TRUE(GuiWait([&] { return !page->HasSession(); }, 30000)) << "the page did not close";
    EXPECT_TRUE(asked.empty()) << asked.front();
    EXPECT_FALSE(page->Window()->isVisible());
    EXPECT_TRUE(GuiWait([] { return LiveIntake::LiveThreadCount() == 0; }, 15000)) << "a reader still runs";
    EXPECT_EQ(sim_->Controller().pistonSpeed, 0) << "the run was not stopped: the piston still moves";

    // The temp file was flushed and closed: whole rows, the last one ended.
    std::string text;
    ASSERT_TRUE(platform::ReadTextFile(tempPath, text));
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    const size_t rows = static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
    EXPECT_GT(rows, 20u) << text;

    SetAppMainWindow(nullptr);
    page.reset();
    instrument::SetVekWarningHandler({});
}
