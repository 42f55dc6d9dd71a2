// A whole run of the shipped user on the GRAPH page as app/ builds it,
// against the simulated station: the fraction marks are drawn and numbered
// with their own numbers live, in a reopened file, by position and by sample
// number.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "data/data_set.h"
#include "graph/graph.h"
#include "graphpage/graph_page_ids.h"
#include "graphpage/graph_page_template.h"
#include "graphpage/graph_page_window.h"
#include "graphpage/plot/live_axis.h"
#include "pages/page_code.h"
#include "pages/page_switcher.h"
#include "graphpage/run_state.h"
#include "graphpage/run/scan_control.h"
#include "platform/file_system.h"
#include "shell/filedata.h"
#include "shell/nav_buttons.h"
#include "tests/app/ended_run_controls_check.h"
#include "tests/app/program_session.h"
#include "shell/user_folders.h"
#include "shell/temp_data_files.h"
#include "platform/text_file.h"
#include "instrument/acquisition_session.h"
#include "graphpage/graph_page_hosts.h"
#include "tests/support/scan_user.h"
#include "tests/support/text_file_edit.h"
#include "tests/support/ui_events.h"
#include "tests/support/positions_text.h"
#include "workflow/scan_setup_dlg.h"
#include "workflow/post_run_dlg.h"
#include "graphpage/run/live_intake.h"

namespace {

using F = ScanSetupPage;

class FractionMarksProgram : public ProgramSessionTest {
protected:
    void TearDown() override {
        user_.reset();
        ProgramSessionTest::TearDown();
    }

    void Connect(const std::string& saveName) {
        user_ = std::make_unique<ScanUser>(folder_, saveName, 120000);
        ASSERT_TRUE(StartProgram()) << ::testing::PrintToString(user_->boxes);
    }

    // The numbers painted in order; a mark whose number would lie over the
    // one before it may carry none, any other carries its own.
    static void ExpectOwnNumbers(const std::vector<CGraph::PaintedMark>& marks, const std::vector<int>& own,
                                 int width, bool mayCrowd, const char* view) {
        SCOPED_TRACE(view);
        ASSERT_EQ(marks.size(), own.size()) << Describe(marks);
        int labelled = 0;
        for (size_t k = 0; k < marks.size(); ++k) {
            EXPECT_GE(marks[k].x, 0) << "mark " << k << " inside the plot: " << Describe(marks);
            EXPECT_LE(marks[k].x, width) << "mark " << k << " inside the plot: " << Describe(marks);
            if (marks[k].text.isEmpty()) {
                EXPECT_TRUE(mayCrowd && k > 0 && std::abs(marks[k].x - marks[k - 1].x) < 13)
                    << "mark " << k << " unnumbered: " << Describe(marks);
                continue;
            }
            ++labelled;
            EXPECT_GE(marks[k].box.left(), 0) << "number " << k << " whole: " << Describe(marks);
            EXPECT_LE(marks[k].box.right(), width) << "number " << k << " whole: " << Describe(marks);
            EXPECT_EQ(marks[k].text.toStdString(), std::to_string(own[k])) << "mark " << k << ": " << Describe(marks);
            if (k > 0 && !marks[k - 1].text.isEmpty())
                EXPECT_FALSE(marks[k].box.intersects(marks[k - 1].box)) << "mark " << k << ": " << Describe(marks);
        }
        if (!mayCrowd) EXPECT_EQ(labelled, static_cast<int>(marks.size()));
    }

    std::vector<CGraph::PaintedMark> Marks() {
        CGraph& graph = page_->Graph();
        platform::PumpEvents(100);
        graph.grab();
        return graph.PaintedMarks();
    }

    static std::string Describe(const std::vector<CGraph::PaintedMark>& marks) {
        std::string out;
        for (const auto& m : marks)
            out += std::to_string(m.x) + ":" + (m.text.isEmpty() ? "-" : m.text.toStdString()) + " ";
        return out;
    }

