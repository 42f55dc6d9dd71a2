// The reader threads against the station simulator: a whole run from
// connection to saved data file, and the link faults during a run.
#include "tests/graphpage/intake_sim_test.h"
#include "tests/graphpage/reader_test_page.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "data/calibration_constants.h"
#include "data/data_set.h"
#include "data/recording.h"
#include "instrument/acquisition_session.h"
#include "instrument/event_marker.h"
#include "instrument/fraction_tracker.h"
#include "instrument/pelko_device.h"
#include "instrument/vek_device.h"
#include "instrument/vek_menus.h"
#include "platform/ftdi_link.h"
#include "platform/gui_post.h"
#include "platform/modal.h"
#include "platform/try_lock_for.h"
#include "tests/support/sim_station.h"

namespace {

using instrument::AcquisitionSession;
using station_sim::SimDevice;
using K = CalibrationConstants;

// The page's side of the live intake, counting every call that comes from
// any thread but the GUI thread (a reader, the detector's warm-up, ...):
// the intake asks and tells the page only on the GUI thread.
class ThreadCheckedPage : public ReaderTestPage {
public:
    // A reader still in a call must not meet this page half destroyed.
    ~ThreadCheckedPage() override { intake->Detach(); }
    void Count(const char* what) const {
        if (platform::IsGuiThread()) return;
        ++workerCalls;
        char name[32] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        std::lock_guard<std::mutex> lock(m_callsMutex);
        m_calls.insert(std::string(what) + " on " + name);
    }
    std::set<std::string> WorkerCalls() const {
        std::lock_guard<std::mutex> lock(m_callsMutex);
        return m_calls;
    }
    mutable std::atomic<int> workerCalls{0};
    std::atomic<int> markerMoves{0};
    std::atomic<int> meniscusSteps{0};  // the meniscus judge's, on a reader
    std::atomic<DetectionMode> lastDetectorMode{DetectionMode::kSingleUv};

    // ---- LiveIntakeHost, every answer and every message
    std::optional<RunHeader> RunHeaderSnapshot() override {
        return Count("RunHeaderSnapshot"), ReaderTestPage::RunHeaderSnapshot();
    }
    LiveOptions CurrentLiveOptions(bool withFiles) override {
        return Count("CurrentLiveOptions"), ReaderTestPage::CurrentLiveOptions(withFiles);
    }
    std::string GetUserSettingsPath(const std::string& user) override {
        return Count("GetUserSettingsPath"), ReaderTestPage::GetUserSettingsPath(user);
    }
    void SetStatusLamps(bool on) override {
        Count("SetStatusLamps");
        ReaderTestPage::SetStatusLamps(on);
    }
    void QueueErrorMessage(const std::string& text) override {
        Count("QueueErrorMessage");
        ReaderTestPage::QueueErrorMessage(text);
    }
    void ShowMessage(const std::string& caption, const std::string& text, unsigned icon) override {
        Count("ShowMessage");
        ReaderTestPage::ShowMessage(caption, text, icon);
    }
    void StartStopScan() override {
        Count("StartStopScan");
        ReaderTestPage::StartStopScan();
    }
    void OnSessionClosing() override {
        Count("OnSessionClosing");
        ReaderTestPage::OnSessionClosing();
    }
    void FeedZeroCalibration(const SampleRecord& s, DetectionMode mode) override {
        Count("FeedZeroCalibration");
        lastDetectorMode = mode;
        ReaderTestPage::FeedZeroCalibration(s, mode);
    }
    void OnRunSampleAppended(const SampleRecord& s) override {
        Count("OnRunSampleAppended");
        ReaderTestPage::OnRunSampleAppended(s);
    }
    void SetActiveMarkerX(double x) override {
        Count("SetActiveMarkerX");
        ++markerMoves;
        ReaderTestPage::SetActiveMarkerX(x);
    }
    void PostLiveRefresh() override {
        Count("PostLiveRefresh");
        ReaderTestPage::PostLiveRefresh();
    }
    void PostRunEnd() override {
        Count("PostRunEnd");
        ReaderTestPage::PostRunEnd();
    }
    void PostShowNextPage() override {
        Count("PostShowNextPage");
        ReaderTestPage::PostShowNextPage();
    }
    void SetStatusText(const std::string& text) override {
        Count("SetStatusText");
        ReaderTestPage::SetStatusText(text);
    }
    void SelectLiveXAxisType() override {
        Count("SelectLiveXAxisType");
        ReaderTestPage::SelectLiveXAxisType();
    }
    void OnDeviceReaderEnded() override {
        Count("OnDeviceReaderEnded");
        ReaderTestPage::OnDeviceReaderEnded();
    }
    // ---- LiveDisplayHost
    XAxisKind GetXAxisType() const override { return Count("GetXAxisType"), ReaderTestPage::GetXAxisType(); }
    bool CopyNewestRunSamples(int n, std::vector<SampleRecord>& out) override {
        return Count("CopyNewestRunSamples"), ReaderTestPage::CopyNewestRunSamples(n, out);
    }
    int GetRecordedCount() const override { return Count("GetRecordedCount"), ReaderTestPage::GetRecordedCount(); }
    DetectionMode GetDetectionMode() const override {
        return Count("GetDetectionMode"), ReaderTestPage::GetDetectionMode();
    }
    bool IsTimeBasedRun() const override { return Count("IsTimeBasedRun"), ReaderTestPage::IsTimeBasedRun(); }
    bool IsLiveViewShown() const override { return Count("IsLiveViewShown"), ReaderTestPage::IsLiveViewShown(); }

private:
    mutable std::mutex m_callsMutex;
    mutable std::set<std::string> m_calls;
};

class ReaderSimTest : public IntakeSimTest<ThreadCheckedPage> {
protected:
    // The test's thread is the page's GUI thread: it runs the intake's posted
    // hand-overs while it waits, as the program's event loop does.
    static bool WaitFor(const std::function<bool()>& condition, uint32_t timeoutMs = 3000) {
        return platform::PumpEvents(timeoutMs, condition);
    }

