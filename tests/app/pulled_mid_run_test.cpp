// The controller's cable pulled in the middle of a run and plugged back in
// a few seconds later, in the program as app/ builds it (POST-RUN page
// included) against the simulated station: once the boxes are answered
// POST-RUN offers "1. Save Run" for the rows recorded, the saved file holds
// every one of them, and with the controller back the piston returns to its
// upper limit. Pictures of the POST-RUN and GRAPH pages go to the test output
// folder.
// Besides: a pull while the page is idle after a run, and one while the
// piston heads for the top of the tube.
#include <QApplication>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "data/data_set.h"
#include "data/recording.h"
#include "graphpage/run/connection_watch.h"
#include "graphpage/run_state.h"
#include "instrument/controller_packet.h"
#include "instrument/fraction_tracker.h"
#include "shell/big_msg_box_dlg.h"
#include "shell/control_id.h"
#include "shell/filedata.h"
#include "platform/file_system.h"
#include "platform/text_file.h"
#include "tests/app/program_session.h"
#include "tests/support/scan_user.h"
#include "tests/support/text_file_edit.h"
#include "tests/support/ui_events.h"
#include "workflow/air_rinse_dlg.h"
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

    // START, then the controller's cable pulled once the run has recorded a while.
    void PullMidRun(int controller, const std::vector<std::string>& boxes) {
        PressKey(Qt::Key_F1);
        ASSERT_TRUE(
            GuiWait([&] { return page_->Hosts().IsRecording() && page_->Intake().RecordedCount() > 30; }, 90000))
            << ::testing::PrintToString(boxes);
        ASSERT_TRUE(sim_->Unplug(controller));
    }

    // After the replug: connected, the piston home at its upper limit and the page quiet.
    bool BackHomeAfterReplug() {
        if (!GuiWait([&] { return page_->Connection()->IsConnected(); }, 30000)) return false;
        return GuiWait(
            [&] {
                return sim_->Controller().atUpperLimit && sim_->Controller().pistonSpeed == 0 &&
                       !page_->Scan().IsBusy() && !QApplication::activeModalWidget();
            },
            60000);
    }

    // The GRAPH page idle at home after a cut run: START, STOP by mouse,
    // and POST-RUN's YES save the next run as fileName (the user's next
    // file name); its rows in the saved file, -1 when it was not saved.
    // save false: POST-RUN offers the save and NO keeps the rows in TEMP
    // (the recording's rows are returned). stopAfterRows 0: no STOP, the
    // run goes to its end.
    // START, and the controller's cable pulled while the piston heads down
    // for the tube (START waits on the devices within the key's handling: a
    // timer pulls it). False when the moment never came.
    bool StartAndPullInTheApproach(int controller) {
        bool pulled = false;
        QTimer pull;
        QObject::connect(&pull, &QTimer::timeout, [&] {
            if (pulled || !page_->Scan().IsApproaching() || sim_->Controller().pistonSpeed <= 0) return;
            pulled = sim_->Unplug(controller);
        });
        pull.start(20);
        PressKey(Qt::Key_F1);
        return GuiWait([&] { return pulled; }, 60000);
    }

    int SaveTheNextRun(ScanUser& user, const std::string& fileName, bool save = true, int stopAfterRows = 20) {
        auto quiet = [&] {
            QWidget* post = page_->PageObject(PAGE_POST_RUN);
            return page_->PageWindow()->isVisible() && !(post && post->isVisible()) &&
                   !QApplication::activeModalWidget() && !page_->Scan().IsBusy() && !page_->Scan().IsScanStarted() &&
                   page_->Connection()->IsConnected() && sim_->Controller().pistonSpeed == 0;
        };
        // Quiet for a while: a return home posted by POST-RUN comes first.
        bool settled = GuiWait(quiet, 90000);
        platform::PumpEvents(1000);
        settled = settled && GuiWait(quiet, 90000);
        EXPECT_TRUE(settled) << ::testing::PrintToString(user.boxes);
        if (!settled) return -1;
        PressKey(Qt::Key_F1);
        const bool recording = GuiWait(
            [&] {
                return page_->Hosts().IsRecording() &&
                       page_->Intake().RecordedCount() > std::max(stopAfterRows, 1);
            },
            90000);
        EXPECT_TRUE(recording) << ::testing::PrintToString(user.boxes);
        if (!recording) return -1;
        if (stopAfterRows > 0) {
            auto* stop = page_->PageWindow()->ControlAs<QPushButton>(kIdStartButton);
            EXPECT_TRUE(stop && stop->isVisible() && stop->isEnabled());
            if (!stop) return -1;
            ui_events::Click(stop, stop->rect().center());
        }
        CPostRunDlg* post = WaitForPostRun(120000);
        EXPECT_NE(post, nullptr) << ::testing::PrintToString(user.boxes);
        if (!post) return -1;
        QPushButton* yes = post->Button(CPostRunDlg::kIdSaveYes);
        EXPECT_TRUE(yes->isVisible() && yes->isEnabled());
        if (!save) {
            auto session = page_->Hosts().GetSession();
            const int rows = session ? static_cast<int>(session->GetRecording().GetRowCount()) : -1;
            QPushButton* no = post->Button(CPostRunDlg::kIdSaveNo);
            ui_events::Click(no, no->rect().center());
            return rows;
        }
        user.fileNames = {fileName};
        ui_events::Click(yes, yes->rect().center());
        const std::string saved = platform::JoinPath(folder_, fileName);
        const bool written = GuiWait(
            [&] { return platform::FileExists(saved) && !QApplication::activeModalWidget(); }, 30000);
        EXPECT_TRUE(written) << ::testing::PrintToString(user.boxes);
        return written ? RowsOf(saved) : -1;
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
    ASSERT_NO_FATAL_FAILURE(PullMidRun(controller, user.boxes));
    // The run ends on the loss; POST-RUN comes once its box is answered.
    CPostRunDlg* post = WaitForPostRun(60000);
    ASSERT_TRUE(post) << ::testing::PrintToString(user.boxes);
    platform::PumpEvents(3000);
    EXPECT_GT(sim_->Controller().pistonSpeed, 0) << "the piston goes on without its link";
    // No position read from a link that has gone.
    auto* line = page_->PageWindow()->ControlAs<QLabel>(kIdPositionText);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text().toStdString(), "Position unknown: the ZUR is not connected");
    ASSERT_TRUE(sim_->Replug(controller));
    // Back: halted, then home to the upper limit.
    EXPECT_TRUE(BackHomeAfterReplug())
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
    // Both boxes say what the piston does: halted at the replug, then home.
    int sayHome = 0;
    for (const std::string& box : user.boxes)
        sayHome += box.find("returns to its upper limit") != std::string::npos ? 1 : 0;
    EXPECT_EQ(sayHome, 2) << ::testing::PrintToString(user.boxes);
    EXPECT_EQ(user.BoxesStartingWith("Warning: The Zurizidodozi ZUR answers again"), 1)
        << ::testing::PrintToString(user.boxes);
}

