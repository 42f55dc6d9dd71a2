// A time-based run: the station's detector alone, no controller. START
// records at once (no piston to drive), F1 (first press) or a click on STOP
// SCAN stops it while it records, and once the run has ended and been saved
// F1 starts the next.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "data/data_set.h"
#include "graph/graph.h"
#include "graph/settings_static.h"
#include "graphpage/graph_page_ids.h"
#include "graphpage/plot/graph_page_overlay.h"
#include "graphpage/plot/live_display.h"
#include "graphpage/plot/overlay_traces_dlg.h"
#include "graphpage/plot/trace_layout.h"
#include "graphpage/run/connection_watch.h"
#include "graphpage/run/scan_control.h"
#include "platform/text_file.h"
#include "shell/control_id.h"
#include "workflow/post_run_dlg.h"
#include "workflow/pre_run_dlg.h"
#include "workflow/scan_setup_dlg.h"
#include "workflow/scan_setup_page.h"
#include "tests/app/program_session.h"
#include "tests/support/scan_user.h"
#include "tests/support/text_file_edit.h"
#include "tests/support/ui_events.h"
#include "tools/station_sim/detector_cell.h"

namespace {

class TimeBasedRun : public ProgramSessionTest {
protected:
    void TearDown() override {
        ProgramSessionTest::TearDown();
        user_.reset();
    }

    bool StartDetectorOnly() {
        continueAtConnect_.start(50);
        page_ = MakeGraphPage();
        page_->SetReaderStopWaitMs(5000);
        page_->SetComPorts(0, Com(station_sim::SimDevice::Detector));
        page_->Window()->show();
        const bool ready = GuiWait(
            [&] {
                return page_->Hosts().HasSession() && modePageLeft_ && !page_->Switcher().SwitchPending() &&
                       !QApplication::activeModalWidget() && page_->PageWindow()->isVisible();
            },
            60000);
        continueAtConnect_.stop();
        return ready;
    }

    QPushButton* StartStop() { return page_->PageWindow()->ControlAs<QPushButton>(kIdStartButton); }

    // F1 with the device's cable pulled the moment the START is taken.
    void StartWithCablePulled(station_sim::SimDevice device) {
        const int index = Index(device);
        bool pulled = false;
        QTimer pull;
        QObject::connect(&pull, &QTimer::timeout, [&] {
            if (!pulled && page_->Scan().IsScanStarted()) pulled = sim_->Unplug(index);
        });
        pull.start(1);
        ASSERT_NO_FATAL_FAILURE(TypeKey(Qt::Key_F1));
        ASSERT_TRUE(GuiWait([&] { return pulled; }, 30000)) << ::testing::PrintToString(user_->boxes);
    }

    // A key as the user types it: to the control that has the focus on the page.
    void TypeKey(Qt::Key key) {
        QWidget* window = page_->PageWindow();
        window->activateWindow();
        ASSERT_TRUE(GuiWait(
            [&] {
                QWidget* focus = QApplication::focusWidget();
                return focus && (focus == window || window->isAncestorOf(focus)) && focus->isVisible() &&
                       focus->isEnabled();
            },
            10000))
            << "the page has the focus";
        QPointer<QWidget> focus = QApplication::focusWidget();
        ui_events::KeyDown(focus, key);
        if (focus) ui_events::KeyUp(focus, key);
    }

    // One run: F1 starts it; once it recorded some rows it is stopped by F1
    // or by a click on STOP SCAN, and saved as the POST-RUN question asks.
    void RecordAndStop(const std::string& name, bool stopWithF1) {
        SCOPED_TRACE(name);
        user_ = std::make_unique<ScanUser>(folder_, name, 120000);
        QPushButton* button = StartStop();
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(GuiWait([&] { return button->isVisible() && button->isEnabled() && !page_->Scan().IsBusy(); },
                            30000))
            << "START is there for the run";
        ASSERT_NO_FATAL_FAILURE(TypeKey(Qt::Key_F1));
        ASSERT_TRUE(GuiWait([&] { return page_->Hosts().IsRecording() && page_->Intake().RecordedCount() > 10; },
                            30000))
            << ::testing::PrintToString(user_->boxes);
        EXPECT_EQ(button->text(), "STOP SCAN, GO TO UPPER LIMIT");
        ASSERT_TRUE(button->isVisible());
        ASSERT_TRUE(button->isEnabled()) << "STOP can be clicked while the run records";
        if (stopWithF1) {
            // A held key's repeats do not stop it: only a first press does.
            const int before = page_->Intake().RecordedCount();
            QKeyEvent repeat(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier, QString(), true);
            QApplication::sendEvent(QApplication::focusWidget(), &repeat);
            ASSERT_TRUE(GuiWait([&] { return page_->Intake().RecordedCount() > before + 5; }, 30000));
            EXPECT_TRUE(page_->Hosts().IsRecording()) << "an auto-repeat stopped the run";
            ASSERT_NO_FATAL_FAILURE(TypeKey(Qt::Key_F1));
        } else {
            ui_events::Click(button, button->rect().center());
        }
        ASSERT_TRUE(GuiWait([&] { return user_->saveDialogs == 1 && !QApplication::activeModalWidget(); }, 60000))
            << ::testing::PrintToString(user_->boxes);
        EXPECT_FALSE(page_->Hosts().IsRecording());
        EXPECT_TRUE(page_->Scan().IsRunEnded());
        for (const std::string& box : user_->boxes) EXPECT_EQ(box.find("Error"), std::string::npos) << box;
    }

