#include "graphpage/run/live_intake.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCursor>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <shared_mutex>
#include <thread>

#include "platform/try_lock_for.h"
#include "graphpage/live_samples.h"
#include "graphpage/run/live_intake_host.h"
#include "instrument/acquisition_session.h"
#include "instrument/detector_reader.h"
#include "instrument/device_reader.h"
#include "instrument/pelko_device.h"
#include "instrument/reader_control.h"
#include "instrument/reader_sink.h"
#include "instrument/session_services.h"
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
//
// It is the session's services (the relay): a worker's question is
// answered from the options value the GUI thread last set, and what a
// worker tells the page is posted to the GUI thread; no worker calls the
// page. On the GUI thread the page answers as it stands (the value is
// taken anew first) and is told at once.
struct LiveIntake::Shared final : instrument::SessionServices, instrument::ReaderSink {
    // ---- the page, reached only through a lease, only on the GUI thread
    struct Lease {
        std::shared_lock<std::shared_mutex> lock;
        LiveIntakeHost* host = nullptr;
        LivePlotFeed* display = nullptr;
    };
    mutable std::shared_mutex pageMutex;
    LiveIntakeHost* host = nullptr;    // guarded by pageMutex
    LivePlotFeed* display = nullptr;   // guarded by pageMutex

    Lease TakeLease() const {
        std::shared_lock<std::shared_mutex> lock(pageMutex);
        LiveIntakeHost* h = host;
        LivePlotFeed* d = display;
        return Lease{std::move(lock), h, d};
    }
    // What a worker tells the page runs on the GUI thread (dropped once the
    // page has gone); on the GUI thread it runs at once.
    template <class Fn>
    void Tell(Fn fn) {
        if (platform::IsGuiThread()) {
            Lease lease = TakeLease();
            if (lease.host) fn(*lease.host);
            return;
        }
        std::weak_ptr<Shared> me = self;
        poster.Post([me, fn = std::move(fn)] {
            std::shared_ptr<Shared> shared = me.lock();
            if (!shared) return;
            Lease lease = shared->TakeLease();
            if (lease.host) fn(*lease.host);
        });
    }

    // ---- flags
    instrument::ReaderControl control;  // the readers' flags
    std::atomic<bool> tickerRunning{false}, tickerStop{false};
    std::atomic<bool> paused{false}, quitting{false};
    std::atomic<bool> eventMarkPending{false};
    std::atomic<bool> keepLastRunSample{false};
    std::atomic<bool> keepSession{false}, parkSession{false};
    std::atomic<bool> abandoned{false};  // a stop timed out; the user was told
    std::atomic<bool> userActivity{false};  // a click or key since the warm-up last looked

    // ---- intake
    // The page's states and answers as the GUI thread last set them; the
    // workers read nothing else of the page.
    LiveOptionsBox options;
    // The readers' samples on their way to the GUI thread, which empties it
    // when there is something to show (Push).
    LiveSampleBatch batch;
    // A drain is posted or its timer armed; a prompt drain is posted.
    std::atomic<bool> drainScheduled{false}, promptPosted{false};
    // Arms the GUI thread's drain timer (GUI thread; null once detached).
    std::function<void(uint32_t ms)> armDrain;
    platform::GuiPoster poster;
    // The meniscus search's step; held while it runs, so detaching waits.
    std::mutex judgeMutex;
    TailJudge tailJudge;
    RunSampleList runList;
    std::atomic<int> recordedCount{0}, notAdvancedCount{0};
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

    // The page's answers: on the GUI thread taken anew (and so set for the
    // workers too), elsewhere as the GUI thread last set them.
    LiveOptionsBox::Ptr Answers(bool withFiles = false) {
        if (platform::IsGuiThread()) RefreshOptions(withFiles);
        return options.Get();
    }

