#include "graphpage/run/live_intake.h"

#include <QApplication>
#include <QCursor>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <shared_mutex>
#include <thread>

#include "platform/try_lock_for.h"
#include "graphpage/plot/live_display.h"
#include "graphpage/run/live_intake_host.h"
#include "instrument/acquisition_session.h"
#include "instrument/detector_reader.h"
#include "instrument/device_reader.h"
#include "instrument/pelko_device.h"
#include "instrument/reader_control.h"
#include "instrument/reader_sink.h"
#include "platform/c_locale.h"
#include "platform/clock.h"
#include "platform/ftdi_link.h"
#include "platform/gui_post.h"
#include "platform/modal.h"
#include "platform/thread_cpu.h"
#include "shell/big_message_box.h"

using instrument::AcquisitionSession;
using instrument::PelkoDevice;
using SessionPtr = std::shared_ptr<AcquisitionSession>;

namespace {

std::atomic<int> g_liveThreads{0};

// Waits for done() at most maxMs; the GUI thread keeps dispatching events.
bool WaitUntil(const std::function<bool()>& done, uint32_t maxMs) {
    if (done()) return true;
    if (platform::IsGuiThread()) return platform::PumpEvents(maxMs, done);
    const uint32_t start = platform::TimeMs();
    while (!done()) {
        if (platform::TimeMs() - start >= maxMs) return false;
        platform::SleepMs(2);
    }
    return true;
}

}  // namespace

// Everything the threads use. Each thread holds a reference, so this block
// (and the session it holds) outlives a thread that was abandoned.
struct LiveIntake::Shared final : instrument::SessionServices, instrument::ReaderSink {
    // ---- the page, reached only through a lease
    struct Lease {
        std::shared_lock<std::shared_mutex> lock;
        LiveIntakeHost* host = nullptr;
        LiveDisplay* display = nullptr;
    };
    mutable std::shared_mutex pageMutex;
    LiveIntakeHost* host = nullptr;    // guarded by pageMutex
    LiveDisplay* display = nullptr;    // guarded by pageMutex

    Lease TakeLease() const {
        std::shared_lock<std::shared_mutex> lock(pageMutex);
        LiveIntakeHost* h = host;
        LiveDisplay* d = display;
        return Lease{std::move(lock), h, d};
    }
    template <class R, class Fn>
    R Ask(R fallback, Fn fn) const {
        Lease lease = TakeLease();
        return lease.host ? fn(*lease.host) : fallback;
    }
    template <class Fn>
    void Tell(Fn fn) const {
        Lease lease = TakeLease();
        if (lease.host) fn(*lease.host);
    }

    // ---- flags
    instrument::ReaderControl control;  // the readers' flags
    std::atomic<bool> tickerRunning{false}, tickerStop{false};
    std::atomic<bool> paused{false}, quitting{false};
    std::atomic<bool> eventMarkPending{false};
    std::atomic<bool> keepLastRunSample{false};
    std::atomic<bool> keepSession{false}, parkSession{false};
    std::atomic<bool> abandoned{false};  // a stop timed out; the user was told

    // ---- intake
    RunSampleList runList;
    std::atomic<int> sampleCount{0}, recordedCount{0}, notAdvancedCount{0};
    std::atomic<bool> liveAxisIsPosition{false};
    std::atomic<uint64_t> droppedSamples{0};
    mutable std::mutex latestMutex;
    SampleRecord latest;
    uint64_t latestNumber = 0;  // counts the samples taken as the latest
    mutable std::mutex marksMutex;
    std::deque<int> eventMarkIndices;

    // ---- session
    mutable std::mutex sessionMutex;
    SessionPtr session, parked;

    // ---- threads
    std::mutex threadsMutex;
    std::thread deviceThread, detectorThread, tickerThread;
    bool detached = false;  // the owner has gone: no new threads
    std::mutex tickMutex;
    std::condition_variable tickCv;
    std::weak_ptr<Shared> self;

    ~Shared() override {
        // The session's destructor calls back into this relay: end it first.
        SessionPtr a, b;
        {
            std::lock_guard<std::mutex> lock(sessionMutex);
            a = std::move(session);
            b = std::move(parked);
        }
    }