    void SetUp() override {
        IntakeSimTest::SetUp();
        page->runHeader.volume_per_mm = 0.5;
    }

    std::shared_ptr<AcquisitionSession> Connect(bool withDetector) { return BuildCalibratedSession(withDetector); }

    // What the page's START does for the run: temp file, fractions, marks.
    void StartRun(AcquisitionSession& session, double speed, double total) {
        instrument::EventMarker& marker = session.EnsureEventMarker();
        marker.UpdateSettings([&](Em1Settings& s) {
            s.speed = speed;
            s.total_distance = total;
            s.start_dist = 0.0;
            s.deadvolume = 0.0;
            s.fraction_distance = 2.0;
            s.num_fractions = 4;
        });
        page->intake->ResetRunEnd();
        // START sends the start pulse itself when the run starts at 0 with
        // a detector: the first boundary's mark goes without one.
        page->intake->SetStartMarkWithoutPulse(true);
        page->intake->ClearRunSampleList();
        tempPath = Recording::TempFilePath(folder_, platform::Now());
        // The readers idle while the recording starts: the header block
        // writes the page's run header, which they read outside a run.
        page->intake->SetReadersPaused(true);
        platform::SleepMs(150);
        instrument::PelkoDevice* detector = session.GetDetector();
        for (platform::TimedMutex* m : {&session.SessionMutex(), detector ? &detector->DetectorMutex() : nullptr}) {
            if (!m) continue;
            std::unique_lock<platform::TimedMutex> settle(*m, std::defer_lock);
            if (platform::TryLockForMs(settle, 1000)) settle.unlock();
        }
        const bool started = session.StartRecording(tempPath, &page->runHeader);
        page->intake->SetReadersPaused(false);
        ASSERT_TRUE(started);
        session.GetFractionTracker()->CountFraction();
        marker.Start();
    }

    // What the page does on the run's end: the readers stop, the session stays.
    bool EndRun(AcquisitionSession& session) {
        session.GetEventMarker()->Stop();
        session.GetFractionTracker()->CloseFraction();
        page->intake->SetKeepSession(true);
        const bool stopped = page->intake->StopReaderThreads(5000);
        page->intake->SetKeepSession(false);
        return stopped;
    }