    void Shot(const char* name) {
        platform::PumpEvents(200);
        page_->PageWindow()->grab().save(QString::fromStdString(platform::JoinPath(TEST_OUTPUT_DIR, name)));
    }

    static void TypeInto(QLineEdit* edit, const QString& text) { ASSERT_TRUE(ui_events::TypeInto(edit, text)); }

    // The shipped user's 20 fractions over the full stroke (2.89 mm each),
    // at 4 mm/s, set on SCAN SETUP.
    void TwentyFractions(const std::string& saveName) {
        ASSERT_NO_FATAL_FAILURE(
            ReplaceInTextFile(GetUserSettingsPath(folder_, "Demo"), {{"scanspeed 1.0", "scanspeed 4.0"}}));
        sim_->SetPistonPosition(300);
        ASSERT_NO_FATAL_FAILURE(Connect(saveName));
        RegisterProgramParts();  // the POST-RUN page too
        page_->PageWindow()->resize(1280, 1024);
        ASSERT_TRUE(OnModalPage<CScanSetupDlg3>(PAGE_SCAN_SETUP, [&](CScanSetupDlg3& page) {
            ASSERT_TRUE(GuiWait([&] { return page.Slider() && page.Slider()->isVisible(); }, 5000));
            TypeInto(page.Edit(F::kStop), "57.8");
            TypeInto(page.Edit(F::kNumber), "20");
            platform::PumpEvents(300);
            EXPECT_EQ(page.Page().Text(F::kDistance), "2.89");
            QPushButton* next = page.NavButtons() ? page.NavButtons()->Button(CNavButtons::kNext) : nullptr;
            ASSERT_NE(next, nullptr);
            ui_events::Click(next, next->rect().center());
        }));
    }

    CPostRunDlg* WaitForPostRun() {
        CPostRunDlg* post = nullptr;
        GuiWait(
            [&] {
                post = dynamic_cast<CPostRunDlg*>(page_->PageObject(PAGE_POST_RUN));
                return post && post->isVisible();
            },
            120000);
        return post && post->isVisible() ? post : nullptr;
    }

    // The painted labels, "-" for a mark drawn without one.
    static std::vector<std::string> Labels(const std::vector<CGraph::PaintedMark>& marks) {
        std::vector<std::string> out;
        for (const auto& m : marks) out.push_back(m.text.isEmpty() ? "-" : m.text.toStdString());
        return out;
    }

    // The file's fraction cells in row order, as the labels read them.
    static std::vector<std::string> FileLabels(const DataSet& file) {
        std::vector<std::string> out;
        for (const DataSetNode& node : file.Nodes()) {
            if (node.fraction >= 0) out.push_back(std::to_string(node.fraction));
            if (node.fraction == -3) out.push_back("A");
        }
        return out;
    }

    std::unique_ptr<ScanUser> user_;
};

}  // namespace