    SessionPtr Session() const {
        std::lock_guard<std::mutex> lock(sessionMutex);
        return session;
    }

    // ---- session services, relayed to the page while it is attached
    DetectionMode GetDetectionMode() override {
        return Ask(DetectionMode::kSingleUv, [](auto& h) { return h.GetDetectionMode(); });
    }
    RunSettings CurrentRunSettings() override;
    bool IsDualUvAlternating() override { return Ask(false, [](auto& h) { return h.IsDualUvAlternating(); }); }
    bool GetChannelMapSwitches(instrument::ChannelMapSwitches& out) override {
        return Ask(false, [&](auto& h) { return h.GetChannelMapSwitches(out); });
    }
    std::optional<std::string> GetRunUserName() override {
        return Ask(std::optional<std::string>(), [](auto& h) { return h.GetRunUserName(); });
    }
    std::string GetUserSettingsPath(const std::string& user) override {
        return Ask(std::string(), [&](auto& h) { return h.GetUserSettingsPath(user); });
    }
    std::string GetLastUserFolder() override {
        return Ask(std::string(), [](auto& h) { return h.GetLastUserFolder(); });
    }
    uint32_t GetInactivityTimeoutMs() override {
        return Ask(uint32_t{0}, [](auto& h) { return h.GetInactivityTimeoutMs(); });
    }
    bool TakeUserActivity() override { return Ask(false, [](auto& h) { return h.TakeUserActivity(); }); }
    bool IsLiveViewShown() override { return Ask(false, [](auto& h) { return h.IsLiveViewShown(); }); }
    bool IsLedSetupPageOpen() override { return Ask(false, [](auto& h) { return h.IsLedSetupPageOpen(); }); }
    bool IsQuitting() override { return quitting || Ask(true, [](auto& h) { return h.IsQuitting(); }); }
    bool IsDeviceReaderStopRequested() override { return control.stopDevice; }
    platform::TimedMutex* GetSessionMutex() override {
        std::lock_guard<std::mutex> lock(sessionMutex);
        return session ? &session->SessionMutex() : nullptr;
    }
    void SetStatusLamps(bool on) override {
        Tell([&](auto& h) { h.SetStatusLamps(on); });
    }
    void QueueErrorMessage(const std::string& text) override {
        Tell([&](auto& h) { h.QueueErrorMessage(text); });
    }
    bool RecoverDeadVolume() override { return Ask(false, [](auto& h) { return h.RecoverDeadVolume(); }); }
    bool IsMeniscusSearching() override { return Ask(false, [](auto& h) { return h.IsMeniscusSearching(); }); }
    int GetManualFractionCount() override { return Ask(0, [](auto& h) { return h.GetManualFractionCount(); }); }
    void StartStopScan() override {
        Tell([](auto& h) { h.StartStopScan(); });
    }
    HeaderBlockContext GetPageHeaderContext() override {
        return Ask(HeaderBlockContext{}, [](auto& h) { return h.GetPageHeaderContext(); });
    }
    void ShowMessage(const std::string& caption, const std::string& text, unsigned icon) override {
        Tell([&](auto& h) { h.ShowMessage(caption, text, icon); });
    }
    void OnSessionClosing() override {
        Tell([](auto& h) { h.OnSessionClosing(); });
    }

    // ---- what the readers hand on
    void TakeSample(const SampleRecord& s, DetectionMode mode) override { AppendSample(s, mode); }
    void TakeDetectorSample(const SampleRecord& s, DetectionMode mode) override {
        Tell([&](auto& h) { h.FeedZeroCalibration(s, mode); });
        AppendSample(s, mode);
    }
    bool HoldsDeviceReader() override { return Ask(false, [](auto& h) { return h.IsZeroCalibrationPageVisible(); }); }
    void RunEndReached() override {
        Tell([](auto& h) { h.PostRunEnd(); });
    }

    // ---- intake
    // mode: the detection mode the sample was read in.
    void AppendSample(const SampleRecord& s, DetectionMode mode);
    bool StoreRunSample(const SampleRecord& s, const Lease& lease);

    // ---- threads
    void DeviceReader();
    void DetectorReader();
    void Ticker();
    // The session's fate when a reader ends: kept, parked or let go.
    void EndSession(const SessionPtr& mine);
};

