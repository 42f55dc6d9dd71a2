// The air/rinse dialog running routines on the simulated controller: what
// reaches the valves and when (the simulator's valve log), STOP and the space
// bar, a busy session, a refused step, no controller, and what the dialog
// shows meanwhile.
#include <QFontMetrics>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QPointer>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "instrument/acquisition_session.h"
#include "instrument/controller_packet.h"
#include "instrument/vek_device.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/modal.h"
#include "platform/text_file.h"
#include "shell/big_message_box.h"
#include "tests/instrument/session_test_services.h"
#include "tests/support/box_frame_check.h"
#include "tests/support/nav_click.h"
#include "tests/support/layout_check.h"
#include "tests/support/qt_app.h"
#include "tests/support/sim_station.h"
#include "tests/support/test_auto_routines.h"
#include "tests/support/test_page_context.h"
#include "tests/support/ui_events.h"
#include "pages/page_code.h"
#include "workflow/air_rinse_dlg.h"
#include "workflow/initial_prep_dlg.h"
#include "workflow/prep_dlg.h"

namespace {

using instrument::KEY_6;
using instrument::KEY_7;
using station_sim::SimDevice;

// Runs the dialog, and the preparation pages that start its pressure test, against a simulated
// controller and judges them mainly by the valve log kept there. SetUp opens a session on the
// simulated port and hands session, device and routines to the page context, from which Dialog
// builds a box. A test either queues a timer and then enters RunModal, so that its checks run
// inside the modal loop, or shows the box and pumps events until enough valve commands have
// arrived. That nothing more is sent is shown by pumping a further 2.5 seconds and checking the
// log again.
class AirRinseDlgTest : public SimStationTest {
protected:
    void SetUp() override {
        SimStationTest::SetUp();
        EnsureQtApp();
        // Takes the driver's warnings and drops them; TearDown puts an empty handler back.
        instrument::SetVekWarningHandler([](const std::string&) {});
        sessionServices_.startFolder = folder_;
        // The session gets the address of sessionServices_, which therefore has to outlive it.
        // That member is declared before session_, and members are destroyed in reverse order.
        session_ = std::make_shared<instrument::AcquisitionSession>(folder_, Com(SimDevice::Controller), 57600, true,
                                                                    nullptr, false, 2, 0, &sessionServices_);
        // A fatal failure here makes GoogleTest skip the test body but still call TearDown, which
        // copes with a context_ that was never built.
        ASSERT_TRUE(session_->HasVekDevice());
        services_.session = session_;
        services_.controller = session_->GetVekDevice();
        context_ = std::make_unique<PageContext>(services_.Context(folder_));
        context_->routines = &routines_;
    }
    // Undoes SetUp backwards: the context, the services' hold on the session, then the fixture's
    // own hold, and the base class last.
    void TearDown() override {
        context_.reset();
        services_.session.reset();
        session_.reset();
        instrument::SetVekWarningHandler({});
        SimStationTest::TearDown();
    }

    // Only the pressure test is made modeless, so finished_ counts nothing for the other routines.
    // The callback captures the fixture, so a dialog must not outlive it.
    std::unique_ptr<CAirRinseDlg> Dialog(int kind, const std::string& text) {
        auto dialog = std::make_unique<CAirRinseDlg>(kind, AirRinseRoutine(text), *context_, true, nullptr);
        if (kind == kRoutinePressureTest) dialog->SetModeless([this] { ++finished_; });
        return dialog;
    }

    // "A15", "R1", ... of each valve command the controller took.
    std::vector<std::string> Valves() const {
        std::vector<std::string> out;
        for (const station_sim::ValveOpening& v : sim_->Controller().valves) {
            // KEY_6 is logged as an air step and KEY_7 as a rinse step; another key shows as "?"
            // and so fails the comparison.
            std::string step = v.key == KEY_6 ? "A" : v.key == KEY_7 ? "R" : "?";
            step += std::to_string(v.durationMs / 1000);
            // Adds one decimal only when the time is not whole seconds: 15000 ms gives "A15", 1500
            // ms gives "A1.5". Hundredths are cut off, not rounded.
            if (v.durationMs % 1000) step += "." + std::to_string(v.durationMs % 1000 / 100);
            out.push_back(step);
        }
        return out;
    }
    size_t ValveCount() const { return sim_->Controller().valves.size(); }