// The shipped user's 20 fractions over the full stroke (2.89 mm each): the
// run ends, then the saved file is opened; by position and by sample number
// every mark the graph draws carries the number its row has in the file.
TEST_F(FractionMarksProgram, EveryMarkIsNumberedWithItsOwnNumber) {
    ASSERT_NO_FATAL_FAILURE(TwentyFractions("twenty.csv"));
    PressKey(Qt::Key_F1);
    CPostRunDlg* post = WaitForPostRun();
    ASSERT_NE(post, nullptr) << ::testing::PrintToString(user_->boxes);
    const int width = page_->Graph().width();

    // The run as it ended, by position: its marks numbered from the start's 0.
    ASSERT_EQ(page_->Axis().XAxisType(), XAxisKind::kPosition);
    const std::vector<CGraph::PaintedMark> live = Marks();
    ASSERT_GE(live.size(), 17u) << Describe(live);
    std::vector<int> liveOwn(live.size());
    for (size_t k = 0; k < live.size(); ++k) liveOwn[k] = static_cast<int>(k);
    ExpectOwnNumbers(live, liveOwn, width, false, "live, by position");

    // The temp file as the run left it (what Rescue Lost Data would find).
    std::string tempBytes;
    user_->atFileDialog = [&] {
        if (!tempBytes.empty()) return;
        if (auto session = page_->Hosts().GetSession()) {
            EXPECT_TRUE(session->GetRecording().CopyTempFile(tempBytes));
        }
    };
    QPushButton* yes = post->Button(CPostRunDlg::kIdSaveYes);
    ASSERT_TRUE(yes && yes->isVisible() && yes->isEnabled());
    ui_events::Click(yes, yes->rect().center());
    ASSERT_EQ(user_->saveDialogs, 1);
    const std::string savedPath = platform::JoinPath(folder_, "twenty.csv");
    DataSet saved(savedPath);
    ASSERT_TRUE(saved.m_loaded) << saved.GetReadMessage();
    std::vector<int> fileOwn;
    for (const DataSetNode& node : saved.Nodes())
        if (node.fraction >= 0) fileOwn.push_back(node.fraction);
    ASSERT_GE(fileOwn.size(), 19u);
    // The live graph drew every mark the file holds, the stop's closing one
    // too, each with the file's number.
    ASSERT_EQ(live.size(), fileOwn.size()) << Describe(live);
    for (size_t k = 0; k < live.size(); ++k) EXPECT_EQ(fileOwn[k], liveOwn[k]) << "the file numbers as the run did";

    // The run's own temp file rescued begins where the save begins and has
    // the save's rows, row for row.
    ASSERT_FALSE(tempBytes.empty());
    const std::string tempCopy = platform::JoinPath(GetTempFolder(folder_), "tempFileTwenty.csv");
    ASSERT_TRUE(platform::AtomicReplace(tempCopy, tempBytes));
    user_->fileNames = {tempCopy, "rescued.csv"};
    ClickMenu("File", ID_FILE_RESCUE_LOST_DATA);
    ASSERT_TRUE(GuiWait([&] { return user_->saveDialogs == 3 && !QApplication::activeModalWidget(); }, 30000));
    DataSet rescued(platform::JoinPath(folder_, "rescued.csv"));
    ASSERT_TRUE(rescued.m_loaded) << rescued.GetReadMessage();
    const auto& a = saved.Nodes();
    const auto& b = rescued.Nodes();
    ASSERT_GT(a.size(), 50u);
    ASSERT_GE(b.size(), a.size() - 2);
    // Row for row up to the last boundary before the stop (the rows at the
    // stop itself are the run end's).
    size_t lastBoundary = 0;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].fraction >= 0) lastBoundary = i;
    ASSERT_GT(lastBoundary, a.size() / 2);
    for (size_t i = 0; i < lastBoundary; ++i) {
        EXPECT_NEAR(b[i].sample[kSlotPosition], a[i].sample[kSlotPosition], 0.006) << "row " << i;
        EXPECT_NEAR(b[i].sample[kSlotOdA], a[i].sample[kSlotOdA], 0.000001) << "row " << i;
        EXPECT_EQ(b[i].fraction, a[i].fraction) << "row " << i;
        if (HasFailure()) break;
    }

    // POST-RUN: not the last run, another identical one: the GRAPH page.
    for (int id : {CPostRunDlg::kIdLastNo, CPostRunDlg::kIdAnotherYes}) {
        QPushButton* button = post->Button(id);
        ASSERT_TRUE(GuiWait([&] { return button->isVisible() && button->isEnabled(); }, 20000)) << id;
        ui_events::Click(button, button->rect().center());
    }
    ASSERT_TRUE(GuiWait([&] { return page_->PageWindow()->isVisible() && !page_->Switcher().SwitchPending(); }, 30000));

    // The controls the ended run left: Close Data File brings each back.
    GraphPageWindow& window = *page_->PageWindow();
    ExpectEndedRunControls(window, "RESUME TRACE");
    const std::vector<int> runButtons = {kIdSaveGraphData, kIdAutoAlign, kIdResetAlignment};
    auto shownNow = [&] {
        std::vector<bool> shown;
        for (int id : runButtons) shown.push_back(window.Control(id) && window.Control(id)->isVisible());
        return shown;
    };
    const std::vector<bool> shownBefore = shownNow();
    EXPECT_TRUE(shownBefore[0]) << "SAVE GRAPH DATA after the run";

    // The saved file reopened: by position, then by sample number.
    user_->fileNames = {savedPath};
    ClickMenu("File", ID_FILE_OPEN_DATA_FILE);
    ASSERT_TRUE(GuiWait([&] { return page_->Run().DataFile(0) != nullptr && !QApplication::activeModalWidget(); },
                        30000));
    ASSERT_EQ(page_->Axis().XAxisType(), XAxisKind::kPosition);
    Shot("fraction_marks_file.png");
    ExpectOwnNumbers(Marks(), fileOwn, width, false, "file, by position");
    auto* samples = page_->PageWindow()->ControlAs<QRadioButton>(kIdRadioNumber);
    ASSERT_TRUE(samples && samples->isVisible() && samples->isEnabled())
        << (samples ? samples->isVisible() : -1) << (samples ? samples->isEnabled() : -1);
    ui_events::Click(samples, samples->rect().center());
    ASSERT_EQ(page_->Axis().XAxisType(), XAxisKind::kSamples);
    ExpectOwnNumbers(Marks(), fileOwn, width, true, "file, by sample number");
    Shot("fraction_marks_file_samples.png");

    ClickMenu("File", ID_FILE_CLOSE_DATA_FILE);
    ASSERT_TRUE(GuiWait([&] { return page_->Run().DataFile(0) == nullptr && !QApplication::activeModalWidget(); },
                        30000));
    platform::PumpEvents(200);
    EXPECT_EQ(shownNow(), shownBefore) << "SAVE GRAPH DATA, AUTO-ALIGN, RESET ALIGNMENT as the run left them";
    // The file's opening resumed the display: PAUSE reads so, in its row.
    ExpectEndedRunControls(window, "PAUSE (F3)");
}