// With the cleaning routine chosen, the air/rinse steps the pull held back
// wait for POST-RUN's questions: the piston goes home as soon as the
// controller answers, but no routine window comes over the page while the
// user answers it; the routine runs once the GRAPH page is back.
TEST_F(PulledMidRun, AirRinseStepsWaitUntilPostRunIsAnswered) {
    {
        filedata demo(platform::JoinPath(folder_, "Users/Demo/settings.txt"));
        demo.SetInt("[user_settings]", "auto_select_cleaning", 1);
        demo.SetString("[user_settings]", "air_rinse_before_run", "R1P1A2");
        demo.SetInt("[user_settings]", "air_rinse_br_disable", 0);
    }
    ScanUser user(folder_, "pulled.csv", 120000);
    // Every routine window that shows, and whether POST-RUN stood under it.
    int routines = 0, routinesOverPostRun = 0;
    QPointer<QWidget> lastRoutine;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* routine = dynamic_cast<CAirRinseDlg*>(QApplication::activeModalWidget());
        if (!routine || routine == lastRoutine) return;
        lastRoutine = routine;
        ++routines;
        QWidget* post = page_->PageObject(PAGE_POST_RUN);
        if (post && post->isVisible()) ++routinesOverPostRun;
    });
    watch.start(10);
    ASSERT_TRUE(StartProgram()) << ::testing::PrintToString(user.boxes);
    const int controller = Index(SimDevice::Controller);
    ASSERT_NO_FATAL_FAILURE(PullMidRun(controller, user.boxes));
    CPostRunDlg* post = WaitForPostRun(60000);
    ASSERT_TRUE(post) << ::testing::PrintToString(user.boxes);
    const size_t valvesBefore = sim_->Controller().valves.size();
    ASSERT_TRUE(sim_->Replug(controller));
    EXPECT_TRUE(BackHomeAfterReplug())
        << "the piston was left at " << sim_->Controller().pistonPos << "; " << ::testing::PrintToString(user.boxes);
    // The user reads the questions a while.
    platform::PumpEvents(3000);
    EXPECT_EQ(routines, 0) << "a routine came over POST-RUN";
    EXPECT_EQ(sim_->Controller().valves.size(), valvesBefore);

    // 1. Save Run: YES; 2. last run: NO; 3. another identical run: YES.
    post = dynamic_cast<CPostRunDlg*>(page_->PageObject(PAGE_POST_RUN));
    ASSERT_TRUE(post && post->isVisible());
    ASSERT_TRUE(post->Button(CPostRunDlg::kIdSaveYes)->isEnabled());
    ui_events::Click(post->Button(CPostRunDlg::kIdSaveYes), post->Button(CPostRunDlg::kIdSaveYes)->rect().center());
    ASSERT_TRUE(GuiWait([&] { return post->Button(CPostRunDlg::kIdLastNo)->isEnabled(); }, 30000))
        << ::testing::PrintToString(user.boxes);
    ui_events::Click(post->Button(CPostRunDlg::kIdLastNo), post->Button(CPostRunDlg::kIdLastNo)->rect().center());
    ASSERT_TRUE(GuiWait([&] { return post->Button(CPostRunDlg::kIdAnotherYes)->isEnabled(); }, 30000));
    EXPECT_EQ(routines, 0) << "a routine came over POST-RUN";
    ui_events::Click(post->Button(CPostRunDlg::kIdAnotherYes),
                     post->Button(CPostRunDlg::kIdAnotherYes)->rect().center());

    // Back on the GRAPH page: the routine runs there.
    EXPECT_TRUE(GuiWait([&] { return routines > 0 && !QApplication::activeModalWidget() && !page_->Scan().IsBusy(); },
                        60000))
        << ::testing::PrintToString(user.boxes);
    EXPECT_EQ(routinesOverPostRun, 0);
    std::vector<std::pair<int, uint32_t>> steps;  // key, ms
    const station_sim::ControllerRecord record = sim_->Controller();
    for (size_t i = valvesBefore; i < record.valves.size(); ++i)
        steps.emplace_back(record.valves[i].key, record.valves[i].durationMs);
    const std::vector<std::pair<int, uint32_t>> cleaning = {{instrument::KEY_7, 1000}, {instrument::KEY_6, 2000}};
    EXPECT_EQ(steps, cleaning) << "the before-run routine ran once";
    EXPECT_TRUE(page_->PageWindow()->isVisible());
}

