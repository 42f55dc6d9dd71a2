// Fraction marks of a small-tube rotor (SW55Ti: 13 x 51 mm, 0.133 ml/mm),
// whose dead volume is nearly four millimetres of travel, with SCAN SETUP's
// 0.5 ml fractions (3.76 mm), in the program as app/ builds it against the
// simulated station: the saved file's marks stand one fraction width apart
// from the first when the meniscus search finds no meniscus.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <cstdio>
#include <string>
#include <vector>

#include "data/data_file_format.h"
#include "data/data_set.h"
#include "graphpage/run/meniscus_search.h"
#include "graphpage/run/scan_control.h"
#include "platform/file_system.h"
#include "tests/app/program_session.h"
#include "tests/support/combo_choice.h"
#include "tests/support/scan_user.h"
#include "tests/support/text_file_edit.h"
#include "tests/support/ui_events.h"
#include "workflow/scan_setup_dlg.h"
#include "workflow/user_page_dlg.h"

namespace {

using F = ScanSetupPage;

std::string Join(const std::vector<double>& v) {
    std::string out;
    char text[32];
    for (double x : v) {
        std::snprintf(text, sizeof text, "%.2f ", x);
        out += text;
    }
    return out;
}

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

    // The saved file's rows and the positions of its numbered marks.
    void ReadFile(const std::string& name, std::vector<double>& rows, std::vector<double>& marks) {
        const DataSet data(platform::JoinPath(folder_, name));
        ASSERT_TRUE(data.m_loaded) << data.GetReadMessage();
        for (const DataSetNode& n : data.Nodes()) {
            rows.push_back(n.sample[kSlotPosition]);
            if (n.fraction >= 0) marks.push_back(n.sample[kSlotPosition]);
        }
        ASSERT_GT(rows.size(), 20u);
        // The widest gap between rows: a mark stands on the first row at or
        // past its boundary, moved back by the dead volume onto a row.
        for (size_t i = 1; i < rows.size(); ++i) step_ = std::max(step_, rows[i] - rows[i - 1]);
        ASSERT_LT(step_, 0.5) << Join(rows);
    }

    // Each mark one fraction width after the one before it.
    void ExpectWholeFractions(const std::vector<double>& marks, size_t count, const char* view) {
        SCOPED_TRACE(std::string(view) + ": marks " + Join(marks));
        ASSERT_LE(count, marks.size());
        for (size_t k = 1; k < count; ++k)
            EXPECT_NEAR(marks[k] - marks[k - 1], width_, 2 * step_ + 0.01) << "mark " << k;
    }

    std::unique_ptr<ScanUser> user_;
    double width_ = 0.0;
    double dead_ = 0.0;
    double step_ = 0.0;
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
    std::printf("[ marks    ] live %s\n[ marks    ] file %s\n", Join(live).c_str(), Join(marks).c_str());
    ASSERT_GE(marks.size(), 3u) << Join(marks);
    EXPECT_NEAR(marks.front(), gaveUp - dead_, step_ + 0.01) << "the first mark where the counted run starts";
    ExpectWholeFractions(marks, marks.size() - 1, "file");
    ExpectWholeFractions(live, live.size() - 1, "live");
    // The run went on to its stop: its end's mark closes what the tube held
    // below the last boundary, at the last row less the dead volume.
    EXPECT_NEAR(marks.back(), rows.back() - dead_, step_ + 0.01) << Join(marks);
    EXPECT_LT(marks.back() - marks[marks.size() - 2], width_) << Join(marks);
}
