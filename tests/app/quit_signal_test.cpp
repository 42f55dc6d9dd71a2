// SIGTERM during a scan: the program's signal bridge closes the GRAPH page
// as its close does, without the close's question: the run stops, the
// readers stop, the temp file is flushed and closed, the page's loop ends.
#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

#include "platform/signal_bridge.h"
#include "platform/text_file.h"
#include "shell/app_main_window.h"
#include "shell/big_msg_box_dlg.h"
#include "tests/app/program_session.h"
#include "tests/support/modal_driver.h"

namespace {

class QuitSignal : public ProgramSessionTest {};

}  // namespace

TEST_F(QuitSignal, TermDuringAScanClosesThePageWithoutAQuestion) {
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

    // The temp file was flushed and closed: whole rows, the last one ended.
    std::string text;
    ASSERT_TRUE(platform::ReadTextFile(tempPath, text));
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    EXPECT_GT(std::count(text.begin(), text.end(), '\n'), 20) << text;
}