namespace {

struct EarlyStopCase {
    int marksBeforeStop;  // STOP once the live plot shows this many marks
    bool shipped;         // the shipped user's scan as it comes, else twenty 2.89 mm fractions at 4 mm/s
};

class EarlyStop : public FractionMarksProgram, public ::testing::WithParamInterface<EarlyStopCase> {};

}  // namespace

// STOP clicked early in the same run, within its first fraction or a few
// fractions in: the mark that closes the last fraction stands, as every
// mark, a dead volume before its row. On the live plot as the run ended, and
// in the saved file reopened, each mark reads what the file's fraction cell
// of it says.
TEST_P(EarlyStop, TheClosingMarkReadsAsTheFileNumbersIt) {
    const EarlyStopCase c = GetParam();
    const int marksBeforeStop = c.marksBeforeStop;
    if (c.shipped) {
        sim_->SetPistonPosition(300);
        ASSERT_NO_FATAL_FAILURE(Connect("early.csv"));
        RegisterProgramParts();
        page_->PageWindow()->resize(1280, 1024);
    } else {
        ASSERT_NO_FATAL_FAILURE(TwentyFractions("early.csv"));
    }
    auto* start = page_->PageWindow()->ControlAs<QPushButton>(kIdStartButton);
    ASSERT_NE(start, nullptr);
    PressKey(Qt::Key_F1);
    // A few fractions in, as the plot shows them.
    auto liveMarks = [&] {
        int n = 0;
        for (const SampleRecord& s : page_->Intake().RunList().CopyAll()) n += s.IsMarked() ? 1 : 0;
        return n;
    };
    ASSERT_TRUE(GuiWait([&] { return liveMarks() >= marksBeforeStop; }, 90000))
        << ::testing::PrintToString(user_->boxes);
    // The closing mark stands a dead volume before the STOP's row: the piston
    // goes on 0.8 mm more, so that mark has room for its number beside the
    // last one whatever the machine's load made of the click's delay.
    double lastMark = 0.0;
    for (const SampleRecord& s : page_->Intake().RunList().CopyAll())
        if (s.IsMarked()) lastMark = s[kSlotPosition];
    const double dead = page_->Run().DeadVolumeDistance();
    ASSERT_TRUE(GuiWait(
        [&] {
            const std::optional<SampleRecord> last = page_->Intake().GetLastRunSample();
            return last && (*last)[kSlotPosition] >= lastMark + dead + 0.8;
        },
        30000));
    ASSERT_TRUE(start->isVisible() && start->isEnabled());
    ui_events::Click(start, start->rect().center());
    CPostRunDlg* post = WaitForPostRun();
    ASSERT_NE(post, nullptr) << ::testing::PrintToString(user_->boxes);
    ASSERT_EQ(page_->Axis().XAxisType(), XAxisKind::kPosition);
    const std::vector<std::string> live = Labels(Marks());
    Shot("fraction_marks_early_stop_live.png");

    QPushButton* yes = post->Button(CPostRunDlg::kIdSaveYes);
    ASSERT_TRUE(yes && yes->isVisible() && yes->isEnabled());
    ui_events::Click(yes, yes->rect().center());
    ASSERT_EQ(user_->saveDialogs, 1);
    const std::string savedPath = platform::JoinPath(folder_, "early.csv");
    DataSet saved(savedPath);
    ASSERT_TRUE(saved.m_loaded) << saved.GetReadMessage();
    const std::vector<std::string> file = FileLabels(saved);
    ASSERT_GE(file.size(), size_t(marksBeforeStop));
    ASSERT_LT(file.size(), 15u) << "the run was stopped early";
    EXPECT_EQ(live, file) << "live " << ::testing::PrintToString(live) << " file " << ::testing::PrintToString(file);

    // The file reopened reads the same.
    for (int id : {CPostRunDlg::kIdLastNo, CPostRunDlg::kIdAnotherYes}) {
        QPushButton* button = post->Button(id);
        ASSERT_TRUE(GuiWait([&] { return button->isVisible() && button->isEnabled(); }, 20000)) << id;
        ui_events::Click(button, button->rect().center());
    }
    ASSERT_TRUE(GuiWait([&] { return page_->PageWindow()->isVisible() && !page_->Switcher().SwitchPending(); }, 30000));
    // The GRAPH page shows the ended run again, as it was saved.
    EXPECT_EQ(Labels(Marks()), file) << "the ended run on the GRAPH page";
    user_->fileNames = {savedPath};
    ClickMenu("File", ID_FILE_OPEN_DATA_FILE);
    ASSERT_TRUE(GuiWait([&] { return page_->Run().DataFile(0) != nullptr && !QApplication::activeModalWidget(); },
                        30000));
    EXPECT_EQ(Labels(Marks()), file) << "reopened";
}

