// A whole scan through ScanControl against the station simulator: START,
// the drive to the upper limit and the approach to the top of the tube, a
// recorded run with peaks and collector pulses, its end (STOP, the readers'
// silence, a lost detector), POST-RUN's save and the data file read back.
#include "tests/graphpage/intake_sim_test.h"
#include "tests/graphpage/saved_scan_checks.h"
#include "tests/graphpage/scan_test_page.h"

#include <gtest/gtest.h>

#include <QObject>
#include <QTimer>
#include <algorithm>

#include "data/calibration_constants.h"
#include "data/data_set.h"
#include "data/rotor_table.h"
#include "data/run_settings.h"
#include "pages/page_code.h"
#include "graphpage/run/scan_control.h"
#include "graphpage/run/scan_host.h"
#include "instrument/acquisition_session.h"
#include "instrument/event_marker.h"
#include "instrument/pelko_device.h"
#include "instrument/vek_device.h"
#include "platform/gui_post.h"
#include "platform/modal.h"
#include "tests/support/sim_station.h"

namespace {

using instrument::AcquisitionSession;
using station_sim::SimDevice;
using K = CalibrationConstants;

class ScanRunTest : public IntakeSimTest<ScanTestPage> {
protected:
    // Connects, sets the run's fractions (2 mm/s over 8 mm, a mark every
    // 2 mm) and starts the device reader.
    std::shared_ptr<AcquisitionSession> Connect(bool withDetector) {
        auto session = BuildCalibratedSession(withDetector);
        instrument::EventMarker& marker = session->EnsureEventMarker();
        marker.UpdateSettings([&](Em1Settings& s) {
            s.speed = 2.0;
            s.total_distance = 8.0;
            s.fraction_distance = 2.0;
            s.num_fractions = 4;
        });
        EXPECT_TRUE(page->intake->StartDeviceReaderThread());
        if (withDetector) {
            // A fast detector: 20 ms frames, no averaging.
            EXPECT_TRUE(GuiWait([&] { return page->display->SampleCount() > 0; }, 15000)) << "streaming";
            page->intake->SetReadersPaused(true);
            platform::PumpEvents(150);
            EXPECT_TRUE(session->GetDetector()->SendSettings(20, 4, 4, 4, 1, 7));
            EXPECT_TRUE(session->GetDetector()->StartStreaming());
            page->intake->SetReadersPaused(false);
        }
        return session;
    }

    // Waits while the GUI thread dispatches (the run end arrives as a post).
    static bool GuiWait(const std::function<bool()>& done, uint32_t maxMs) { return platform::PumpEvents(maxMs, done); }

    // START through the scan control; true when the recording runs.
    bool Start(AcquisitionSession& session) {
        page->scan->OnStartStopScan();
        return session.IsRecording() && page->scan->IsScanStarted();
    }

    // POST-RUN's YES: the data file, read back.
    std::unique_ptr<DataSet> SaveAndRead(AcquisitionSession& session, const std::string& name) {
        const std::string tempPath = page->scan->TempFilePath();
        EXPECT_TRUE(platform::FileExists(tempPath)) << "the run so far is on disk";
        const std::string path = platform::JoinPath(folder_, name);
        EXPECT_TRUE(page->scan->SaveRecordedRun(path));
        EXPECT_FALSE(platform::FileExists(tempPath)) << "a saved run's temp file goes";
        EXPECT_FALSE(session.IsRecording());
        return std::make_unique<DataSet>(path);
    }

