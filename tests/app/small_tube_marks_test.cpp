// Fraction marks of a small-tube rotor (SW55Ti: 13 x 51 mm, 0.133 ml/mm),
// whose dead volume is nearly four millimetres of travel, with SCAN SETUP's
// 0.5 ml fractions (3.76 mm), in the program as app/ builds it against the
// simulated station: the saved file's marks stand one fraction width apart
// from the first, when the meniscus search finds no meniscus and when the
// controller's cable is pulled in the middle of the run.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "data/data_file_format.h"
#include "data/data_set.h"
#include "graphpage/run/connection_watch.h"
#include "graphpage/run/meniscus_search.h"
#include "graphpage/run/scan_control.h"
#include "platform/file_system.h"
#include "tests/app/program_session.h"
#include "tests/support/combo_choice.h"
#include "tests/support/scan_user.h"
#include "tests/support/text_file_edit.h"
#include "tests/support/ui_events.h"
#include "tests/support/positions_text.h"
#include "workflow/post_run_dlg.h"
#include "workflow/scan_setup_dlg.h"
#include "workflow/user_page_dlg.h"

namespace {

using F = ScanSetupPage;
using station_sim::SimDevice;

class SmallTubeMarks : public ProgramSessionTest {
protected:
    void SetUp() override {
        ProgramSessionTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_NO_FATAL_FAILURE(ReplaceInTextFile(platform::JoinPath(folder_, "Users/Demo/settings.txt"),
                                                  {{"scanspeed 1.0", "scanspeed 2.0"}}));
        sim_->SetPistonPosition(300);
    }
    void TearDown() override {
        user_.reset();
        ProgramSessionTest::TearDown();
    }

    // The walk with the rotor chosen on the USER page and, on SCAN SETUP,
    // 0.5 ml per fraction typed in and the start chosen in its list.
    void Connect(const std::string& fileName, const char* start) {
        onUserPage_ = [this](CIntroDlg& page) {
            EXPECT_TRUE(ChooseWithMouse(page.MakerBox(), "Beckman"));
            EXPECT_TRUE(ChooseWithMouse(page.ModelBox(), "SW55Ti"));
            onUserPage_ = nullptr;
        };
        onWalkPage_[PAGE_SCAN_SETUP] = [this, start](FSDialog& page) {
            auto& setup = dynamic_cast<CScanSetupDlg3&>(page);
            EXPECT_TRUE(ui_events::TypeInto(setup.Edit(F::kVolume), "0.5"));
            width_ = std::atof(setup.Page().Text(F::kDistance).c_str());
            QComboBox* list = nullptr;
            for (QComboBox* box : setup.findChildren<QComboBox*>())
                if (box->findText(start) >= 0) list = box;
            ASSERT_NE(list, nullptr);
            EXPECT_TRUE(ChooseWithMouse(list, start));
        };
        user_ = std::make_unique<ScanUser>(folder_, fileName, 120000);
        ASSERT_TRUE(StartProgram()) << ::testing::PrintToString(user_->boxes);
        const std::optional<RunHeader> header = page_->Run().RunHeaderSnapshot();
        ASSERT_TRUE(header);
        ASSERT_EQ(header->model, "SW55Ti");
        ASSERT_NEAR(width_, 0.5 / 0.133, 0.006);
        dead_ = page_->Run().DeadVolumeDistance();
        // The small bore: the tubing holds about a fraction's travel.
        ASSERT_GT(dead_, 3.0);
    }

    // The live run list's marked positions.
    std::vector<double> LiveMarks() {
        std::vector<double> marks;
        for (const SampleRecord& s : page_->Intake().RunList().CopyAll())
            if (s.IsMarked()) marks.push_back(s[kSlotPosition]);
        return marks;
    }