INSTANTIATE_TEST_SUITE_P(FractionMarks, EarlyStop,
                         ::testing::Values(EarlyStopCase{1, false}, EarlyStopCase{4, false}, EarlyStopCase{1, true},
                                           EarlyStopCase{3, true}),
                         [](const ::testing::TestParamInfo<EarlyStopCase>& info) {
                             return std::string(info.param.shipped ? "Shipped" : "Twenty") + "After" +
                                    std::to_string(info.param.marksBeforeStop) + "Marks";
                         });

// A stop that would end inside a fraction is lengthened so the last one is
// whole: the user is told once, the page and the run keep the new stop.
TEST_F(FractionMarksProgram, LengthenedStopIsTold) {
    ASSERT_NO_FATAL_FAILURE(Connect("unused.csv"));
    // The walk to the GRAPH page passed SCAN SETUP with the shipped stop,
    // which was lengthened too: only what follows counts.
    user_->boxes.clear();
    auto leave = [&](CScanSetupDlg3& page) {
        QPushButton* next = page.NavButtons() ? page.NavButtons()->Button(CNavButtons::kNext) : nullptr;
        ASSERT_TRUE(next && next->isVisible() && next->isEnabled());
        ui_events::Click(next, next->rect().center());
    };
    ASSERT_TRUE(OnModalPage<CScanSetupDlg3>(PAGE_SCAN_SETUP, [&](CScanSetupDlg3& page) {
        ASSERT_TRUE(GuiWait([&] { return page.Slider() && page.Slider()->isVisible(); }, 5000));
        TypeInto(page.Edit(F::kStop), "50");
        TypeInto(page.Edit(F::kDistance), "2");
        platform::PumpEvents(300);
        leave(page);
    }));
    // 50 mm less the tubing's 1.05 mm to the collector ends 0.95 mm into a
    // 25th 2 mm fraction: 25 whole ones and the tubing make 51.05 mm.
    const std::string told =
        "Stop distance: The stop distance was lengthened from 50.00 mm to 51.05 mm so that the last fraction is "
        "whole and reaches the collector.";
    EXPECT_EQ(user_->BoxesStartingWith("Stop distance: "), 1) << ::testing::PrintToString(user_->boxes);
    EXPECT_EQ(user_->BoxesStartingWith(told), 1) << ::testing::PrintToString(user_->boxes);
    ASSERT_TRUE(page_->Run().RunParameters());
    EXPECT_NEAR(page_->Run().RunParameters()->total_distance, 51.047, 0.01);

    // Back on the page: the lengthened stop shows; leaving again tells nothing.
    ASSERT_TRUE(OnModalPage<CScanSetupDlg3>(PAGE_SCAN_SETUP, [&](CScanSetupDlg3& page) {
        ASSERT_TRUE(GuiWait([&] { return page.Slider() && page.Slider()->isVisible(); }, 5000));
        EXPECT_EQ(page.Page().Text(F::kStop), "51.05");
        leave(page);
    }));
    EXPECT_EQ(user_->BoxesStartingWith("Stop distance: "), 1) << ::testing::PrintToString(user_->boxes);
    for (const std::string& box : user_->boxes) EXPECT_EQ(box.find("Error"), std::string::npos) << box;
}