    // As START does, with the readers idle while the page drives the
    // controller: scan settings (speed in hundredths of a mm/s), auto mode,
    // piston travel.
    bool EnterAutoMode(AcquisitionSession& session, int speed = 200) {
        page->intake->SetReadersPaused(true);
        platform::SleepMs(150);
        instrument::VekDevice* vek = session.GetVekDevice();
        instrument::Cmd0SettingsPacket settings;
        bool ok = instrument::WaitForSetupMode(settings, vek);
        settings.uiIntegrationTime = 20;
        settings.iScanSpeed = static_cast<int16_t>(speed);
        ok = ok && instrument::SendSettingsPacket(settings, vek);
        ok = ok && vek->EnterAutoMode() && vek->PressKey(instrument::KEY_4);
        page->intake->SetReadersPaused(false);
        return ok;
    }

    // Waits for the detector to stream, then makes it fast: a 20 ms period
    // and no averaging.
    void FastDetector(AcquisitionSession& session) {
        ASSERT_TRUE(WaitFor([&] { return page->display->SampleCount() > 0; }, 15000)) << "streaming";
        page->intake->SetReadersPaused(true);
        platform::SleepMs(150);
        instrument::PelkoDevice* detector = session.GetDetector();
        ASSERT_TRUE(detector->SendSettings(20, 4, 4, 4, 1, 7));
        ASSERT_TRUE(detector->StartStreaming());
        page->intake->SetReadersPaused(false);
    }

    int ErrorMessages() {
        int n = 0;
        for (const std::string& m : page->Messages()) n += m.find("Error") != std::string::npos;
        return n;
    }