namespace {

// Starts body on a thread holding its own reference to the shared block.
template <class Body>
bool Launch(const std::shared_ptr<LiveIntake::Shared>& shared, std::thread LiveIntake::Shared::*slot, Body body) {
    std::lock_guard<std::mutex> lock(shared->threadsMutex);
    if (shared->detached) return false;
    std::thread& t = (*shared).*slot;
    if (t.joinable()) t.join();  // the previous one has ended (its flag said so)
    ++g_liveThreads;
    t = std::thread([ref = shared, body]() mutable {
        body(*ref);
        ref.reset();
        --g_liveThreads;
    });
    return true;
}

}  // namespace

// ------------------------------------------------------------ intake

void LiveIntake::Shared::AppendSample(const SampleRecord& sample, DetectionMode mode) {
    Lease lease = TakeLease();
    if (!lease.host || !lease.host->HasPageWindow() || paused) return;
    LiveIntakeHost& h = *lease.host;
    liveAxisIsPosition = false;
    {
        std::lock_guard<std::mutex> lock(latestMutex);
        latest = sample;
        ++latestNumber;
    }
    SampleRecord s = sample;
    if (eventMarkPending.exchange(false)) {
        s.mark = 1;
        int index = lease.display ? lease.display->RingIndex() : 0;
        if (index >= LiveDisplay::kRingSize) index = 0;
        std::lock_guard<std::mutex> lock(marksMutex);
        eventMarkIndices.push_back(index);
        if (eventMarkIndices.size() > kMaxEventMarkIndices) eventMarkIndices.pop_front();
    } else if (runList.Size() < 2) {
        s.mark = 0;
    }
    const bool timeAxis = h.GetXAxisType() != 1;
    if (lease.display) lease.display->AppendSample(s, mode, timeAxis);
    const int count = ++sampleCount;
    StoreRunSample(s, lease);
    if (timeAxis) h.SetActiveMarkerX(count - 1);
}

bool LiveIntake::Shared::StoreRunSample(const SampleRecord& s, const Lease& lease) {
    LiveIntakeHost& h = *lease.host;
    const int xAxis = h.GetXAxisType();
    liveAxisIsPosition = xAxis != 0;
    // Queued: the list takes it when it is read next (the page's refresh).
    const std::optional<RunSampleList::Insert> result = runList.Offer(s);
    if (!result) {
        ++droppedSamples;
        return false;
    }
    if (*result == RunSampleList::Insert::kAppended) {
        ++recordedCount;
        h.OnRunSampleAppended(s);
        if (h.IsMeniscusSearching()) h.FindMeniscus(s);
        notAdvancedCount = 0;
    } else {
        ++notAdvancedCount;
    }
    if (xAxis == 1 && lease.display && lease.display->FeedDue(platform::TimeMs())) {
        h.PostLiveRefresh();
        SessionPtr current = Session();
        if (current && current->IsRecording() && !h.IsMeniscusSearching() &&
            current->IsPastStartDistance(s[kSlotPosition])) {
            const std::string name = h.GetCurrentFileName();
            h.SetStatusText(name.empty() ? platform::CFormat("Recorded %d samples", recordedCount.load())
                                         : platform::CFormat("Recorded %d samples for %s", recordedCount.load(),
                                                             name.c_str()));
        }
    }
    return true;
}

// ------------------------------------------------------------ threads

RunSettings LiveIntakeHost::CurrentRunSettings() {
    RunSettings run;
    run.detectionMode = GetDetectionMode();
    run.timeBased = IsTimeBasedRun();
    run.header = RunHeaderSnapshot();
    run.fileParameters = GetFileRunParameters();
    run.rotorVolumes = GetRotorVolumes();
    run.autoSendEventMarks = AutoSendEventMarks();
    run.dualUvAlternating = IsDualUvAlternating();
    return run;
}

RunSettings LiveIntake::Shared::CurrentRunSettings() {
    return Ask(RunSettings{}, [](LiveIntakeHost& h) { return h.CurrentRunSettings(); });
}