    // ---- session services
    DetectionMode GetRunDetectionMode() override { return Answers()->run.detectionMode; }
    RunSettings CurrentRunSettings() override { return Answers()->run; }
    bool IsDualUvAlternating() override { return Answers()->run.dualUvAlternating; }
    bool GetChannelMapSwitches(instrument::ChannelMapSwitches& out) override {
        const LiveOptionsBox::Ptr now = Answers();
        if (!now->run.header) return false;
        out = instrument::ChannelMapSwitchesOf(*now->run.header);
        return true;
    }
    std::optional<std::string> GetRunUserName() override {
        const LiveOptionsBox::Ptr now = Answers();
        const std::optional<RunHeader>& header = now->run.header;
        if (!header || !header->userName || header->userName->empty()) return std::nullopt;
        return header->userName;
    }
    // A worker asks only for the run's user (the warm-up): any other has none.
    std::string GetUserSettingsPath(const std::string& user) override {
        if (platform::IsGuiThread()) {
            Lease lease = TakeLease();
            return lease.host ? lease.host->GetUserSettingsPath(user) : std::string();
        }
        const LiveOptionsBox::Ptr now = options.Get();
        const std::optional<RunHeader>& header = now->run.header;
        return header && header->userName && *header->userName == user ? now->runUserSettingsPath : std::string();
    }
    std::string GetLastUserFolder() override { return Answers(true)->lastUserFolder; }
    uint32_t GetInactivityTimeoutMs() override { return Answers()->inactivityTimeoutMs; }
    bool TakeUserActivity() override { return userActivity.exchange(false); }
    bool IsLiveViewShown() override { return Answers()->liveViewShown; }
    bool IsLedSetupPageOpen() override { return Answers()->ledSetupPageOpen; }
    bool IsQuitting() override { return quitting || Answers()->quitting; }
    bool IsDeviceReaderStopRequested() override { return control.stopDevice; }
    platform::TimedMutex* GetSessionMutex() override {
        std::lock_guard<std::mutex> lock(sessionMutex);
        return session ? &session->SessionMutex() : nullptr;
    }
    bool RecoverDeadVolume() override { return Answers()->recoverDeadVolume; }
    // The event marker asks it per sample.
    bool IsMeniscusSearching() override { return options.Get()->meniscusSearching; }
    int GetManualFractionCount() override { return Answers()->manualFractionCount; }
    HeaderBlockContext GetPageHeaderContext() override {
        const LiveOptionsBox::Ptr now = Answers();
        HeaderBlockContext context;
        if (!now->softwareVersion.empty()) context.softwareVersion = now->softwareVersion;
        context.detectionMode = now->run.detectionMode;
        context.timeBased = now->run.timeBased;
        context.rotorTable = now->rotorTable;
        context.fluor1 = now->fluor1;
        context.fluor2 = now->fluor2;
        context.standalone = now->standalone;
        return context;
    }
    void SetStatusLamps(bool on) override {
        Tell([on](LiveIntakeHost& h) { h.SetStatusLamps(on); });
    }
    void QueueErrorMessage(const std::string& text) override {
        Tell([text](LiveIntakeHost& h) { h.QueueErrorMessage(text); });
    }
    void StartStopScan() override {
        Tell([](LiveIntakeHost& h) { h.StartStopScan(); });
    }
    // A worker does not wait for the user: its text goes to the error queue.
    void ShowMessage(const std::string& caption, const std::string& text, unsigned icon) override {
        if (platform::IsGuiThread()) {
            Lease lease = TakeLease();
            if (lease.host) lease.host->ShowMessage(caption, text, icon);
            return;
        }
        QueueErrorMessage(text);
    }
    void OnSessionClosing() override {
        Tell([](LiveIntakeHost& h) { h.OnSessionClosing(); });
    }

    // ---- what the readers hand on
    void TakeSample(const SampleRecord& s, DetectionMode mode) override { AppendSample(s, mode); }
    void TakeDetectorSample(const SampleRecord& s, DetectionMode mode) override { AppendSample(s, mode, true); }
    bool HoldsDeviceReader() override { return options.Get()->zeroPageShown; }
    void RunEndReached() override {
        Tell([](LiveIntakeHost& h) { h.PostRunEnd(); });
    }

