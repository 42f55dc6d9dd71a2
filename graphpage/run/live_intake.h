#pragma once
// The live side of the GRAPH page: the acquisition session it holds, the
// threads of the device and detector readers (instrument/device_reader,
// instrument/detector_reader) and the one-second page ticker, and the
// intake that hands every sample to the display rings and the run sample
// list.
//
// The page owns one LiveIntake and forwards to it. What the threads use
// lives in a shared block that each thread holds too, so a reader that does
// not stop within its bounded wait (stuck in a device call) keeps the
// session, the run list and the flags alive until it ends: nothing it uses
// is freed under it.
//
// No worker calls the page. The session's services (asked by the readers,
// the detector's warm-up and the port search) are a relay in that block
// that answers a worker from one LiveOptions value (graphpage/
// live_samples.h): the GUI thread takes it from the page whenever it has
// done its work, before it sleeps, and keeps it when it changed. What a
// worker tells the page (lamps, errors, the run's end, a ZA-1 trigger) is
// posted to the GUI thread. Once the page is gone nothing reaches it.
//
// A sample goes into the run list's queue and into a bounded batch. The GUI
// thread is woken for the batch only when there is something to show: at
// the display's next refresh (at most once a second) while samples come,
// at once for a step (ClearPlotInOrder) or while the zero calibration page
// takes the detector's samples. The drain hands every sample to the
// display's rings, the zero calibration page and the data markers, and sets
// the status text. While the meniscus search is on, the reader hands each
// new run tail to the run room's tail judge (SetTailJudge), not to the
// page: the search restarts the recording at the meniscus, so it must judge
// a tail before a later row reaches the run file.
//
// Threads: the readers run AppendSample / StoreRunSample; everything else is
// called on the GUI thread. StopReaderThreads keeps the GUI pumping while it
// waits, at most kStopWaitMs per thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/sample_record.h"
#include "instrument/device_reader.h"
#include "graphpage/run/run_sample_list.h"
#include "shell/detection_modes.h"

class LiveIntakeHost;
class LivePlotFeed;
class QObject;
class QTimer;

namespace platform {
class FtdiLink;
class GuiPostGuard;
}

namespace instrument {
class AcquisitionSession;
class SessionServices;
}

class LiveIntake {
public:
    static constexpr uint32_t kStopWaitMs = 10000;
    // No data for longer than this while recording ends the run.
    static constexpr uint32_t kRunEndSilenceMs = instrument::DeviceReader::kRunEndSilenceMs;
    static constexpr uint32_t kTickMs = 1000;
    static constexpr size_t kMaxEventMarkIndices = 25000;
    static constexpr const char* kReadersNoAnswerText =
        "Error, the instrument did not answer while its readers were stopping. The connection closes when it "
        "answers or when the program ends.";

    // display may be null (no rings: samples go to the run list only).
    // GUI thread.
    LiveIntake(LiveIntakeHost& host, LivePlotFeed* display);
    // Detaches (below).
    ~LiveIntake();
    // Stops the threads (each waited for at most maxMs) and detaches from
    // the page: a reader that still runs afterwards no longer reaches the
    // page or the display, and no new thread starts. The page calls it
    // before its destruction begins, as a reader's call into a page being
    // destroyed would meet a half-destroyed object. Once is enough.
    void Detach(uint32_t maxMs = kStopWaitMs);
    LiveIntake(const LiveIntake&) = delete;
    LiveIntake& operator=(const LiveIntake&) = delete;

    // ---- session (the page's m_session)
    // Builds a session whose services are this intake's relay, and makes it
    // the current one (replacing none: call DestroySession first). Arguments
    // as AcquisitionSession's.
    std::shared_ptr<instrument::AcquisitionSession> BuildSession(
        const std::string& folder, int comNumber, int baud, bool buildController,
        std::unique_ptr<platform::FtdiLink> converter, bool testMode, int interByteDelayMs, int detectorCom);
    // The current session, or null. Hold the copy while using it.
    std::shared_ptr<instrument::AcquisitionSession> Session() const;
    // Lets the current session go (it ends when no stalled reader holds it).
    void DestroySession();
    // The relay, for a worker of the page's that probes a device (the port
    // search): it asks nothing of the page either.
    instrument::SessionServices& Services();
    // The readers' end keeps the session (end of a run) or parks it
    // (opening a stored data file).
    void SetKeepSession(bool keep);
    void SetParkSession(bool park);
    bool HasParkedSession() const;
    // Parks the current session now (its readers have stopped); false when
    // there is none or one is parked already.
    bool ParkSession();
    // A parked session becomes the current one; false when none was parked
    // or a session exists.
    bool RestoreParkedSession();