    // sendEvent delivers straight to the widget and returns after its handler has run, so neither
    // keyboard focus nor a turn of the event loop is needed.
    static void Press(QWidget& w, Qt::Key key) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(&w, &press);
    }

    SessionTestServices sessionServices_;
    std::shared_ptr<instrument::AcquisitionSession> session_;
    TestPageServices services_;
    TestAutoRoutines routines_;
    std::unique_ptr<PageContext> context_;
    // Calls of the pressure test's finish callback; a test that runs several dialogs has to set it
    // back to 0 itself.
    int finished_ = 0;
};

TEST_F(AirRinseDlgTest, DryRoutineA15IsOneAirCommandAndTheDialogClosesAfterItsTime) {
    auto dialog = Dialog(kRoutineDry, "A15");
    const uint32_t start = platform::TimeMs();
    platform::RunModal(*dialog);
    const uint32_t took = platform::TimeMs() - start;
    EXPECT_EQ(Valves(), std::vector<std::string>{"A15"});
    EXPECT_EQ(sim_->Controller().valves.at(0).durationMs, 15000u) << "150 tenths";
    // The log holds only the command, so the clock has to show that the box stayed up for the 15
    // seconds. The lower bound leaves half a second of tolerance.
    EXPECT_GE(took, 14500u);
    EXPECT_LT(took, 25000u);
    EXPECT_EQ(dialog->Result().end, AirRinseEnd::kFinished);
    EXPECT_EQ(dialog->Text(CAirRinseDlg::kIdWarning), "") << "no rinse step";
    EXPECT_TRUE(services_.messages.empty());
}

TEST_F(AirRinseDlgTest, StepsGoOutInOrderAndTheWarningFollowsTheRinseSteps) {
    auto dialog = Dialog(kRoutineBeforeRun, "R1P1A2");
    QString warningDuringRinse, laterDuringRinse, warningDuringAir;
    QTimer probe;
    // RunModal blocks this function, so the labels are sampled by a timer from inside its loop.
    // The step's first letter tells which kind is current; during the pause neither branch stores
    // anything.
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const QString current = dialog->Text(CAirRinseDlg::kIdCurrentStep);
        if (current.startsWith('R')) {
            warningDuringRinse = dialog->Text(CAirRinseDlg::kIdWarning);
            laterDuringRinse = dialog->Text(CAirRinseDlg::kIdLaterSteps);
        }
        if (current.startsWith('A')) warningDuringAir = dialog->Text(CAirRinseDlg::kIdWarning);
    });
    // At 50 ms the one-second rinse is sampled about twenty times, and the last sample of each
    // kind is kept.
    probe.start(50);
    platform::RunModal(*dialog);
    probe.stop();
    EXPECT_EQ(Valves(), (std::vector<std::string>{"R1", "A2"})) << "a pause sends nothing";
    EXPECT_EQ(warningDuringRinse, CAirRinseDlg::kReservoirWarning);
    // The later steps are listed without the current one, each with two digits and a space after
    // it, the last one included.
    EXPECT_EQ(laterDuringRinse, "P01 A02 ");
    EXPECT_EQ(warningDuringAir, "") << "no rinse step left";
    const auto& valves = sim_->Controller().valves;
    ASSERT_EQ(valves.size(), 2u);
    // R1 and P1 take one second each, so the starts should lie 2000 ms apart; 100 ms is allowed
    // for timer jitter.
    EXPECT_GE(valves[1].startMs - valves[0].startMs, 1900u) << "the air step waits for R1 and P1";
}