    // ---- intake (any thread; nothing of the page is called)
    // mode: the detection mode the sample was read in.
    void AppendSample(const SampleRecord& s, DetectionMode mode, bool fromDetector = false);
    // The run list takes the sample; false when its queue was full.
    bool StoreRunSample(const SampleRecord& s, LiveSample& entry, const LiveOptions& now);
    // Into the batch. The GUI thread is woken for it only when there is
    // something to show: at the display's next refresh (at most once a
    // second), at once for a step or while the zero calibration page is fed.
    void Push(LiveSample entry, bool prompt);
    void ScheduleDrain();
    void PostPromptDrain();
    // GUI thread: the drain is due (posted or its timer); drains when the
    // display's refresh is, and arms the timer for the next one while
    // samples come.
    void OnDrainDue();
    // GUI thread: hands the batch on to the display and the page; the
    // number of entries taken.
    size_t Drain();
    // GUI thread: takes the page's states and answers (withFiles: the
    // settings files' paths too; else they stay as they were).
    void RefreshOptions(bool withFiles);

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

void LiveIntake::Shared::AppendSample(const SampleRecord& sample, DetectionMode mode, bool fromDetector) {
    const LiveOptionsBox::Ptr now = options.Get();
    LiveSample entry;
    entry.mode = mode;
    entry.fromDetector = fromDetector;
    // The zero calibration page averages the samples as they come.
    const bool prompt = fromDetector && now->zeroPageShown;
    if (!now->pageWindow || paused) {
        // The zero page is fed all the same.
        if (!fromDetector) return;
        entry.sample = sample;
        entry.toDisplay = false;
        Push(std::move(entry), prompt);
        return;
    }
    liveAxisIsPosition = false;
    {
        std::lock_guard<std::mutex> lock(latestMutex);
        latest = sample;
        ++latestNumber;
    }
    entry.sample = sample;
    SampleRecord& s = entry.sample;
    if (eventMarkPending.exchange(false)) {
        s.mark = 1;
        entry.eventMark = true;
    } else if (runList.Size() < 2) {
        s.mark = 0;
    }
    StoreRunSample(s, entry, *now);
    Push(std::move(entry), prompt);
}

bool LiveIntake::Shared::StoreRunSample(const SampleRecord& s, LiveSample& entry, const LiveOptions& now) {
    liveAxisIsPosition = IsPositionAxis(now.xAxisType);
    // Queued: the list takes it when it is read next (the page's refresh).
    const std::optional<RunSampleList::Insert> result = runList.Offer(s);
    if (!result) {
        ++droppedSamples;
        return false;
    }
    entry.stored = true;
    if (*result == RunSampleList::Insert::kAppended) {
        ++recordedCount;
        entry.appended = true;
        // On the reader's thread, before its next row is written: the
        // search restarts the recording at the meniscus, so it must judge
        // each new tail before a later one reaches the file.
        if (now.meniscusSearching) {
            std::lock_guard<std::mutex> lock(judgeMutex);
            if (tailJudge) tailJudge(s);
        }
        notAdvancedCount = 0;
    } else {
        ++notAdvancedCount;
    }
    return true;
}

void LiveIntake::Shared::Push(LiveSample entry, bool prompt) {
    batch.Push(std::move(entry));
    if (prompt) {
        PostPromptDrain();
    } else {
        ScheduleDrain();
    }
}

void LiveIntake::Shared::ScheduleDrain() {
    // Once per pause in the samples: while they come the drain arms its own
    // timer for the next refresh.
    if (drainScheduled.exchange(true)) return;
    std::weak_ptr<Shared> me = self;
    if (!poster.Post([me] {
            if (std::shared_ptr<Shared> shared = me.lock()) shared->OnDrainDue();
        }))
        drainScheduled = false;
}

void LiveIntake::Shared::PostPromptDrain() {
    if (promptPosted.exchange(true)) return;
    std::weak_ptr<Shared> me = self;
    if (!poster.Post([me] {
            std::shared_ptr<Shared> shared = me.lock();
            if (!shared) return;
            shared->promptPosted = false;
            shared->Drain();
        }))
        promptPosted = false;
}

void LiveIntake::Shared::OnDrainDue() {
    LivePlotFeed* plot = TakeLease().display;
    // Until the display's next refresh nothing of the batch would be seen.
    const uint32_t wait = plot ? plot->NextFeedInMs(platform::TimeMs()) : 0;
    if (wait > 0 && armDrain) {
        armDrain(wait);
        return;
    }
    if (Drain() > 0 && armDrain) {
        // Samples come: the next drain at the next refresh (a full interval
        // when this one showed nothing).
        const uint32_t next = plot ? plot->NextFeedInMs(platform::TimeMs()) : 0;
        armDrain(next > 0 ? next : kTickMs);
        return;
    }
    drainScheduled = false;
    // A sample pushed while the flag still stood.
    if (batch.Size() > 0) ScheduleDrain();
}

void LiveIntake::Shared::RefreshOptions(bool withFiles) {
    Lease lease = TakeLease();
    if (!lease.host) return;
    LiveOptions now = lease.host->CurrentLiveOptions(withFiles);
    const LiveOptionsBox::Ptr held = options.Get();
    // The intake's own, and the files' paths when they were not read.
    now.meniscusSearching = held->meniscusSearching;
    if (!withFiles) {
        now.runUserSettingsPath = held->runUserSettingsPath;
        now.lastUserFolder = held->lastUserFolder;
    }
    options.Set(std::move(now));
}

size_t LiveIntake::Shared::Drain() {
    RefreshOptions(false);
    Lease lease = TakeLease();
    if (!lease.host) return 0;
    LiveIntakeHost& h = *lease.host;
    const LiveOptionsBox::Ptr now = options.Get();
    std::deque<LiveSample> taken;
    batch.Take(taken);
    const SampleRecord* storedOnPositionAxis = nullptr;
    for (LiveSample& e : taken) {
        if (e.step) {
            e.step(lease.display);
            continue;
        }
        if (e.fromDetector) h.FeedZeroCalibration(e.sample, e.mode);
        // The page's window went meanwhile: nothing more to show.
        if (!now->pageWindow) continue;
        // The axis as it is now: a change of axis holds from the next drain.
        const bool timeAxis = !IsPositionAxis(now->xAxisType);
        // The display slot the sample goes into: its x on the number axis,
        // counted from the display's last clear, not from the session's start.
        const int slot = lease.display ? lease.display->NextSlot() : 0;
        if (e.toDisplay) {
            if (e.eventMark) {
                std::lock_guard<std::mutex> lock(marksMutex);
                eventMarkIndices.push_back(slot);
                if (eventMarkIndices.size() > kMaxEventMarkIndices) eventMarkIndices.pop_front();
            }
            if (lease.display) lease.display->AppendSample(e.sample, e.mode, timeAxis);
        }
        if (e.appended) h.OnRunSampleAppended(e.sample);
        if (e.toDisplay && timeAxis) h.SetActiveMarkerX(slot);
        if (e.stored && IsPositionAxis(now->xAxisType)) storedOnPositionAxis = &e.sample;
    }
    if (storedOnPositionAxis && lease.display && lease.display->FeedDue(platform::TimeMs())) {
        h.PostLiveRefresh();
        SessionPtr current = Session();
        if (current && current->IsRecording() && !now->meniscusSearching &&
            current->IsPastStartDistance((*storedOnPositionAxis)[kSlotPosition])) {
            const int recorded = recordedCount.load();
            h.SetStatusText(now->fileName.empty()
                                ? platform::CFormat("Recorded %d samples", recorded)
                                : platform::CFormat("Recorded %d samples for %s", recorded, now->fileName.c_str()));
        }
    }
    return taken.size();
}

// ------------------------------------------------------------ threads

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
        Tell([](LiveIntakeHost& h) { h.OnDeviceReaderEnded(); });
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
        if (options.Get()->pageWindow) Tell([](LiveIntakeHost& h) { h.PostShowNextPage(); });
        // A batch whose drain was not posted (its poster had no receiver yet).
        if (batch.Size() > 0) ScheduleDrain();
        std::unique_lock<std::mutex> lock(tickMutex);
        tickCv.wait_for(lock, std::chrono::milliseconds(kTickMs), [this] { return tickerStop.load(); });
        if (tickerStop) break;
    }
    tickerRunning = false;
}