    std::string tempPath;
};

TEST_F(ReaderSimTest, WholeRunIsRecordedMarkedSavedAndReadBack) {
    // A peak on the detector's SAMPLE A wire channel about a second into the run.
    sim_->SetChannelPeaks(0, {{3.0, 0.3, 200000.0}});
    auto session = Connect(true);
    ASSERT_NE(session->GetDetector(), nullptr);
    ASSERT_TRUE(page->intake->StartDeviceReaderThread());
    FastDetector(*session);
    ASSERT_TRUE(WaitFor([&] { return page->display->SampleCount() > 10; }, 5000)) << "live samples before the run";
    EXPECT_TRUE(page->intake->IsDetectorReaderRunning());

    // The piston travels while the run records: 2 mm/s over 8 mm.
    ASSERT_TRUE(EnterAutoMode(*session));
    StartRun(*session, 2.0, 8.0);
    ASSERT_TRUE(WaitFor([&] { return page->runEndPosts > 0; }, 15000)) << "the run ends at its total distance";
    platform::SleepMs(300);  // the last pulse goes off
    ASSERT_TRUE(EndRun(*session));
    EXPECT_EQ(page->runEndPosts, 1) << "posted once";
    EXPECT_EQ(page->intake->Session(), session) << "kept for the save";
    EXPECT_GT(page->refreshPosts, 0);
    EXPECT_EQ(page->Status().rfind("Recorded ", 0), 0u) << page->Status();
    EXPECT_NE(page->Status().find(" samples for run1"), std::string::npos) << page->Status();
    EXPECT_EQ(ErrorMessages(), 0) << ::testing::PrintToString(page->Messages());
    EXPECT_EQ(page->workerCalls, 0) << ::testing::PrintToString(page->WorkerCalls());

    // The simulator's record: one collector pulse per fraction boundary.
    const station_sim::DetectorRecord seen = sim_->Detector();
    ASSERT_EQ(seen.collectorPulses.size(), 4u) << "boundaries at 2, 4, 6 and 8 mm";
    for (const station_sim::Pulse& p : seen.collectorPulses) ExpectCollectorPulse(p);

    const std::vector<TempFileRecord> rows = session->GetRecording().GetRows();
    const std::vector<SampleRecord> listed = page->intake->RunList().CopyAll();
    ASSERT_GT(rows.size(), 20u);
    EXPECT_GE(seen.framesSent, rows.size());

    const std::string dataPath = platform::JoinPath(folder_, "run1.csv");
    ASSERT_TRUE(session->SaveDataFile(dataPath));
    EXPECT_FALSE(platform::FileExists(tempPath)) << "a saved run's temp file goes";
    DataSet data(dataPath);
    ASSERT_GT(data.GetNodeCount(), 20) << data.GetReadMessage();
    EXPECT_EQ(data.GetDetectionMode(), DetectionMode::kDualUv);

    // The file holds the run's samples: the same positions as the run list
    // (the file rounds them to 0.01 mm and starts at the first boundary, the
    // run's start).
    // Within one 20 ms sample of travel at 2 mm/s.
    EXPECT_NEAR(data.Nodes().front().sample[kSlotPosition], 0.0, 0.05);
    EXPECT_EQ(data.Nodes().front().fraction, 1);
    int marks = 0;
    size_t distinct = 0;  // the file keeps every row at position 0
    double last = -1.0, peak = 0.0;
    for (const DataSetNode& node : data.Nodes()) {
        const double x = node.sample[kSlotPosition];
        EXPECT_GE(x, last) << "positions never go back";
        distinct += x != last;
        last = x;
        if (node.fraction > 0) ++marks;
        peak = std::max(peak, node.sample[kSlotSampleA]);
    }
    EXPECT_LE(last, 8.0 + 1e-9);
    EXPECT_GT(last, 7.0);
    EXPECT_EQ(marks, 5) << "one mark per boundary: 0 (START's own pulse), 2, 4, 6 and 8 mm";
    EXPECT_GT(peak, 395600.0 + 100000.0) << "the simulated peak";
    int matched = 0;
    for (const DataSetNode& node : data.Nodes()) {
        for (const SampleRecord& s : listed) {
            if (std::fabs(s[kSlotPosition] - node.sample[kSlotPosition]) <= 0.0051) {
                ++matched;
                break;
            }
        }
    }
    EXPECT_GE(matched, data.GetNodeCount() * 9 / 10) << "file rows are the run list's samples";
    EXPECT_GE(listed.size(), distinct);
}

TEST_F(ReaderSimTest, ControllerRunEndsOnceWhenItsStreamStops) {
    struct Fault {
        const char* name;
        std::function<void(int port)> inject;
    };
    const std::vector<Fault> faults = {
        {"unplugged", [&](int port) { sim_->Unplug(port); }},
        {"stalled", [&](int port) { sim_->Stall(port, 2500); }},
        // The silence counts from the end of a pause, not from its start.
        {"stalled while the readers are paused",
         [&](int port) {
             page->intake->SetReadersPaused(true);
             sim_->Stall(port, 4000);
             platform::SleepMs(LiveIntake::kRunEndSilenceMs + 500);
             page->intake->SetReadersPaused(false);
         }},
    };
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.name);
        sim_->Replug(Index(SimDevice::Controller));
        page = std::make_unique<ThreadCheckedPage>();
        page->folder = folder_;
        auto session = Connect(false);
        ASSERT_TRUE(session->GetVekDevice()->IsOpen());
        ASSERT_TRUE(page->intake->StartDeviceReaderThread());
        ASSERT_TRUE(EnterAutoMode(*session));
        StartRun(*session, 2.0, 80.0);
        ASSERT_TRUE(WaitFor([&] { return page->intake->RecordedCount() > 5; }, 8000));
        const size_t rowsBefore = session->GetRecording().GetRows().size();
        ASSERT_GT(rowsBefore, 0u) << "the controller's samples are recorded";
        fault.inject(Index(SimDevice::Controller));
        const uint32_t faultAt = platform::TimeMs();
        ASSERT_TRUE(WaitFor([&] { return page->runEndPosts > 0; }, 5000));
        EXPECT_GE(platform::TimeMs() - faultAt, LiveIntake::kRunEndSilenceMs - 100);
        platform::SleepMs(1500);
        EXPECT_EQ(page->runEndPosts, 1) << "a second silent second posts nothing more";
        EXPECT_LE(ErrorMessages(), 1) << ::testing::PrintToString(page->Messages());
        ASSERT_TRUE(EndRun(*session));
        session->EndRecording();
        EXPECT_TRUE(platform::FileExists(tempPath)) << "the recording so far is kept";
        EXPECT_GE(session->GetRecording().GetRows().size(), rowsBefore);
        session.reset();
        page->intake->DestroySession();
    }
}