void LiveIntake::Shared::EndSession(const SessionPtr& mine) {
    if (keepSession) return;
    SessionPtr dropped;
    {
        std::lock_guard<std::mutex> lock(sessionMutex);
        if (!mine || session != mine) return;  // replaced meanwhile
        if (parkSession && !parked) {
            parked = std::move(session);
            parkSession = false;
        } else {
            dropped = std::move(session);
        }
    }
    // `dropped` and the caller's copy release it outside the lock.
}

void LiveIntake::Shared::DeviceReader() {
    control.intakeActive = true;
    SessionPtr current = Session();
    auto finish = [&] {
        Tell([](auto& h) { h.OnDeviceReaderEnded(); });
        control.intakeActive = false;
        control.deviceRunning = false;
    };
    if (!current) {
        finish();
        return;
    }
    if (!current->IsPortOpen() && !current->IsTestMode() && !current->RunSettingsNow()->timeBased) {
        ShowMessage("Error", "Error, unable to open port.", MB_ICONSTOP);
        EndSession(current);
        finish();
        return;
    }
    if (current->GetDetector()) {
        if (std::shared_ptr<Shared> me = self.lock()) {
            control.detectorRunning = true;
            control.stopDetector = false;
            if (!Launch(me, &Shared::detectorThread, [](Shared& shared) { shared.DetectorReader(); }))
                control.detectorRunning = false;
        }
    }
    instrument::DeviceReader(*current, control, *this).Run();
    if (!control.detectorRunning) EndSession(current);
    current.reset();
    finish();
}

void LiveIntake::Shared::DetectorReader() {
    // The device reader keeps the session while this reader runs.
    SessionPtr current = Session();
    PelkoDevice* detector = current ? current->GetDetector() : nullptr;
    if (detector) {
        instrument::DetectorReader(*current, *detector, control, *this).Run();
        EndSession(current);
    }
    control.detectorRunning = false;
}

void LiveIntake::Shared::Ticker() {
    platform::NameCurrentThread("page ticker");
    for (;;) {
        if (Ask(false, [](auto& h) { return h.HasPageWindow(); })) Tell([](auto& h) { h.PostShowNextPage(); });
        std::unique_lock<std::mutex> lock(tickMutex);
        tickCv.wait_for(lock, std::chrono::milliseconds(kTickMs), [this] { return tickerStop.load(); });
        if (tickerStop) break;
    }
    tickerRunning = false;
}

// ------------------------------------------------------------ LiveIntake

LiveIntake::LiveIntake(LiveIntakeHost& host, LiveDisplay* display) : m_shared(std::make_shared<Shared>()) {
    m_shared->host = &host;
    m_shared->display = display;
    m_shared->self = m_shared;
}

LiveIntake::~LiveIntake() { Detach(); }

void LiveIntake::Detach(uint32_t maxMs) {
    {
        std::lock_guard<std::mutex> lock(m_shared->threadsMutex);
        if (m_shared->detached) return;
    }
    m_shared->quitting = true;
    StopTicker(maxMs);
    // A reader already abandoned by a stop is not waited for twice.
    if (!m_shared->abandoned) StopReaderThreads(maxMs);
    {
        // From now on a reader that still runs reaches neither the page nor
        // the display; waits for a host call in progress to return.
        std::unique_lock<std::shared_mutex> lock(m_shared->pageMutex);
        m_shared->host = nullptr;
        m_shared->display = nullptr;
    }
    std::lock_guard<std::mutex> lock(m_shared->threadsMutex);
    m_shared->detached = true;
    auto settle = [](std::thread& t, bool running) {
        if (!t.joinable()) return;
        if (running) {
            t.detach();  // it holds its own reference to the shared block
        } else {
            t.join();
        }
    };
    settle(m_shared->deviceThread, m_shared->control.deviceRunning);
    settle(m_shared->detectorThread, m_shared->control.detectorRunning);
    settle(m_shared->tickerThread, m_shared->tickerRunning);
}

SessionPtr LiveIntake::BuildSession(const std::string& folder, int comNumber, int baud, bool buildController,
                                    std::unique_ptr<platform::FtdiLink> converter, bool testMode,
                                    int interByteDelayMs, int detectorCom) {
    auto made = std::make_shared<AcquisitionSession>(folder, comNumber, baud, buildController, std::move(converter),
                                                     testMode, interByteDelayMs, detectorCom, m_shared.get());
    SessionPtr old;
    {
        std::lock_guard<std::mutex> lock(m_shared->sessionMutex);
        old = std::move(m_shared->session);
        m_shared->session = made;
    }
    return made;
}