// The controller plugged back in while the loss box is still up: once it
// answers, the loss box closes by itself and the position line tells where
// the piston stands (it went on after the pull until it was halted), not
// where it was when the link went.
TEST_F(PulledMidRun, PositionLineShowsTheControllersPositionAfterAReplugBehindTheBox) {
    ASSERT_TRUE(StartProgram());
    const int controller = Index(SimDevice::Controller);
    PressKey(Qt::Key_F1);
    ASSERT_TRUE(GuiWait([&] { return page_->Hosts().IsRecording() && page_->Intake().RecordedCount() > 20; }, 90000));
    auto* line = page_->PageWindow()->ControlAs<QLabel>(kIdPositionText);
    ASSERT_NE(line, nullptr);
    auto shown = [&]() -> std::optional<double> {
        double mm = 0;
        if (std::sscanf(line->text().toLatin1().constData(), "Position %lf mm", &mm) != 1) return std::nullopt;
        return mm;
    };
    // The line as it moves on, and the piston then.
    const QString before = line->text();
    ASSERT_TRUE(GuiWait([&] { return line->text() != before && shown(); }, 5000)) << line->text().toStdString();
    const double shownAtPull = *shown();
    const int pistonAtPull = sim_->Controller().pistonPos;
    ASSERT_GT(sim_->Controller().pistonSpeed, 0);
    ASSERT_TRUE(sim_->Unplug(controller));

    // The user leaves the loss box up; the cable goes back in behind it.
    enum { kWaitBox, kWaitTravel, kWaitBack, kRead, kDone } stage = kWaitBox;
    QElapsedTimer since;
    std::optional<double> shownBack;
    int pistonBack = 0;
    bool lossBoxClosed = false;
    QElapsedTimer clock;
    clock.start();
    int stuckAt = -1;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        auto* box = qobject_cast<CBigMsgBoxDlg*>(QApplication::activeModalWidget());
        // The test's waits are held while the box is up: it gives up itself.
        if (stage != kDone && clock.elapsed() > 60000) {
            stuckAt = stage;
            stage = kDone;
        }
        switch (stage) {
        case kWaitBox:
            if (box && box->m_text.rfind("Error, lost the connection", 0) == 0) {
                since.start();
                stage = kWaitTravel;
            }
            return;
        case kWaitTravel:
            // The piston goes on without its link (the simulator moves it
            // on by the time it was out as the cable goes back in).
            if (since.elapsed() < 2000) return;
            sim_->Replug(controller);
            stage = kWaitBack;
            return;
        case kWaitBack:
            if (!page_->Connection()->IsConnected() || sim_->Controller().pistonSpeed != 0) return;
            since.start();
            stage = kRead;
            return;
        case kRead:
            // The line settles within a few checks of the watch.
            if (since.elapsed() < 4000) return;
            shownBack = shown();
            pistonBack = sim_->Controller().pistonPos;
            lossBoxClosed = !(box && box->m_text.rfind("Error, lost the connection", 0) == 0);
            stage = kDone;
            return;
        case kDone:
            if (box) box->FirstButton()->click();
            return;
        }
    });
    user.start(20);
    ASSERT_TRUE(GuiWait([&] { return stage == kDone; }, 90000)) << int(stage);
    ASSERT_EQ(stuckAt, -1) << "connected " << page_->Connection()->IsConnected() << ", piston "
                           << sim_->Controller().pistonPos << " speed " << sim_->Controller().pistonSpeed << ", line "
                           << line->text().toStdString();
    EXPECT_TRUE(lossBoxClosed) << "the loss box stayed up after the controller answered";
    EXPECT_GT(pistonBack - pistonAtPull, 200) << "the piston went on after the pull";
    ASSERT_TRUE(shownBack.has_value()) << line->text().toStdString();
    EXPECT_NEAR(*shownBack - shownAtPull, (pistonBack - pistonAtPull) / 100.0, 0.5)
        << "shown " << *shownBack << " mm, at the pull " << shownAtPull << " mm";
}

namespace {

// The saved file's rows: positions, and each numbered or lettered mark.
struct SavedMarks {
    std::vector<double> rows;
    std::vector<DataSetNode> marks;
};
SavedMarks ReadSavedMarks(const std::string& path) {
    SavedMarks saved;
    const DataSet data(path);
    EXPECT_TRUE(data.m_loaded) << data.GetReadMessage();
    for (const DataSetNode& n : data.Nodes()) {
        saved.rows.push_back(n.sample[kSlotPosition]);
        if (n.fraction != -1) saved.marks.push_back(n);
    }
    return saved;
}

// YES at "1. Save Run", then the saved file's rows and marks; no row of it
// is an air/rinse ("A") row.
SavedMarks SaveWithoutAirRows(CPostRunDlg& post, const std::string& saved, const std::vector<std::string>& boxes) {
    QPushButton* yes = post.Button(CPostRunDlg::kIdSaveYes);
    ui_events::Click(yes, yes->rect().center());
    const bool written =
        platform::PumpEvents(30000, [&] { return platform::FileExists(saved) && !QApplication::activeModalWidget(); });
    EXPECT_TRUE(written) << ::testing::PrintToString(boxes);
    const SavedMarks file = ReadSavedMarks(saved);
    for (const DataSetNode& mark : file.marks) EXPECT_NE(mark.fraction, -3) << "an \"A\" row";
    std::string text;
    EXPECT_TRUE(platform::ReadTextFile(saved, text));
    EXPECT_EQ(text.find(", A, "), std::string::npos);
    return file;
}

double VolumePerMmOf(const std::string& path) {
    std::string text;
    double perMm = 0.0;
    const size_t at = platform::ReadTextFile(path, text) ? text.find("Volume displaced/mm: ") : std::string::npos;
    if (at != std::string::npos) std::sscanf(text.c_str() + at, "Volume displaced/mm: %lf", &perMm);
    return perMm;
}

}  // namespace

// After a run, the GRAPH page idle again (POST-RUN answered, nothing
// recording): a cable pulled and plugged back in. Once the controller
// answers, the position line tells where the piston stands again, without
// a START.
TEST_F(PulledMidRun, IdlePageShowsThePositionAgainAfterAReplug) {
    ScanUser user(folder_, "idle.csv", 120000);
    ASSERT_TRUE(StartProgram()) << ::testing::PrintToString(user.boxes);
    const int controller = Index(SimDevice::Controller);
    PressKey(Qt::Key_F1);
    ASSERT_TRUE(GuiWait([&] { return page_->Hosts().IsRecording() && page_->Intake().RecordedCount() > 10; }, 90000))
        << ::testing::PrintToString(user.boxes);
    ClickStop();
    CPostRunDlg* post = WaitForPostRun(90000);
    ASSERT_TRUE(post) << ::testing::PrintToString(user.boxes);
    // 1. Save Run: NO; 2. last run: NO; 3. another identical run: YES.
    ASSERT_TRUE(AnswerPostRun(*post, {CPostRunDlg::kIdSaveNo, CPostRunDlg::kIdLastNo, CPostRunDlg::kIdAnotherYes}));
    ASSERT_TRUE(GuiWait(
        [&] {
            return page_->PageWindow()->isVisible() && !post->isVisible() && !QApplication::activeModalWidget() &&
                   !page_->Scan().IsBusy() && !page_->Hosts().IsRecording() && sim_->Controller().atUpperLimit;
        },
        60000))
        << ::testing::PrintToString(user.boxes);
    auto* line = page_->PageWindow()->ControlAs<QLabel>(kIdPositionText);
    ASSERT_NE(line, nullptr);
    const std::string idle = line->text().toStdString();
    ASSERT_EQ(idle.rfind("Position ", 0), 0u) << idle;

    ASSERT_TRUE(sim_->Unplug(controller));
    ASSERT_TRUE(GuiWait([&] { return line->text().startsWith("Position unknown"); }, 10000))
        << line->text().toStdString();
    ASSERT_TRUE(GuiWait([&] { return user.BoxesStartingWith("Error: Error, lost the connection") == 1; }, 10000))
        << ::testing::PrintToString(user.boxes);
    ASSERT_TRUE(sim_->Replug(controller));
    ASSERT_TRUE(GuiWait([&] { return page_->Connection()->IsConnected() && !QApplication::activeModalWidget(); },
                        30000));
    EXPECT_TRUE(GuiWait([&] { return !line->text().startsWith("Position unknown"); }, 10000))
        << line->text().toStdString();
    // The piston has not moved: the line reads what it read before the pull.
    EXPECT_EQ(line->text().toStdString(), idle);
    page_->PageWindow()->grab().toImage().save(
        QString::fromStdString(platform::JoinPath(TEST_OUTPUT_DIR, "graph_idle_after_replug.png")));
    EXPECT_FALSE(page_->Scan().IsScanStarted());
}

