// Every START records. A START that drove the piston with nothing recorded
// and nothing said was seen once in many starts; this walks several STARTs
// of one session, each one the user's F1, and asks of each that its rows
// arrive and its temp file grows, or else that the piston was stopped and a
// box said why. Repeat it (--gtest_repeat=N) to look for the rare start.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "shell/big_msg_box_dlg.h"
#include "tests/app/program_session.h"
#include "tests/support/modal_driver.h"
#include "tests/support/temp_file_rows.h"
#include "tests/support/text_file_edit.h"

namespace {

constexpr int kStarts = 3;

class StartRecords : public ProgramSessionTest {
protected:
    void SetUp() override {
        ProgramSessionTest::SetUp();
        if (HasFatalFailure()) return;
        // The shipped user's 40 mm at 4 mm/s: each run is stopped by STOP
        // long before its end.
        ASSERT_NO_FATAL_FAILURE(ReplaceInTextFile(platform::JoinPath(folder_, "Users/Demo/settings.txt"),
                                                  {{"scanspeed 1.0", "scanspeed 4.0"}}));
        GiveTubePeaks();
    }

    // YES to every box but the save question, which gets NO: the run's
    // temp file stays.
    void Answer(QWidget* w) {
        auto* box = qobject_cast<CBigMsgBoxDlg*>(w);
        if (!box) return;
        boxes_.push_back(box->m_caption + ": " + box->m_text);
        if (box->m_text == "Do you want to save the run?" && box->SecondButton())
            box->SecondButton()->click();
        else
            box->FirstButton()->click();
    }

    int Declined() const {
        return static_cast<int>(std::count(boxes_.begin(), boxes_.end(), "Save run: Do you want to save the run?"));
    }

    std::vector<std::string> boxes_;
};

}  // namespace

TEST_F(StartRecords, EachStartRecordsRowsToItsTempFile) {
    ModalDriver driver([this](QWidget* w) { Answer(w); }, 600000);
    ASSERT_TRUE(StartProgram()) << ::testing::PrintToString(boxes_);
    std::vector<std::string> temps;
    for (int start = 1; start <= kStarts; ++start) {
        SCOPED_TRACE("START " + std::to_string(start));
        const size_t boxesBefore = boxes_.size();
        const int pistonBefore = sim_->Controller().pistonPos;
        PressKey(Qt::Key_F1);
        // Recording, or stopped with a box that says why.
        const bool recording = GuiWait(
            [&] {
                return (page_->Hosts().IsRecording() && page_->Intake().RecordedCount() > 0) ||
                       boxes_.size() > boxesBefore;
            },
            60000);
        ASSERT_TRUE(recording) << "START neither recorded nor said why; piston "
                               << (sim_->Controller().pistonPos - pistonBefore) * 0.01 << " mm from where it was";
        ASSERT_EQ(boxes_.size(), boxesBefore) << boxes_.back();
        const std::string tempPath = page_->Hosts().GetSession()->GetTempFilePath();
        ASSERT_FALSE(tempPath.empty());
        ASSERT_TRUE(std::find(temps.begin(), temps.end(), tempPath) == temps.end()) << "a fresh temp file";
        temps.push_back(tempPath);

        // Rows arrive and reach the file (flushed at least once a second).
        const uint64_t sizeAtStart = platform::FileSize(tempPath);
        size_t rowsOnDisk = 0;
        const bool grows = GuiWait(
            [&] {
                if (!page_->Hosts().IsRecording() || boxes_.size() > boxesBefore) return true;
                rowsOnDisk = TempRows(tempPath).size();
                return page_->Intake().RecordedCount() > 10 && platform::FileSize(tempPath) > sizeAtStart &&
                       rowsOnDisk > 5;
            },
            30000);
        ASSERT_TRUE(grows) << "rows " << page_->Intake().RecordedCount() << ", " << rowsOnDisk << " on disk";
        ASSERT_EQ(boxes_.size(), boxesBefore) << "the run stopped: " << boxes_.back();
        ASSERT_TRUE(page_->Hosts().IsRecording()) << "the run ended by itself after " << rowsOnDisk << " rows";

        ClickStop();
        ASSERT_TRUE(GuiWait(
            [&] {
                return Declined() == start && !QApplication::activeModalWidget() && !page_->Scan().IsBusy() &&
                       page_->Hosts().IsDeviceReaderRunning();
            },
            90000))
            << ::testing::PrintToString(boxes_);
        EXPECT_GT(TempRows(tempPath).size(), 5u);
    }
    for (const std::string& box : boxes_)
        if (box.find("save the run") == std::string::npos && box.find(kModePageMissing) == std::string::npos)
            ADD_FAILURE() << "unexpected box: " << box;
}
