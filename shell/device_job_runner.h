#pragma once
// Device work that takes more than a moment (menu walks, echo retries,
// drives, averaging, probes) runs here, off the GUI thread.
//
// A job is a callable taking a std::stop_token and returning a value. It
// runs on a std::jthread of its own; the job owns everything it uses (copies,
// shared_ptr): a job that overruns its limit is abandoned, not killed, and
// may still run after its caller and the runner have gone. What a job holds
// is let go on the GUI thread after it ends (while the runner lives), so a
// job never destroys a session on its worker.
//
// Run (GUI thread): the GUI keeps dispatching events under a wait cursor
// until the job ends, then the result comes back to the caller. When the
// caller allows cancelling, a small dialog with a STOP button shows after
// progressDelayMs; STOP (or Escape, or closing it) requests stop on the job's
// token, and the job gets at most kStopWaitMs more to end. A job that has not
// ended within its limit is abandoned: the caller gets kAbandoned and the
// job's late result is dropped. Off the GUI thread (a worker, or no
// application) Run runs the job inline on the calling thread: no limit, no
// dialog, never refused.
//
// Start (GUI thread): runs the job without waiting; onDone gets the outcome
// on the GUI thread (kAbandoned when the limit passed first). onDone is
// dropped once the runner has gone.
//
// One job at a time per runner. A Run started while a job runs (from an
// event handler during another Run's wait) is queued: it waits, within its
// own limit, for the running job to end and then runs: a halt asked for
// during another wait (the program closing during a drive) still goes out.
// Start is refused (returns false) while a job runs. An abandoned job no
// longer counts. The runner must outlive the Run calls in progress.
//
// Destroying the runner requests stop on a running job and waits for it at
// most kJoinWaitMs (a plain timed wait: no events are dispatched during
// teardown); a job still running then is abandoned.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <type_traits>
#include <utility>

class QDialog;
class QWidget;

namespace shell {

enum class JobEnd {
    kDone,       // the job ended and returned its value
    kCancelled,  // STOP was requested and the job ended (its value is kept)
    kAbandoned,  // the job did not end within its limit; it is left to finish alone
    kRefused,    // Start while a job runs; a queued Run whose limit passed first (its job never ran)
    kFailed,     // the job threw
};

// A line for the log or a message: "" for kDone.
std::string JobEndText(JobEnd end);

template <class T>
struct JobOutcome {
    JobEnd end = JobEnd::kRefused;
    std::optional<T> value;  // set when the job ended (kDone, kCancelled)
    bool Done() const { return end == JobEnd::kDone && value.has_value(); }
};

struct JobOptions {
    static constexpr uint32_t kDefaultLimitMs = 30000;
    static constexpr uint32_t kProgressDelayMs = 1000;
    // From the call until the job is abandoned (a queued Run's wait counts).
    uint32_t limitMs = kDefaultLimitMs;
    // Shows the progress dialog with STOP after progressDelayMs.
    bool cancellable = false;
    uint32_t progressDelayMs = kProgressDelayMs;
    std::string text = "Waiting for the station...";
    QWidget* parent = nullptr;
};

class DeviceJobRunner {
public:
    // A stopped job gets this long to end after STOP.
    static constexpr uint32_t kStopWaitMs = 10000;
    // The destructor's wait for a running job.
    static constexpr uint32_t kJoinWaitMs = 10000;

    DeviceJobRunner();
    ~DeviceJobRunner();
    DeviceJobRunner(const DeviceJobRunner&) = delete;
    DeviceJobRunner& operator=(const DeviceJobRunner&) = delete;

    template <class F>
    auto Run(F job, const JobOptions& options = {}) -> JobOutcome<std::invoke_result_t<F&, std::stop_token>> {
        using T = std::invoke_result_t<F&, std::stop_token>;
        static_assert(!std::is_void_v<T>, "a job returns a value");
        auto slot = std::make_shared<std::optional<T>>();
        JobOutcome<T> outcome;
        outcome.end = RunBody(Wrap(std::move(job), slot), options);
        if (outcome.end == JobEnd::kDone || outcome.end == JobEnd::kCancelled) outcome.value = std::move(*slot);
        return outcome;
    }

    // onDone(JobOutcome<T>) runs on the GUI thread. False (and onDone never
    // runs) while a job runs or off the GUI thread.
    template <class F, class OnDone>
    bool Start(F job, OnDone onDone, uint32_t limitMs = JobOptions::kDefaultLimitMs) {
        using T = std::invoke_result_t<F&, std::stop_token>;
        static_assert(!std::is_void_v<T>, "a job returns a value");
        auto slot = std::make_shared<std::optional<T>>();
        return StartBody(Wrap(std::move(job), slot),
                         [slot, onDone = std::move(onDone)](JobEnd end) mutable {
                             JobOutcome<T> outcome;
                             outcome.end = end;
                             if (end == JobEnd::kDone) outcome.value = std::move(*slot);
                             onDone(std::move(outcome));
                         },
                         limitMs);
    }

    // A job runs (an abandoned one does not count).
    bool Busy() const;
    // Requests stop on the running job's token; a queued Run is not touched.
    void RequestStop();
    // The progress dialog of the Run in progress, null while none shows.
    QDialog* ProgressDialog() const;
    // Jobs abandoned by this runner so far.
    int Abandoned() const { return m_abandoned; }

private:
    struct Job;
    using Body = std::function<void(std::stop_token)>;

    // The job's value goes to slot; the wrapper is copyable whatever F is.
    template <class F, class T>
    static Body Wrap(F job, const std::shared_ptr<std::optional<T>>& slot) {
        auto held = std::make_shared<F>(std::move(job));
        return [held, slot](std::stop_token stop) {
            slot->emplace((*held)(std::move(stop)));
        };
    }

    JobEnd RunBody(Body body, const JobOptions& options);
    bool StartBody(Body body, std::function<void(JobEnd)> onDone, uint32_t limitMs);
    std::shared_ptr<Job> Launch(Body body);
    // The job's end, seen on the GUI thread.
    void OnJobEnded(std::shared_ptr<Job> job);
    void Abandon(const std::shared_ptr<Job>& job);
    void WakeWaiters();

    struct Gui;
    std::unique_ptr<Gui> m_gui;
    std::shared_ptr<Job> m_current;  // the running job (GUI thread only)
    int m_abandoned = 0;
};

}  // namespace shell
