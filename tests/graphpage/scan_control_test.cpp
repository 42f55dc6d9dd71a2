// The GRAPH page's own controller commands through ScanControl against the
// station simulator: piston speed, knob check, firmware warnings, the drive
// to the upper limit, and STOP or a second action during that wait.
#include "tests/graphpage/scan_test_page.h"
#include "tests/graphpage/intake_sim_test.h"

#include <gtest/gtest.h>

#include <QObject>
#include <algorithm>

#include "data/rotor_table.h"
#include "instrument/acquisition_session.h"
#include "instrument/vek_device.h"
#include "platform/text_file.h"
#include "tests/support/sim_station.h"

namespace {

using station_sim::SimDevice;

class ScanControlTest : public IntakeSimTest<ScanTestPage> {
protected:
    void Connect() {
        page->intake->BuildSession(folder_, Com(SimDevice::Controller), 57600, true, nullptr, false, 2, 0);
        ASSERT_TRUE(page->intake->Session()->GetVekDevice()->IsOpen());
    }
    // Runs `action` on the GUI thread once `when` holds (checked as events
    // are dispatched), while the test runs something that waits.
    void PostWhen(std::function<bool()> when, std::function<void()> action) {
        poll = [this, when, action] {
            if (when())
                action();
            else
                guard.Poster().Post(poll);
        };
        guard.Poster().Post(poll);
    }

    QObject receiver;
    platform::GuiPostGuard guard{&receiver};
    std::function<void()> poll;
};

TEST_F(ScanControlTest, PistonSpeedIsCheckedAndSentInHundredths) {
    Connect();
    // The speed changes the controller's last settings: read them once.
    instrument::Cmd0SettingsPacket settings;
    instrument::VekDevice* vek = page->intake->Session()->GetVekDevice();
    ASSERT_TRUE(WaitFor([&] { return vek->ReadCmd0Packet(settings); }, 3000));
    struct Case {
        double speed;
        bool accepted;
    };
    for (const Case& c : {Case{0.0, false}, Case{6.51, false}, Case{6.5, true}}) {
        SCOPED_TRACE(c.speed);
        const int before = sim_->Controller().settingsPacketsAccepted;
        const size_t messages = page->Messages().size();
        EXPECT_EQ(page->scan->SetPistonSpeed(c.speed), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(sim_->Controller().settings.iScanSpeed, 649);
            EXPECT_EQ(sim_->Controller().settings.uiIntegrationTime, 60);
            EXPECT_EQ(page->Messages().size(), messages);
        } else {
            EXPECT_EQ(sim_->Controller().settingsPacketsAccepted, before) << "nothing sent";
            ASSERT_EQ(page->Messages().size(), messages + 1);
            EXPECT_EQ(page->Messages().back(),
                      "Error: Error, invalid piston speed. Must be greater than 0.00 mm/sec and less than or equal "
                      "to 6.50 mm/sec.");
        }
    }
}

TEST_F(ScanControlTest, KnobWarningOnlyWhenTurnedPartWay) {
    Connect();
    const std::string warning = "Warning: Please ensure that the knob is turned fully counterclockwise.";
    struct Case {
        uint8_t knob;
        bool warns;
    };
    for (const Case& c : {Case{128, false}, Case{64, true}, Case{0, false}}) {
        SCOPED_TRACE(int{c.knob});
        sim_->SetKnob(c.knob);
        const size_t before = page->Messages().size();
        const uint32_t start = platform::TimeMs();
        page->scan->CheckKnobPosition();
        // Bounded by the knob wait (room left for a loaded machine).
        EXPECT_LT(platform::TimeMs() - start, 5 * ScanControl::kKnobWaitMs);
        const std::vector<std::string> after = page->Messages();
        ASSERT_EQ(after.size(), before + (c.warns ? 1 : 0)) << ::testing::PrintToString(after);
        if (c.warns) EXPECT_EQ(after.back(), warning);
    }
}

TEST_F(ScanControlTest, FirmwareWarningsNameTheExpectedVersion) {
    struct Case {
        bool newFamily;
        float version;
        const char* message;  // null: none
    };
    const Case cases[] = {
        {true, 0.62f, nullptr},
        {false, 0.43f, nullptr},
        {true, 0.61f,
         "Warning: The current Pelko firmware version of 0.61 is out of date. It should be upgraded to version 0.63."},
        {false, 0.44f,
         "Warning: The current Pelko firmware version is 0.44. This program (Nivora) should be updated in order to "
         "use this Pelko firmware."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        const size_t before = page->Messages().size();
        page->scan->CheckDetectorFirmware(c.newFamily, c.version);
        const std::vector<std::string> after = page->Messages();
        if (!c.message) {
            EXPECT_EQ(after.size(), before);
        } else {
            ASSERT_EQ(after.size(), before + 1);
            EXPECT_EQ(after.back(), c.message);
        }
    }
}

TEST_F(ScanControlTest, UpperLimitDriveShowsThePositionAndZeroesIt) {
    Connect();
    page->scan->GoToUpperLimit(false);
    EXPECT_TRUE(sim_->Controller().atUpperLimit);
    EXPECT_EQ(page->Text(kIdPositionText), "Position 0.00 mm  Speed 0.00 mm/sec");
    EXPECT_FALSE(page->PageControl(kIdUpperLimitButton)->isVisibleTo(&page->window));
    EXPECT_DOUBLE_EQ(page->intake->Session()->GetVekDevice()->GetPositionZero(), 0.0);

    // With the keep flag the last reading of the move stays.
    // With the keep flag the text holds the last reading of the move, not
    // the zero text (the reading may itself be at the switch).
    sim_->SetPistonPosition(1500);
    static_cast<QLabel*>(page->PageControl(kIdPositionText))->setText("before");
    std::vector<std::string> seen;
    PostWhen([&] { return !page->scan->IsBusy() || (seen.push_back(page->Text(kIdPositionText)), false); }, [] {});
    page->scan->GoToUpperLimit(true);
    EXPECT_TRUE(sim_->Controller().atUpperLimit);
    EXPECT_EQ(page->Text(kIdPositionText).rfind("Position ", 0), 0u);
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](const std::string& t) {
        return t.rfind("Position ", 0) == 0 && t.find("Speed -") != std::string::npos;
    })) << "the move's readings were shown on the way";
    EXPECT_EQ(page->Errors(), 0) << ::testing::PrintToString(page->Messages());
}