    // The saved file's rows and the positions of its numbered marks.
    void ReadFile(const std::string& name, std::vector<double>& rows, std::vector<double>& marks) {
        const DataSet data(platform::JoinPath(folder_, name));
        ASSERT_TRUE(data.m_loaded) << data.GetReadMessage();
        for (const DataSetNode& n : data.Nodes()) {
            rows.push_back(n.sample[kSlotPosition]);
            if (n.fraction >= 0) marks.push_back(n.sample[kSlotPosition]);
        }
        ASSERT_GT(rows.size(), 20u);
        // The rows cover the tube. A simulator starved by a loaded machine
        // skips frames, so the gaps are read where each mark stands.
        double widest = 0.0;
        for (size_t i = 1; i < rows.size(); ++i) widest = std::max(widest, rows[i] - rows[i - 1]);
        ASSERT_LT(widest, width_ / 2) << PositionsText(rows);
        rows_ = rows;
    }

    // The gap between the rows around x: a mark stands on the first row at
    // or past its boundary, then moves back by the dead volume onto a row,
    // so the gaps where it stands and one dead volume on bound its slack.
    double GapAt(double x) const {
        const auto at = std::lower_bound(rows_.begin(), rows_.end(), x - 1e-6);
        if (at == rows_.begin() || at == rows_.end()) return 0.0;
        return *at - *(at - 1);
    }
    double Slack(double mark) const { return std::max(GapAt(mark), GapAt(mark + dead_)); }

    // Each mark one fraction width after the one before it.
    void ExpectWholeFractions(const std::vector<double>& marks, size_t count, const char* view) {
        SCOPED_TRACE(std::string(view) + ": marks " + PositionsText(marks));
        ASSERT_LE(count, marks.size());
        for (size_t k = 1; k < count; ++k)
            EXPECT_NEAR(marks[k] - marks[k - 1], width_, 2 * std::max(Slack(marks[k]), Slack(marks[k - 1])) + 0.01)
                << "mark " << k;
    }

    std::unique_ptr<ScanUser> user_;
    double width_ = 0.0;
    double dead_ = 0.0;
    std::vector<double> rows_;  // the saved file's row positions, in order
};

}  // namespace

// OD Sensing without liquid in the tube: the search gives up at its limit,
// the collector gets its first mark there and the next ones whole fractions
// after it. The file: the first mark at the give-up less the dead volume,
// then one fraction width apart; the run end's own mark at the tube's
// bottom closes the last, shorter fraction.
TEST_F(SmallTubeMarks, AMeniscusSearchThatGivesUpMarksWholeFractionsFromThere) {
    ASSERT_NO_FATAL_FAILURE(Connect("no_meniscus.csv", "Meniscus Sensing."));
    // The live run as the save dialog shows: where the search gave up (its
    // event mark) and the marks the collector got.
    double gaveUp = -1.0;
    std::vector<double> live;
    user_->atFileDialog = [&] {
        for (const SampleRecord& s : page_->Intake().RunList().CopyAll()) {
            if (s.mark == kFractionEventMark) gaveUp = s[kSlotPosition];
            if (s.IsMarked()) live.push_back(s[kSlotPosition]);
        }
    };
    PressKey(Qt::Key_F1);
    ASSERT_TRUE(GuiWait([&] { return page_->Hosts().IsRecording(); }, 60000));
    ASSERT_TRUE(page_->Scan().Meniscus().IsArmed());
    ASSERT_TRUE(GuiWait([&] { return user_->saveDialogs == 1 && !QApplication::activeModalWidget(); }, 120000))
        << ::testing::PrintToString(user_->boxes);
    EXPECT_EQ(user_->BoxesStartingWith(std::string("Error: ") + MeniscusSearch::kNotFoundText), 1)
        << ::testing::PrintToString(user_->boxes);
    ASSERT_GT(gaveUp, dead_) << "the search gave up down the tube";
    ASSERT_FALSE(live.empty());
    EXPECT_GE(live.front(), gaveUp) << "no mark while the search ran";

    std::vector<double> rows, marks;
    ASSERT_NO_FATAL_FAILURE(ReadFile("no_meniscus.csv", rows, marks));
    std::printf("[ marks    ] gave up at %.3f; dead volume %.3f mm, fraction %.3f mm, rows to %.3f\n", gaveUp, dead_,
                width_, rows.back());
    std::printf("[ marks    ] live %s\n[ marks    ] file %s\n", PositionsText(live).c_str(), PositionsText(marks).c_str());
    ASSERT_GE(marks.size(), 3u) << PositionsText(marks);
    EXPECT_NEAR(marks.front(), gaveUp - dead_, Slack(marks.front()) + 0.01) << "the first mark where the counted run starts";
    ExpectWholeFractions(marks, marks.size() - 1, "file");
    ExpectWholeFractions(live, live.size() - 1, "live");
    // The run went on to its stop: its end's mark closes what the tube held
    // below the last boundary, at the last row less the dead volume.
    EXPECT_NEAR(marks.back(), rows.back() - dead_, Slack(marks.back()) + 0.01) << PositionsText(marks);
    EXPECT_LT(marks.back() - marks[marks.size() - 2], width_) << PositionsText(marks);
}