TEST_F(AirRinseDlgTest, StopSendsNothingMoreAndDoesNotWaitForTheLongStep) {
    auto dialog = Dialog(kRoutineBeforeRun, "R1A20R3A2");
    // Queued before RunModal, so it fires once the modal loop is turning. An ASSERT in it leaves
    // only the lambda, and the routine would then run to its end.
    QTimer::singleShot(0, [&] {
        // The second command follows about a second after the first, when R1 is over, so STOP
        // comes while the 20-second step has hardly begun.
        ASSERT_TRUE(platform::PumpEvents(5000, [&] { return ValveCount() >= 2; })) << "A20 has gone out";
        const uint32_t start = platform::TimeMs();
        dialog->StopAndWait();
        EXPECT_LT(platform::TimeMs() - start, 1500u) << "STOP does not wait out A20";
        EXPECT_EQ(dialog->Text(CAirRinseDlg::kIdFirstLine), "Finishing current step, please wait...");
    });
    platform::RunModal(*dialog);
    // R3 would be the next step. Pumping on after the box has closed would let a command still
    // queued reach the log.
    platform::PumpEvents(2500);
    EXPECT_EQ(Valves(), (std::vector<std::string>{"R1", "A20"})) << "nothing after STOP";
    EXPECT_EQ(dialog->Result().end, AirRinseEnd::kStopped);
}

// The dry routine runs after every run: its box has the STOP of the pre /
// post run routine, and a mouse click on it ends the steps at once.
TEST_F(AirRinseDlgTest, DrySequenceStopClickedEndsItsSteps) {
    auto dialog = Dialog(kRoutineDry, "A2A20A3A3");
    bool shown = false;
    uint32_t clickedAt = 0;
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(platform::PumpEvents(5000, [&] { return ValveCount() >= 2; })) << "A20 has gone out";
        EXPECT_EQ(dialog->windowTitle(), "Dry Sequence");
        QPushButton* stop = nullptr;
        // The button is found by its caption, as the user would find it, and not through an id of
        // the dialog.
        for (QPushButton* b : dialog->findChildren<QPushButton*>())
            if (b->text() == "STOP") stop = b;
        shown = stop && stop->isVisible() && stop->isEnabled();
        // Without a usable button the click is left out, so no null pointer is used. The flag
        // carries the result to the ASSERT after the modal run.
        if (!shown) return;  // the routine runs out by itself
        EXPECT_TRUE(dialog->rect().contains(stop->geometry()));
        clickedAt = platform::TimeMs();
        ui_events::Click(stop, stop->rect().center());
    });
    platform::RunModal(*dialog);
    ASSERT_TRUE(shown) << "the Dry Sequence shows an enabled STOP";
    // Measured from just before the click until RunModal has returned, so the closing of the box
    // is included in the limit.
    EXPECT_LT(platform::TimeMs() - clickedAt, 1500u) << "STOP does not wait out A20";
    platform::PumpEvents(2500);
    EXPECT_EQ(Valves(), (std::vector<std::string>{"A2", "A20"})) << "nothing after STOP";
    EXPECT_EQ(dialog->Result().end, AirRinseEnd::kStopped);
}

// The box is framed all round (nothing else marks its edge over a page of
// the same colour), and the red reservoir warning lies inside the frame.
TEST_F(AirRinseDlgTest, TheBoxIsFramedAndTheWarningLiesInsideIt) {
    auto dialog = Dialog(kRoutineBeforeRun, "R2");
    QImage picture;
    QRect warningText;
    QTimer::singleShot(0, [&] {
        // The box may be up before its first step is, so the picture waits for the warning text to
        // appear.
        ASSERT_TRUE(platform::PumpEvents(5000, [&] {
            return dialog->Text(CAirRinseDlg::kIdWarning) == CAirRinseDlg::kReservoirWarning;
        }));
        // Format_RGB32 gives each pixel an opaque alpha, which is what qRgb produces, so the
        // colour test below can compare whole values.
        picture = dialog->grab().toImage().convertToFormat(QImage::Format_RGB32);
        for (QLabel* l : dialog->findChildren<QLabel*>())
            if (l->text() == CAirRinseDlg::kReservoirWarning && l->isVisible())
                warningText = QFontMetrics(l->font())
                                  .boundingRect(l->contentsRect(), Qt::TextWordWrap | l->alignment(), l->text())
                                  .translated(l->pos());
        // Ends the modal run once picture and rectangle are taken; the checks are then made
        // outside the loop.
        dialog->reject();
    });
    platform::RunModal(*dialog);
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(BoxFramePixelsMissing(picture), 0) << "frame pixels not drawn";
    ASSERT_FALSE(warningText.isEmpty()) << "the warning shows";
    EXPECT_TRUE(InsideBoxFrame(picture.rect()).contains(warningText));
    int red = 0;
    // Counts exact red only. Smoothed edges of letters are blended with the background and do not
    // count, hence a low threshold instead of an expected number.
    for (int y = warningText.top(); y <= warningText.bottom(); ++y)
        for (int x = warningText.left(); x <= warningText.right(); ++x) red += picture.pixel(x, y) == qRgb(255, 0, 0);
    EXPECT_GT(red, 50) << "drawn in red";
}