TEST_F(ScanControlTest, StopDuringTheUpperLimitDriveHaltsThePistonAndOtherActionsWait) {
    Connect();
    sim_->SetManualUpSpeed(100);  // 1 mm/s: 20 s to the switch
    bool pauseTried = false;
    bool stopped = false;
    PostWhen([&] { return page->scan->IsBusy() && sim_->Controller().pistonSpeed < 0; },
             [&] {
                 // A second action while the page waits is refused...
                 page->scan->OnPauseResume();
                 pauseTried = true;
                 // ...and STOP ends the wait.
                 page->scan->OnStartStopScan();
                 stopped = true;
             });
    const uint32_t start = platform::TimeMs();
    page->scan->GoToUpperLimit(false);
    const uint32_t took = platform::TimeMs() - start;
    ASSERT_TRUE(stopped);
    EXPECT_TRUE(pauseTried);
    EXPECT_FALSE(page->IsPaused()) << "PAUSE was not taken during the wait";
    EXPECT_LT(took, 8000u);
    EXPECT_FALSE(page->scan->IsBusy());
    ASSERT_TRUE(WaitFor([&] { return sim_->Controller().pistonSpeed == 0; }, 2000)) << "the piston halted";
    EXPECT_FALSE(sim_->Controller().atUpperLimit);
    EXPECT_EQ(page->Errors(), 0) << ::testing::PrintToString(page->Messages());
}

TEST_F(ScanControlTest, UnpluggedControllerEndsTheDriveWithOneMessage) {
    Connect();
    sim_->SetManualUpSpeed(100);
    PostWhen([&] { return sim_->Controller().pistonSpeed < 0; }, [&] { sim_->Unplug(Index(SimDevice::Controller)); });
    const uint32_t start = platform::TimeMs();
    page->scan->GoToUpperLimit(false);
    EXPECT_LT(platform::TimeMs() - start, 15000u);
    EXPECT_EQ(page->Errors(), 1) << ::testing::PrintToString(page->Messages());
    EXPECT_NE(page->Messages().back().find("lost the connection to the Zurizidodozi ZUR"), std::string::npos);
}

