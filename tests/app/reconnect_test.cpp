// The station lost and found again, on the GRAPH page as the program builds
// it: a cable pulled mid-run gives one message, keeps the recording, shows
// the page as not connected and refuses START with the reason; plugged back
// in, the page reconnects by itself and the next START records. And a
// station that is not there at start-up is found by TRY AGAIN.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <algorithm>
#include <cmath>

#include "graphpage/run/connection_watch.h"
#include "graphpage/graph_page_window.h"
#include "graphpage/run/live_intake.h"
#include "graphpage/run/scan_control.h"
#include "graphpage/tarvolin_dlg.h"
#include "instrument/acquisition_session.h"
#include "instrument/pelko_device.h"
#include "instrument/vek_device.h"
#include "instrument_dialogs/reset_frac_power_dlg.h"
#include "instrument_dialogs/serport_trouble_shooting_dlg.h"
#include "platform/text_file.h"
#include "shell/big_msg_box_dlg.h"
#include "tests/app/program_session.h"
#include "tests/support/modal_driver.h"
#include "tests/support/text_file_edit.h"

using station_sim::SimDevice;

namespace {

// The program as a user starts it (tests/app/program_session.h), with what
// these tests read of the page.
class StationPage : public ProgramSessionTest {
protected:
    void SetUp() override {
        ProgramSessionTest::SetUp();
        // The shipped user, set to a quicker scan of 8 fractions of 2 mm.
        ASSERT_NO_FATAL_FAILURE(ReplaceInTextFile(platform::JoinPath(folder_, "Users/Demo/settings.txt"),
                                                  {{"scanspeed 1.0", "scanspeed 4.0"},
                                                   {"number_00_00_00 20", "number_00_00_00 8"}}));
    }

    bool Connected() {
        return page_->Hosts().HasSession() && page_->Hosts().IsDeviceReaderRunning() && page_->Connection()->IsConnected();
    }

    std::string StatusText() {
        auto* status = page_->PageWindow()->ControlAs<QLabel>(kIdStatusText);
        return status ? status->text().toStdString() : std::string("(none)");
    }