TEST_F(ReaderSimTest, GarbageOnTheControllerDoesNotEndTheRun) {
    auto session = Connect(false);
    ASSERT_TRUE(page->intake->StartDeviceReaderThread());
    ASSERT_TRUE(EnterAutoMode(*session));
    StartRun(*session, 2.0, 80.0);
    ASSERT_TRUE(WaitFor([&] { return page->intake->RecordedCount() > 5; }, 8000));
    for (int i = 0; i < 5; ++i) {
        sim_->InjectGarbage(Index(SimDevice::Controller), 300);
        platform::SleepMs(200);
    }
    const int before = page->intake->RecordedCount();
    platform::SleepMs(1500);
    EXPECT_GT(page->intake->RecordedCount(), before) << "samples keep coming";
    EXPECT_EQ(page->runEndPosts, 0);
    ASSERT_TRUE(EndRun(*session));
    session->EndRecording();
}

TEST_F(ReaderSimTest, UnpluggedDetectorIsReportedOnceAndTheReadersStillStop) {
    auto session = Connect(true);
    ASSERT_TRUE(page->intake->StartDeviceReaderThread());
    FastDetector(*session);
    ASSERT_TRUE(WaitFor([&] { return page->display->SampleCount() > 10; }, 5000));
    ASSERT_TRUE(EnterAutoMode(*session));
    StartRun(*session, 2.0, 80.0);
    platform::SleepMs(500);
    ASSERT_TRUE(sim_->Unplug(Index(SimDevice::Detector)));
    page->intake->TakeBatch();
    const int samples = page->display->SampleCount();
    platform::SleepMs(2000);
    page->intake->TakeBatch();
    EXPECT_LE(page->display->SampleCount() - samples, 30) << "no samples from a gone detector";
    EXPECT_EQ(page->runEndPosts, 0) << "the controller still reports: the run goes on";
    const uint32_t start = platform::TimeMs();
    ASSERT_TRUE(EndRun(*session));
    EXPECT_LT(platform::TimeMs() - start, 5000u);
    EXPECT_EQ(ErrorMessages(), 1) << ::testing::PrintToString(page->Messages());
    session->EndRecording();
    EXPECT_TRUE(platform::FileExists(tempPath));
}

// A window of 500 samples takes about a minute to fill. Neither START, which
// idles the readers and waits for the reads begun, nor a stop waits for it;
// the entries read so far stay, and nothing is told.
TEST_F(ReaderSimTest, ALongAveragingWindowHoldsNeitherStartNorAStop) {
    auto session = Connect(true);
    ASSERT_TRUE(page->intake->StartDeviceReaderThread());
    ASSERT_TRUE(WaitFor([&] { return page->display->SampleCount() > 0; }, 15000)) << "streaming";
    instrument::PelkoDevice* detector = session->GetDetector();
    ASSERT_TRUE(WaitFor(
        [&] {
            detector->SetAveraging(500);
            return detector->GetAveraging() == 500;
        },
        5000));
    const int held = detector->AveragedEntries();
    ASSERT_TRUE(WaitFor([&] { return detector->AveragedEntries() > held + 2; }, 15000)) << "the window fills";

    page->intake->SetReadersPaused(true);
    EXPECT_TRUE(page->intake->WaitForReadsDone(5000)) << "START waited for the whole window";
    const int kept = detector->AveragedEntries();
    EXPECT_GT(kept, held + 2) << "the entries read so far stay";
    page->intake->SetReadersPaused(false);
    ASSERT_TRUE(WaitFor([&] { return detector->AveragedEntries() > kept; }, 15000)) << "filling goes on";

    EXPECT_TRUE(page->intake->StopReaderThreads(5000)) << "the stop waited for the whole window";
    EXPECT_EQ(ErrorMessages(), 0) << ::testing::PrintToString(page->Messages());
}