// ------------------------------------------------------------ LiveIntake

LiveIntake::LiveIntake(LiveIntakeHost& host, LivePlotFeed* display)
    : m_shared(std::make_shared<Shared>()),
      m_receiver(std::make_unique<QObject>()),
      m_postGuard(std::make_unique<platform::GuiPostGuard>(m_receiver.get())) {
    m_shared->host = &host;
    m_shared->display = display;
    m_shared->self = m_shared;
    m_shared->poster = m_postGuard->Poster();
    // The drain's timer, at the display's next refresh while samples come.
    m_drainTimer = new QTimer(m_receiver.get());
    m_drainTimer->setSingleShot(true);
    m_drainTimer->setTimerType(Qt::PreciseTimer);
    std::weak_ptr<Shared> me = m_shared;
    QObject::connect(m_drainTimer, &QTimer::timeout, m_receiver.get(), [me] {
        if (std::shared_ptr<Shared> shared = me.lock()) shared->OnDrainDue();
    });
    m_shared->armDrain = [timer = m_drainTimer](uint32_t ms) { timer->start(static_cast<int>(ms)); };
}

void LiveIntake::FollowPage() {
    if (m_following) return;
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(m_receiver->thread());
    if (!dispatcher) return;
    m_following = true;
    // Whatever the GUI thread did, before it sleeps the workers get the
    // page's states and answers as they now stand (kept only when changed).
    std::weak_ptr<Shared> me = m_shared;
    QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, m_receiver.get(), [me] {
        if (std::shared_ptr<Shared> shared = me.lock()) shared->RefreshOptions(false);
    });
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
    // A reader that still runs takes no more samples.
    m_shared->options.Change([](LiveOptions& o) { o.pageWindow = false; });
    m_postGuard->Revoke();
    m_drainTimer->stop();
    m_shared->armDrain = nullptr;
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
    // The detector's warm-up starts with the session: it reads the value.
    RefreshOptions();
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
    RefreshOptions();
    if (s.options.Get()->quitting) return false;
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
        s.QueueErrorMessage(kReadersNoAnswerText);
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
    FollowPage();
    s.RefreshOptions(false);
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

