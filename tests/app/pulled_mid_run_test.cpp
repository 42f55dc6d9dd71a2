// The controller's cable pulled in the middle of a run and plugged back in
// a few seconds later, in the program as app/ builds it (POST-RUN page
// included) against the simulated station: once the boxes are answered
// POST-RUN offers "1. Save Run" for the rows recorded, the saved file holds
// every one of them, and with the controller back the piston returns to its
// upper limit. A picture of the POST-RUN page goes to the test output folder.
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <sstream>
#include <string>
#include <vector>

#include "data/recording.h"
#include "graphpage/run/connection_watch.h"
#include "platform/file_system.h"
#include "platform/text_file.h"
#include "tests/app/program_session.h"
#include "tests/support/scan_user.h"
#include "tests/support/text_file_edit.h"
#include "tests/support/ui_events.h"
#include "workflow/post_run_dlg.h"

namespace {

using station_sim::SimDevice;

class PulledMidRun : public ProgramSessionTest {
protected:
    void SetUp() override {
        ProgramSessionTest::SetUp();
        if (HasFatalFailure()) return;
        RegisterProgramParts();  // the POST-RUN page too
        // The shipped user's run, quicker.
        ASSERT_NO_FATAL_FAILURE(ReplaceInTextFile(platform::JoinPath(folder_, "Users/Demo/settings.txt"),
                                                  {{"scanspeed 1.0", "scanspeed 4.0"}}));
        sim_->SetPistonPosition(300);
    }

    // Data rows of a data or temp file's text (the lines after its column line).
    static int RowsOf(const std::string& path) {
        std::string text;
        if (!platform::ReadTextFile(path, text)) return -1;
        return RowsOfText(text);
    }
    static int RowsOfText(const std::string& text) {
        const size_t columns = text.find("Fraction Volume(ml)");
        if (columns == std::string::npos) return -1;
        std::istringstream lines(text.substr(columns));
        std::string line;
        int rows = -1;  // the column line
        while (std::getline(lines, line))
            if (!line.empty() && line != "\r") ++rows;
        return rows;
    }
};

}  // namespace

TEST_F(PulledMidRun, PostRunOffersTheSaveAndTheFileHoldsEveryRecordedRow) {
    ScanUser user(folder_, "pulled.csv", 120000);
    ASSERT_TRUE(StartProgram()) << ::testing::PrintToString(user.boxes);
    const int controller = Index(SimDevice::Controller);
    PressKey(Qt::Key_F1);
    ASSERT_TRUE(GuiWait([&] { return page_->Hosts().IsRecording() && page_->Intake().RecordedCount() > 30; }, 90000))
        << ::testing::PrintToString(user.boxes);
    ASSERT_TRUE(sim_->Unplug(controller));
    // The run ends on the loss; POST-RUN comes once its box is answered.
    CPostRunDlg* post = nullptr;
    ASSERT_TRUE(GuiWait(
        [&] {
            post = dynamic_cast<CPostRunDlg*>(page_->PageObject(PAGE_POST_RUN));
            return post && post->isVisible() && !QApplication::activeModalWidget() && !page_->Scan().IsBusy();
        },
        60000))
        << ::testing::PrintToString(user.boxes);
    platform::PumpEvents(3000);
    EXPECT_GT(sim_->Controller().pistonSpeed, 0) << "the piston goes on without its link";
    // No position read from a link that has gone.
    auto* line = page_->PageWindow()->ControlAs<QLabel>(kIdPositionText);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text().toStdString(), "Position unknown: the ZUR is not connected");
    ASSERT_TRUE(sim_->Replug(controller));
    // Back: halted, then home to the upper limit.
    ASSERT_TRUE(GuiWait([&] { return page_->Connection()->IsConnected(); }, 30000))
        << ::testing::PrintToString(user.boxes);
    EXPECT_TRUE(GuiWait(
        [&] {
            return sim_->Controller().atUpperLimit && sim_->Controller().pistonSpeed == 0 &&
                   !page_->Scan().IsBusy() && !QApplication::activeModalWidget();
        },
        60000))
        << "the piston was left at " << sim_->Controller().pistonPos << "; " << ::testing::PrintToString(user.boxes);

    EXPECT_TRUE(GuiWait([&] { return !line->text().startsWith("Position unknown"); }, 10000))
        << line->text().toStdString();
    ASSERT_NE(post, nullptr);
    post = dynamic_cast<CPostRunDlg*>(page_->PageObject(PAGE_POST_RUN));
    ASSERT_NE(post, nullptr);
    ASSERT_TRUE(post->isVisible());
    post->grab().toImage().save(
        QString::fromStdString(platform::JoinPath(TEST_OUTPUT_DIR, "post_run_after_pull.png")));
    QPushButton* yes = post->Button(CPostRunDlg::kIdSaveYes);
    ASSERT_TRUE(yes && yes->isVisible());
    EXPECT_TRUE(yes->isEnabled()) << "1. Save Run is offered";
    EXPECT_TRUE(post->Button(CPostRunDlg::kIdSaveNo)->isEnabled());

    auto session = page_->Hosts().GetSession();
    ASSERT_NE(session, nullptr);
    ASSERT_TRUE(session->IsRecording()) << "the recording waits for the save";
    ASSERT_GT(session->GetRecording().GetRowCount(), 30);
    // Every row recorded, as a save of the run writes them (rows whose
    // position does not advance left out).
    std::string recorded;
    ASSERT_TRUE(session->GetRecording().CopyTempFile(recorded));
    const int expected = RowsOfText(Recording::PlaceTempFileMarks(recorded));
    EXPECT_GT(expected, 30);

    ui_events::Click(yes, yes->rect().center());
    const std::string saved = platform::JoinPath(folder_, "pulled.csv");
    ASSERT_TRUE(GuiWait([&] { return platform::FileExists(saved) && !QApplication::activeModalWidget(); }, 30000))
        << ::testing::PrintToString(user.boxes);
    EXPECT_TRUE(post->Button(CPostRunDlg::kIdLastYes)->isEnabled()) << "on to the second question";
    EXPECT_EQ(RowsOf(saved), expected);

    // One box for the loss, one for the halted piston.
    int errors = 0;
    for (const std::string& box : user.boxes) errors += box.rfind("Error", 0) == 0 ? 1 : 0;
    EXPECT_EQ(errors, 1) << ::testing::PrintToString(user.boxes);
    EXPECT_EQ(user.BoxesStartingWith("Error: Error, lost the connection to the Zurizidodozi ZUR. The run was ended"), 1)
        << ::testing::PrintToString(user.boxes);
}