TEST_F(ScanControlTest, TimeBasedStartRecordsAtOnceWithoutOverwritingAnEarlierTempFile) {
    Connect();
    page->timeBased = true;
    platform::SetTestClock([] {
        platform::LocalTime t;
        t.year = 2025, t.month = 1, t.day = 2, t.hour = 3, t.minute = 4, t.second = 5;
        return t;
    });
    const std::string folder = platform::JoinPath(folder_, "TEMP");
    ASSERT_TRUE(platform::MakeFolders(folder));
    const std::string earlier = platform::JoinPath(folder, "tempFile202512345.csv");
    ASSERT_TRUE(platform::AtomicReplace(earlier, "an earlier run\n", nullptr));
    const size_t keysBefore = sim_->Controller().keys.size();

    page->scan->OnStartStopScan();
    platform::SetTestClock({});
    auto session = page->intake->Session();
    ASSERT_TRUE(session->IsRecording()) << ::testing::PrintToString(page->Messages());
    EXPECT_EQ(sim_->Controller().keys.size(), keysBefore) << "no knob check, drive, approach or auto mode";
    const std::string path = page->scan->TempFilePath();
    EXPECT_NE(path, earlier);
    EXPECT_EQ(platform::NormalizePath(path).rfind(platform::NormalizePath(folder) + "/tempFile202512345", 0), 0u)
        << path;
    std::string bytes;
    ASSERT_TRUE(platform::ReadFileBytes(earlier, bytes));
    EXPECT_EQ(bytes, "an earlier run\n") << "the earlier recording is kept";
    session->EndRecording();
}

TEST_F(ScanControlTest, StartWithAnUnknownRotorSaysWhyAndGoesBack) {
    Connect();
    page->ChangeRunHeader([](RunHeader& h) { h.model = "Unknown"; });
    const uint32_t startedAt = platform::TimeMs();
    page->scan->OnStartStopScan();
    EXPECT_FALSE(page->intake->Session()->IsRecording());
    EXPECT_FALSE(page->scan->IsScanStarted());
    EXPECT_EQ(page->Text(kIdStartButton), "START SCAN (F1)");
    EXPECT_TRUE(page->PageControl(kIdPauseButton)->isVisibleTo(&page->window)) << "the controls came back";
    // Said before the piston moved, naming the rotor and the table's file.
    EXPECT_TRUE(sim_->Controller().keys.empty() || sim_->Controller().keys.back().timeMs < startedAt)
        << "no key went to the controller";
    EXPECT_EQ(page->Messages(),
              std::vector<std::string>{"Error: " + MissingRotorRowText(nullptr, page->folder, "Maker", "Unknown")});
}

// START reads the run header the page holds when it is pressed: one the page
// put in place of the first, or none (then START does nothing).
TEST_F(ScanControlTest, StartReadsTheRunHeaderThePageHoldsThen) {
    Connect();
    auto other = std::make_unique<RunHeader>(*page->run.LiveRunHeader());
    other->model = "Other";
    page->run.SetRunHeader(std::move(other));
    page->scan->OnStartStopScan();
    const std::vector<std::string> told{"Error: " + MissingRotorRowText(nullptr, page->folder, "Maker", "Other")};
    EXPECT_EQ(page->Messages(), told);

    page->run.SetRunHeader(nullptr);
    const size_t keys = sim_->Controller().keys.size();
    page->scan->OnStartStopScan();
    EXPECT_FALSE(page->intake->Session()->IsRecording());
    EXPECT_FALSE(page->scan->IsScanStarted());
    EXPECT_EQ(sim_->Controller().keys.size(), keys) << "no key went to the controller";
    EXPECT_EQ(page->Messages(), told) << "nothing more was said";
    EXPECT_EQ(page->Text(kIdStartButton), "START SCAN (F1)");
}

}  // namespace

// A run end a reader posted for the run before (its recording still open,
// its marker past the end) that is handled only once START has returned:
// the new run goes on. An end posted in the new run ends it.
TEST_F(ScanControlTest, ARunEndOfTheRunBeforeHandledAfterStartIsDropped) {
    Connect();
    page->timeBased = true;
    const std::string folder = platform::JoinPath(folder_, "TEMP");
    ASSERT_TRUE(platform::MakeFolders(folder));
    page->PostRunEnd();  // queued behind START, as a reader's can be

    page->scan->OnStartStopScan();
    auto session = page->intake->Session();
    ASSERT_TRUE(session->IsRecording()) << ::testing::PrintToString(page->Messages());
    platform::PumpEvents(300);
    EXPECT_TRUE(session->IsRecording()) << "ended by the run before's end";
    EXPECT_FALSE(page->scan->IsRunEnded());

    page->PostRunEnd();
    EXPECT_TRUE(platform::PumpEvents(10000, [&] { return page->scan->IsRunEnded() && !page->scan->IsBusy(); }));
    if (session->IsRecording()) session->EndRecording();
}