TEST_F(AirRinseDlgTest, PressureTestRepeatsUntilTheSpaceBarAndThenSendsNothing) {
    auto dialog = Dialog(kRoutinePressureTest, "R1A1");
    dialog->show();
    // Five commands are R1 A1 R1 A1 R1: two full rounds and the start of a third, about four
    // seconds of running.
    EXPECT_TRUE(platform::PumpEvents(8000, [&] { return ValveCount() >= 5; })) << "goes round again";
    EXPECT_TRUE(dialog->IsRunningWithTimeLeft());
    EXPECT_EQ(finished_, 0);
    Press(*dialog, Qt::Key_Space);
    // The callback is waited for by pumping, so it may come after the key handler has returned.
    EXPECT_TRUE(platform::PumpEvents(3000, [&] { return finished_ == 1; })) << "the owner is told";
    EXPECT_FALSE(dialog->IsRunning());
    const size_t sent = ValveCount();
    platform::PumpEvents(2500);
    EXPECT_EQ(ValveCount(), sent) << "nothing after the stop";
    const std::vector<std::string> valves = Valves();
    // The log has to alternate from its first entry, even positions rinse and odd ones air, so a
    // step skipped or doubled between rounds would show.
    for (size_t i = 0; i < valves.size(); ++i) EXPECT_EQ(valves[i], i % 2 == 0 ? "R1" : "A1") << i;
}

TEST_F(AirRinseDlgTest, DeletingARunningTestStopsItsValves) {
    auto dialog = Dialog(kRoutinePressureTest, "R1A1");
    dialog->show();
    ASSERT_TRUE(platform::PumpEvents(5000, [&] { return ValveCount() >= 2; }));
    const uint32_t start = platform::TimeMs();
    // Destroys the dialog in the middle of a round without stopping it first, so its destructor
    // alone has to end the routine, and quickly.
    dialog.reset();
    EXPECT_LT(platform::TimeMs() - start, 1500u);
    const size_t sent = ValveCount();
    platform::PumpEvents(2500);
    EXPECT_EQ(ValveCount(), sent);
}

TEST_F(AirRinseDlgTest, RefusedStepEndsTheRoutineAndIsReported) {
    // R30 asks for 30 seconds, above the 25.5 the controller takes. It is refused only when its
    // turn comes, so the first A1 has already gone out.
    auto dialog = Dialog(kRoutineDry, "A1R30A1");
    platform::RunModal(*dialog);
    EXPECT_EQ(Valves(), std::vector<std::string>{"A1"}) << "the steps after the refused one never go out";
    EXPECT_EQ(dialog->Result().end, AirRinseEnd::kRefused);
    ASSERT_EQ(services_.messages.size(), 1u);
    // The test services record a message as title, bar and text. Steps are counted from 1 in it,
    // so R30 is step 2.
    EXPECT_EQ(services_.messages[0],
              "Error|Error, step 2 (R30) of the air / rinse routine was not run: the Zurizidodozi ZUR opens a valve "
              "for at most 25.5 seconds.");
}