SessionPtr LiveIntake::Session() const { return m_shared->Session(); }

void LiveIntake::DestroySession() {
    SessionPtr old;
    {
        std::lock_guard<std::mutex> lock(m_shared->sessionMutex);
        old = std::move(m_shared->session);
    }
    // Released after the lock: the destructor calls back into the relay.
}

void LiveIntake::SetKeepSession(bool keep) { m_shared->keepSession = keep; }
void LiveIntake::SetParkSession(bool park) { m_shared->parkSession = park; }

bool LiveIntake::HasParkedSession() const {
    std::lock_guard<std::mutex> lock(m_shared->sessionMutex);
    return m_shared->parked != nullptr;
}

bool LiveIntake::ParkSession() {
    std::lock_guard<std::mutex> lock(m_shared->sessionMutex);
    m_shared->parkSession = false;
    if (!m_shared->session || m_shared->parked) return false;
    m_shared->parked = std::move(m_shared->session);
    return true;
}

bool LiveIntake::RestoreParkedSession() {
    std::lock_guard<std::mutex> lock(m_shared->sessionMutex);
    if (!m_shared->parked || m_shared->session) return false;
    m_shared->session = std::move(m_shared->parked);
    return true;
}

bool LiveIntake::StartDeviceReaderThread() {
    Shared& s = *m_shared;
    if (s.control.deviceRunning || s.quitting) return false;
    if (s.Ask(false, [](auto& h) { return h.IsQuitting(); })) return false;
    s.control.deviceRunning = true;
    s.control.stopDevice = false;
    s.control.rowsHeld = false;
    const bool started = Launch(m_shared, &Shared::deviceThread, [](Shared& shared) {
        shared.DeviceReader();
    });
    if (!started) s.control.deviceRunning = false;
    return started;
}

bool LiveIntake::StopReaderThreads(uint32_t maxMs) {
    Shared& s = *m_shared;
    const bool gui = platform::IsGuiThread();
    if (gui) QApplication::setOverrideCursor(Qt::WaitCursor);
    s.control.stopDevice = true;
    WaitUntil([&] { return !s.control.deviceRunning; }, maxMs);
    if (SessionPtr current = s.Session()) {
        if (PelkoDevice* detector = current->GetDetector())
            WaitUntil([&] { return !detector->IsWarmUpRunning(); }, maxMs);
    }
    s.control.stopDetector = true;
    WaitUntil([&] { return !s.control.detectorRunning; }, maxMs);
    if (gui) QApplication::restoreOverrideCursor();
    const bool stopped = !s.control.deviceRunning && !s.control.detectorRunning;
    if (!stopped && !s.abandoned.exchange(true)) {
        s.QueueErrorMessage(
            "Error, the instrument did not answer while its readers were stopping. The connection closes when "
            "it answers or when the program ends.");
    }
    if (stopped) s.abandoned = false;
    std::lock_guard<std::mutex> lock(s.threadsMutex);
    if (!s.control.deviceRunning && s.deviceThread.joinable()) s.deviceThread.join();
    if (!s.control.detectorRunning && s.detectorThread.joinable()) s.detectorThread.join();
    return stopped;
}

bool LiveIntake::IsDeviceReaderRunning() const { return m_shared->control.deviceRunning; }
bool LiveIntake::IsDetectorReaderRunning() const { return m_shared->control.detectorRunning; }
bool LiveIntake::IsDeviceReaderStopRequested() const { return m_shared->control.stopDevice; }
bool LiveIntake::StartTicker() {
    Shared& s = *m_shared;
    if (s.tickerRunning) return false;
    s.tickerRunning = true;
    s.tickerStop = false;
    const bool started = Launch(m_shared, &Shared::tickerThread, [](Shared& shared) { shared.Ticker(); });
    if (!started) s.tickerRunning = false;
    return started;
}

