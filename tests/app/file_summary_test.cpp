// The settings summary of an opened data file shows the values the file
// stored (a live detector's level is shown as 7 minus the level, but a file
// already holds the value to show). A run recorded, saved and opened again
// shows the lines its live summary showed, its time the run's own (the
// file's), not the moment the MODE page was passed.
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "graph/settings_static.h"
#include "graphpage/graph_page_template.h"
#include "graphpage/graph_page_widgets.h"
#include "graphpage/plot/settings_summary.h"
#include "graphpage/run/live_intake.h"
#include "graphpage/run/scan_control.h"
#include "graphpage/run_state.h"
#include "platform/file_system.h"
#include "platform/text_file.h"
#include "shell/big_msg_box_dlg.h"
#include "tests/app/program_session.h"
#include "tests/support/modal_driver.h"
#include "tests/support/scan_user.h"
#include "tests/support/text_file_edit.h"

namespace {

class FileSummary : public ProgramSessionTest {
protected:
    std::vector<std::string> SummaryLines() {
        std::vector<std::string> lines;
        if (auto* panel = dynamic_cast<CSettingsStatic*>(page_->PageWindow()->Control(kIdSettingsSummary));
            panel && panel->isVisible())
            for (int c = 0; c < 3; ++c)
                for (const std::string& line : panel->Column(c)) lines.push_back(line);
        return lines;
    }
};

// The run's clock time in the file's header ("Time: 14:03:07", the line after
// "Date:"), as the summary writes it ("Time:  2:03:07 PM"); empty when none.
std::string FileTimeAsSummaryLine(const std::string& text) {
    const size_t date = text.find("\nDate: ");
    if (date == std::string::npos) return {};
    int h = 0, m = 0, sec = 0;
    if (std::sscanf(text.c_str() + text.find('\n', date + 1) + 1, "Time: %d:%d:%d", &h, &m, &sec) != 3) return {};
    char line[40];
    std::snprintf(line, sizeof line, "Time: %2d:%02d:%02d %s", h % 12 == 0 ? 12 : h % 12, m, sec, h < 12 ? "AM" : "PM");
    return line;
}

}  // namespace

TEST_F(FileSummary, AnOpenedFileShowsTheSensitivityItStored) {
    ASSERT_TRUE(StartProgram());
    const std::string fixture = std::string(FIXTURES_DIR) + "/data/golden_single_uv_distance.csv";
    std::string text;
    ASSERT_TRUE(platform::ReadFileBytes(fixture, text));
    const std::string folder = platform::JoinPath(folder_, "Data");
    platform::MakeFolders(folder);
    for (int stored : {0, 5, 7}) {
        SCOPED_TRACE(stored);
        std::string file = text;
        const size_t at = file.find("Sensitivity: ");
        ASSERT_NE(at, std::string::npos);
        file.replace(at, file.find('\r', at) - at, "Sensitivity: " + std::to_string(stored));
        const std::string path = platform::JoinPath(folder, "sens" + std::to_string(stored) + ".csv");
        ASSERT_TRUE(platform::AtomicReplace(path, file));

        std::vector<std::string> boxes;
        {
            ModalDriver driver([&](QWidget* w) {
                if (auto* box = qobject_cast<CBigMsgBoxDlg*>(w)) {
                    boxes.push_back(box->m_text);
                    box->FirstButton()->click();
                } else if (auto* dialog = qobject_cast<QFileDialog*>(w)) {
                    dialog->setDirectory(QString::fromStdString(folder));
                    if (auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit"))
                        edit->setText(QString::fromStdString(path.substr(path.rfind('/') + 1)));
                    QMetaObject::invokeMethod(dialog, "accept");
                }
            });
            page_->Widgets().OnMenuCommand(ID_FILE_OPEN_DATA_FILE);
        }
        EXPECT_TRUE(boxes.empty()) << boxes.front();
        auto* panel = dynamic_cast<CSettingsStatic*>(page_->PageWindow()->Control(kIdSettingsSummary));
        ASSERT_NE(panel, nullptr);
        std::vector<std::string> lines;
        for (int c = 0; c < 3; ++c)
            for (const std::string& line : panel->Column(c)) lines.push_back(line);
        EXPECT_NE(std::find(lines.begin(), lines.end(), "Sensitivity: " + std::to_string(stored)), lines.end())
            << ::testing::PrintToString(lines);
    }
}

TEST_F(FileSummary, ARunOpenedAgainShowsTheLinesAndTheTimeOfItsLiveSummary) {
    // The shipped user's run, quicker.
    ASSERT_NO_FATAL_FAILURE(ReplaceInTextFile(platform::JoinPath(folder_, "Users/Demo/settings.txt"),
                                              {{"scanspeed 1.0", "scanspeed 4.0"}}));
    ScanUser user(folder_, "summaryRun.csv", 600000);
    ASSERT_TRUE(StartProgram()) << ::testing::PrintToString(user.boxes);
    // The user looks at the page a moment before START: the run begins
    // seconds after the MODE page was passed.
    platform::PumpEvents(2000);
    PressKey(Qt::Key_F1);
    ASSERT_TRUE(GuiWait([&] { return page_->Hosts().IsRecording() && page_->Intake().RecordedCount() > 15; }, 90000))
        << ::testing::PrintToString(user.boxes);
    const std::vector<std::string> recording = SummaryLines();
    ClickStop();
    ASSERT_TRUE(GuiWait(
        [&] {
            return user.saveDialogs == 1 && !QApplication::activeModalWidget() && !page_->Scan().IsBusy() &&
                   page_->Hosts().IsDeviceReaderRunning();
        },
        120000))
        << ::testing::PrintToString(user.boxes);
    const std::vector<std::string> live = SummaryLines();
    std::string text;
    ASSERT_TRUE(platform::ReadTextFile(platform::JoinPath(folder_, "summaryRun.csv"), text));
    const std::string runTime = FileTimeAsSummaryLine(text);
    ASSERT_FALSE(runTime.empty()) << text.substr(0, 400);
    for (const auto* shown : {&recording, &live})
        EXPECT_NE(std::find(shown->begin(), shown->end(), runTime), shown->end())
            << "the file says " << runTime << "; the summary " << (shown == &live ? "after the run" : "while it records")
            << ": " << ::testing::PrintToString(*shown);
    ASSERT_NE(text.find("LED1 ("), std::string::npos);

    // File | Open of the saved run (the name the save dialog was given).
    ClickMenu("File", ID_FILE_OPEN_DATA_FILE);
    ASSERT_TRUE(GuiWait([&] { return page_->Run().DataFile(0) && !QApplication::activeModalWidget(); }, 60000))
        << ::testing::PrintToString(user.boxes);
    platform::PumpEvents(300);
    // The file states its total distance to 0.1 mm ("Total Distance: 41.0
    // mm" for a run of 41.05 mm): that line is compared to that precision.
    auto total = [](std::vector<std::string>& lines) {
        double mm = NAN;
        for (std::string& line : lines)
            if (std::sscanf(line.c_str(), "Total Distance: %lf mm", &mm) == 1) line = "Total Distance";
        return mm;
    };
    std::vector<std::string> reopened = SummaryLines();
    std::vector<std::string> liveLines = live;
    EXPECT_NEAR(total(reopened), total(liveLines), 0.051);
    EXPECT_EQ(reopened, liveLines);
    for (const std::string& box : user.boxes) EXPECT_EQ(box.find("Error"), std::string::npos) << box;
}