TEST_F(ReaderSimTest, ReaderStalledInADeviceCallOutlivesThePageSafely) {
    auto session = Connect(true);
    ASSERT_TRUE(page->intake->StartDeviceReaderThread());
    FastDetector(*session);
    ASSERT_TRUE(WaitFor([&] { return page->display->SampleCount() > 10; }, 5000));
    std::weak_ptr<AcquisitionSession> watch = session;
    session.reset();
    page->intake->SetParkSession(false);
    sim_->Stall(Index(SimDevice::Detector), 3000);
    platform::SleepMs(300);  // the detector reader now waits inside a frame read
    EXPECT_FALSE(page->intake->StopReaderThreads(20)) << "abandoned after its bounded wait";
    EXPECT_EQ(ErrorMessages(), 1) << "the user is told";
    page.reset();  // the page goes while the reader still runs
    EXPECT_FALSE(watch.expired()) << "the stalled reader keeps its session";
    ASSERT_TRUE(WaitFor([] { return LiveIntake::LiveThreadCount() == 0; }, 10000));
    EXPECT_TRUE(watch.expired()) << "and lets it go when it ends";
}

TEST_F(ReaderSimTest, PortThatDidNotOpenIsReportedAndItsSessionGoes) {
    page->intake->BuildSession(folder_, 42, 57600, true, nullptr, false, 2, 0);
    ASSERT_TRUE(page->intake->StartDeviceReaderThread());
    ASSERT_TRUE(WaitFor([&] { return page->readerEnded > 0; }, 5000));
    EXPECT_EQ(page->Messages(), std::vector<std::string>{"queued: Error, unable to open port."})
        << "a worker's message goes to the error queue";
    EXPECT_EQ(page->intake->Session(), nullptr);
    EXPECT_EQ(page->sessionClosing, 1);
    EXPECT_FALSE(page->intake->IsDeviceReaderRunning());
}

TEST_F(ReaderSimTest, Za1ConverterIsReadAtItsPace) {
    sim_->SetZa1Signal(6553, {});
    auto converter = platform::FtdiLink::OpenBySerialNumber(sim_->Port(SimDevice::Za1).serialNumber);
    ASSERT_TRUE(converter);
    auto session = page->intake->BuildSession(folder_, Com(SimDevice::Za1), 9600, false, std::move(converter), false,
                                              2, 0);
    ASSERT_TRUE(session->HasEventMarker());
    session->GetEventMarker()->UpdateSettings([](Em1Settings& s) { s.samples_per_sec = 20; });
    page->axisType = XAxisKind::kSamples;
    page->intake->RefreshOptions();
    ASSERT_TRUE(page->intake->StartDeviceReaderThread());
    ASSERT_TRUE(WaitFor([&] { return page->display->SampleCount() > 5; }, 5000));
    // One pass per 40 ms: counted over the time that really passed (a
    // loaded machine oversleeps).
    const uint32_t start = platform::TimeMs();
    page->intake->TakeBatch();
    const int before = page->display->SampleCount();
    platform::PumpEvents(1000);
    page->intake->TakeBatch();
    const int passes = page->display->SampleCount() - before;
    EXPECT_LE(passes, static_cast<int>((platform::TimeMs() - start) / 40) + 2) << "one pass per 40 ms";
    EXPECT_EQ(page->intake->LatestSample()[kSlotSampleA], 6553);
    EXPECT_TRUE(page->intake->StopReaderThreads(5000));
}

// Both readers stream; the readers only fill the batch and the GUI thread
// hands every sample on: to the display, the data markers (by position or,
// on the time axis, by sample number). While the meniscus search is on, its
// judge takes every new tail on the reader's thread, without the page.
class ReaderHandOverTest : public ReaderSimTest, public ::testing::WithParamInterface<std::pair<XAxisKind, bool>> {};