    // START on a connected page: a whole run of 16 mm records, and no error
    // is told after boxes[from].
    void ExpectAWholeRun(const std::vector<std::string>& boxes, size_t from) {
        PressKey(Qt::Key_F1);
        ASSERT_TRUE(page_->Scan().IsScanStarted()) << ::testing::PrintToString(boxes);
        ASSERT_TRUE(GuiWait([&] { return page_->Hosts().IsRecording(); }, 90000)) << ::testing::PrintToString(boxes);
        ASSERT_TRUE(GuiWait([&] { return page_->Scan().IsRunEnded() && !page_->Scan().IsBusy(); }, 90000))
            << ::testing::PrintToString(boxes);
        ASSERT_TRUE(GuiWait([&] { return !QApplication::activeModalWidget(); }, 30000));
        const std::vector<TempFileRecord> rows = page_->Hosts().GetSession()->GetRecording().GetRows();
        ASSERT_GT(rows.size(), 10u);
        EXPECT_GE(rows.back().position, 15.0) << "the whole run of 16 mm";
        for (size_t i = from; i < boxes.size(); ++i) EXPECT_EQ(boxes[i].find("Error"), std::string::npos) << boxes[i];
    }
};

struct LossCase {
    const char* name;
    bool controller;
    bool detector;
    const char* lost;  // as the page names it
    bool midRun = false;  // pulled while a run records
};

void PrintTo(const LossCase& c, std::ostream* os) { *os << c.name; }

class StationLostMidRun : public StationPage, public ::testing::WithParamInterface<LossCase> {};

std::vector<std::string> ErrorBoxes(const std::vector<std::string>& boxes) {
    std::vector<std::string> errors;
    for (const std::string& box : boxes)
        if (box.rfind("Error: ", 0) == 0 && box.find(kModePageMissing) == std::string::npos) errors.push_back(box);
    return errors;
}

// Data rows of a temp file (its lines after the header block).
size_t TextLines(const std::string& path) {
    std::string text;
    if (!platform::ReadTextFile(path, text)) return 0;
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

}  // namespace

TEST_P(StationLostMidRun, OneMessageKeepsTheRunAndTheStationReconnectsForTheNextRun) {
    const LossCase c = GetParam();
    std::vector<std::string> boxes;
    // OK to messages, No to saving the ended run: it stays in its temp file.
    ModalDriver driver([&](QWidget* w) { AnswerKeepingNoRun(w, boxes); }, 60000);
    sim_->SetPistonPosition(300);
    ASSERT_TRUE(StartProgram()) << ::testing::PrintToString(boxes);
    ASSERT_TRUE(GuiWait([&] { return Connected(); }, 20000)) << ::testing::PrintToString(boxes);

    PressKey(Qt::Key_F1);
    ASSERT_TRUE(page_->Scan().IsScanStarted()) << ::testing::PrintToString(boxes);
    ASSERT_TRUE(GuiWait([&] { return page_->Intake().RecordedCount() > 20; }, 30000));
    const std::string tempPath = page_->Scan().TempFilePath();
    const size_t linesBefore = TextLines(tempPath);
    ASSERT_GT(linesBefore, 0u);

    if (c.detector) {
        ASSERT_TRUE(sim_->Unplug(Index(SimDevice::Detector)));
    }
    if (c.controller) {
        ASSERT_TRUE(sim_->Unplug(Index(SimDevice::Controller)));
    }
    ASSERT_TRUE(GuiWait(
        [&] {
            return page_->Scan().IsRunEnded() && !page_->Scan().IsBusy() && !ErrorBoxes(boxes).empty() &&
                   !QApplication::activeModalWidget();
        },
        30000))
        << ::testing::PrintToString(boxes);
    // Late reports of the same loss (readers, run end) would come now.
    platform::PumpEvents(2000);
    const std::vector<std::string> errors = ErrorBoxes(boxes);
    ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(boxes);
    EXPECT_NE(errors[0].find("lost the connection to"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("The run was ended and its data so far are kept."), std::string::npos) << errors[0];
    EXPECT_FALSE(page_->Connection()->IsConnected());
    EXPECT_EQ(page_->Connection()->LostDevices(), c.lost);
    EXPECT_GE(TextLines(tempPath), linesBefore) << "the recording so far stays in its temp file";
    EXPECT_NE(StatusText().find("Not connected"), std::string::npos) << StatusText();
    EXPECT_NE(StatusText().find(c.lost), std::string::npos) << StatusText();

    // START says why it cannot start.
    PressKey(Qt::Key_F1);
    EXPECT_FALSE(page_->Scan().IsScanStarted());
    ASSERT_EQ(ErrorBoxes(boxes).size(), 2u) << ::testing::PrintToString(boxes);
    EXPECT_EQ(ErrorBoxes(boxes)[1], std::string("Error: Error, cannot start the scan: ") + c.lost +
                                        " is not connected. Check the USB cable; the program reconnects when it "
                                        "is back.");

    // A controller cut off mid-scan goes on driving its piston.
    if (c.controller) {
        EXPECT_GT(sim_->Controller().pistonSpeed, 0) << "the piston moves on without its link";
    }

    // Plugged back in: the page reconnects by itself, asking nothing; a
    // piston still moving is halted at once, and the user is told.
    const size_t boxesBefore = boxes.size();
    if (c.detector) {
        ASSERT_TRUE(sim_->Replug(Index(SimDevice::Detector)));
    }
    if (c.controller) {
        ASSERT_TRUE(sim_->Replug(Index(SimDevice::Controller)));
    }
    const uint32_t replugged = platform::TimeMs();
    ASSERT_TRUE(GuiWait([&] { return Connected(); }, 30000)) << ::testing::PrintToString(boxes);
    EXPECT_EQ(page_->Connection()->Reconnections(), 1);
    if (c.controller) {
        EXPECT_TRUE(GuiWait([&] { return sim_->Controller().pistonSpeed == 0; }, 5000));
        EXPECT_LT(platform::TimeMs() - replugged, 10000u) << "halted as soon as the link answered";
        ASSERT_EQ(boxes.size(), boxesBefore + 1) << ::testing::PrintToString(boxes);
        // As the loss box said, the run's piston then goes home.
        EXPECT_EQ(boxes.back(), "Warning: The Zurizidodozi ZUR answers again: its piston, left moving when the "
                                "connection was lost, was stopped and returns to its upper limit once this box "
                                "is closed.");
        EXPECT_NE(errors[0].find("the piston then returns to its upper limit."), std::string::npos) << errors[0];
        EXPECT_TRUE(GuiWait(
            [&] {
                return sim_->Controller().atUpperLimit && sim_->Controller().pistonSpeed == 0 &&
                       !page_->Scan().IsBusy() && !QApplication::activeModalWidget();
            },
            60000))
            << "the piston was left at " << sim_->Controller().pistonPos;
        // The position text is read afresh: the piston stands.
        auto* position = page_->PageWindow()->ControlAs<QLabel>(kIdPositionText);
        ASSERT_NE(position, nullptr);
        EXPECT_TRUE(GuiWait([&] { return position->text().endsWith("Speed 0.00 mm/sec"); }, 5000))
            << position->text().toStdString();
    } else {
        EXPECT_EQ(boxes.size(), boxesBefore) << ::testing::PrintToString(boxes);
    }
    GuiWait([&] { return StatusText().empty(); }, 2000);
    EXPECT_EQ(StatusText(), "");
    {
        auto session = page_->Hosts().GetSession();
        ASSERT_NE(session->GetDetector(), nullptr);
        EXPECT_TRUE(session->GetCalibration().has_value()) << "the user's calibration again";
    }

    // The next START records a whole run from wherever the piston was left.
    const size_t boxesBeforeRun = boxes.size();
    PressKey(Qt::Key_F1);
    ASSERT_TRUE(page_->Scan().IsScanStarted()) << ::testing::PrintToString(boxes);
    ASSERT_TRUE(GuiWait([&] { return page_->Hosts().IsRecording(); }, 90000)) << ::testing::PrintToString(boxes);
    EXPECT_NE(page_->Scan().TempFilePath(), tempPath);
    ASSERT_TRUE(GuiWait([&] { return page_->Scan().IsRunEnded() && !page_->Scan().IsBusy(); }, 90000))
        << ::testing::PrintToString(boxes);
    ASSERT_TRUE(GuiWait([&] { return !QApplication::activeModalWidget(); }, 30000));
    std::vector<TempFileRecord> rows = page_->Hosts().GetSession()->GetRecording().GetRows();
    ASSERT_GT(rows.size(), 10u);
    // Rising (the estimate stands still at the run's end).
    for (size_t i = 1; i < rows.size(); ++i) EXPECT_GE(rows[i].position, rows[i - 1].position) << "row " << i;
    EXPECT_LE(rows.front().position, 1.0);
    EXPECT_GE(rows.back().position, 15.0) << "the whole run of 16 mm";
    for (const TempFileRecord& row : rows) {
        EXPECT_GT(row.values[0], 1000.0) << "a reading at " << row.position;
        EXPECT_LT(row.values[0], 2e6) << "a reading at " << row.position;
        EXPECT_LT(std::abs(row.values[3]), 10.0) << "an O.D. at " << row.position;
    }
    EXPECT_TRUE(TextLines(page_->Scan().TempFilePath()) > rows.size()) << "the run's temp file";
    EXPECT_EQ(ErrorBoxes(boxes).size(), 2u) << ::testing::PrintToString(boxes);
    for (size_t i = boxesBeforeRun; i < boxes.size(); ++i)
        EXPECT_EQ(boxes[i].find("Error"), std::string::npos) << boxes[i];
}

INSTANTIATE_TEST_SUITE_P(Unplugged, StationLostMidRun,
                         ::testing::Values(LossCase{"Both", true, true,
                                                    "the Zurizidodozi ZUR and the Pelko detector"},
                                           LossCase{"Controller", true, false, "the Zurizidodozi ZUR"},
                                           LossCase{"Detector", false, true, "the Pelko detector"}),
                         [](const ::testing::TestParamInfo<LossCase>& info) { return info.param.name; });

// No station at start-up: the troubleshooting sheet; plugged in while it is
// up, TRY AGAIN finds it and the page connects.
class NoStationAtStart : public StationPage {};

TEST_F(NoStationAtStart, TryAgainFindsAStationPluggedInMeanwhile) {
    for (int i = 0; i < static_cast<int>(sim_->Ports().size()); ++i) ASSERT_TRUE(sim_->Unplug(i));
    std::vector<std::string> seen;
    int sheets = 0;
    ModalDriver driver(
        [&](QWidget* w) {
            seen.push_back(w->metaObject()->className());
            if (auto* sheet = dynamic_cast<instrument::CSerportTroubleShootingDlg*>(w)) {
                ++sheets;
                if (sheets == 1) {
                    // The first TRY AGAIN still finds nothing.
                    for (QPushButton* b : sheet->findChildren<QPushButton*>())
                        if (b->text() == "TRY AGAIN") b->click();
                    return;
                }
                sim_->Replug(Index(SimDevice::Controller));
                sim_->Replug(Index(SimDevice::Detector));
                for (QPushButton* b : sheet->findChildren<QPushButton*>())
                    if (b->text() == "TRY AGAIN") b->click();
            } else if (auto* box = qobject_cast<CBigMsgBoxDlg*>(w)) {
                seen.back() += ": " + box->m_text;
                box->FirstButton()->click();
            }
        },
        30000);
    ASSERT_TRUE(StartProgram()) << ::testing::PrintToString(seen);
    ASSERT_TRUE(GuiWait([&] { return Connected(); }, 30000)) << ::testing::PrintToString(seen);
    EXPECT_EQ(sheets, 2);
    auto session = page_->Hosts().GetSession();
    ASSERT_NE(session->GetVekDevice(), nullptr);
    EXPECT_TRUE(session->GetVekDevice()->IsOpen());
    ASSERT_NE(session->GetDetector(), nullptr);
    EXPECT_TRUE(session->GetDetector()->IsOpen());
    for (const std::string& s : seen)
        if (s.find(kModePageMissing) == std::string::npos) EXPECT_EQ(s.find("Error"), std::string::npos) << s;
}

// The repower prompt: OK reopens the controller's link on the same session;
// while the controller is still away it says so and stays open.
class RepowerPrompt : public StationPage {};

TEST_F(RepowerPrompt, OkReopensTheControllerWithoutARestart) {
    std::vector<std::string> boxes;
    int prompts = 0;
    ModalDriver driver(
        [&](QWidget* w) {
            if (auto* box = qobject_cast<CBigMsgBoxDlg*>(w)) {
                boxes.push_back(box->m_caption + ": " + box->m_text);
                // Switched off and on again while the user reads this.
                if (box->m_text == "Error, unable to reconnect to Fractionator.")
                    sim_->Replug(Index(SimDevice::Controller));
                box->FirstButton()->click();
            } else if (auto* prompt = dynamic_cast<instrument::CResetFracPowerDlg*>(w)) {
                ++prompts;
                // Queued: a failed reopen's message must not run inside the driver.
                QMetaObject::invokeMethod(prompt, [prompt] { prompt->OnOK(); }, Qt::QueuedConnection);
            }
        },
        30000);
    ASSERT_TRUE(StartProgram()) << ::testing::PrintToString(boxes);
    ASSERT_TRUE(GuiWait([&] { return Connected(); }, 20000)) << ::testing::PrintToString(boxes);
    const auto session = page_->Hosts().GetSession();
    instrument::VekDevice* vek = session->GetVekDevice();
    ASSERT_NE(vek, nullptr);
    const uint32_t opens = vek->LinkOpens();
    ASSERT_TRUE(sim_->Unplug(Index(SimDevice::Controller)));

    page_->Hosts().ShowRepowerFractionatorDialog();
    EXPECT_EQ(prompts, 2) << "shown again after the failed reopen";
    EXPECT_EQ(std::count(boxes.begin(), boxes.end(), "Error: Error, unable to reconnect to Fractionator."), 1)
        << ::testing::PrintToString(boxes);
    EXPECT_EQ(vek->LinkOpens(), opens + 1);
    ASSERT_NE(vek->GetFtdiHandle(), nullptr);
    EXPECT_FALSE(vek->GetFtdiHandle()->IsHungUp());
    // The same session reads the controller again and the page counts as connected.
    const uint32_t written = vek->RingWritten();
    EXPECT_TRUE(GuiWait([&] { return vek->RingWritten() > written + 100; }, 10000));
    EXPECT_TRUE(GuiWait([&] { return page_->Connection()->IsConnected(); }, 5000));
    EXPECT_EQ(page_->Hosts().GetSession(), session);
    EXPECT_EQ(page_->Connection()->Reconnections(), 0);
}

// The detector falls silent mid-run while its cable stays in: the run
// would go on with the piston moving and nothing recorded. It is stopped
// with the reason; once the detector sends again the next run records.
class SilentDetector : public StationPage {};

TEST_F(SilentDetector, ARunWithoutSamplesStopsThePistonAndSaysWhy) {
    std::vector<std::string> boxes;
    ModalDriver driver([&](QWidget* w) { AnswerKeepingNoRun(w, boxes); }, 60000);
    sim_->SetPistonPosition(300);
    ASSERT_TRUE(StartProgram()) << ::testing::PrintToString(boxes);
    PressKey(Qt::Key_F1);
    ASSERT_TRUE(GuiWait([&] { return page_->Intake().RecordedCount() > 5; }, 60000))
        << ::testing::PrintToString(boxes);

    sim_->Stall(Index(SimDevice::Detector), 12000);
    const uint32_t silent = platform::TimeMs();
    ASSERT_TRUE(GuiWait([&] { return sim_->Controller().pistonSpeed == 0; }, 15000))
        << "the piston was left moving";
    // The limit, then the detector's read in progress, the halt and the way
    // back to the upper limit (from a wide tube's top some 30 mm down).
    EXPECT_LT(platform::TimeMs() - silent, ScanControl::kNoSamplesLimitMs + 12000);
    ASSERT_TRUE(GuiWait([&] { return page_->Scan().IsRunEnded() && !page_->Scan().IsBusy(); }, 60000))
        << ::testing::PrintToString(boxes);
    EXPECT_EQ(std::count(boxes.begin(), boxes.end(), std::string("Error: ") + ScanControl::kNoSamplesText), 1)
        << ::testing::PrintToString(boxes);

    // The detector sends again: the next run records to its end.
    const size_t before = boxes.size();
    ASSERT_TRUE(GuiWait([&] { return platform::TimeMs() - silent > 13000 && !QApplication::activeModalWidget(); },
                        30000));
    ASSERT_TRUE(GuiWait([&] { return Connected(); }, 30000)) << ::testing::PrintToString(boxes);
    PressKey(Qt::Key_F1);
    ASSERT_TRUE(page_->Scan().IsScanStarted()) << ::testing::PrintToString(boxes);
    ASSERT_TRUE(GuiWait([&] { return page_->Hosts().IsRecording(); }, 90000)) << ::testing::PrintToString(boxes);
    ASSERT_TRUE(GuiWait([&] { return page_->Scan().IsRunEnded() && !page_->Scan().IsBusy(); }, 90000))
        << ::testing::PrintToString(boxes);
    const std::vector<TempFileRecord> rows = page_->Hosts().GetSession()->GetRecording().GetRows();
    ASSERT_GT(rows.size(), 10u);
    EXPECT_GE(rows.back().position, 15.0) << "the whole run of 16 mm";
    for (size_t i = before; i < boxes.size(); ++i) EXPECT_EQ(boxes[i].find("Error"), std::string::npos) << boxes[i];
}

// A cable pulled between runs or mid-run and plugged back in while the user
// still has the loss message up: as soon as the station answers, the page is
// connected again, its status line no longer says otherwise, and the loss
// message closes by itself (the user never presses its OK); mid-run a box
// that says the controller answers again takes its place. Then a whole run
// records.
class StationBackBehindTheMessage : public StationPage, public ::testing::WithParamInterface<LossCase> {};

TEST_P(StationBackBehindTheMessage, TheMessageClosesOnceTheStationAnswers) {
    const LossCase c = GetParam();
    const SimDevice device = c.controller ? SimDevice::Controller : SimDevice::Detector;
    std::vector<std::string> boxes;
    // What the user sees while the loss message is up (its modal loop runs
    // the test's steps from a timer).
    bool notConnectedShown = false, replugged = false, connectedAtClose = false, closedByItself = false;
    std::string statusAtClose;
    QTimer user;
    ModalDriver driver(
        [&](QWidget* w) {
            if (auto* box = qobject_cast<CBigMsgBoxDlg*>(w)) {
                boxes.push_back(box->m_caption + ": " + box->m_text);
                if (box->m_text.find("lost the connection to") != std::string::npos) {
                    // The user leaves the loss message up, plugs the cable
                    // back in and reads the page; OK only if the message
                    // is still up 40 s later.
                    QPointer<CBigMsgBoxDlg> shown(box);
                    const uint32_t since = platform::TimeMs();
                    QObject::connect(&user, &QTimer::timeout, [&, shown, since] {
                        if (!replugged) {
                            notConnectedShown = StatusText().find("Not connected") != std::string::npos;
                            if (notConnectedShown || platform::TimeMs() - since > 5000)
                                replugged = sim_->Replug(Index(device));
                            return;
                        }
                        if (!shown || !shown->isVisible()) {
                            // Mid-run the run's end (its save question comes
                            // after this message) holds the readers.
                            closedByItself = true;
                            user.stop();
                            statusAtClose = StatusText();
                            connectedAtClose = c.midRun ? page_->Connection()->IsConnected() : Connected();
                            return;
                        }
                        if (platform::TimeMs() - since > 40000) {
                            user.stop();
                            shown->FirstButton()->click();
                        }
                    });
                    user.start(50);
                    return;
                }
                boxes.pop_back();
            }
            AnswerKeepingNoRun(w, boxes);
        },
        120000);
    sim_->SetPistonPosition(300);
    ASSERT_TRUE(StartProgram()) << ::testing::PrintToString(boxes);
    ASSERT_TRUE(GuiWait([&] { return Connected(); }, 20000)) << ::testing::PrintToString(boxes);

    if (c.midRun) {
        PressKey(Qt::Key_F1);
        ASSERT_TRUE(GuiWait([&] { return page_->Intake().RecordedCount() > 20; }, 60000))
            << ::testing::PrintToString(boxes);
    }
    ASSERT_TRUE(sim_->Unplug(Index(device)));
    ASSERT_TRUE(GuiWait([&] { return replugged && !user.isActive() && !QApplication::activeModalWidget(); }, 90000))
        << ::testing::PrintToString(boxes);
    EXPECT_TRUE(notConnectedShown);
    EXPECT_TRUE(closedByItself) << "the loss message stayed up after the station answered: "
                                << ::testing::PrintToString(boxes);
    EXPECT_TRUE(connectedAtClose) << "as the message closed the status line read: " << statusAtClose;
    EXPECT_EQ(statusAtClose.find("Not connected"), std::string::npos) << statusAtClose;
    // Between runs nothing takes the message's place; mid-run one box says
    // the controller answers again.
    std::vector<std::string> told;
    for (const std::string& box : boxes)
        if (box.find("lost the connection to") == std::string::npos && box.find(kModePageMissing) == std::string::npos &&
            (box.find("answers again") != std::string::npos || box.find("Error") != std::string::npos))
            told.push_back(box);
    EXPECT_EQ(told.size(), c.midRun ? 1u : 0u) << ::testing::PrintToString(boxes);
    EXPECT_TRUE(GuiWait([&] { return Connected(); }, 30000));
    EXPECT_EQ(page_->Connection()->Reconnections(), 1);
    EXPECT_EQ(StatusText().find("Not connected"), std::string::npos) << StatusText();

    ExpectAWholeRun(boxes, boxes.size());
}

INSTANTIATE_TEST_SUITE_P(Replugged, StationBackBehindTheMessage,
                         ::testing::Values(LossCase{"Controller", true, false, "the Zurizidodozi ZUR"},
                                           LossCase{"ControllerMidRun", true, false, "the Zurizidodozi ZUR", true},
                                           LossCase{"Detector", false, true, "the Pelko detector"}),
                         [](const ::testing::TestParamInfo<LossCase>& info) { return info.param.name; });