    void ExpectEndedRun() {
        EXPECT_TRUE(page->scan->IsRunEnded());
        EXPECT_FALSE(page->scan->IsScanStarted());
        EXPECT_FALSE(page->scan->IsBusy());
        const std::vector<std::string> shown = page->Shown();
        EXPECT_EQ(std::count(shown.begin(), shown.end(), std::string("POST-RUN")), 1)
            << ::testing::PrintToString(shown);
        EXPECT_TRUE(sim_->Controller().atUpperLimit) << "the piston went home";
        EXPECT_FALSE(page->intake->IsDeviceReaderRunning()) << "the readers stopped";
    }
};

TEST_F(ScanRunTest, StartRecordsAMarkedRunThatStopAndPostRunSave) {
    // A narrow peak every second on SAMPLE A, so some fall into the run.
    std::vector<station_sim::Peak> peaks;
    for (int i = 3; i < 40; ++i) peaks.push_back({static_cast<double>(i), 0.12, 200000.0});
    sim_->SetChannelPeaks(0, peaks);
    auto session = Connect(true);
    // The window keeps being served while START waits on the devices.
    QTimer ticker;
    uint32_t lastTick = platform::TimeMs(), longestGap = 0;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const uint32_t now = platform::TimeMs();
        longestGap = std::max(longestGap, now - lastTick);
        lastTick = now;
    });
    ticker.start(10);
    ASSERT_TRUE(Start(*session)) << ::testing::PrintToString(page->Messages());
    ticker.stop();
    // START takes seconds on the devices (the drive home, the approach);
    // a loaded machine leaves some 300 ms between dispatches.
    EXPECT_LT(longestGap, 1000u) << "events were dispatched throughout START";
    EXPECT_EQ(page->Text(kIdStartButton), "STOP SCAN, GO TO UPPER LIMIT");
    EXPECT_FALSE(page->PageControl(kIdPauseButton)->isVisibleTo(&page->window));

    // The approach: settings for the top of the tube (5 mm) were sent and
    // the position was zeroed there; the run's own settings went back.
    EXPECT_DOUBLE_EQ(page->topOfTube, 5.0);
    const station_sim::ControllerRecord controller = sim_->Controller();
    EXPECT_EQ(controller.settings.uiScanDist, 820) << "the run's 8 mm restored (8.2 x 100, rounded)";
    EXPECT_EQ(controller.settings.iScanSpeed, 199) << "2 mm/s";
    EXPECT_TRUE(controller.scanning);
    EXPECT_EQ(controller.menuState, instrument::VEK_4SCN);
    EXPECT_GE(controller.settingsPacketsAccepted, 2);
    EXPECT_DOUBLE_EQ(page->scanXMax, 8.0);

    // Let it record about half the run, then STOP.
    ASSERT_TRUE(GuiWait([&] { return MidRun(*page->intake); }, 15000));
    ASSERT_FALSE(page->scan->IsRunEnded()) << "STOP comes before the run's end";
    const uint32_t stopAt = platform::TimeMs();
    page->scan->OnStartStopScan();
    EXPECT_LT(platform::TimeMs() - stopAt, 15000u);
    ExpectEndedRun();
    EXPECT_EQ(page->Errors(), 0) << ::testing::PrintToString(page->Messages());
    EXPECT_EQ(page->Text(kIdStartButton), "START SCAN (F1)");
    EXPECT_EQ(page->Text(kIdPauseButton), "RESUME TRACE");
    EXPECT_TRUE(page->PageControl(kIdPauseButton)->isVisibleTo(&page->window));

    const station_sim::DetectorRecord detector = sim_->Detector();
    ASSERT_GE(detector.collectorPulses.size(), 2u) << "the start pulse and the fraction boundaries";
    for (const station_sim::Pulse& p : detector.collectorPulses) {
        EXPECT_FALSE(p.on) << "no pulse is left on";
    }
    ExpectCollectorPulse(detector.collectorPulses.front());

    std::unique_ptr<DataSet> data = SaveAndRead(*session, "run1.csv");
    ASSERT_GT(data->GetNodeCount(), 20) << data->GetReadMessage();
    EXPECT_EQ(data->GetDetectionMode(), DetectionMode::kDualUv);
    ExpectMarkedScanWithPeak(*data);
}