void LiveIntake::AppendSample(const SampleRecord& sample, std::optional<DetectionMode> mode) {
    m_shared->AppendSample(sample, mode ? *mode : m_shared->GetRunDetectionMode());
}

bool LiveIntake::StoreRunSample(const SampleRecord& sample) {
    Shared& s = *m_shared;
    const LiveOptionsBox::Ptr now = s.options.Get();
    if (!now->pageWindow) return false;
    LiveSample entry;
    entry.sample = sample;
    entry.toDisplay = false;
    const bool stored = s.StoreRunSample(sample, entry, *now);
    if (stored) s.Push(std::move(entry), false);
    return stored;
}

void LiveIntake::RefreshOptions() {
    FollowPage();
    m_shared->RefreshOptions(true);
}

void LiveIntake::NoteUserActivity() { m_shared->userActivity = true; }

instrument::SessionServices& LiveIntake::Services() { return *m_shared; }

void LiveIntake::SetMeniscusSearching(bool searching) {
    m_shared->options.Change([searching](LiveOptions& o) { o.meniscusSearching = searching; });
}

void LiveIntake::SetTailJudge(TailJudge judge) {
    std::lock_guard<std::mutex> lock(m_shared->judgeMutex);
    m_shared->tailJudge = std::move(judge);
}

void LiveIntake::TakeBatch() { m_shared->Drain(); }

void LiveIntake::ClearPlotInOrder(std::function<void()> thenOnGui) {
    LiveSample entry;
    entry.step = [then = std::move(thenOnGui)](LivePlotFeed* display) {
        if (display) display->Clear();
        if (then) then();
    };
    m_shared->Push(std::move(entry), true);
}

LivePlotFeed* LiveIntake::Plot() const { return m_shared->TakeLease().display; }

uint64_t LiveIntake::DroppedLiveSamples() const { return m_shared->batch.Dropped(); }

size_t LiveIntake::BatchSize() const { return m_shared->batch.Size(); }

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
void LiveIntake::SetControllerHeld(bool held) { m_shared->control.controllerHeld = held; }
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