// What the user sees of the GRAPH page's buttons and bar (while a run
// records, or between runs).
namespace {

struct RecordingLook {
    bool barShown = false;
    std::map<int, QRect> shown;  // control id -> geometry, of every shown button
    std::map<int, QString> captions;  // control id -> caption, of every shown and enabled button
};

RecordingLook LookWhileRecording(CTarvolinDlg& page) {
    RecordingLook look;
    FSDialog* window = page.PageWindow();
    look.barShown = window->NavButtons() && window->NavButtons()->isVisibleTo(window);
    for (QPushButton* button : window->findChildren<QPushButton*>()) {
        if (!button->isVisibleTo(window) || button->parentWidget() != window) continue;
        const int id = shell::ControlId(*button);
        if (id <= 0) continue;
        look.shown[id] = button->geometry();
        if (button->isEnabled()) look.captions[id] = button->text();
    }
    return look;
}

}  // namespace

// The cable pulled before the run's first fraction boundary: the run has
// one fraction, cut short, and the saved file names it as a STOP there
// would: a fraction number on its first row with the volume the piston
// displaced while the rows were recorded.
TEST_F(PulledMidRun, ARunPulledBeforeItsFirstBoundarySavesItsPartialFraction) {
    // Slow enough to pull before the first boundary.
    ASSERT_NO_FATAL_FAILURE(ReplaceInTextFile(platform::JoinPath(folder_, "Users/Demo/settings.txt"),
                                              {{"scanspeed 4.0", "scanspeed 0.5"}}));
    ScanUser user(folder_, "early.csv", 120000);
    ASSERT_TRUE(StartProgram()) << ::testing::PrintToString(user.boxes);
    const double dead = page_->Run().DeadVolumeDistance();
    ASSERT_GT(dead, 0.8);
    PressKey(Qt::Key_F1);
    ASSERT_TRUE(GuiWait(
        [&] {
            const std::optional<SampleRecord> last = page_->Intake().GetLastRunSample();
            return page_->Hosts().IsRecording() && last && (*last)[kSlotPosition] > 0.3;
        },
        90000))
        << ::testing::PrintToString(user.boxes);
    const int controller = Index(SimDevice::Controller);
    ASSERT_TRUE(sim_->Unplug(controller));
    ASSERT_NE(WaitForPostRun(60000), nullptr) << ::testing::PrintToString(user.boxes);
    const std::optional<SampleRecord> last = page_->Intake().GetLastRunSample();
    ASSERT_TRUE(last);
    ASSERT_LT((*last)[kSlotPosition], dead) << "the run passed its first boundary";
    ASSERT_TRUE(sim_->Replug(controller));
    ASSERT_TRUE(BackHomeAfterReplug()) << ::testing::PrintToString(user.boxes);
    CPostRunDlg* post = WaitForPostRun(30000);
    ASSERT_NE(post, nullptr);
    post->grab().toImage().save(
        QString::fromStdString(platform::JoinPath(TEST_OUTPUT_DIR, "post_run_after_early_pull.png")));
    ui_events::Click(post->Button(CPostRunDlg::kIdSaveYes), post->Button(CPostRunDlg::kIdSaveYes)->rect().center());
    const std::string saved = platform::JoinPath(folder_, "early.csv");
    ASSERT_TRUE(GuiWait([&] { return platform::FileExists(saved) && !QApplication::activeModalWidget(); }, 30000))
        << ::testing::PrintToString(user.boxes);

    const SavedMarks file = ReadSavedMarks(saved);
    ASSERT_GT(file.rows.size(), 2u);
    ASSERT_EQ(file.marks.size(), 1u) << "one fraction, numbered";
    const DataSetNode& mark = file.marks.front();
    EXPECT_GE(mark.fraction, 0);
    // Shorter than the dead volume: its mark moved back onto the first row.
    EXPECT_DOUBLE_EQ(mark.sample[kSlotPosition], file.rows.front());
    const double perMm = VolumePerMmOf(saved);
    ASSERT_GT(perMm, 0.0);
    EXPECT_NEAR(mark.fractionVolume, (file.rows.back() - file.rows.front()) * perMm, 0.2 * perMm)
        << "the piston's travel while the rows were recorded";
}

// The dead volume chosen, the cable pulled mid-run: the dry step that
// blows the dead volume into a tube of its own cannot run, so the saved
// file holds no dead-volume fraction ("A") and no row past the last one
// recorded.
TEST_F(PulledMidRun, APulledRunSavesNoDeadVolumeFraction) {
    {
        filedata demo(platform::JoinPath(folder_, "Users/Demo/settings.txt"));
        demo.SetInt("[user_settings]", "auto_select_recover_void_volume", 1);
    }
    ScanUser user(folder_, "pulled.csv", 120000);
    ASSERT_TRUE(StartProgram()) << ::testing::PrintToString(user.boxes);
    ASSERT_TRUE(page_->Run().RecoverDeadVolume());
    const int controller = Index(SimDevice::Controller);
    ASSERT_NO_FATAL_FAILURE(PullMidRun(controller, user.boxes));
    ASSERT_NE(WaitForPostRun(60000), nullptr) << ::testing::PrintToString(user.boxes);
    ASSERT_TRUE(sim_->Replug(controller));
    ASSERT_TRUE(BackHomeAfterReplug()) << ::testing::PrintToString(user.boxes);
    CPostRunDlg* post = WaitForPostRun(30000);
    ASSERT_NE(post, nullptr);
    std::vector<double> recorded;
    for (const TempFileRecord& row : page_->Hosts().GetSession()->GetRecording().GetRows())
        recorded.push_back(row.position);
    ASSERT_FALSE(recorded.empty());
    const SavedMarks file = SaveWithoutAirRows(*post, platform::JoinPath(folder_, "pulled.csv"), user.boxes);
    ASSERT_GT(file.rows.size(), 30u);
    // The file starts at the first boundary: its rows span at most the recorded ones
    // (positions are written to 0.01 mm: each end may round by half of that).
    EXPECT_LE(file.rows.back() - file.rows.front(), recorded.back() - recorded.front() + 0.0101);
}