// The controller's cable pulled after three boundaries, plugged in again
// once POST-RUN shows, the run saved there: the piston went on without its
// link, so no mark claims where the last fraction ended; the marks the
// collector got stand one fraction width apart from the start.
TEST_F(SmallTubeMarks, ARunCutByAPulledCableSavesOnlyWholeFractions) {
    RegisterProgramParts();  // the POST-RUN page too
    ASSERT_NO_FATAL_FAILURE(Connect("pulled.csv", "Slow Start Point."));
    PressKey(Qt::Key_F1);
    // A third of a fraction past the third boundary the collector was given.
    ASSERT_TRUE(GuiWait(
        [&] {
            const std::vector<double> live = LiveMarks();
            const std::optional<SampleRecord> last = page_->Intake().GetLastRunSample();
            return page_->Hosts().IsRecording() && live.size() >= 3 && last &&
                   (*last)[kSlotPosition] > live[2] + width_ / 3;
        },
        90000))
        << ::testing::PrintToString(user_->boxes);
    ASSERT_TRUE(sim_->Unplug(Index(SimDevice::Controller)));
    CPostRunDlg* post = WaitForPostRun(60000);
    ASSERT_TRUE(post) << ::testing::PrintToString(user_->boxes);
    const std::vector<double> live = LiveMarks();
    ASSERT_TRUE(sim_->Replug(Index(SimDevice::Controller)));
    ASSERT_TRUE(GuiWait([&] { return page_->Connection()->IsConnected(); }, 30000));
    ASSERT_TRUE(GuiWait(
        [&] {
            return sim_->Controller().atUpperLimit && sim_->Controller().pistonSpeed == 0 && !page_->Scan().IsBusy() &&
                   !QApplication::activeModalWidget();
        },
        60000))
        << ::testing::PrintToString(user_->boxes);
    post = dynamic_cast<CPostRunDlg*>(page_->PageObject(PAGE_POST_RUN));
    ASSERT_NE(post, nullptr);
    QPushButton* yes = post->Button(CPostRunDlg::kIdSaveYes);
    ASSERT_TRUE(yes && yes->isVisible() && yes->isEnabled());
    ui_events::Click(yes, yes->rect().center());
    ASSERT_TRUE(GuiWait([&] { return user_->saveDialogs == 1 && !QApplication::activeModalWidget(); }, 30000))
        << ::testing::PrintToString(user_->boxes);
    EXPECT_EQ(user_->BoxesStartingWith("Error: Error, lost the connection to the Zurizidodozi ZUR."), 1)
        << ::testing::PrintToString(user_->boxes);

    std::vector<double> rows, marks;
    ASSERT_NO_FATAL_FAILURE(ReadFile("pulled.csv", rows, marks));
    std::printf("[ marks    ] dead volume %.3f mm, fraction %.3f mm, rows to %.3f\n", dead_, width_, rows.back());
    std::printf("[ marks    ] live %s\n[ marks    ] file %s\n", PositionsText(live).c_str(), PositionsText(marks).c_str());
    ASSERT_GE(marks.size(), 3u) << PositionsText(marks);
    EXPECT_NEAR(marks.front(), 0.0, 1e-9) << "the first mark at the start";
    ExpectWholeFractions(marks, marks.size(), "file");
    // Every boundary the rows passed (less the dead volume) is marked.
    EXPECT_EQ(marks.size(), static_cast<size_t>((rows.back() - dead_) / width_) + 1) << PositionsText(marks);
    EXPECT_EQ(live.size(), marks.size()) << "the live graph draws the file's marks: " << PositionsText(live);
}
