// The main data marker during a live run of the simulated station: it
// stands on the newest sample of each refresh, the visible window keeps it,
// and the value statics show that sample.
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "graphpage/graph_page_ids.h"
#include "graphpage/graph_page_template.h"
#include "graphpage/markers/data_markers.h"
#include "graphpage/graph_page_window.h"
#include "graphpage/plot/live_axis.h"
#include "graphpage/plot/live_display.h"
#include "graphpage/run/live_intake.h"
#include "graphpage/run/scan_control.h"
#include "shell/big_msg_box_dlg.h"
#include "shell/time_texts.h"
#include "tests/app/program_session.h"
#include "platform/file_system.h"
#include "tests/support/modal_driver.h"
#include "tests/support/text_file_edit.h"
#include "tests/support/ui_events.h"
#include "workflow/post_run_dlg.h"

namespace {

class MarkersLive : public ProgramSessionTest {
protected:
    void SetUp() override {
        ProgramSessionTest::SetUp();
        GiveTubePeaks();
    }

    void Answer(QWidget* w) {
        if (auto* box = qobject_cast<CBigMsgBoxDlg*>(w)) {
            boxes_.push_back(box->m_caption + ": " + box->m_text);
            const bool no = box->m_text == "Do you want to save the run?";
            (no && box->SecondButton() ? box->SecondButton() : box->FirstButton())->click();
        } else if (auto* dialog = qobject_cast<QFileDialog*>(w)) {
            // The pages the program leads through are the session's to answer.
            dialog->reject();
        }
    }

    struct Seen {
        double x = 0;
        bool onSample = false;   // the marker's sample is in the list, at x
        double behindTail = 0;   // how far the list's tail is past x
        std::string sampleA;     // static 1143
        std::string expectedA;   // its sample's Sample A
    };

    Seen Look() {
        Seen seen;
        DataMarkers& markers = page_->Markers();
        seen.x = markers.GetActiveMarkerX();
        const RunSampleRef ref = markers.GetActiveMarkerRunNode();
        page_->Intake().RunList().ReadLocked([&](const RunSampleList& list) {
            if (list.Count() == 0) return;
            const SampleRecord& tail = list.At(list.Count() - 1);
            seen.behindTail = std::max(tail[kSlotPosition], tail[kSlotPosition2]) - seen.x;
            if (auto i = list.IndexOf(ref)) {
                const SampleRecord& s = list.At(*i);
                seen.onSample = std::max(s[kSlotPosition], s[kSlotPosition2]) == seen.x;
                seen.expectedA = FormatValueBySize(s[kSlotSampleA]);
            }
        });
        seen.sampleA = page_->PageWindow()->ControlAs<QLabel>(kIdSampleAValue)->text().toStdString();
        return seen;
    }

    std::vector<std::string> boxes_;
};

// Runs one after another, each saved from POST-RUN.
class MarkersOverRuns : public MarkersLive {
protected:
    void SetUp() override {
        MarkersLive::SetUp();
        if (HasFatalFailure()) return;
        RegisterProgramParts();  // the POST-RUN page too
        // A quicker piston: two runs and their ends fit the test's time.
        ASSERT_NO_FATAL_FAILURE(ReplaceInTextFile(platform::JoinPath(folder_, "Users/Demo/settings.txt"),
                                                  {{"scanspeed 1.0", "scanspeed 4.0"}}));
    }

    // A box gets its first button; the save dialog a name in the folder it proposes.
    void AnswerSaving(QWidget* w) {
        if (auto* box = qobject_cast<CBigMsgBoxDlg*>(w)) {
            boxes_.push_back(box->m_caption + ": " + box->m_text);
            box->FirstButton()->click();
        } else if (auto* dialog = qobject_cast<QFileDialog*>(w)) {
            if (auto* name = dialog->findChild<QLineEdit*>("fileNameEdit"))
                name->setText(QString::fromStdString("run" + std::to_string(++saved_) + ".csv"));
            QMetaObject::invokeMethod(dialog, "accept");
        }
    }

    static void Click(QPushButton* button) {
        ASSERT_TRUE(GuiWait([&] { return button->isVisible() && button->isEnabled(); }, 20000));
        ui_events::Click(button, button->rect().center());
    }

    // What the main marker's readout shows under the plot.
    struct Readout {
        bool box = false;
        std::string title;
        bool operator==(const Readout& o) const { return box == o.box && title == o.title; }
    };
    friend void PrintTo(const Readout& r, std::ostream* os) { *os << (r.box ? "box " : "no box ") << r.title; }

    // What the live view showed while the piston came down to the tube.
    struct Approach {
        int samples = 0;             // samples drawn meanwhile
        std::set<std::string> absA;  // the Abs A readouts shown
        bool paused = false;         // PAUSE was in force, or the button read RESUME
    };