// A cable pulled while the piston heads for the top of the tube, and
// plugged back in: the next run records with the page as a fresh program's
// first run shows it (the bar hidden, START tall in its place, the same
// buttons shown).
TEST_F(PulledMidRun, TheRunAfterAPullDuringTheApproachLooksAsAFreshRun) {
    ScanUser user(folder_, "approach.csv", 120000);
    ASSERT_TRUE(StartProgram()) << ::testing::PrintToString(user.boxes);
    const int controller = Index(SimDevice::Controller);
    auto recordWhenReady = [&] {
        PressKey(Qt::Key_F1);
        return GuiWait([&] { return page_->Hosts().IsRecording() && page_->Intake().RecordedCount() > 5; }, 90000);
    };

    // The program's first run, stopped and handed back by POST-RUN.
    ASSERT_TRUE(recordWhenReady()) << ::testing::PrintToString(user.boxes);
    const RecordingLook fresh = LookWhileRecording(*page_);
    EXPECT_FALSE(fresh.barShown);
    ASSERT_TRUE(fresh.shown.count(kIdStartButton));
    ClickStop();
    CPostRunDlg* post = WaitForPostRun(90000);
    ASSERT_TRUE(post) << ::testing::PrintToString(user.boxes);
    ASSERT_TRUE(AnswerPostRun(*post, {CPostRunDlg::kIdSaveNo, CPostRunDlg::kIdLastNo, CPostRunDlg::kIdAnotherYes}));
    auto quietAtHome = [&] {
        return GuiWait(
            [&] {
                return page_->PageWindow()->isVisible() && !QApplication::activeModalWidget() &&
                       !page_->Scan().IsBusy() && !page_->Scan().IsScanStarted() &&
                       page_->Connection()->IsConnected() && sim_->Controller().pistonSpeed == 0;
            },
            60000);
    };
    ASSERT_TRUE(quietAtHome()) << ::testing::PrintToString(user.boxes);

    // START; the cable goes while the piston heads down for the tube (START
    // waits on the devices within the key's handling: a timer pulls it).
    platform::PumpEvents(1000);
    ASSERT_TRUE(StartAndPullInTheApproach(controller))
        << "started " << page_->Scan().IsScanStarted() << " piston " << sim_->Controller().pistonPos << " "
        << ::testing::PrintToString(user.boxes);
    ASSERT_TRUE(GuiWait([&] { return !page_->Scan().IsScanStarted() && !page_->Scan().IsBusy(); }, 30000));
    platform::PumpEvents(1000);
    ASSERT_TRUE(sim_->Replug(controller));
    // Halted, then home, as both boxes say.
    ASSERT_TRUE(GuiWait([&] { return user.BoxesStartingWith("Warning: The Zurizidodozi ZUR answers again") == 1; },
                        30000))
        << ::testing::PrintToString(user.boxes);
    ASSERT_TRUE(GuiWait([&] { return sim_->Controller().atUpperLimit; }, 60000))
        << "the piston was left at " << sim_->Controller().pistonPos << "; " << ::testing::PrintToString(user.boxes);
    ASSERT_TRUE(quietAtHome()) << ::testing::PrintToString(user.boxes);
    int sayHome = 0;
    for (const std::string& box : user.boxes)
        sayHome += box.find("returns to its upper limit") != std::string::npos ? 1 : 0;
    EXPECT_EQ(sayHome, 2) << ::testing::PrintToString(user.boxes);

    ASSERT_TRUE(recordWhenReady()) << ::testing::PrintToString(user.boxes);
    const RecordingLook after = LookWhileRecording(*page_);
    page_->PageWindow()->grab().toImage().save(
        QString::fromStdString(platform::JoinPath(TEST_OUTPUT_DIR, "graph_run_after_approach_pull.png")));
    EXPECT_FALSE(after.barShown) << "the page bar is shown during the run";
    for (const auto& [id, rect] : fresh.shown) {
        ASSERT_TRUE(after.shown.count(id)) << "control " << id << " is hidden";
        EXPECT_EQ(after.shown.at(id), rect) << "control " << id;
    }
    for (const auto& [id, rect] : after.shown) EXPECT_TRUE(fresh.shown.count(id)) << "control " << id << " is shown";
    ClickStop();
    EXPECT_TRUE(WaitForPostRun(90000)) << ::testing::PrintToString(user.boxes);
}