    // The walk of a new user to the GRAPH page: a time-based run has no run
    // time yet, the user types the run's values on SCAN SETUP before its NEXT.
    void WalkToTheGraphPage(const char* runTime = "00:10", const char* flow = "1.0",
                            const char* fractionVolume = "0.5") {
        sim_->SetLedResponse(true);
        user_ = std::make_unique<ScanUser>(folder_, "unused.csv", 120000);
        onWalkPage_[PAGE_SCAN_SETUP] = [=, this](FSDialog& page) {
            auto* scan = dynamic_cast<CScanSetupDlg3*>(&page);
            ASSERT_NE(scan, nullptr);
            if (onScanSetup_) {
                ASSERT_NO_FATAL_FAILURE(onScanSetup_(*scan));
            }
            using F = ScanSetupPage::Field;
            for (const auto& [field, text] : {std::pair{F::kNumber, runTime}, std::pair{F::kDistance, flow},
                                              std::pair{F::kVolume, fractionVolume},
                                              std::pair{F::kTubing, "0"}})
                ASSERT_TRUE(ui_events::TypeInto(scan->Edit(field), text));
        };
        ASSERT_TRUE(StartDetectorOnly()) << ::testing::PrintToString(user_->boxes);
        ASSERT_TRUE(page_->Run().TimeBased());
    }

    std::unique_ptr<ScanUser> user_;
    // What the user looks at on SCAN SETUP before typing the run's values.
    std::function<void(CScanSetupDlg3&)> onScanSetup_;
};

// The same station with the program's POST-RUN page after each run.
class TimeBasedRunToPostRun : public TimeBasedRun {
protected:
    void SetUp() override {
        TimeBasedRun::SetUp();
        if (HasFatalFailure()) return;
        RegisterProgramParts();  // the POST-RUN page too
    }

    QWidget* UpperLimitButton() { return page_->PageWindow()->Control(kIdUpperLimitButton); }

    // GO TO UPPER LIMIT would drive a piston this station does not have.
    void ExpectNoUpperLimit(const char* when) {
        QWidget* button = UpperLimitButton();
        ASSERT_NE(button, nullptr);
        EXPECT_FALSE(button->isVisible()) << "GO TO UPPER LIMIT is shown " << when;
    }

    // Back from POST-RUN the view stands on the ended run: RESUME TRACE (if
    // shown) brings the live readings back, and the rings take them.
    void ExpectLiveViewResumes(const char* when) {
        auto* pause = page_->PageWindow()->ControlAs<QPushButton>(kIdPauseButton);
        ASSERT_TRUE(pause && pause->isVisible() && pause->isEnabled());
        if (pause->text() == "RESUME TRACE") ui_events::Click(pause, pause->rect().center());
        const int before = page_->Display().RingIndex();
        EXPECT_TRUE(GuiWait([&] { return page_->Display().RingIndex() > before + 10; }, 10000))
            << "the live view stands still " << when;
    }

    // The live Abs A trace as the plot holds it: its points and the sample
    // number of its newest.
    struct LiveTrace {
        int points = 0;
        double lastX = -1.0;
    };
    LiveTrace LiveAbsA() {
        CGraph& graph = page_->Graph();
        const int slot = GraphSlotOfTrace(kTraceAbsA);
        LiveTrace trace;
        trace.points = graph.GetSeriesCount(slot);
        double y = 0.0;
        if (trace.points > 0) graph.GetSeriesPoint(slot, trace.points - 1, trace.lastX, y);
        return trace;
    }

