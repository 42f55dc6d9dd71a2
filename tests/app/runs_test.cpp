// One session of the program as a user has it: several scans one after the
// other (saved, declined, stopped early), then the program closed during a
// scan. Every run records, every saved file holds its run, the piston is
// stopped by the close and the unsaved runs are left for Rescue Lost Data.
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <cmath>
#include <deque>
#include <string>
#include <vector>

#include "data/data_set.h"
#include "graphpage/graph_page_template.h"
#include "graphpage/graph_page_widgets.h"
#include "graphpage/graph_page_window.h"
#include "graphpage/run/scan_control.h"
#include "instrument/fraction_tracker.h"
#include "platform/file_system.h"
#include "platform/text_file.h"
#include "shell/big_msg_box_dlg.h"
#include "shell/temp_data_files.h"
#include "tests/app/program_session.h"
#include "tests/support/modal_driver.h"
#include "tests/support/text_file_edit.h"

namespace {

constexpr double kFraction = 2.0;
constexpr int kFractions = 8;
constexpr double kRunDistance = kFraction * kFractions;

class ProgramRuns : public ProgramSessionTest {
protected:
    void SetUp() override {
        ProgramSessionTest::SetUp();
        // The shipped user, set to a quicker scan of 8 fractions of 2 mm.
        ASSERT_NO_FATAL_FAILURE(ReplaceInTextFile(platform::JoinPath(folder_, "Users/Demo/settings.txt"),
                                                  {{"scanspeed 1.0", "scanspeed 4.0"},
                                                   {"number_00_00_00 20", "number_00_00_00 8"}}));
        std::vector<station_sim::Peak> peaks;
        for (int i = 1; i < 40; ++i) peaks.push_back({static_cast<double>(i) * 0.7, 0.12, 200000.0});
        sim_->SetChannelPeaks(0, peaks);
        sim_->SetPistonPosition(300);
    }