// The run's settings are frozen at START: the main window's detection mode,
// run header and rotor volume changing during the run (another page, a
// preset) change neither the rows nor the fraction volumes; the next run
// takes the new ones.
TEST_F(ScanRunTest, SettingsChangedDuringTheRunLeaveItsRowsAsStarted) {
    auto session = Connect(true);
    ASSERT_TRUE(Start(*session)) << ::testing::PrintToString(page->Messages());
    ASSERT_TRUE(GuiWait([&] { return page->intake->RecordedCount() > 10; }, 8000));
    const RunSettings started = *session->RunSettingsNow();
    EXPECT_EQ(started.detectionMode, DetectionMode::kDualUv);
    ASSERT_TRUE(started.header.has_value());
    EXPECT_FALSE(started.header->dontuse_dual_chanB);
    const size_t rowsBefore = session->GetRecording().GetRows().size();
    page->mode = DetectionMode::kSingleUv;
    page->ChangeRunHeader([](RunHeader& h) {
        h.dontuse_dual_chanB = true;
        h.volume_per_mm = 5.0;
        h.start_recording_when = 2;
    });
    ASSERT_TRUE(GuiWait([&] { return session->GetRecording().GetRows().size() > rowsBefore + 20; }, 8000));
    page->scan->OnStartStopScan();
    ExpectEndedRun();
    EXPECT_EQ(page->Errors(), 0) << ::testing::PrintToString(page->Messages());

    // Dual UV rows throughout: SAMPLE B counts in the third column and the
    // position in the fifth, also after the change.
    const std::vector<TempFileRecord> rows = session->GetRecording().GetRows();
    ASSERT_GT(rows.size(), rowsBefore + 20);
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_DOUBLE_EQ(rows[i].values[4], rows[i].position);
        EXPECT_GT(rows[i].values[2], 1000.0);
        // A fraction of about 2 mm at the volume per mm of START.
        if (rows[i].mark >= 1) EXPECT_LE(rows[i].fractionVolume, 3.0 * started.VolumePerMm());
    }
    EXPECT_EQ(session->RunSettingsNow()->detectionMode, DetectionMode::kDualUv) << "until the run is saved";
    std::unique_ptr<DataSet> data = SaveAndRead(*session, "changed.csv");
    ASSERT_GT(data->GetNodeCount(), 20) << data->GetReadMessage();
    EXPECT_EQ(data->GetDetectionMode(), DetectionMode::kDualUv);
    EXPECT_GT(data->Nodes().back().sample[kSlotSampleB], 1000.0);
    EXPECT_EQ(session->RunSettingsNow()->detectionMode, DetectionMode::kSingleUv) << "no run: the window's settings";
    EXPECT_EQ(session->RunSettingsNow()->header.value_or(RunHeader{}).volume_per_mm, 5.0) << "and its run header";
}

TEST_F(ScanRunTest, RunEndsOnTheReadersSilenceAndIsSaved) {
    auto session = Connect(true);
    ASSERT_TRUE(Start(*session)) << ::testing::PrintToString(page->Messages());
    ASSERT_TRUE(GuiWait([&] { return page->intake->RecordedCount() > 10; }, 8000));
    const size_t rows = session->GetRecording().GetRows().size();
    sim_->Stall(Index(SimDevice::Controller), 1800);
    ASSERT_TRUE(GuiWait([&] { return page->scan->IsRunEnded(); }, 15000)) << "the silence ends the run";
    EXPECT_EQ(page->runEndPosts, 1);
    ExpectEndedRun();
    std::unique_ptr<DataSet> data = SaveAndRead(*session, "stalled.csv");
    EXPECT_GE(static_cast<size_t>(data->GetNodeCount()) + 2, rows) << data->GetReadMessage();
    EXPECT_GT(data->GetNodeCount(), 5);
}

TEST_F(ScanRunTest, UnpluggedDetectorEndsTheRunWithOneMessageAndKeepsItsData) {
    auto session = Connect(true);
    ASSERT_TRUE(Start(*session)) << ::testing::PrintToString(page->Messages());
    ASSERT_TRUE(GuiWait([&] { return page->intake->RecordedCount() > 20; }, 8000));
    ASSERT_TRUE(sim_->Unplug(Index(SimDevice::Detector)));
    ASSERT_TRUE(GuiWait([&] { return page->scan->IsRunEnded(); }, 8000)) << "the lost detector ends the run";
    ExpectEndedRun();
    GuiWait({}, 300);
    EXPECT_EQ(page->Errors(), 1) << ::testing::PrintToString(page->Messages());
    std::unique_ptr<DataSet> data = SaveAndRead(*session, "unplugged.csv");
    EXPECT_GT(data->GetNodeCount(), 10) << data->GetReadMessage();
}

TEST_F(ScanRunTest, ControllerOnlyRunKeepsItsRowsWhenSaved) {
    // No detector: no fraction marks, only the run end's.
    auto session = Connect(false);
    ASSERT_TRUE(Start(*session)) << ::testing::PrintToString(page->Messages());
    ASSERT_TRUE(GuiWait([&] { return page->intake->RecordedCount() > 20; }, 8000));
    page->scan->OnStartStopScan();
    ExpectEndedRun();
    EXPECT_EQ(page->Errors(), 0) << ::testing::PrintToString(page->Messages());
    const std::vector<TempFileRecord> rows = session->GetRecording().GetRows();
    ASSERT_GT(rows.size(), 20u);
    std::unique_ptr<DataSet> data = SaveAndRead(*session, "controller.csv");
    ASSERT_GT(data->GetNodeCount(), 20) << data->GetReadMessage();
    EXPECT_NEAR(data->Nodes().front().sample[kSlotPosition], rows.front().position, 0.01)
        << "the file starts where the run did";
    EXPECT_NEAR(data->Nodes().back().sample[kSlotPosition], rows.back().position, 0.01);
    EXPECT_GT(data->Nodes().back().sample[kSlotPosition], 1.0);
}