    // POST-RUN's last two answers: not the last run, another identical run.
    void AnotherIdenticalRun(CPostRunDlg& post) {
        ASSERT_TRUE(AnswerPostRun(post, {CPostRunDlg::kIdLastNo, CPostRunDlg::kIdAnotherYes}));
        ASSERT_TRUE(GuiWait(
            [&] {
                QWidget* shown = page_->PageObject(PAGE_POST_RUN);
                return !(shown && shown->isVisible()) && page_->PageWindow()->isVisible() &&
                       !page_->Switcher().SwitchPending() && !QApplication::activeModalWidget();
            },
            30000));
    }
};

// Values of a saved file's header lines (the text after "key").
std::vector<std::string> LinesStartingWith(const std::string& text, const std::string& key) {
    std::vector<std::string> found;
    size_t at = 0;
    while ((at = text.find(key, at)) != std::string::npos) {
        if (at == 0 || text[at - 1] == '\n') {
            const size_t end = text.find_first_of("\r\n", at);
            found.push_back(text.substr(at, end - at));
        }
        at += key.size();
    }
    return found;
}

// The data table of a saved file: each row split at its commas, blanks trimmed.
std::vector<std::vector<std::string>> DataRows(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    const size_t columns = text.find("Time (sec)");
    if (columns == std::string::npos) return rows;
    for (size_t at = text.find('\n', columns); at != std::string::npos && at + 1 < text.size();) {
        const size_t end = text.find('\n', at + 1);
        const std::string line = text.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
        at = end;
        std::vector<std::string> fields;
        size_t from = 0;
        while (from <= line.size()) {
            size_t comma = line.find(',', from);
            if (comma == std::string::npos) comma = line.size();
            std::string field = line.substr(from, comma - from);
            while (!field.empty() && field.front() == ' ') field.erase(field.begin());
            while (!field.empty() && (field.back() == ' ' || field.back() == '\r')) field.pop_back();
            fields.push_back(field);
            from = comma + 1;
        }
        if (fields.size() > 2) rows.push_back(fields);
    }
    return rows;
}

}  // namespace

// A column run with the start a new user has ("Meniscus start"): its clock
// and its fractions start where the sample's front reaches the flow cell.
// When no front comes, the search gives up after the volume a distance run
// would search through, says so, and the run goes on from there. Either way
// a mark comes at every fraction volume, live and in the file, and the run
// ends by itself at its run time, each row at its own time.
struct FrontCase {
    const char* name;
    bool front;
};
void PrintTo(const FrontCase& c, std::ostream* out) { *out << c.name; }

class MeniscusStartColumnRun : public TimeBasedRun, public ::testing::WithParamInterface<FrontCase> {};

TEST_P(MeniscusStartColumnRun, MarksEachFractionAndEndsAtItsRunTime) {
    const FrontCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(ReplaceInTextFile(platform::JoinPath(folder_, "Users/Demo/settings.txt"),
                                              {{"ignore_meniscus 1", "ignore_meniscus 0"}}));
    // One minute at 20 ml/min: 20 ml in fractions of 1 ml.
    ASSERT_NO_FATAL_FAILURE(WalkToTheGraphPage("00:01", "20.0", "1.0"));
    user_ = std::make_unique<ScanUser>(folder_, "column.csv", 180000);
    ASSERT_NO_FATAL_FAILURE(TypeKey(Qt::Key_F1));
    ASSERT_TRUE(GuiWait([&] { return page_->Hosts().IsRecording() && page_->Intake().RecordedCount() > 20; }, 30000))
        << ::testing::PrintToString(user_->boxes);
    if (c.front) {
        // The SAMPLE counts drop at once.
        station_sim::CellContents front;
        front.kind = station_sim::CellContents::Kind::kStandard;
        front.odA = 1.0;
        sim_->SetCellContents(front);
    }
    // Nobody presses STOP: the run ends and asks where to save it.
    ASSERT_TRUE(GuiWait([&] { return user_->saveDialogs == 1 && !QApplication::activeModalWidget(); }, 150000))
        << "the run goes on past its run time; " << ::testing::PrintToString(user_->boxes);
    EXPECT_FALSE(page_->Hosts().IsRecording());

    std::string text;
    ASSERT_TRUE(platform::ReadTextFile(platform::JoinPath(folder_, "column.csv"), text));
    const std::vector<std::vector<std::string>> rows = DataRows(text);
    ASSERT_GT(rows.size(), 100u);
    std::vector<double> markVolumes;
    double lastTime = -1.0;
    int atLastTime = 0;
    for (const std::vector<std::string>& row : rows) {
        ASSERT_EQ(row.size(), 7u) << row.front();
        const std::string& mark = row[5];
        if (mark == "A") continue;  // the dead volume's row, after the run
        const double time = std::stod(row[0]);
        const double volume = std::stod(row[3]);
        // 20 ml/min: a row's time is three times its volume, whatever the row.
        EXPECT_NEAR(time, volume * 3.0, 0.01) << row[0] << ", " << row[3];
        EXPECT_GE(time, lastTime - 1e-9) << "time goes back at " << row[0];
        EXPECT_LE(time, 61.0) << "a row after the run time";
        atLastTime = time == lastTime ? atLastTime + 1 : 1;
        lastTime = time;
        if (!mark.empty() && mark != "0" && mark != "R" && mark != "M") markVolumes.push_back(volume);
    }
    EXPECT_LT(atLastTime, 10) << "rows pile up at " << lastTime << " s";
    EXPECT_GT(lastTime, 55.0) << "the run ended before its run time";
    // The search gives up once the volume above a tube's meniscus and the
    // tubing's (5.42 ml here) has flowed, and the fractions follow.
    ASSERT_GE(markVolumes.size(), 12u) << "fractions of 1 ml over 20 ml";
    // The last mark closes the run's short last stretch at its end.
    for (size_t i = 1; i + 1 < markVolumes.size(); ++i)
        EXPECT_NEAR(markVolumes[i] - markVolumes[i - 1], 1.0, 0.1) << "mark " << i + 1 << " at " << markVolumes[i];
    int notFound = 0;
    for (const std::string& box : user_->boxes) {
        if (box.find("no meniscus was found") != std::string::npos) {
            ++notFound;
            continue;
        }
        EXPECT_EQ(box.find("Error"), std::string::npos) << box;
    }
    EXPECT_EQ(notFound, c.front ? 0 : 1) << ::testing::PrintToString(user_->boxes);
}

