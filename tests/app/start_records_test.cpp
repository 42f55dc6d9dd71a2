// Every START records. A START that drove the piston with nothing recorded
// and nothing said was seen once in many starts; this walks several STARTs
// of one session, each one the user's F1, and asks of each that its rows
// arrive and its temp file grows, or else that the piston was stopped and a
// box said why. Repeat it (--gtest_repeat=N) to look for the rare start.
// A START whose recording cannot begin halts the piston the scan key set
// going before it says so, and the next START records; a run's start
// distance, which holds its rows back, is no recording fault.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "data/temp_file_record.h"
#include "platform/file_system.h"
#include "shell/temp_data_files.h"
#include "shell/big_msg_box_dlg.h"
#include "tests/app/noted_boxes_session.h"
#include "tests/support/modal_driver.h"
#include "tests/support/temp_file_rows.h"
#include "tests/support/text_file_edit.h"

namespace {

constexpr int kStarts = 3;

class StartRecords : public AnsweredRunSession {
protected:
    int Declined() const {
        return static_cast<int>(std::count(boxes_.begin(), boxes_.end(), "Save run: Do you want to save the run?"));
    }

    // F1, then the run to its end; its rows.
    std::vector<TempFileRecord> RecordWholeRun() {
        PressKey(Qt::Key_F1);
        EXPECT_TRUE(page_->Scan().IsScanStarted()) << ::testing::PrintToString(boxes_);
        EXPECT_TRUE(GuiWait([&] { return page_->Hosts().IsRecording(); }, 90000)) << ::testing::PrintToString(boxes_);
        EXPECT_TRUE(GuiWait([&] { return page_->Scan().IsRunEnded() && !page_->Scan().IsBusy(); }, 120000))
            << ::testing::PrintToString(boxes_);
        return page_->Hosts().GetSession()->GetRecording().GetRows();
    }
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
        if (box.find("save the run") == std::string::npos && box.find(kModePageMissing) == std::string::npos &&
            box.rfind("Stop distance: The stop distance was lengthened", 0) != 0)  // the walk's SCAN SETUP
            ADD_FAILURE() << "unexpected box: " << box;
}

TEST_F(StartRecords, ARecordingThatCannotStartHaltsThePistonAndTheNextStartRecords) {
    int speedAtMessage = -1;
    int positionAtMessage = -1;
    ModalDriver driver(
        [&](QWidget* w) {
            auto* box = qobject_cast<CBigMsgBoxDlg*>(w);
            if (box && box->m_text == "Error, could not start recording.") {
                const station_sim::ControllerRecord piston = sim_->Controller();
                speedAtMessage = piston.pistonSpeed;
                positionAtMessage = piston.pistonPos;
            }
            Answer(w);
        },
        600000);
    ASSERT_TRUE(StartProgram()) << ::testing::PrintToString(boxes_);
    // The TEMP folder takes no new file: it stands on a file system that
    // refuses them (/proc does, whoever runs the test).
    const std::string temp = GetTempFolder(folder_);
    std::filesystem::remove_all(temp);
    std::filesystem::create_directory_symlink("/proc", temp);

    int deepest = 0;
    PressKey(Qt::Key_F1);
    ASSERT_TRUE(GuiWait(
        [&] {
            deepest = std::max(deepest, sim_->Controller().pistonPos);
            return positionAtMessage >= 0 && !page_->Scan().IsScanStarted() && !page_->Scan().IsBusy() &&
                   !QApplication::activeModalWidget();
        },
        90000))
        << ::testing::PrintToString(boxes_);
    EXPECT_EQ(speedAtMessage, 0) << "the piston stood before the user was told";
    EXPECT_LE(deepest, positionAtMessage + 100) << "it went no further down the tube";
    EXPECT_TRUE(GuiWait([&] { return sim_->Controller().pistonPos == 0; }, 30000)) << "home for the next START";
    EXPECT_FALSE(page_->Hosts().IsRecording());
    EXPECT_EQ(std::count(boxes_.begin(), boxes_.end(), "Error: Error, could not start recording."), 1)
        << ::testing::PrintToString(boxes_);
    // Besides, at most the recording's own word on the file.
    for (const std::string& box : boxes_) {
        if (box.rfind("Error: ", 0) == 0 && box != "Error: Error, could not start recording.") {
            EXPECT_NE(box.find("unable to open file"), std::string::npos) << box;
        }
    }
    QWidget* start = page_->PageWindow()->Control(kIdStartButton);
    ASSERT_NE(start, nullptr);
    EXPECT_TRUE(start->isEnabled() && start->isVisible());

    // A folder that takes files again: the next START records to the end.
    std::filesystem::remove(temp);
    const size_t errors = Errors();
    const std::vector<TempFileRecord> rows = RecordWholeRun();
    ASSERT_GT(rows.size(), 10u);
    EXPECT_GE(rows.back().position, 39.0) << "the whole run of 40 mm";
    EXPECT_EQ(Errors(), errors) << ::testing::PrintToString(boxes_);
}

// The rows of a run with a start distance begin only once the piston has
// passed it: 24 mm at 4 mm/s, longer than the run watch gives a run whose
// samples go unrecorded. The watch waits for the start distance, and the
// run records to its end.
TEST_F(StartRecords, AStartDistanceIsNoRecordingFault) {
    ASSERT_NO_FATAL_FAILURE(ReplaceInTextFile(
        platform::JoinPath(folder_, "Users/Demo/settings.txt"),
        {{"start_dist_00_00_00 0.0", "start_dist_00_00_00 24.0"}, {"number_00_00_00 20", "number_00_00_00 8"}}));
    ModalDriver driver([this](QWidget* w) { Answer(w); }, 600000);
    ASSERT_TRUE(StartProgram()) << ::testing::PrintToString(boxes_);
    const size_t errors = Errors();
    const std::vector<TempFileRecord> rows = RecordWholeRun();
    EXPECT_EQ(Errors(), errors) << ::testing::PrintToString(boxes_);
    ASSERT_GT(rows.size(), 5u);
    EXPECT_GE(rows.front().position, 24.0);
    EXPECT_GE(rows.back().position, 39.0) << "the whole run of 40 mm";
}