    // START; the readout once the run holds more than 15 samples.
    Readout StartAndLook(Approach* approach = nullptr) {
        // F1's START runs its steps inside the key press: the approach is
        // watched from the event loop they keep going.
        int firstCount = -1;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (!approach || !page_->Scan().IsApproaching()) return;
            const int count = page_->Display().SampleCount();
            if (firstCount < 0) firstCount = count;
            approach->samples = count - firstCount;
            approach->absA.insert(page_->PageWindow()->ControlAs<QLabel>(kIdAbsAValue)->text().toStdString());
            const QString pause = page_->PageWindow()->ControlAs<QPushButton>(kIdPauseButton)->text();
            approach->paused = approach->paused || page_->IsPaused() || pause.contains("RESUME");
        });
        watch.start(200);
        PressKey(Qt::Key_F1);
        EXPECT_TRUE(GuiWait([&] { return page_->Hosts().IsRecording() && page_->Intake().RecordedCount() > 15; }, 90000))
            << ::testing::PrintToString(boxes_);
        GuiWait([] { return false; }, 1500);  // a refresh and its paint
        EXPECT_EQ(page_->Axis().XAxisType(), XAxisKind::kPosition) << "a scan is drawn by position";
        Readout seen;
        const DataBundle& readout = *page_->Markers().Marker(0)->readout;
        seen.box = readout.Box() && readout.Box()->isVisible();
        seen.title = readout.Title().toStdString();
        return seen;
    }

    // STOP; POST-RUN: the run saved, not the last, another identical one:
    // the GRAPH page again.
    void StopAndSave() {
        ClickStop();
        CPostRunDlg* post = nullptr;
        ASSERT_TRUE(GuiWait(
            [&] {
                post = dynamic_cast<CPostRunDlg*>(page_->PageObject(PAGE_POST_RUN));
                return post && post->isVisible() && !QApplication::activeModalWidget();
            },
            120000))
            << ::testing::PrintToString(boxes_);
        for (int id : {CPostRunDlg::kIdSaveYes, CPostRunDlg::kIdLastNo, CPostRunDlg::kIdAnotherYes})
            ASSERT_NO_FATAL_FAILURE(Click(post->Button(id)));
        ASSERT_TRUE(GuiWait(
            [&] {
                return page_->PageWindow()->isVisible() && !page_->Switcher().SwitchPending() &&
                       !QApplication::activeModalWidget();
            },
            60000))
            << ::testing::PrintToString(boxes_);
    }

    int saved_ = 0;
};

}  // namespace

TEST_F(MarkersLive, MainMarkerFollowsTheNewestSampleOfARun) {
    ModalDriver driver([this](QWidget* w) { Answer(w); }, 600000);
    ASSERT_TRUE(StartProgram()) << ::testing::PrintToString(boxes_);
    PressKey(Qt::Key_F1);
    ASSERT_TRUE(GuiWait([&] { return page_->Hosts().IsRecording() && page_->Intake().RecordedCount() > 3; }, 60000))
        << ::testing::PrintToString(boxes_);
    ASSERT_EQ(page_->Axis().XAxisType(), XAxisKind::kPosition) << "a scan is drawn by position";

    std::vector<Seen> seen;
    std::set<std::string> texts;
    for (int i = 0; i < 12 && page_->Hosts().IsRecording(); ++i) {
        GuiWait([] { return false; }, 700);
        seen.push_back(Look());
        texts.insert(seen.back().sampleA);
    }
    ASSERT_GE(seen.size(), 6u);
    int onSample = 0;
    for (const Seen& s : seen) {
        if (!s.onSample) continue;
        ++onSample;
        EXPECT_EQ(s.sampleA, s.expectedA) << "the statics show the marker's sample at " << s.x;
        EXPECT_GE(page_->View().xMax, s.x - 1e-9);
    }
    EXPECT_GE(onSample, int(seen.size()) - 2) << "the marker stands on a sample of the run";
    EXPECT_GT(seen.back().x, seen.front().x) << "it moves with the newest sample";
    for (size_t i = 1; i < seen.size(); ++i) EXPECT_GE(seen[i].x, seen[i - 1].x);
    // A refresh comes at most once a second: the tail is never far ahead.
    for (const Seen& s : seen) EXPECT_LT(s.behindTail, 5.0) << s.x;
    EXPECT_GE(texts.size(), 3u) << "the statics change with the newest sample";
    EXPECT_EQ(page_->Markers().Marker(0)->readout->Box(), nullptr) << "no boxes while the reader runs";

    // STOP; the run is not kept.
    ClickStop();
    EXPECT_TRUE(GuiWait(
        [&] { return !page_->Hosts().IsRecording() && !QApplication::activeModalWidget() && !page_->Scan().IsBusy(); },
        90000));
}

// While a run records, the readout under the plot is the new run's, as in
// the program's first run: the run saved before it leaves neither its box
// nor its "Cursor:" title behind. The identical run's START resumes the live view its run end paused: as the
// piston comes down to the tube the readings go on being drawn, as in the
// first run.
TEST_F(MarkersOverRuns, ASecondRunShowsTheCursorTitleOfAFirstRun) {
    // The readouts are watched through whole approaches at their own speed.
    sim_->SetQuickApproach(0);
    ModalDriver driver([this](QWidget* w) { AnswerSaving(w); }, 900000);
    ASSERT_TRUE(StartProgram()) << ::testing::PrintToString(boxes_);
    Approach approaches[2];
    const Readout first = StartAndLook(&approaches[0]);
    ASSERT_NO_FATAL_FAILURE(StopAndSave());
    // Between the runs the marker names a place of the saved run.
    ASSERT_EQ(saved_, 1);

    const Readout second = StartAndLook(&approaches[1]);
    EXPECT_EQ(second, first);
    for (const Approach& a : approaches) {
        SCOPED_TRACE(&a == approaches ? "first run" : "second run");
        EXPECT_FALSE(a.paused);
        // The detector gives several samples a second; the approach takes seconds.
        EXPECT_GE(a.samples, 5);
        // The readouts refresh once a second, and a loaded machine may give
        // the watch few looks at a short approach: a change is what shows
        // they follow the readings.
        EXPECT_GE(a.absA.size(), 2u) << "the readouts follow the readings";
    }
    ClickStop();
    EXPECT_TRUE(GuiWait(
        [&] {
            auto* post = dynamic_cast<CPostRunDlg*>(page_->PageObject(PAGE_POST_RUN));
            return post && post->isVisible();
        },
        120000));
}