// The cable pulled while START's piston heads down for the top of the tube
// (nothing recorded yet): the loss box says that the run did not start and
// what the piston does until the replug, the box at the replug that it was
// stopped and goes home. Once the boxes are answered the piston is at its
// upper limit (the position line at 0.00 mm) and the page's buttons and bar
// are as they were before START. Then the next run records to its end and
// saves whole.
TEST_F(PulledMidRun, APullDuringTheApproachTellsWhatThePistonDoes) {
    ScanUser user(folder_, "next.csv", 180000);
    ASSERT_TRUE(StartProgram()) << ::testing::PrintToString(user.boxes);
    const int controller = Index(SimDevice::Controller);
    auto idleAtHome = [&] {
        return page_->PageWindow()->isVisible() && !QApplication::activeModalWidget() && !page_->Scan().IsBusy() &&
               !page_->Scan().IsScanStarted() && page_->Connection()->IsConnected() &&
               sim_->Controller().atUpperLimit && sim_->Controller().pistonSpeed == 0;
    };
    ASSERT_TRUE(GuiWait(idleAtHome, 60000)) << ::testing::PrintToString(user.boxes);
    platform::PumpEvents(500);
    const RecordingLook beforeStart = LookWhileRecording(*page_);
    ASSERT_TRUE(beforeStart.captions.count(kIdStartButton));

    // The box at the replug is read a while: the piston stands where the
    // halt left it until the box is closed, as the box says.
    bool movedWhileRead = false, readHalted = false;
    user.atBox = [&](const std::string& seen) {
        if (seen.rfind("Warning: The Zurizidodozi ZUR answers again", 0) != 0) return;
        readHalted = true;
        platform::PumpEvents(300);
        const int standing = sim_->Controller().pistonPos;
        platform::PumpEvents(2500, [&] {
            movedWhileRead = movedWhileRead || sim_->Controller().pistonPos != standing ||
                             sim_->Controller().pistonSpeed != 0;
            return false;
        });
    };
    ASSERT_TRUE(StartAndPullInTheApproach(controller)) << ::testing::PrintToString(user.boxes);
    ASSERT_TRUE(GuiWait([&] { return user.BoxesStartingWith("Error: Error, lost the connection") == 1; }, 30000))
        << ::testing::PrintToString(user.boxes);
    ASSERT_TRUE(GuiWait([&] { return !page_->Scan().IsScanStarted() && !page_->Scan().IsBusy(); }, 30000));
    ASSERT_FALSE(page_->Hosts().IsRecording());
    const int pulledAt = sim_->Controller().pistonPos;
    ASSERT_TRUE(sim_->Replug(controller));
    ASSERT_TRUE(GuiWait([&] { return user.BoxesStartingWith("Warning: The Zurizidodozi ZUR answers again") == 1; },
                        30000))
        << ::testing::PrintToString(user.boxes);

    // Home once the controller answers, the page as before START.
    EXPECT_TRUE(GuiWait(idleAtHome, 60000))
        << "the piston was left at " << sim_->Controller().pistonPos << " (pulled at " << pulledAt << "); "
        << ::testing::PrintToString(user.boxes);
    auto* line = page_->PageWindow()->ControlAs<QLabel>(kIdPositionText);
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(GuiWait([&] { return line->text().startsWith("Position 0.00 mm"); }, 5000))
        << line->text().toStdString();
    const RecordingLook back = LookWhileRecording(*page_);
    page_->PageWindow()->grab().toImage().save(
        QString::fromStdString(platform::JoinPath(TEST_OUTPUT_DIR, "graph_home_after_approach_pull.png")));
    EXPECT_EQ(back.barShown, beforeStart.barShown);
    for (const auto& [id, rect] : beforeStart.shown) {
        ASSERT_TRUE(back.shown.count(id)) << "control " << id << " is hidden";
        // START takes GO TO UPPER LIMIT's height back after any START.
        if (id != kIdStartButton) EXPECT_EQ(back.shown.at(id), rect) << "control " << id;
    }
    for (const auto& [id, rect] : back.shown) EXPECT_TRUE(beforeStart.shown.count(id)) << "control " << id << " is shown";
    EXPECT_EQ(back.captions, beforeStart.captions) << "the enabled buttons and their captions";

    std::string loss, halted;
    for (const std::string& box : user.boxes) {
        if (box.rfind("Error: Error, lost the connection", 0) == 0) loss = box;
        if (box.rfind("Warning: The Zurizidodozi ZUR answers again", 0) == 0) halted = box;
    }
    // What the piston does, and what the replug does to it.
    for (const char* said : {"The run did not start.", "Error pressing KEY_4 to stop moving piston",
                             "down toward the top of the tube", "until the Zurizidodozi ZUR answers again",
                             "returns to its upper limit"})
        EXPECT_NE(loss.find(said), std::string::npos) << "\"" << said << "\" in " << loss;
    EXPECT_EQ(loss.find("data so far are kept"), std::string::npos) << "nothing was recorded: " << loss;
    EXPECT_NE(halted.find("was stopped and returns to its upper limit once this box is closed."), std::string::npos)
        << halted;
    EXPECT_TRUE(readHalted);
    EXPECT_FALSE(movedWhileRead) << "the piston went on while the box that says it waits was up";
    for (const std::string& box : user.boxes) EXPECT_EQ(box.find("where it is"), std::string::npos) << box;
    int errors = 0;
    for (const std::string& box : user.boxes) errors += box.rfind("Error", 0) == 0 ? 1 : 0;
    EXPECT_EQ(errors, 1) << ::testing::PrintToString(user.boxes);

    // The next run goes to its end: the file holds it from the top of the
    // tube to the end of the scan.
    auto session = page_->Hosts().GetSession();
    ASSERT_TRUE(session && session->GetEventMarker());
    const double scanMm = session->GetEventMarker()->Settings().total_distance;
    session.reset();
    ASSERT_GT(scanMm, 10.0);
    ASSERT_GT(SaveTheNextRun(user, "next.csv", true, 0), 20) << ::testing::PrintToString(user.boxes);
    const SavedMarks file = ReadSavedMarks(platform::JoinPath(folder_, "next.csv"));
    ASSERT_GT(file.rows.size(), 20u);
    EXPECT_NEAR(file.rows.front(), 0.0, 0.5);
    EXPECT_GT(file.rows.back(), scanMm - 2.0) << "the scan is " << scanMm << " mm";
}

namespace {

using ValveSteps = std::vector<std::pair<int, uint32_t>>;  // key, ms

// A routine the run end runs after the piston is home, and when its cable goes.
struct RoutineCutCase {
    const char* name;
    const char* choice;       // the user's AUTO choice that runs it
    const char* routineKey;   // its text in the user's settings
    const char* disableKey;
    const char* routine;
    size_t pullAfterValves;   // valve commands of it sent when the cable goes
    ValveSteps steps;         // the whole routine, as the controller gets it
    bool saveNext;            // the next run saved (else kept in TEMP)
    // Plugged back in while the loss box is still up (the user reads it
    // on), else after POST-RUN came.
    bool replugAtLossBox;
};

void PrintTo(const RoutineCutCase& c, std::ostream* os) { *os << c.name; }

class RoutineCutAfterStop : public PulledMidRun, public ::testing::WithParamInterface<RoutineCutCase> {};

constexpr int kAir = instrument::KEY_6;
constexpr int kRinse = instrument::KEY_7;

}  // namespace