INSTANTIATE_TEST_SUITE_P(Fronts, MeniscusStartColumnRun,
                         ::testing::Values(FrontCase{"AFrontComes", true}, FrontCase{"NoFrontComes", false}),
                         [](const ::testing::TestParamInfo<FrontCase>& info) { return info.param.name; });

TEST_F(TimeBasedRun, StopIsClickableAndTheNextRunStarts) {
    ASSERT_NO_FATAL_FAILURE(WalkToTheGraphPage());

    // The first run stopped from the keyboard, the second with the button.
    ASSERT_NO_FATAL_FAILURE(RecordAndStop("timed1.csv", true));
    ASSERT_NO_FATAL_FAILURE(RecordAndStop("timed2.csv", false));
    EXPECT_TRUE(StartStop()->isEnabled()) << "and START for a third";
    EXPECT_EQ(StartStop()->text(), "START SCAN (F1)");
    for (const char* name : {"timed1.csv", "timed2.csv"}) {
        DataSet saved(platform::JoinPath(folder_, name));
        EXPECT_GT(saved.GetNodeCount(), 5) << name << ": " << saved.GetReadMessage();
    }
}

// SCAN SETUP of a column run asks for the run time, the flow rate, the
// fraction volume and the tubing: nothing of a piston, a rotor, a tube or a
// meniscus is shown, and what is shown stands clear of each other.
TEST_F(TimeBasedRun, ScanSetupShowsTheColumnRunsFieldsOnly) {
    bool looked = false;
    onScanSetup_ = [&](CScanSetupDlg3& scan) {
        looked = true;
        using Dlg = CScanSetupDlg3;
        auto shownById = [&](int id) {
            for (QWidget* w : scan.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                if (shell::ControlId(*w) == id && w->isVisible()) return true;
            return false;
        };
        auto label = [&](const char* text) -> QLabel* {
            for (QLabel* l : scan.findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
                if (l->text() == text && l->isVisible()) return l;
            return nullptr;
        };
        for (int id : {Dlg::kIdPistonSpeed, Dlg::kIdSamplesPerMm, Dlg::kIdStartRecording, Dlg::kIdMaxVolume,
                       Dlg::kIdRotor, Dlg::kIdRecoverDeadVolume, Dlg::kIdReset, Dlg::kIdResetAll, Dlg::kIdStart,
                       Dlg::kIdStop, Dlg::kIdMeasureMaxDist})
            EXPECT_FALSE(shownById(id)) << "control " << id << " is shown";
        for (const char* text : {"Piston Speed", "mm/sec", "Samples/mm", "Start recording data when",
                                 "Max. vol./fraction", "Fractionate by:", "Select one of the three modes",
                                 "Recover the dead volume in an additional fraction.", "Start", "Stop",
                                 "Less Than Full Stroke Run"})
            EXPECT_EQ(label(text), nullptr) << "\"" << text << "\" is shown";
        EXPECT_EQ(scan.Slider(), nullptr) << "a tube's range slider";
        for (QWidget* w : scan.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (!w->isVisible()) continue;
            auto* edit = qobject_cast<QLineEdit*>(w);
            auto* text = qobject_cast<QLabel*>(w);
            const QString shown = edit ? edit->text() : text ? text->text() : QString();
            EXPECT_FALSE(shown.contains("SW") || shown.contains("Rotor")) << shown.toStdString();
        }

        // The column run's fields, the three of the run in a row under their labels.
        using F = ScanSetupPage::Field;
        for (F field : {F::kNumber, F::kDistance, F::kVolume, F::kTubing})
            EXPECT_TRUE(scan.Edit(field)->isVisible()) << field;
        QLabel* runTime = label("Run time (HH:MM)");
        QLabel* flow = label("Flow rate");
        QLabel* volume = label("Fraction volume");
        ASSERT_TRUE(runTime && flow && volume && label("ml/min") && label("Length of Tubing") && label("Mode"));
        const std::pair<QLabel*, F> row[] = {{runTime, F::kNumber}, {flow, F::kDistance}, {volume, F::kVolume}};
        for (const auto& [caption, field] : row) {
            const QRect edit = scan.Edit(field)->geometry();
            EXPECT_EQ(edit.top(), scan.Edit(F::kNumber)->geometry().top()) << field << " stands out of the row";
            EXPECT_LE(caption->geometry().bottom(), edit.top()) << field << " is not under its label";
            EXPECT_LT(std::abs(caption->geometry().left() - edit.left()), edit.width()) << field;
        }
        EXPECT_LT(runTime->geometry().right(), flow->geometry().left());
        EXPECT_LT(flow->geometry().right(), volume->geometry().left());
        // Nothing shown covers another shown control or the navigation bar.
        std::vector<QWidget*> shown;
        if (scan.NavButtons()) shown.push_back(scan.NavButtons());
        for (QWidget* w : scan.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            const bool control = qobject_cast<QLabel*>(w) || qobject_cast<QLineEdit*>(w) ||
                                 qobject_cast<QPushButton*>(w) || qobject_cast<QToolButton*>(w);
            auto* text = qobject_cast<QLabel*>(w);
            if (control && w->isVisible() && !(text && text->text().isEmpty())) shown.push_back(w);
        }
        for (size_t i = 0; i < shown.size(); ++i)
            for (size_t j = i + 1; j < shown.size(); ++j)
                EXPECT_FALSE(shown[i]->geometry().intersects(shown[j]->geometry()))
                    << shown[i]->metaObject()->className() << " " << shell::ControlId(*shown[i]) << " and "
                    << shown[j]->metaObject()->className() << " " << shell::ControlId(*shown[j]) << " overlap";
    };
    ASSERT_NO_FATAL_FAILURE(WalkToTheGraphPage());
    EXPECT_TRUE(looked);
}

// The station's controller cable pulled at START of a time-based run: the
// run goes without the controller and never moves its piston, so nothing is
// halted, nothing goes home and no box claims either. The run records on
// and is saved whole; the cable back, the piston stands where it stood
// before START, and the next run is saved whole too.
TEST_F(TimeBasedRun, AControllerPulledAtStartLeavesThePistonAndTheRunAlone) {
    ASSERT_NO_FATAL_FAILURE(WalkToTheGraphPage());
    const int controller = Index(station_sim::SimDevice::Controller);
    const int standing = sim_->Controller().pistonPos;
    user_ = std::make_unique<ScanUser>(folder_, "pulled.csv", 120000);
    ASSERT_NO_FATAL_FAILURE(StartWithCablePulled(station_sim::SimDevice::Controller));
    ASSERT_TRUE(GuiWait([&] { return page_->Hosts().IsRecording() && page_->Intake().RecordedCount() > 40; }, 30000))
        << ::testing::PrintToString(user_->boxes);
    for (const std::string& box : user_->boxes) {
        EXPECT_EQ(box.find("upper limit"), std::string::npos) << box;
        EXPECT_EQ(box.find("stopped"), std::string::npos) << box;
    }
    EXPECT_EQ(sim_->Controller().pistonPos, standing);
    QPushButton* stop = StartStop();
    ASSERT_TRUE(stop && stop->isVisible() && stop->isEnabled());
    ui_events::Click(stop, stop->rect().center());
    ASSERT_TRUE(GuiWait([&] { return user_->saveDialogs == 1 && !QApplication::activeModalWidget(); }, 60000))
        << ::testing::PrintToString(user_->boxes);
    const std::vector<std::string> boxesOfTheRun = user_->boxes;
    for (const std::string& box : boxesOfTheRun) EXPECT_EQ(box.find("Error"), std::string::npos) << box;

    ASSERT_TRUE(sim_->Replug(controller));
    platform::PumpEvents(3000);
    EXPECT_EQ(sim_->Controller().pistonPos, standing) << "the piston moved after the replug";
    EXPECT_EQ(sim_->Controller().pistonSpeed, 0);
    DataSet pulledRun(platform::JoinPath(folder_, "pulled.csv"));
    EXPECT_GT(pulledRun.GetNodeCount(), 30) << pulledRun.GetReadMessage();
    ASSERT_NO_FATAL_FAILURE(RecordAndStop("next.csv", false));
    DataSet next(platform::JoinPath(folder_, "next.csv"));
    EXPECT_GT(next.GetNodeCount(), 5) << next.GetReadMessage();
    EXPECT_EQ(sim_->Controller().pistonPos, standing);
}

// A column run from the MODE page to its saved file, with the program's
// POST-RUN page: MODE asks for the column (the FPLC/LC panel), not the
// rotor's gradient; a detector pulled at START records nothing and offers
// nothing to save; a whole run's file carries the column and ends on its
// last row once; and no GO TO UPPER LIMIT comes back after either run.
TEST_F(TimeBasedRunToPostRun, TheColumnRunFromModeToItsSavedFile) {
    bool modeSeen = false;
    onModePage_ = [&](CSummaryInfoDlg& mode) {
        modeSeen = true;
        auto* title = mode.ControlAs<QLabel>(1673);
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->text().toStdString(), "FPLC/LC");
        auto* gradient = mode.ControlAs<QLineEdit>(1087);
        ASSERT_NE(gradient, nullptr);
        EXPECT_FALSE(gradient->isVisible()) << "the rotor's gradient is asked for";
        // The walk typed the column size, volume and temperature; the user
        // adds the matrix and the eluants.
        for (const auto& [id, text] : {std::pair{1085, "Superose 6"}, std::pair{1088, "PBS"}, std::pair{1090, "NaCl"}}) {
            auto* edit = mode.ControlAs<QLineEdit>(id);
            ASSERT_TRUE(edit && ui_events::TypeInto(edit, text)) << id;
        }
    };
    ASSERT_NO_FATAL_FAILURE(WalkToTheGraphPage());
    EXPECT_TRUE(modeSeen);
    for (const std::string& box : user_->boxes) EXPECT_EQ(box.find("gradient"), std::string::npos) << box;
    ExpectNoUpperLimit("before a run");

    // The detector's cable pulled as START is taken.
    user_ = std::make_unique<ScanUser>(folder_, "nothing.csv", 120000);
    ASSERT_NO_FATAL_FAILURE(StartWithCablePulled(station_sim::SimDevice::Detector));
    ASSERT_TRUE(GuiWait(
        [&] {
            QWidget* post = page_->PageObject(PAGE_POST_RUN);
            return user_->BoxesStartingWith("Error: Error, lost the connection") > 0 && !page_->Scan().IsBusy() &&
                   !page_->Scan().IsScanStarted() && !QApplication::activeModalWidget() &&
                   (page_->PageWindow()->isVisible() || (post && post->isVisible()));
        },
        60000))
        << ::testing::PrintToString(user_->boxes);
    platform::PumpEvents(1000);
    int lossBoxes = 0;
    for (const std::string& box : user_->boxes) {
        if (box.rfind("Error: Error, lost the connection", 0) != 0) continue;
        ++lossBoxes;
        EXPECT_NE(box.find("The run did not start."), std::string::npos) << box;
        EXPECT_EQ(box.find("kept"), std::string::npos) << box;
    }
    EXPECT_EQ(lossBoxes, 1) << ::testing::PrintToString(user_->boxes);
    // Nothing to save: POST-RUN, where it comes, asks the second question first.
    auto* post = dynamic_cast<CPostRunDlg*>(page_->PageObject(PAGE_POST_RUN));
    if (post && post->isVisible()) {
        EXPECT_FALSE(post->Button(CPostRunDlg::kIdSaveYes)->isEnabled()) << "an empty run is offered for saving";
        EXPECT_TRUE(post->Button(CPostRunDlg::kIdLastNo)->isEnabled());
        ASSERT_NO_FATAL_FAILURE(AnotherIdenticalRun(*post));
    }
    EXPECT_EQ(user_->saveDialogs, 0);
    ExpectNoUpperLimit("after the START the pull cut");

    // The cable back: a whole run, stopped and saved.
    ASSERT_TRUE(sim_->Replug(Index(station_sim::SimDevice::Detector)));
    ASSERT_TRUE(GuiWait(
        [&] {
            return page_->Connection()->IsConnected() && page_->Hosts().IsDeviceReaderRunning() &&
                   !QApplication::activeModalWidget() && !page_->Scan().IsBusy();
        },
        60000))
        << ::testing::PrintToString(user_->boxes);
    ExpectLiveViewResumes("with the detector back");
    user_ = std::make_unique<ScanUser>(folder_, "column.csv", 120000);
    ASSERT_NO_FATAL_FAILURE(TypeKey(Qt::Key_F1));
    ASSERT_TRUE(GuiWait([&] { return page_->Hosts().IsRecording() && page_->Intake().RecordedCount() > 20; }, 30000))
        << ::testing::PrintToString(user_->boxes);
    // The readouts describe the column run: no rotor gradient among them.
    auto* summary = dynamic_cast<CSettingsStatic*>(page_->PageWindow()->Control(kIdSettingsSummary));
    ASSERT_TRUE(summary && summary->isVisible());
    for (int c = 0; c < 3; ++c)
        for (const std::string& line : summary->Column(c)) EXPECT_EQ(line.rfind("Gradient", 0), std::string::npos) << line;
    QPushButton* stop = StartStop();
    ASSERT_TRUE(stop && stop->isVisible() && stop->isEnabled());
    ui_events::Click(stop, stop->rect().center());
    post = WaitForPostRun(60000);
    ASSERT_NE(post, nullptr) << ::testing::PrintToString(user_->boxes);
    ASSERT_TRUE(post->Button(CPostRunDlg::kIdSaveYes)->isEnabled());
    ASSERT_TRUE(AnswerPostRun(*post, {CPostRunDlg::kIdSaveYes}));
    const std::string saved = platform::JoinPath(folder_, "column.csv");
    ASSERT_TRUE(GuiWait([&] { return platform::FileExists(saved) && !QApplication::activeModalWidget(); }, 30000))
        << ::testing::PrintToString(user_->boxes);
    ASSERT_NO_FATAL_FAILURE(AnotherIdenticalRun(*post));
    ExpectNoUpperLimit("after the run");
    // RESUME TRACE brings the live view back, not the piston's button.
    auto* resume = page_->PageWindow()->ControlAs<QPushButton>(kIdPauseButton);
    ASSERT_TRUE(resume && resume->isVisible() && resume->isEnabled());
    if (resume->text() == "RESUME TRACE") {
        ExpectLiveViewResumes("after the saved run");
        ExpectNoUpperLimit("after RESUME TRACE");
    }

    std::string text;
    ASSERT_TRUE(platform::ReadTextFile(saved, text));
    const std::pair<const char*, const char*> column[] = {
        {"Column size:", "Column size: 10.0 x 40.0"},
        {"Run temperature:", "Run temperature: 4.0 deg C"},
        {"Column matrix:", "Column matrix: Superose 6"},
        {"Sample volume:", "Sample volume: 0.50 ml"},
        {"Eluant:", "Eluant: PBS (if gradient) to NaCl"},
    };
    const size_t block = text.find("*** FPLC / LC ***");
    ASSERT_NE(block, std::string::npos);
    for (const auto& [key, line] : column)
        EXPECT_EQ(LinesStartingWith(text, key), std::vector<std::string>{line}) << key;
    // The rows: each once, the last one too.
    const std::vector<std::vector<std::string>> rows = DataRows(text);
    ASSERT_GT(rows.size(), 20u);
    EXPECT_NE(rows[rows.size() - 1], rows[rows.size() - 2]) << "the last row is written twice";
    EXPECT_GT(std::stod(rows[rows.size() - 1][0]), std::stod(rows[rows.size() - 2][0])) << "the last row's time";
}

// Back on the GRAPH page for another identical run, RESUME TRACE shows the
// live view a fresh page shows: the readings taken since, from sample 0,
// not the ended run's trace with the new readings drawn on after it.
// REFRESH (F4) empties the view on this station too (the detector, no
// controller) before the run.
TEST_F(TimeBasedRunToPostRun, ResumeTraceAndRefreshShowTheLiveViewFromItsStart) {
    ASSERT_NO_FATAL_FAILURE(WalkToTheGraphPage());
    // Readings for a while, then F4.
    ASSERT_TRUE(GuiWait([&] { return LiveAbsA().points > 20; }, 30000));
    const LiveTrace before = LiveAbsA();
    ASSERT_NO_FATAL_FAILURE(TypeKey(Qt::Key_F4));
    EXPECT_TRUE(GuiWait([&] { return LiveAbsA().points < before.points; }, 5000)) << "REFRESH left the trace drawn";
    EXPECT_TRUE(GuiWait([&] { return LiveAbsA().points >= 3; }, 15000)) << "the live view goes on after REFRESH";
    EXPECT_LT(LiveAbsA().lastX, before.lastX + 3);

    user_ = std::make_unique<ScanUser>(folder_, "first.csv", 120000);
    ASSERT_NO_FATAL_FAILURE(TypeKey(Qt::Key_F1));
    ASSERT_TRUE(GuiWait([&] { return page_->Hosts().IsRecording() && page_->Intake().RecordedCount() > 60; }, 60000))
        << ::testing::PrintToString(user_->boxes);
    QPushButton* stop = StartStop();
    ASSERT_TRUE(stop && stop->isVisible() && stop->isEnabled());
    ui_events::Click(stop, stop->rect().center());
    CPostRunDlg* post = WaitForPostRun(60000);
    ASSERT_NE(post, nullptr) << ::testing::PrintToString(user_->boxes);
    ASSERT_TRUE(AnswerPostRun(*post, {CPostRunDlg::kIdSaveYes}));
    ASSERT_TRUE(GuiWait(
        [&] { return platform::FileExists(platform::JoinPath(folder_, "first.csv")) && !QApplication::activeModalWidget(); },
        30000))
        << ::testing::PrintToString(user_->boxes);
    ASSERT_NO_FATAL_FAILURE(AnotherIdenticalRun(*post));

    auto* resume = page_->PageWindow()->ControlAs<QPushButton>(kIdPauseButton);
    ASSERT_TRUE(resume && resume->isVisible() && resume->isEnabled());
    ASSERT_EQ(resume->text(), "RESUME TRACE");
    const LiveTrace ended = LiveAbsA();
    ASSERT_GT(ended.points, 60) << "the ended run is drawn";
    ui_events::Click(resume, resume->rect().center());
    // The first picture with new readings holds only those.
    LiveTrace shown;
    EXPECT_TRUE(GuiWait(
        [&] {
            shown = LiveAbsA();
            return shown.points >= 3 && shown.points < ended.points;
        },
        15000))
        << "after RESUME TRACE the plot holds " << shown.points << " points up to sample " << shown.lastX
        << "; the ended run had " << ended.points;
    EXPECT_LT(shown.lastX, ended.points) << "the new readings are drawn after the ended run's";
}

// A stored run laid over the live view stays through the runs after it:
// the CURRENT/OVERLAY panel names the run that records, the second run of
// an identical pair as the first, never the recording's temp file.
TEST_F(TimeBasedRunToPostRun, TheOverlayPanelNamesEachRunItLiesOver) {
    onWalkPage_[PAGE_PRE_RUN] = [](FSDialog& page) {
        QLineEdit* box = dynamic_cast<CPreRunDlg&>(page).RunNameBox();
        ui_events::Click(box, box->rect().center());
        ui_events::Type(box, "columnA");
    };
    ASSERT_NO_FATAL_FAILURE(WalkToTheGraphPage());
    const std::string stored = platform::JoinPath(folder_, "stored_column.csv");
    ASSERT_TRUE(platform::CopyFile(std::string(FIXTURES_DIR) + "/data/layout09_time_single_od.csv", stored, true));
    user_ = std::make_unique<ScanUser>(folder_, "first.csv", 120000);
    user_->fileNames.push_back(stored);
    auto* overlayButton = page_->PageWindow()->ControlAs<QPushButton>(kIdOverlayGraph);
    ASSERT_TRUE(overlayButton && overlayButton->isVisible() && overlayButton->isEnabled());
    ui_events::Click(overlayButton, overlayButton->rect().center());
    ASSERT_TRUE(GuiWait([&] { return page_->Overlay().HasOverlay() && !QApplication::activeModalWidget(); }, 10000))
        << ::testing::PrintToString(user_->boxes);

    // name: what the panel names while the run records.
    auto recordAndSave = [&](const std::string& file, std::string& name) {
        ASSERT_NO_FATAL_FAILURE(TypeKey(Qt::Key_F1));
        ASSERT_TRUE(GuiWait([&] { return page_->Hosts().IsRecording() && page_->Intake().RecordedCount() > 10; }, 60000))
            << ::testing::PrintToString(user_->boxes);
        platform::PumpEvents(200);
        COverlayTracesDlg* panel = page_->Overlay().Panel();
        ASSERT_TRUE(panel && panel->isVisible()) << "the overlay lies over the run";
        name = panel->CurrentName()->text().toStdString();
        QPushButton* stop = StartStop();
        ASSERT_TRUE(stop && stop->isVisible() && stop->isEnabled());
        ui_events::Click(stop, stop->rect().center());
        CPostRunDlg* post = WaitForPostRun(60000);
        ASSERT_NE(post, nullptr) << ::testing::PrintToString(user_->boxes);
        user_->fileNames.push_back(file);
        ASSERT_TRUE(AnswerPostRun(*post, {CPostRunDlg::kIdSaveYes}));
        ASSERT_TRUE(GuiWait(
            [&] { return platform::FileExists(platform::JoinPath(folder_, file)) && !QApplication::activeModalWidget(); },
            30000))
            << ::testing::PrintToString(user_->boxes);
        ASSERT_NO_FATAL_FAILURE(AnotherIdenticalRun(*post));
    };
    std::string first, second;
    ASSERT_NO_FATAL_FAILURE(recordAndSave("first.csv", first));
    ASSERT_TRUE(page_->Overlay().HasOverlay()) << "the run's end keeps the overlay";
    ASSERT_NO_FATAL_FAILURE(recordAndSave("second.csv", second));
    EXPECT_EQ(first, "columnA");
    EXPECT_EQ(second, first) << "the identical run is named as the first";
}