TEST_F(ScanRunTest, FractionPulseLastsItsTimeWhenStopEndsTheRun) {
    auto session = Connect(true);
    ASSERT_TRUE(Start(*session)) << ::testing::PrintToString(page->Messages());
    // STOP while a fraction boundary's pulse is on (the first pulse is START's).
    ASSERT_TRUE(GuiWait(
        [&] {
            const station_sim::DetectorRecord d = sim_->Detector();
            return d.collectorPulses.size() >= 2 && d.collectorPulses.back().on;
        },
        8000));
    page->scan->OnStartStopScan();
    ExpectEndedRun();
    EXPECT_EQ(page->Errors(), 0) << ::testing::PrintToString(page->Messages());
    const station_sim::DetectorRecord detector = sim_->Detector();
    ASSERT_GE(detector.collectorPulses.size(), 2u);
    for (const station_sim::Pulse& p : detector.collectorPulses) ExpectCollectorPulse(p);
    session->EndRecording();
}

TEST_F(ScanRunTest, StartClickDuringTheApproachStopsItAndGoesHome) {
    auto session = Connect(false);
    // A click queued for while the approach polls: it only stops the approach.
    QObject clicker;
    platform::GuiPostGuard guard(&clicker);
    bool clicked = false;
    std::function<void()> poll;
    poll = [&] {
        if (page->scan->IsApproaching()) {
            page->scan->OnStartStopScan();
            clicked = true;
            return;
        }
        if (!clicked) guard.Poster().Post(poll);
    };
    guard.Poster().Post(poll);
    EXPECT_FALSE(Start(*session));
    EXPECT_TRUE(clicked);
    EXPECT_FALSE(session->IsRecording());
    EXPECT_FALSE(page->scan->IsScanStarted());
    EXPECT_FALSE(page->scan->IsBusy());
    EXPECT_TRUE(sim_->Controller().atUpperLimit);
    EXPECT_EQ(page->Errors(), 0) << ::testing::PrintToString(page->Messages());
    guard.Revoke();
}

TEST_F(ScanRunTest, PausesKeepTheScanEndAndResumeTheTravel) {
    auto session = Connect(false);
    ASSERT_TRUE(Start(*session)) << ::testing::PrintToString(page->Messages());
    ASSERT_TRUE(GuiWait([&] { return page->intake->RecordedCount() > 10; }, 8000));

    // The first pause stops the piston and leaves the controller the
    // distance still to go; the second measures from the same scan end.
    for (int pause = 0; pause < 2; ++pause) {
        SCOPED_TRACE(pause);
        page->scan->OnPauseResume();
        EXPECT_TRUE(page->IsPaused());
        EXPECT_EQ(page->Text(kIdPauseButton), "RESUME (F3)");
        const station_sim::ControllerRecord paused = sim_->Controller();
        EXPECT_EQ(paused.menuState, instrument::VEK_SETUP);
        EXPECT_EQ(paused.pistonSpeed, 0);
        EXPECT_NEAR(page->scan->SavedScanDistance(), 8.0, 1e-9) << "8.2 x 100 rounded, read back";
        const int travelled = paused.pistonPos - sim_->Controller().pistonPos;  // 0: stopped
        EXPECT_EQ(travelled, 0);
        EXPECT_GT(paused.settings.uiScanDist, 0);
        EXPECT_LT(paused.settings.uiScanDist, 820) << "the distance left, not the whole scan";

        page->scan->OnPauseResume();
        EXPECT_FALSE(page->IsPaused());
        EXPECT_EQ(page->Text(kIdPauseButton), "PAUSE (F3)");
        EXPECT_TRUE(sim_->Controller().scanning) << "the travel goes on";
        GuiWait({}, 500);
    }
    const int fractionsBefore = page->scan->GetManualFractionCount();
    page->scan->OnBnClickedFracAdv();
    EXPECT_EQ(page->scan->GetManualFractionCount(), fractionsBefore + 1);

    page->scan->OnStartStopScan();
    ExpectEndedRun();
    EXPECT_EQ(page->Errors(), 0) << ::testing::PrintToString(page->Messages());
    session->EndRecording();
}

}  // namespace