    // ---- threads
    // Starts the device reader unless it runs or the page is quitting.
    bool StartDeviceReaderThread();
    // Stops the device reader, the detector's warm-up thread and the
    // detector reader, each waited for at most maxMs while the GUI pumps.
    // False when a thread is still running (it was abandoned).
    bool StopReaderThreads(uint32_t maxMs = kStopWaitMs);
    bool IsDeviceReaderRunning() const;
    bool IsDetectorReaderRunning() const;
    bool IsDeviceReaderStopRequested() const;
    bool StartTicker();
    bool StopTicker(uint32_t maxMs = kStopWaitMs);
    bool IsTickerRunning() const;
    // Reader and ticker threads alive in the process (ended ones excluded);
    // a test waits on it for abandoned readers.
    static int LiveThreadCount();

    // ---- intake (reader threads; the meniscus search too)
    // mode: the detection mode the sample was read in; without it the page's.
    void AppendSample(const SampleRecord& sample, std::optional<DetectionMode> mode = std::nullopt);
    // Queues the sample for the run list; false when the list's queue was
    // full (the list is unchanged).
    bool StoreRunSample(const SampleRecord& sample);
    void ClearRunSampleList();
    RunSampleList& RunList();
    std::optional<SampleRecord> GetLastRunSample();

    // ---- the batch (GUI thread unless told)
    // Takes the page's states and answers (LiveIntakeHost::
    // CurrentLiveOptions, with the files) now, and from now on whenever the
    // GUI thread has done its work. The threads' starts and BuildSession
    // call it.
    void RefreshOptions();
    // A click or key on any page: the detector's warm-up keeps it streaming.
    void NoteUserActivity();
    // Any thread: the meniscus search was armed or ended.
    void SetMeniscusSearching(bool searching);
    // The meniscus search's step, run by the reader that stored each new
    // run tail while the search is on. Null detaches; that waits for a
    // step in progress, so the judge may go once this returns.
    using TailJudge = std::function<void(const SampleRecord&)>;
    void SetTailJudge(TailJudge judge);
    // Hands the batch on now (the posted drain does the same).
    void TakeBatch();
    // Any thread: clears the display when the GUI thread reaches this point
    // of the batch (samples pushed before it are cleared, later ones stay),
    // then runs thenOnGui there.
    void ClearPlotInOrder(std::function<void()> thenOnGui);
    // The display the batch feeds, or null.
    LivePlotFeed* Plot() const;
    // Samples the display never got: the batch was full (its oldest went).
    uint64_t DroppedLiveSamples() const;
    size_t BatchSize() const;

    // ---- counters and flags of the page (readable from any thread)
    int RecordedCount() const;
    int NotAdvancedCount() const;
    // number: set to the latest sample's number, which grows by one with
    // every new sample (equal values included).
    SampleRecord LatestSample(uint64_t* number = nullptr) const;
    // The controller's own counts (SAMPLE and SOURCE of A and B) become the
    // latest sample's first four values (the LED Setup page without the
    // detector reads them itself).
    void SetLatestCounts(double sampleA, double sourceA, double sampleB, double sourceB);
    bool LiveAxisIsPosition() const;
    uint64_t DroppedSamples() const;  // the run list's queue was full
    std::vector<int> EventMarkIndices() const;
    void SetPaused(bool paused);
    bool IsPaused() const;
    void SetReadersPaused(bool paused);
    // Only the device reader idles: the page drives the controller itself.
    void SetControllerHeld(bool held);
    // After SetReadersPaused(true): waits, at most maxMs, until reads begun
    // before it have handed on their samples; false on time-out.
    bool WaitForReadsDone(uint32_t maxMs);
    // The piston was halted: the readers take no more samples (a detector
    // sample's position is an estimate from time and speed, which would go
    // on past where the piston stopped). Until the next START or reader start.
    void HoldRows();
    void SetDisplaySuspended(bool suspended);
    void SetQuitting(bool quitting);
    void SetEventMarkPending();  // FRAC ADV while not recording
    void SetStartMarkWithoutPulse(bool set);
    void SetSetupMenuRequest();
    void SetKeepLastRunSample(bool keep);
    // START: a new run may post its end once more.
    void ResetRunEnd();
    bool IsRunEndPosted() const;

    struct Shared;

private:
    // Takes the page's value before every sleep of the GUI thread (once).
    void FollowPage();

    std::shared_ptr<Shared> m_shared;
    // The drain's poster: posts end with the intake.
    std::unique_ptr<QObject> m_receiver;
    std::unique_ptr<platform::GuiPostGuard> m_postGuard;
    QTimer* m_drainTimer = nullptr;  // a child of m_receiver
    bool m_following = false;
};