namespace {

// Positions of the marked rows.
std::vector<double> MarkPositions(const SampleColumns& nodes) {
    std::vector<double> out;
    for (const DataSetNode& n : nodes)
        if (n.fraction >= 0) out.push_back(n.sample[kSlotPosition]);
    return out;
}

// Each boundary below the last row is marked on the first row at or past it
// (exactly, or within one row's step where a file moved its marks back by
// the dead volume), and no row between boundaries carries a mark.
void ExpectMarksOnBoundaries(const std::vector<double>& rows, const std::vector<double>& marks,
                             const std::vector<double>& boundaries, bool exact, const char* view) {
    SCOPED_TRACE(std::string(view) + ": boundaries " + PositionsText(boundaries) + "marks " + PositionsText(marks));
    ASSERT_FALSE(rows.empty());
    EXPECT_NEAR(rows.front(), 0.0, 1e-9) << "the first row stands at 0";
    std::vector<double> expected;
    for (double b : boundaries) {
        const auto at = std::find_if(rows.begin(), rows.end(), [b](double p) { return p >= b - 1e-9; });
        if (at != rows.end()) expected.push_back(*at);
    }
    ASSERT_GE(marks.size(), expected.size());
    for (size_t k = 0; k < expected.size(); ++k) {
        // A moved mark stands on the first row at or past its boundary, or
        // on the row before it: within the row gap on either side of it.
        const auto at = std::lower_bound(rows.begin(), rows.end(), expected[k]);
        const double after = at + 1 != rows.end() ? *(at + 1) - *at : 0.0;
        const double before = at != rows.begin() ? *at - *(at - 1) : 0.0;
        if (exact)
            EXPECT_DOUBLE_EQ(marks[k], expected[k]) << "boundary " << boundaries[k];
        else
            EXPECT_LE(std::abs(marks[k] - boundaries[k]), std::max(before, after) + 0.006)
                << "boundary " << boundaries[k];
    }
}

std::vector<double> Positions(const SampleColumns& nodes) {
    std::vector<double> out;
    for (const DataSetNode& n : nodes) out.push_back(n.sample[kSlotPosition]);
    return out;
}

}  // namespace