    // Answers the boxes and file dialogs of the session as the test plans.
    void Answer(QWidget* w) {
        if (auto* box = qobject_cast<CBigMsgBoxDlg*>(w)) {
            boxes_.push_back(box->m_caption + ": " + box->m_text);
            bool yes = true;
            if (box->m_text == "Do you want to save the run?" && !saveAnswers_.empty()) {
                yes = saveAnswers_.front();
                saveAnswers_.pop_front();
            }
            (yes ? box->FirstButton() : box->SecondButton())->click();
        } else if (auto* dialog = qobject_cast<QFileDialog*>(w)) {
            std::string name;
            if (!fileNames_.empty()) {
                name = fileNames_.front();
                fileNames_.pop_front();
            }
            dialog->setDirectory(QString::fromStdString(folder_));
            if (auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit"))
                edit->setText(QString::fromStdString(name));
            QMetaObject::invokeMethod(dialog, "accept");
        }
    }

    int SavedOrDeclined() const {
        return static_cast<int>(std::count(boxes_.begin(), boxes_.end(), "Save run: Do you want to save the run?"));
    }

    // Waits until the run ended, was answered and the page reads live again.
    bool WaitForRunAnswered(int answered) {
        return GuiWait(
            [&] {
                return SavedOrDeclined() == answered && !QApplication::activeModalWidget() &&
                       !page_->Scan().IsBusy() && page_->Hosts().IsDeviceReaderRunning();
            },
            90000);
    }

    bool StartScan() {
        const int before = page_->Intake().RecordedCount();
        PressKey(Qt::Key_F1);
        return GuiWait([&] { return page_->Hosts().IsRecording() && page_->Intake().RecordedCount() > 3; }, 60000) &&
               before >= 0;
    }

    std::vector<std::string> TempFiles() const {
        std::vector<std::string> names;
        for (const QString& name : QDir(QString::fromStdString(GetTempFolder(folder_))).entryList({"*.csv"}))
            names.push_back(name.toStdString());
        return names;
    }

    // A saved run: positions rising from its start, the marks numbered in
    // order, each at a fraction boundary within three rows' travel.
    // stoppedEarly: STOP's closing pulse marks the last row wherever STOP came.
    static void CheckSavedRun(const std::string& path, double minLastPosition, bool stoppedEarly = false,
                              int minLastMark = 2, int* lastMarkOut = nullptr) {
        SCOPED_TRACE(path);
        DataSet data(path);
        ASSERT_GT(data.GetNodeCount(), 8) << data.GetReadMessage();
        const auto& nodes = data.Nodes();
        std::vector<double> steps;
        for (size_t i = 1; i < nodes.size(); ++i) {
            const double step = nodes[i].sample[kSlotPosition] - nodes[i - 1].sample[kSlotPosition];
            EXPECT_GT(step, 0.0) << "row " << i;
            steps.push_back(step);
        }
        std::nth_element(steps.begin(), steps.begin() + steps.size() / 2, steps.end());
        const double row = steps[steps.size() / 2];
        EXPECT_LE(nodes.front().sample[kSlotPosition], 2 * row + 0.2);
        EXPECT_GE(nodes.back().sample[kSlotPosition], minLastPosition);
        int lastMark = 0;
        for (size_t i = 0; i < nodes.size(); ++i) {
            const DataSetNode& node = nodes[i];
            if (node.fraction <= 0) continue;
            EXPECT_EQ(node.fraction, lastMark + 1) << "marks are numbered in order";
            lastMark = node.fraction;
            if (stoppedEarly && i + 1 == nodes.size()) continue;
            const double p = node.sample[kSlotPosition];
            const double boundary = std::round(p / kFraction) * kFraction;
            // The collector pulse that closes a fraction goes out between
            // samples; a starved machine (2 cores, 4 busy processes) sends
            // it up to two rows late, and the row's position is itself an
            // estimate between controller packets.
            // Or, where the starved machine left a gap in the rows, on the
            // first row past the boundary.
            const double tolerance = 3 * row + 0.15;
            const double before = i > 0 ? nodes[i - 1].sample[kSlotPosition] : -1e9;
            EXPECT_TRUE(std::abs(p - boundary) <= tolerance || (p > boundary && before < boundary + tolerance))
                << "mark " << lastMark << " at " << p << " (row before at " << before
                << ") lies at a fraction boundary";
        }
        EXPECT_GE(lastMark, minLastMark) << "the run's fraction marks";
        if (lastMarkOut) *lastMarkOut = lastMark;
    }

    // After a run PAUSE (RESUME TRACE) is shown and no other control of the
    // page lies over it or under it.
    void ExpectPauseUncovered() {
        GraphPageWindow& window = *page_->PageWindow();
        QWidget* pause = window.Control(kIdPauseButton);
        ASSERT_NE(pause, nullptr);
        EXPECT_TRUE(pause->isVisible());
        for (QWidget* w : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (w != pause && w->isVisible() && w->geometry().intersects(pause->geometry()))
                ADD_FAILURE() << "PAUSE (" << pause->property("text").toString().toStdString() << ") shares its place with "
                              << w->metaObject()->className() << " " << w->property("text").toString().toStdString();
    }

    std::vector<std::string> boxes_;
    std::deque<bool> saveAnswers_;
    std::deque<std::string> fileNames_;
};

}  // namespace

TEST_F(ProgramRuns, ThreeScansThenCloseDuringTheFourth) {
    ModalDriver driver([this](QWidget* w) { Answer(w); }, 600000);
    ASSERT_TRUE(StartProgram()) << ::testing::PrintToString(boxes_);

    // 1: to its end, saved.
    saveAnswers_ = {true, false, true};
    fileNames_ = {"run1.csv", "run3.csv"};
    ASSERT_TRUE(StartScan()) << ::testing::PrintToString(boxes_);
    ASSERT_TRUE(WaitForRunAnswered(1)) << ::testing::PrintToString(boxes_);
    CheckSavedRun(platform::JoinPath(folder_, "run1.csv"), kRunDistance - 1.0);
    ExpectPauseUncovered();

    // 2: to its end, declined: its temp file stays.
    ASSERT_TRUE(StartScan()) << "a second run records";
    ASSERT_TRUE(WaitForRunAnswered(2)) << ::testing::PrintToString(boxes_);
    EXPECT_EQ(TempFiles().size(), 1u);

    // 3: stopped early by STOP, saved.
    ASSERT_TRUE(StartScan()) << "a third run records";
    // Once two fractions were marked and the rows the check needs came,
    // whatever the detector's sample rate.
    ASSERT_TRUE(GuiWait(
        [&] {
            auto session = page_->Hosts().GetSession();
            const instrument::FractionTracker* tracker = session ? session->GetFractionTracker() : nullptr;
            return tracker && tracker->Sizes().size() >= 2 && page_->Intake().RecordedCount() > 8;
        },
        30000));
    ClickStop();
    ASSERT_TRUE(WaitForRunAnswered(3)) << ::testing::PrintToString(boxes_);
    // From this start mode the start boundary's mark is "0": two marked
    // fractions are marks 0 and 1. STOP's closing mark follows only when the
    // piston went on more than a tenth of a fraction after the last mark, so
    // the file holds mark 2 or not by when STOP came; whichever, it holds
    // every mark the run gave.
    int lastMark = 0;
    CheckSavedRun(platform::JoinPath(folder_, "run3.csv"), 2.0, true, 1, &lastMark);
    {
        auto session = page_->Hosts().GetSession();
        const instrument::FractionTracker* tracker = session ? session->GetFractionTracker() : nullptr;
        ASSERT_NE(tracker, nullptr);
        EXPECT_EQ(lastMark, tracker->GetFractionNumber()) << "every mark of the run is in its file";
    }
    {
        DataSet early(platform::JoinPath(folder_, "run3.csv"));
        ASSERT_GT(early.GetNodeCount(), 0);
        EXPECT_LT(early.Nodes().back().sample[kSlotPosition], kRunDistance - 1.0) << "STOP ended it early";
    }

    // 4: the program closed while it records: the piston halts where it is.
    ASSERT_TRUE(StartScan());
    ASSERT_TRUE(GuiWait([&] { return page_->Intake().RecordedCount() > 5; }, 30000));
    page_->Widgets().OnClose();
    ASSERT_TRUE(GuiWait([&] { return sim_->Controller().pistonSpeed == 0; }, 10000)) << "the piston stopped";
    const int stoppedAt = sim_->Controller().pistonPos;
    platform::PumpEvents(1500);
    EXPECT_EQ(sim_->Controller().pistonPos, stoppedAt) << "and stays stopped";
    EXPECT_FALSE(page_->Hosts().HasSession());
    bool exitAsked = false;
    for (const std::string& box : boxes_) {
        if (box.rfind("Exit?: ", 0) == 0) {
            exitAsked = true;
            EXPECT_NE(box.find("TEMP"), std::string::npos) << "the question says where the data stay: " << box;
        }
    }
    EXPECT_TRUE(exitAsked);
    page_.reset();

    // The declined and the closed run wait in TEMP; Rescue Lost Data saves both.
    const std::vector<std::string> temps = TempFiles();
    ASSERT_EQ(temps.size(), 2u) << ::testing::PrintToString(temps);
    auto viewer = MakeGraphPage();
    for (size_t i = 0; i < temps.size(); ++i) {
        const std::string rescued = "rescued" + std::to_string(i) + ".csv";
        fileNames_ = {platform::JoinPath(GetTempFolder(folder_), temps[i]), rescued};
        viewer->Widgets().OnMenuCommand(ID_FILE_RESCUE_LOST_DATA);
        DataSet data(platform::JoinPath(folder_, rescued));
        EXPECT_GT(data.GetNodeCount(), 3) << rescued << ": " << data.GetReadMessage();
    }
    EXPECT_TRUE(TempFiles().empty());
    viewer.reset();
    for (const std::string& box : boxes_)
        if (box.rfind("Success", 0) != 0 && box.find("Exit?") == std::string::npos &&
            box.find("save the run") == std::string::npos && box.find(kModePageMissing) == std::string::npos &&
            box.rfind("Stop distance: The stop distance was lengthened", 0) != 0)  // the walk's SCAN SETUP
            ADD_FAILURE() << "unexpected box: " << box;
}