TEST_F(AirRinseDlgTest, BusySessionSendsNothingUnlockedAndSaysSo) {
    // Held during the whole modal run, so the step's wait for the session has to run out. It is
    // released before the checks, and so before the dialog is destroyed.
    std::unique_lock<platform::TimedMutex> hold(session_->SessionMutex());
    auto dialog = Dialog(kRoutineDry, "A1");
    platform::RunModal(*dialog);
    hold.unlock();
    EXPECT_TRUE(Valves().empty());
    EXPECT_EQ(dialog->Result().end, AirRinseEnd::kLockTimeout);
    ASSERT_EQ(services_.messages.size(), 1u);
    EXPECT_NE(services_.messages[0].find("was not sent"), std::string::npos) << services_.messages[0];
}

TEST_F(AirRinseDlgTest, WithoutASessionNothingIsSent) {
    // Drops only the services' hold. The session itself lives on through session_, so this is a
    // page with no session to use and not a broken link.
    services_.session.reset();
    auto dry = Dialog(kRoutineDry, "A1");
    platform::RunModal(*dry);  // closes by itself
    EXPECT_EQ(dry->Result().end, AirRinseEnd::kNoController);
    // The test stays up with its starting text until it is ended.
    auto test = Dialog(kRoutinePressureTest, "R1A1");
    test->show();
    EXPECT_TRUE(platform::PumpEvents(3000, [&] { return !test->IsRunning(); }));
    EXPECT_TRUE(test->isVisible());
    EXPECT_EQ(test->Text(CAirRinseDlg::kIdLaterSteps), "Starting pressure test sequence...");
    // With no controller the end of the routine does not call the owner; the callback comes only
    // when reject() closes the box.
    EXPECT_EQ(finished_, 0);
    test->reject();
    EXPECT_TRUE(platform::PumpEvents(1000, [&] { return finished_ == 1; }));
    EXPECT_TRUE(Valves().empty());
    EXPECT_TRUE(services_.messages.empty());
}

TEST_F(AirRinseDlgTest, TheStarterRunsOnlyAPresentEnabledRoutine) {
    // The last argument is the disable flag, so false leaves the dry routine enabled, and an empty
    // text stands for no routine at all.
    routines_.settings.SetRoutine(kRoutineDry, "A1", false);
    routines_.settings.SetRoutine(kRoutineBeforeRun, "R1", true);  // C-1 off
    routines_.settings.SetRoutine(kRoutinePressureTest, "", false);
    EXPECT_EQ(MakeAirRinseDialog(*context_, kRoutineBeforeRun, nullptr), nullptr) << "disabled";
    EXPECT_EQ(MakeAirRinseDialog(*context_, kRoutinePressureTest, nullptr), nullptr) << "absent";
    routines_.timeBased = true;
    EXPECT_EQ(MakeAirRinseDialog(*context_, kRoutineDry, nullptr), nullptr) << "time-based run";
    routines_.timeBased = false;
    // Returns only after the routine has run, so the valve log can be read at once.
    RunAirRinseRoutine(*context_, kRoutineDry);
    EXPECT_EQ(Valves(), std::vector<std::string>{"A1"});
    services_.session.reset();
    EXPECT_EQ(MakeAirRinseDialog(*context_, kRoutineDry, nullptr), nullptr) << "no session";
    // The preparation page's test needs only the routine.
    routines_.settings.SetRoutine(kRoutinePressureTest, "R1", true);
    // The routine is disabled and the session is gone at this point, yet a dialog is made: the
    // final false lifts both conditions and leaves only the need for a routine.
    EXPECT_NE(MakeAirRinseDialog(*context_, kRoutinePressureTest, nullptr, false), nullptr);
}

TEST_F(AirRinseDlgTest, HiddenDialogHasNoSizeAndStillCloses) {
    // The fourth argument is false here, where Dialog passes true, and gives the box that runs
    // without being seen.
    auto dialog = std::make_unique<CAirRinseDlg>(kRoutineDry, AirRinseRoutine("A1"), *context_, false, nullptr);
    // At 200 ms the one-second step is still running, so the size is read from a live dialog and
    // not from one already closed.
    QTimer::singleShot(200, [&] {
        EXPECT_LE(dialog->width(), 1);
        EXPECT_LE(dialog->height(), 1);
        EXPECT_TRUE(dialog->windowFlags() & Qt::FramelessWindowHint);
    });
    platform::RunModal(*dialog);
    EXPECT_EQ(Valves(), std::vector<std::string>{"A1"});
}