bool LiveIntake::StopTicker(uint32_t maxMs) {
    Shared& s = *m_shared;
    {
        std::lock_guard<std::mutex> lock(s.tickMutex);
        s.tickerStop = true;
    }
    s.tickCv.notify_all();
    const bool stopped = WaitUntil([&] { return !s.tickerRunning; }, maxMs);
    std::lock_guard<std::mutex> lock(s.threadsMutex);
    if (stopped && s.tickerThread.joinable()) s.tickerThread.join();
    return stopped;
}

bool LiveIntake::IsTickerRunning() const { return m_shared->tickerRunning; }

int LiveIntake::LiveThreadCount() { return g_liveThreads.load(); }

void LiveIntake::AppendSample(const SampleRecord& sample) {
    m_shared->AppendSample(sample, m_shared->GetDetectionMode());
}

bool LiveIntake::StoreRunSample(const SampleRecord& sample) {
    Shared::Lease lease = m_shared->TakeLease();
    if (!lease.host) return false;
    return m_shared->StoreRunSample(sample, lease);
}

void LiveIntake::ClearRunSampleList() {
    Shared& s = *m_shared;
    const bool keep = s.keepLastRunSample;
    if (!s.runList.Clear(keep)) return;  // busy: the list stays as it was
    s.recordedCount = keep && s.runList.Size() > 0 ? 1 : 0;
    if (keep) s.keepLastRunSample = false;
}

RunSampleList& LiveIntake::RunList() { return m_shared->runList; }

std::optional<SampleRecord> LiveIntake::GetLastRunSample() { return m_shared->runList.CopyLast(); }

int LiveIntake::RecordedCount() const { return m_shared->recordedCount; }
int LiveIntake::NotAdvancedCount() const { return m_shared->notAdvancedCount; }

SampleRecord LiveIntake::LatestSample(uint64_t* number) const {
    std::lock_guard<std::mutex> lock(m_shared->latestMutex);
    if (number) *number = m_shared->latestNumber;
    return m_shared->latest;
}

void LiveIntake::SetLatestCounts(double sampleA, double sourceA, double sampleB, double sourceB) {
    std::lock_guard<std::mutex> lock(m_shared->latestMutex);
    m_shared->latest[kSlotSampleA] = sampleA;
    m_shared->latest[kSlotSourceA] = sourceA;
    m_shared->latest[kSlotSampleB] = sampleB;
    m_shared->latest[kSlotSourceB] = sourceB;
    ++m_shared->latestNumber;
}

bool LiveIntake::LiveAxisIsPosition() const { return m_shared->liveAxisIsPosition; }
uint64_t LiveIntake::DroppedSamples() const { return m_shared->droppedSamples; }

std::vector<int> LiveIntake::EventMarkIndices() const {
    std::lock_guard<std::mutex> lock(m_shared->marksMutex);
    return {m_shared->eventMarkIndices.begin(), m_shared->eventMarkIndices.end()};
}

void LiveIntake::SetPaused(bool paused) { m_shared->paused = paused; }
bool LiveIntake::IsPaused() const { return m_shared->paused; }
void LiveIntake::SetReadersPaused(bool paused) { m_shared->control.readersPaused = paused; }
bool LiveIntake::WaitForReadsDone(uint32_t maxMs) {
    Shared& s = *m_shared;
    return WaitUntil([&s] { return s.control.readsInProgress == 0; }, maxMs);
}
void LiveIntake::SetDisplaySuspended(bool suspended) { m_shared->control.displaySuspended = suspended; }
void LiveIntake::SetQuitting(bool quitting) { m_shared->quitting = quitting; }
void LiveIntake::SetEventMarkPending() { m_shared->eventMarkPending = true; }
void LiveIntake::SetStartMarkWithoutPulse(bool set) { m_shared->control.startMarkWithoutPulse = set; }
void LiveIntake::SetSetupMenuRequest() { m_shared->control.setupMenuRequest = true; }
void LiveIntake::SetKeepLastRunSample(bool keep) { m_shared->keepLastRunSample = keep; }

void LiveIntake::ResetRunEnd() {
    m_shared->control.runEndPosted = false;
    m_shared->control.lastDataTime = 0;
    m_shared->control.rowsHeld = false;
}

void LiveIntake::HoldRows() { m_shared->control.rowsHeld = true; }

bool LiveIntake::IsRunEndPosted() const { return m_shared->control.runEndPosted; }
