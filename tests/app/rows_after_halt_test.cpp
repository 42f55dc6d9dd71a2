// A quit signal during a scan halts the piston where it is. The detector's
// rows take their positions from time and speed, so every row recorded
// after the halt would lie at a position the piston never reached: once
// the piston is halted the recording takes no more rows.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "platform/signal_bridge.h"
#include "platform/text_file.h"
#include "shell/app_main_window.h"
#include "shell/big_msg_box_dlg.h"
#include "shell/confirm_exit.h"
#include "tests/app/program_session.h"
#include "tests/support/modal_driver.h"
#include "tests/support/temp_file_rows.h"

namespace {

class RowsAfterHalt : public ProgramSessionTest, public ::testing::WithParamInterface<int> {
protected:
    // The signal's close answers every later box as closed: the next test in
    // this process must meet the program as it starts.
    void TearDown() override {
        SetClosingOnSignal(false);
        ProgramSessionTest::TearDown();
    }
};

}  // namespace

TEST_P(RowsAfterHalt, NoRowLiesBeyondWhereTheSignalHaltedThePiston) {
    sim_->SetPistonPosition(300);
    ModalDriver driver(
        [&](QWidget* w) {
            if (auto* box = qobject_cast<CBigMsgBoxDlg*>(w)) box->FirstButton()->click();
        },
        28000);
    ASSERT_TRUE(StartProgram());
    PressKey(Qt::Key_F1);
    // Where the piston is as the recording starts: the rows' 0.
    ASSERT_TRUE(GuiWait([&] { return page_->Hosts().IsRecording(); }, 60000));
    const int recordingStart = sim_->Controller().pistonPos;
    ASSERT_TRUE(GuiWait([&] { return page_->Intake().RecordedCount() > 20; }, 60000));
    const std::string tempPath = page_->Hosts().GetSession()->GetTempFilePath();
    ASSERT_FALSE(tempPath.empty());

    SetAppMainWindow(page_.get());
    const std::unique_ptr<platform::SignalBridge> bridge = BridgeQuitSignals();
    ASSERT_TRUE(bridge->Installed());
    const uint32_t signalledAt = platform::TimeMs();
    ASSERT_EQ(std::raise(GetParam()), 0);
    ASSERT_TRUE(GuiWait([&] { return sim_->Controller().pistonSpeed == 0; }, 30000)) << "the piston still moves";
    const uint32_t pistonStoppedMs = platform::TimeMs() - signalledAt;
    ASSERT_TRUE(GuiWait([&] { return !page_->Hosts().HasSession(); }, 30000)) << "the page did not close";
    const uint32_t closedMs = platform::TimeMs() - signalledAt;
    SetAppMainWindow(nullptr);
    const double haltedAt = (sim_->Controller().pistonPos - recordingStart) * 0.01;

    const std::vector<TempRow> rows = TempRows(tempPath);
    ASSERT_GT(rows.size(), 20u);
    // The recording starts a moment after the piston: its rows lie a little
    // short of the piston, never beyond it.
    int beyond = 0;
    double furthest = 0.0;
    for (const TempRow& row : rows) {
        furthest = std::max(furthest, row.position);
        if (row.position > haltedAt + 0.2) ++beyond;
    }
    std::printf("%s: piston stopped %.2f s and the page closed %.2f s after the signal; %zu rows, %d past the "
                "piston (halted at %.2f mm, furthest row %.2f mm)\n",
                GetParam() == SIGTERM ? "SIGTERM" : "SIGHUP", pistonStoppedMs / 1000.0, closedMs / 1000.0, rows.size(),
                beyond, haltedAt, furthest);
    EXPECT_EQ(beyond, 0) << "rows past the halted piston; furthest " << furthest << " mm, halted at " << haltedAt
                         << " mm";
    EXPECT_GT(furthest, haltedAt - 1.0) << "the rows reach the piston";
}

INSTANTIATE_TEST_SUITE_P(QuitSignals, RowsAfterHalt, ::testing::Values(SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGTERM ? "Term" : "Hangup");
                         });