// A run of the shipped user at 2 mm/s: the run's first row stands at 0 and
// each fraction mark on the first sample at or past its boundary, in the
// live graph (boundaries at the start distance plus the dead volume's
// travel plus whole fractions), and in the saved file, its rescue and the
// file reopened (the marks moved back by the dead volume: boundaries at
// whole fractions from 0).
TEST_F(FractionMarksProgram, MarksStandOnTheirBoundariesFromAFirstRowAtZero) {
    ASSERT_NO_FATAL_FAILURE(
        ReplaceInTextFile(GetUserSettingsPath(folder_, "Demo"), {{"scanspeed 1.0", "scanspeed 2.0"}}));
    sim_->SetPistonPosition(300);
    ASSERT_NO_FATAL_FAILURE(Connect("bounds.csv"));
    RegisterProgramParts();
    page_->PageWindow()->resize(1280, 1024);
    ASSERT_TRUE(OnModalPage<CScanSetupDlg3>(PAGE_SCAN_SETUP, [&](CScanSetupDlg3& page) {
        ASSERT_TRUE(GuiWait([&] { return page.Slider() && page.Slider()->isVisible(); }, 5000));
        TypeInto(page.Edit(F::kStop), "30");
        TypeInto(page.Edit(F::kNumber), "6");
        platform::PumpEvents(300);
        QPushButton* next = page.NavButtons() ? page.NavButtons()->Button(CNavButtons::kNext) : nullptr;
        ASSERT_NE(next, nullptr);
        ui_events::Click(next, next->rect().center());
    }));
    const std::optional<Em1Settings> run = page_->Run().RunParameters();
    ASSERT_TRUE(run);
    const double dead = page_->Run().DeadVolumeDistance();
    PressKey(Qt::Key_F1);
    CPostRunDlg* post = nullptr;
    ASSERT_TRUE(GuiWait(
        [&] {
            post = dynamic_cast<CPostRunDlg*>(page_->PageObject(PAGE_POST_RUN));
            return post && post->isVisible();
        },
        120000))
        << ::testing::PrintToString(user_->boxes);

    // Live: the run list the graph draws.
    std::vector<double> liveRows, liveMarks;
    for (const SampleRecord& s : page_->Intake().RunList().CopyAll()) {
        liveRows.push_back(s[kSlotPosition]);
        if (s.IsMarked()) liveMarks.push_back(s[kSlotPosition]);
    }
    std::vector<double> liveBoundaries, fileBoundaries;
    for (int i = 0; i <= run->num_fractions; ++i) {
        const double b = run->start_dist + i * run->fraction_distance;
        if (b + dead < liveRows.back()) liveBoundaries.push_back(b + dead);
        fileBoundaries.push_back(b);
    }
    ASSERT_GE(liveBoundaries.size(), 3u) << PositionsText(liveRows);
    ExpectMarksOnBoundaries(liveRows, liveMarks, liveBoundaries, true, "live");
    // The graph draws each of them.
    EXPECT_GE(Marks().size(), liveBoundaries.size());

    std::string tempBytes;
    user_->atFileDialog = [&] {
        if (!tempBytes.empty()) return;
        if (auto session = page_->Hosts().GetSession()) {
            EXPECT_TRUE(session->GetRecording().CopyTempFile(tempBytes));
        }
    };
    QPushButton* yes = post->Button(CPostRunDlg::kIdSaveYes);
    ASSERT_TRUE(yes && yes->isVisible() && yes->isEnabled());
    ui_events::Click(yes, yes->rect().center());
    ASSERT_EQ(user_->saveDialogs, 1);
    const std::string savedPath = platform::JoinPath(folder_, "bounds.csv");
    DataSet saved(savedPath);
    ASSERT_TRUE(saved.m_loaded) << saved.GetReadMessage();
    const std::vector<double> savedRows = Positions(saved.Nodes());
    fileBoundaries.resize(std::min(fileBoundaries.size(), liveBoundaries.size()));
    ExpectMarksOnBoundaries(savedRows, MarkPositions(saved.Nodes()), fileBoundaries, false, "saved");

    ASSERT_FALSE(tempBytes.empty());
    const std::string tempCopy = platform::JoinPath(GetTempFolder(folder_), "tempFileBounds.csv");
    ASSERT_TRUE(platform::AtomicReplace(tempCopy, tempBytes));
    user_->fileNames = {tempCopy, "rescued.csv"};
    ClickMenu("File", ID_FILE_RESCUE_LOST_DATA);
    ASSERT_TRUE(GuiWait([&] { return user_->saveDialogs == 3 && !QApplication::activeModalWidget(); }, 30000));
    DataSet rescued(platform::JoinPath(folder_, "rescued.csv"));
    ASSERT_TRUE(rescued.m_loaded) << rescued.GetReadMessage();
    ExpectMarksOnBoundaries(Positions(rescued.Nodes()), MarkPositions(rescued.Nodes()), fileBoundaries, false,
                            "rescued");

    for (int id : {CPostRunDlg::kIdLastNo, CPostRunDlg::kIdAnotherYes}) {
        QPushButton* button = post->Button(id);
        ASSERT_TRUE(GuiWait([&] { return button->isVisible() && button->isEnabled(); }, 20000)) << id;
        ui_events::Click(button, button->rect().center());
    }
    ASSERT_TRUE(GuiWait([&] { return page_->PageWindow()->isVisible() && !page_->Switcher().SwitchPending(); }, 30000));
    user_->fileNames = {savedPath};
    ClickMenu("File", ID_FILE_OPEN_DATA_FILE);
    ASSERT_TRUE(GuiWait([&] { return page_->Run().DataFile(0) != nullptr && !QApplication::activeModalWidget(); },
                        30000));
    const DataSet& reopened = *page_->Run().DataFile(0);
    ExpectMarksOnBoundaries(Positions(reopened.Nodes()), MarkPositions(reopened.Nodes()), fileBoundaries, false,
                            "reopened");
    EXPECT_EQ(Marks().size(), MarkPositions(reopened.Nodes()).size()) << "the graph draws the file's marks";

    std::printf("[ marks    ] dead volume %.3f mm, fraction %.3f mm\n", dead, run->fraction_distance);
    std::printf("[ marks    ] live boundaries  %s\n[ marks    ] live marks       %s\n", PositionsText(liveBoundaries).c_str(),
                PositionsText(liveMarks).c_str());
    std::printf("[ marks    ] file boundaries  %s\n[ marks    ] saved marks      %s\n", PositionsText(fileBoundaries).c_str(),
                PositionsText(MarkPositions(saved.Nodes())).c_str());
    std::printf("[ marks    ] rescued marks    %s\n[ marks    ] reopened marks   %s\n",
                PositionsText(MarkPositions(rescued.Nodes())).c_str(), PositionsText(MarkPositions(reopened.Nodes())).c_str());
    std::printf("[ marks    ] first rows live %.3f saved %.3f rescued %.3f reopened %.3f\n", liveRows.front(),
                savedRows.front(), Positions(rescued.Nodes()).front(), Positions(reopened.Nodes()).front());
}