TEST_F(AirRinseDlgTest, InitialPrepRinseAndAdjustDriveTheValvesAndLeavingStopsThem) {
    {
        CInitialPrepDlg rinsePage(*context_, PAGE_RINSE);
        rinsePage.show();
        QPushButton* rinse = rinsePage.Button(CInitialPrepDlg::kIdRinse);
        const uint32_t start = platform::TimeMs();
        rinse->click();
        // The rinse opens the valve for two seconds, so a click that returns within half a second
        // cannot have waited for it. The button coming back on marks the end.
        EXPECT_LT(platform::TimeMs() - start, 500u) << "the page does not wait out the rinse";
        EXPECT_FALSE(rinse->isEnabled());
        EXPECT_TRUE(platform::PumpEvents(4000, [&] { return rinse->isEnabled(); }));
        EXPECT_EQ(Valves(), std::vector<std::string>{"R2"});
        rinsePage.done(0);
    }
    routines_.settings.SetRoutine(kRoutinePressureTest, "R1A1", false);
    auto page = std::make_unique<CInitialPrepDlg>(*context_, PAGE_DROP);
    page->show();
    page->OnAdjust();
    ASSERT_NE(page->PressureTest(), nullptr);
    // The log still holds the R2 of the rinse page, so three entries mean that the test has sent
    // two steps of its own.
    EXPECT_TRUE(platform::PumpEvents(6000, [&] { return ValveCount() >= 3; }));
    // No NEXT while the step adjusts: RESTART leaves it.
    EXPECT_FALSE(ClickBar(page->NavButtons(), CNavButtons::kNext));
    ASSERT_TRUE(ClickBar(page->NavButtons(), CNavButtons::kRestart));
    // Checked without pumping in between: the click itself has to take the test down, not a later
    // event.
    EXPECT_EQ(page->PressureTest(), nullptr);
    EXPECT_FALSE(page->Beeper().Running());
    EXPECT_EQ(services_.requests, std::vector<int>{PAGE_USER});
    const size_t sent = ValveCount();
    platform::PumpEvents(2500);
    EXPECT_EQ(ValveCount(), sent) << "RESTART stopped the test";
    // Closing the page while the test runs stops it too.
    page->OnAdjust();
    // Waits for a command beyond the old count, to be sure that the new test is driving valves
    // before the page is destroyed.
    EXPECT_TRUE(platform::PumpEvents(3000, [&] { return ValveCount() > sent; }));
    page.reset();
    const size_t atClose = ValveCount();
    platform::PumpEvents(2500);
    EXPECT_EQ(ValveCount(), atClose);
}

TEST_F(AirRinseDlgTest, InstrumentPrepSpaceBarStartsAndStopsTheTest) {
    routines_.settings.SetRoutine(kRoutinePressureTest, "R1A1", true);  // A-2 off: not asked here
    CPrepDlg page(*context_);
    page.show();
    // Both earlier steps are confirmed first, which brings the page to the one where the space bar
    // works the pressure test.
    page.OnStep1Ok();
    page.OnStep2Ok();
    Press(page, Qt::Key_Space);
    ASSERT_NE(page.PressureTest(), nullptr);
    EXPECT_TRUE(platform::PumpEvents(6000, [&] { return ValveCount() >= 3; }));
    EXPECT_TRUE(page.IsPressureTestRunning());
    Press(page, Qt::Key_Space);
    // The second press removes the test before it returns, so the count read next is already
    // final.
    EXPECT_EQ(page.PressureTest(), nullptr);
    const size_t sent = ValveCount();
    platform::PumpEvents(2500);
    EXPECT_EQ(ValveCount(), sent);
    Press(page, Qt::Key_Space);
    EXPECT_TRUE(platform::PumpEvents(3000, [&] { return ValveCount() > sent; }));
    // Position sent is the first entry after the stop. It has to be R1 wherever the earlier test
    // was broken off.
    EXPECT_EQ(Valves().at(sent), "R1") << "a fresh test from its first step";
    page.OnDone();
    EXPECT_EQ(page.PressureTest(), nullptr);
    const size_t atDone = ValveCount();
    platform::PumpEvents(2500);
    EXPECT_EQ(ValveCount(), atDone);
    // The one request comes from OnDone; starting and stopping the test ask for no page.
    EXPECT_EQ(services_.requests, std::vector<int>{PAGE_LED_SETUP});
    page.done(0);
}