// STOP, then the cable pulled while a routine after the run runs (the
// piston already home): the dry step that blows the dead volume out, or the
// cleaning routine (rinse and air in turn). One box tells of the loss and of
// the piston at its upper limit, the box at the replug says the same, each
// text fits its box, and the saved file holds no row past the stop (no
// dead-volume "A" row). The routine the loss cut follows, whole, once the
// GRAPH page is back, also when the cable came back while the loss box was
// still up and the routine went on with its later steps; then the next run
// records and is saved or kept whole.
TEST_P(RoutineCutAfterStop, IsToldOnceAddsNoRowAndFollowsOnceTheControllerAnswers) {
    const RoutineCutCase& c = GetParam();
    {
        filedata demo(platform::JoinPath(folder_, "Users/Demo/settings.txt"));
        demo.SetInt("[user_settings]", c.choice, 1);
        demo.SetString("[user_settings]", c.routineKey, c.routine);
        demo.SetInt("[user_settings]", c.disableKey, 0);
    }
    const int controller = Index(SimDevice::Controller);
    ScanUser user(folder_, "cut.csv", 240000);
    user.fileNames = {"cut.csv", "next.csv"};
    std::vector<std::string> cutTexts;
    bool replugged = false;
    user.atBox = [&](const std::string& seen) {
        // Each box's text within the rectangle it is drawn in.
        auto* box = qobject_cast<CBigMsgBoxDlg*>(QApplication::activeModalWidget());
        if (box) {
            const QRect room = box->TextRect();
            const QRect need =
                QFontMetrics(box->FirstButton()->font())
                    .boundingRect(QRect(0, 0, room.width(), 1 << 20), Qt::TextWordWrap | Qt::AlignLeft,
                                  QString::fromStdString(box->m_text));
            if (need.height() > room.height() || need.width() > room.width()) cutTexts.push_back(seen);
        }
        if (!c.replugAtLossBox || replugged || seen.rfind("Error: Error, lost the connection", 0) != 0) return;
        replugged = sim_->Replug(controller);
        // Read on until the controller answers (the box then goes by itself).
        platform::PumpEvents(30000, [&] { return page_->Connection()->IsConnected(); });
    };
    ASSERT_TRUE(StartProgram()) << ::testing::PrintToString(user.boxes);
    PressKey(Qt::Key_F1);
    ASSERT_TRUE(GuiWait([&] { return page_->Hosts().IsRecording() && page_->Intake().RecordedCount() > 30; }, 90000))
        << ::testing::PrintToString(user.boxes);

    // The cable goes once the routine's valve commands went out so far.
    const size_t valvesAtStop = sim_->Controller().valves.size();
    bool pulled = false;
    QTimer pull;
    QObject::connect(&pull, &QTimer::timeout, [&] {
        if (pulled || !dynamic_cast<CAirRinseDlg*>(QApplication::activeModalWidget())) return;
        if (sim_->Controller().valves.size() >= valvesAtStop + c.pullAfterValves) pulled = sim_->Unplug(controller);
    });
    pull.start(20);
    auto* stop = page_->PageWindow()->ControlAs<QPushButton>(kIdStartButton);
    ASSERT_TRUE(stop && stop->isVisible() && stop->isEnabled());
    ui_events::Click(stop, stop->rect().center());
    ASSERT_TRUE(GuiWait([&] { return pulled; }, 120000)) << ::testing::PrintToString(user.boxes);
    pull.stop();
    ASSERT_TRUE(sim_->Controller().atUpperLimit) << "the run end had the piston home before its routine";
    CPostRunDlg* post = WaitForPostRun(60000);
    ASSERT_NE(post, nullptr) << ::testing::PrintToString(user.boxes);
    platform::PumpEvents(2000);  // a second box would come meanwhile
    // Plugged back in behind the loss box, the routine went on meanwhile.
    const size_t valvesAtPostRun = sim_->Controller().valves.size();
    if (!c.replugAtLossBox) ASSERT_TRUE(sim_->Replug(controller));
    ASSERT_TRUE(replugged || !c.replugAtLossBox) << ::testing::PrintToString(user.boxes);
    ASSERT_TRUE(GuiWait([&] { return user.BoxesStartingWith("Warning: The Zurizidodozi ZUR answers again") == 1; },
                        30000))
        << ::testing::PrintToString(user.boxes);
    ASSERT_TRUE(BackHomeAfterReplug()) << ::testing::PrintToString(user.boxes);

    // One box for the loss; both say the piston is home, none that it
    // moves, and both that the routine follows.
    int errors = 0;
    for (const std::string& box : user.boxes) errors += box.rfind("Error", 0) == 0 ? 1 : 0;
    EXPECT_EQ(errors, 1) << ::testing::PrintToString(user.boxes);
    EXPECT_EQ(user.BoxesStartingWith("Error: Error, lost the connection to the Zurizidodozi ZUR."), 1)
        << ::testing::PrintToString(user.boxes);
    for (const std::string& box : user.boxes) {
        if (box.rfind("Error: Error, lost the connection", 0) == 0) {
            EXPECT_NE(box.find("the piston stands at its upper limit"), std::string::npos) << box;
            EXPECT_NE(box.find("the air/rinse steps the loss cut short then follow"), std::string::npos) << box;
        }
        if (box.rfind("Warning: The Zurizidodozi ZUR answers again", 0) == 0) {
            EXPECT_NE(box.find("stays at its upper limit"), std::string::npos) << box;
            EXPECT_NE(box.find("the air/rinse steps the loss cut short follow"), std::string::npos) << box;
        }
        EXPECT_EQ(box.find("left moving"), std::string::npos) << box;
        EXPECT_EQ(box.find("returns to its upper limit"), std::string::npos) << box;
    }

    post = WaitForPostRun(30000);
    ASSERT_NE(post, nullptr);
    const SavedMarks file = SaveWithoutAirRows(*post, platform::JoinPath(folder_, "cut.csv"), user.boxes);
    ASSERT_GT(file.rows.size(), 20u);  // stopped after some 30 rows, less any duplicate
    const double dead = page_->Run().DeadVolumeDistance();
    EXPECT_LT(file.rows.back() - file.rows[file.rows.size() - 2], 0.5 * dead) << "a row past the stop";
    EXPECT_EQ(sim_->Controller().valves.size(), valvesAtPostRun) << "no step over POST-RUN";

    // 2. last run: NO; 3. another identical run: YES. The routine follows on the GRAPH page.
    ASSERT_TRUE(AnswerPostRun(*post, {CPostRunDlg::kIdLastNo, CPostRunDlg::kIdAnotherYes}));
    ASSERT_TRUE(GuiWait(
        [&] {
            return sim_->Controller().valves.size() >= valvesAtPostRun + c.steps.size() &&
                   !QApplication::activeModalWidget() && !page_->Scan().IsBusy();
        },
        90000))
        << ::testing::PrintToString(user.boxes) << " valves since POST-RUN came: "
        << sim_->Controller().valves.size() - valvesAtPostRun;
    const station_sim::ControllerRecord record = sim_->Controller();
    ValveSteps steps;
    for (size_t i = valvesAtPostRun; i < record.valves.size(); ++i)
        steps.emplace_back(record.valves[i].key, record.valves[i].durationMs);
    EXPECT_EQ(steps, c.steps) << "the routine ran once, whole";

    // Stopped after some 20 rows: a saved file holds them less any duplicate.
    const int next = SaveTheNextRun(user, "next.csv", c.saveNext);
    EXPECT_GT(next, c.saveNext ? 10 : 20) << ::testing::PrintToString(user.boxes);
    EXPECT_TRUE(cutTexts.empty()) << ::testing::PrintToString(cutTexts);
}