TEST_P(ReaderHandOverTest, ReadersCallNothingOfThePageAndEverySampleIsHandedOn) {
    // Plain names: a lambda may not take a structured binding (clang).
    const XAxisKind axisType = GetParam().first;
    const bool meniscus = GetParam().second;
    page->axisType = axisType;
    page->intake->SetMeniscusSearching(meniscus);
    page->intake->RefreshOptions();
    page->intake->SetTailJudge([p = page.get()](const SampleRecord&) { ++p->meniscusSteps; });
    auto session = Connect(true);
    ASSERT_TRUE(page->intake->StartDeviceReaderThread());
    FastDetector(*session);
    ASSERT_TRUE(EnterAutoMode(*session));
    // The run list starts again with the run: what was handed on before it
    // is not counted.
    page->intake->SetReadersPaused(true);
    ASSERT_TRUE(page->intake->WaitForReadsDone(5000));
    ASSERT_TRUE(WaitFor([&] { return page->meniscusSteps == page->appended || !meniscus; }, 5000));
    page->intake->TakeBatch();
    const int appendedBefore = page->appended, stepsBefore = page->meniscusSteps;
    StartRun(*session, 2.0, 80.0);
    ASSERT_TRUE(WaitFor([&] { return page->intake->RecordedCount() > 20; }, 15000))
        << "the piston's samples reach the run list";
    ASSERT_TRUE(EndRun(*session));
    page->intake->TakeBatch();
    session->EndRecording();

    EXPECT_EQ(page->workerCalls, 0) << ::testing::PrintToString(page->WorkerCalls());
    uint64_t taken = 0;
    page->intake->LatestSample(&taken);
    EXPECT_EQ(uint64_t(page->display->SampleCount()), taken) << "every sample reaches the display";
    EXPECT_EQ(page->appended - appendedBefore, page->intake->RecordedCount()) << "every new tail reaches the markers";
    EXPECT_EQ(page->markerMoves, !IsPositionAxis(axisType) ? int(taken) : 0);
    if (meniscus) {
        EXPECT_TRUE(
            WaitFor([&] { return page->meniscusSteps - stepsBefore == page->intake->RecordedCount(); }, 5000))
            << page->meniscusSteps - stepsBefore << " of " << page->intake->RecordedCount();
    } else {
        EXPECT_EQ(page->meniscusSteps, 0);
    }
    EXPECT_EQ(page->intake->DroppedLiveSamples(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Axes, ReaderHandOverTest,
                         ::testing::Values(std::pair{XAxisKind::kPosition, false}, std::pair{XAxisKind::kSamples, false}, std::pair{XAxisKind::kPosition, true}));

// Idle with the station connected: the detector's warm-up and both readers
// take the page's answers from the value the GUI thread sets, and follow
// it when it changes; none of them calls the page.
TEST_F(ReaderSimTest, IdleReadersAndTheWarmUpFollowThePageWithoutAskingIt) {
    page->inactivityMs = 1500;
    page->liveView = false;
    auto session = Connect(true);
    instrument::PelkoDevice* detector = session->GetDetector();
    ASSERT_NE(detector, nullptr);
    // The warm-up starts the detector, then stops it when nobody looks.
    ASSERT_TRUE(WaitFor([&] { return detector->IsStreaming(); }, 15000)) << "the warm-up starts the stream";
    ASSERT_TRUE(WaitFor([&] { return !detector->IsStreaming(); }, 6000)) << "stopped after the inactivity time";
    platform::PumpEvents(1200);
    EXPECT_FALSE(detector->IsStreaming()) << "nobody looks: it stays off";
    // The page shows the live view: the warm-up sees it and starts again.
    page->liveView = true;
    ASSERT_TRUE(WaitFor([&] { return detector->IsStreaming(); }, 4000)) << "the live view shown is seen";

    // The readers, idle (no recording): every sample is read in the mode the
    // page holds, and a change of it reaches them.
    ASSERT_TRUE(page->intake->StartDeviceReaderThread());
    FastDetector(*session);
    ASSERT_TRUE(WaitFor([&] { return page->lastDetectorMode == DetectionMode::kDualUv; }, 5000));
    page->mode = DetectionMode::kSingleUv;
    ASSERT_TRUE(WaitFor([&] { return page->lastDetectorMode == DetectionMode::kSingleUv; }, 5000))
        << "the detector reader reads in the page's new mode";
    platform::PumpEvents(1500);  // a few rounds of the warm-up's and the readers' questions
    EXPECT_TRUE(page->intake->StopReaderThreads(5000));
    EXPECT_EQ(page->workerCalls, 0) << ::testing::PrintToString(page->WorkerCalls());
    EXPECT_EQ(ErrorMessages(), 0) << ::testing::PrintToString(page->Messages());
}

// A ZA-1 run: the trigger's START reaches the page on the GUI thread, and
// the marker's run end counts the page's FRAC ADV presses from the value.
TEST_F(ReaderSimTest, Za1RunCountsThePagesFractionPressesWithoutAskingIt) {
    sim_->SetZa1Signal(6553, {});
    sim_->SetZa1Trigger(10000);
    auto converter = platform::FtdiLink::OpenBySerialNumber(sim_->Port(SimDevice::Za1).serialNumber);
    ASSERT_TRUE(converter);
    auto session = page->intake->BuildSession(folder_, Com(SimDevice::Za1), 9600, false, std::move(converter), false,
                                              2, 0);
    instrument::EventMarker* marker = session->GetEventMarker();
    ASSERT_NE(marker, nullptr);
    marker->UpdateSettings([](Em1Settings& s) {
        s.samples_per_sec = 20;
        s.signal_type = 0;
        s.num_fractions = 1;
        s.speed = 0.01;
        s.total_distance = 1000.0;
    });
    page->manualFractions = 2;  // FRAC ADV twice: the run ends at the third trigger
    page->axisType = XAxisKind::kSamples;
    page->intake->RefreshOptions();
    ASSERT_TRUE(page->intake->StartDeviceReaderThread());
    ASSERT_TRUE(WaitFor([&] { return page->display->SampleCount() > 3; }, 5000));
    auto trigger = [&](int count) {
        sim_->SetZa1Trigger(40000);
        const bool seen = WaitFor([&] { return marker->TriggerCount() == count; }, 3000);
        sim_->SetZa1Trigger(10000);
        platform::PumpEvents(300);  // the trigger falls: the next one counts
        return seen;
    };
    ASSERT_TRUE(trigger(1));
    ASSERT_TRUE(WaitFor([&] { return page->startStopCalls == 1; }, 3000)) << "the trigger's START reaches the page";
    // START: the readers idle while the run clock starts.
    page->intake->SetReadersPaused(true);
    ASSERT_TRUE(page->intake->WaitForReadsDone(5000));
    marker->Start();
    page->intake->SetReadersPaused(false);
    ASSERT_TRUE(trigger(1));
    ASSERT_TRUE(trigger(2));
    EXPECT_FALSE(marker->IsStopped()) << "two triggers of 2 + 1";
    ASSERT_TRUE(trigger(3));
    EXPECT_TRUE(WaitFor([&] { return marker->IsStopped(); }, 2000)) << "the third ends the run";
    EXPECT_TRUE(page->intake->StopReaderThreads(5000));
    EXPECT_EQ(page->workerCalls, 0) << ::testing::PrintToString(page->WorkerCalls());
}

TEST_F(ReaderSimTest, ZeroCalibrationPageIdlesTheDeviceReaderButIsFed) {
    page->zeroCalVisible = true;
    {
        auto session = Connect(true);
        ASSERT_TRUE(page->intake->StartDeviceReaderThread());
        FastDetector(*session);
    }
    ASSERT_TRUE(WaitFor([&] { return page->zeroCalSamples > 5; }, 5000)) << "the detector reader feeds the page";
    EXPECT_TRUE(page->intake->StopReaderThreads(5000));
    EXPECT_EQ(page->intake->Session(), nullptr) << "the readers' end lets the session go";
    EXPECT_GE(page->sessionClosing, 1);
}

}  // namespace