TEST_F(AirRinseDlgTest, Screenshot) {
    auto dialog = Dialog(kRoutineBeforeRun, "R3A2R3A2R3A2R4A15");
    dialog->show();
    ASSERT_TRUE(platform::PumpEvents(5000, [&] { return ValveCount() >= 1; }));
    // Lets the labels settle while the three-second first step is still open, so the picture shows
    // a routine in progress.
    platform::PumpEvents(600);
    const std::string dir = platform::JoinPath(TEST_OUTPUT_DIR, "screens");
    platform::MakeFolders(dir);
    EXPECT_TRUE(dialog->grab().save(QString::fromStdString(platform::JoinPath(dir, "air_rinse_dialog.png"))));
    // Reports each layout problem as a failure of its own and goes on, so one run lists them all.
    for (const std::string& problem : layout_check::LayoutProblems(*dialog, "air/rinse dialog")) ADD_FAILURE() << problem;
    dialog->StopAndWait();
}

}  // namespace

// The controller's cable pulled after a routine's first step: the next
// step finds the link gone and the routine ends there, with no box of its
// own (the page that owns the controller tells of the loss once). The
// pressure test, which otherwise goes round until the space bar, ends too.
TEST_F(AirRinseDlgTest, APulledControllerEndsTheRoutineWithoutABoxOfItsOwn) {
    struct Case {
        int kind;
        const char* routine;
    };
    // One case for each kind of routine, all on the same session and simulator, so the state left
    // by one case has to be cleared before the next.
    for (const Case& c : {Case{kRoutineDry, "A1A1A1"}, Case{kRoutineBeforeRun, "R1A1R1"},
                          Case{kRoutinePressureTest, "R1A1"}}) {
        SCOPED_TRACE(c.routine);
        // Plugged back in after the case before.
        if (session_->GetVekDevice()->IsUnplugged()) {
            // The port has to be back in the simulator before the device can open it again.
            ASSERT_TRUE(sim_->Replug(Index(SimDevice::Controller)));
            ASSERT_TRUE(session_->GetVekDevice()->Reopen());
        }
        services_.messages.clear();
        finished_ = 0;
        // The log keeps growing over the cases, so commands are counted from here and not from
        // zero.
        const size_t before = ValveCount();
        auto dialog = Dialog(c.kind, c.routine);
        dialog->show();
        ASSERT_TRUE(platform::PumpEvents(5000, [&] { return ValveCount() > before; }));
        // Pulled as soon as the first command is logged, during its one second, so the second step
        // is the first to meet the dead link.
        ASSERT_TRUE(sim_->Unplug(Index(SimDevice::Controller)));
        EXPECT_TRUE(platform::PumpEvents(10000, [&] { return !dialog->IsRunning(); })) << "the routine ends";
        EXPECT_EQ(dialog->Result().end, AirRinseEnd::kLinkLost);
        EXPECT_EQ(ValveCount(), before + 1) << "nothing after the pull";
        EXPECT_TRUE(services_.messages.empty()) << ::testing::PrintToString(services_.messages);
        // Only the pressure test has a finish callback. The other kinds are checked by the box
        // having closed itself.
        if (c.kind == kRoutinePressureTest) {
            EXPECT_TRUE(platform::PumpEvents(3000, [&] { return finished_ == 1; })) << "the owner is told";
        } else {
            EXPECT_FALSE(dialog->isVisible());
        }
    }
}