INSTANTIATE_TEST_SUITE_P(
    Routines, RoutineCutAfterStop,
    ::testing::Values(
        RoutineCutCase{"DryStep", "auto_select_recover_void_volume", "air_rinse_dry", "air_rinse_dry_disable",
                       "A3A3A3", 1, ValveSteps(3, {kAir, 3000}), false, false},
        RoutineCutCase{"Cleaning", "auto_select_cleaning", "air_rinse_before_run",
                       "air_rinse_br_disable", "R2A2R3A2R4A3", 1,
                       ValveSteps{{kRinse, 2000}, {kAir, 2000}, {kRinse, 3000}, {kAir, 2000}, {kRinse, 4000},
                                  {kAir, 3000}},
                       true, false},
        RoutineCutCase{"CleaningReplugBehindTheLossBox", "auto_select_cleaning", "air_rinse_before_run",
                       "air_rinse_br_disable", "R2A2R3A2R4A3", 1,
                       ValveSteps{{kRinse, 2000}, {kAir, 2000}, {kRinse, 3000}, {kAir, 2000}, {kRinse, 4000},
                                  {kAir, 3000}},
                       true, true}),
    [](const ::testing::TestParamInfo<RoutineCutCase>& info) { return std::string(info.param.name); });

namespace {

enum class RunCut { kStop, kPull };

struct CutCase {
    const char* name;
    RunCut cut;
};

void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }

class RunCutMidFraction : public PulledMidRun, public ::testing::WithParamInterface<CutCase> {};

}  // namespace

// A run cut half a fraction after its third boundary. STOP closes the
// fraction in progress: its mark on the last row (moved back by the dead
// volume, as every mark) with the volume displaced since the boundary
// before it. A pulled cable leaves the piston filling that tube past the
// last row, so no mark claims where it ended: the file keeps the rows and
// its marks stay the boundaries the collector got. After a pull and the
// replug the next run saves whole too.
TEST_P(RunCutMidFraction, TheSavedFileClosesOnlyAFractionWhoseEndIsKnown) {
    ASSERT_NO_FATAL_FAILURE(ReplaceInTextFile(platform::JoinPath(folder_, "Users/Demo/settings.txt"),
                                              {{"scanspeed 4.0", "scanspeed 1.5"}}));
    constexpr double kFractionMm = 2.0;  // the shipped user's
    ScanUser user(folder_, "cut.csv", 240000);
    user.fileNames = {"cut.csv", "next.csv"};
    ASSERT_TRUE(StartProgram()) << ::testing::PrintToString(user.boxes);
    const int controller = Index(SimDevice::Controller);
    const double dead = page_->Run().DeadVolumeDistance();
    PressKey(Qt::Key_F1);
    std::optional<double> boundaryAt;
    ASSERT_TRUE(GuiWait(
        [&] {
            auto session = page_->Hosts().GetSession();
            instrument::FractionTracker* tracker = session ? session->GetFractionTracker() : nullptr;
            const std::optional<SampleRecord> last = page_->Intake().GetLastRunSample();
            if (!page_->Hosts().IsRecording() || !tracker || !last) return false;
            if (!boundaryAt) {
                if (tracker->Count() >= 3) boundaryAt = (*last)[kSlotPosition];
                return false;
            }
            return (*last)[kSlotPosition] > *boundaryAt + 0.5 * kFractionMm;
        },
        90000))
        << ::testing::PrintToString(user.boxes);

    if (GetParam().cut == RunCut::kStop) {
        auto* stop = page_->PageWindow()->ControlAs<QPushButton>(kIdStartButton);
        ASSERT_TRUE(stop && stop->isVisible() && stop->isEnabled());
        ui_events::Click(stop, stop->rect().center());
    } else {
        ASSERT_TRUE(sim_->Unplug(controller));
    }
    ASSERT_NE(WaitForPostRun(90000), nullptr) << ::testing::PrintToString(user.boxes);
    if (GetParam().cut == RunCut::kPull) {
        ASSERT_TRUE(sim_->Replug(controller));
        ASSERT_TRUE(BackHomeAfterReplug()) << ::testing::PrintToString(user.boxes);
    }
    CPostRunDlg* post = WaitForPostRun(30000);
    ASSERT_NE(post, nullptr);
    ui_events::Click(post->Button(CPostRunDlg::kIdSaveYes), post->Button(CPostRunDlg::kIdSaveYes)->rect().center());
    const std::string saved = platform::JoinPath(folder_, "cut.csv");
    ASSERT_TRUE(GuiWait([&] { return platform::FileExists(saved) && !QApplication::activeModalWidget(); }, 30000))
        << ::testing::PrintToString(user.boxes);

    const SavedMarks file = ReadSavedMarks(saved);
    ASSERT_GE(file.marks.size(), 3u) << "three boundaries";
    const DataSetNode& last = file.marks.back();
    const DataSetNode& before = file.marks[file.marks.size() - 2];
    EXPECT_EQ(last.fraction, before.fraction + 1) << "marks are numbered in turn";
    const double perMm = VolumePerMmOf(saved);
    ASSERT_GT(perMm, 0.0);
    EXPECT_NEAR(last.fractionVolume, (last.sample[kSlotPosition] - before.sample[kSlotPosition]) * perMm,
                0.2 * perMm);
    if (GetParam().cut == RunCut::kStop) {
        EXPECT_NEAR(last.sample[kSlotPosition], file.rows.back() - dead, 0.3)
            << "the closing mark is the last row's; the boundary before it at " << before.sample[kSlotPosition];
    } else {
        EXPECT_NEAR(last.sample[kSlotPosition] - before.sample[kSlotPosition], kFractionMm, 0.3)
            << "the last mark is a boundary the collector got";
        EXPECT_GT(file.rows.back() - dead, last.sample[kSlotPosition] + 0.3 * kFractionMm)
            << "the rows past the last boundary are kept";
    }

    ASSERT_TRUE(AnswerPostRun(*post, {CPostRunDlg::kIdLastNo, CPostRunDlg::kIdAnotherYes}));
    EXPECT_GT(SaveTheNextRun(user, "next.csv", false), 20) << ::testing::PrintToString(user.boxes);
}

INSTANTIATE_TEST_SUITE_P(Cuts, RunCutMidFraction,
                         ::testing::Values(CutCase{"Stop", RunCut::kStop}, CutCase{"Pull", RunCut::kPull}),
                         [](const ::testing::TestParamInfo<CutCase>& info) { return std::string(info.param.name); });
