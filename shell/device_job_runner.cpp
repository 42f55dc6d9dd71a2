#include "shell/device_job_runner.h"

#include <QDialog>
#include <QEventLoop>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/gui_post.h"
#include "platform/modal.h"
#include "platform/wait_cursor.h"

namespace shell {

namespace {

using Clock = std::chrono::steady_clock;

// How soon the progress dialog looks again when a box was up.
constexpr int kProgressRetryMs = 200;

int MsUntil(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::max<long long>(0, left));
}

}  // namespace

std::string JobEndText(JobEnd end) {
    switch (end) {
        case JobEnd::kDone: return "";
        case JobEnd::kCancelled: return "stopped";
        case JobEnd::kAbandoned: return "did not end within its time limit";
        case JobEnd::kRefused: return "refused: another job was running";
        case JobEnd::kFailed: return "failed";
    }
    return "";
}

// What the worker and the GUI thread share. The worker holds a reference,
// so an abandoned job finds it whatever has gone meanwhile.
struct DeviceJobRunner::Job {
    std::stop_source stop;
    std::mutex mutex;
    std::condition_variable endedCv;
    bool ended = false;  // under mutex
    bool threw = false;  // written before ended
    // GUI thread only.
    std::jthread thread;
    std::function<void(JobEnd)> onDone;  // Start's jobs

    bool Ended() {
        std::lock_guard<std::mutex> lock(mutex);
        return ended;
    }
    bool WaitEnded(uint32_t maxMs) {
        std::unique_lock<std::mutex> lock(mutex);
        return endedCv.wait_for(lock, std::chrono::milliseconds(maxMs), [this] { return ended; });
    }
};

struct DeviceJobRunner::Gui {
    QObject context;
    platform::GuiPostGuard post{&context};
    QTimer startLimit;  // Start's limit
    std::vector<QPointer<QEventLoop>> waiters;
    QPointer<QDialog> progress;
};

DeviceJobRunner::DeviceJobRunner() : m_gui(std::make_unique<Gui>()) {
    m_gui->startLimit.setSingleShot(true);
    QObject::connect(&m_gui->startLimit, &QTimer::timeout, &m_gui->context, [this] {
        if (m_current && m_current->onDone && !m_current->Ended()) {
            std::function<void(JobEnd)> onDone = std::move(m_current->onDone);
            Abandon(m_current);
            onDone(JobEnd::kAbandoned);
        }
    });
}

DeviceJobRunner::~DeviceJobRunner() {
    // Nothing the worker posts reaches this runner from here on.
    m_gui->post.Revoke();
    if (m_gui->progress) delete m_gui->progress.data();
    if (!m_current) return;
    m_current->stop.request_stop();
    if (m_current->WaitEnded(kJoinWaitMs))
        m_current->thread.join();
    else
        m_current->thread.detach();  // it owns what it uses
}

bool DeviceJobRunner::Busy() const { return m_current != nullptr; }

void DeviceJobRunner::RequestStop() {
    if (m_current) m_current->stop.request_stop();
}

QDialog* DeviceJobRunner::ProgressDialog() const { return m_gui->progress.data(); }

std::shared_ptr<DeviceJobRunner::Job> DeviceJobRunner::Launch(Body body) {
    auto job = std::make_shared<Job>();
    job->thread = std::jthread([this, job, body = std::move(body), poster = m_gui->post.Poster()]() mutable {
        try {
            body(job->stop.get_token());
        } catch (...) {
            job->threw = true;
        }
        {
            std::lock_guard<std::mutex> lock(job->mutex);
            job->ended = true;
        }
        job->endedCv.notify_all();
        // Calls still queued die with the runner's context, so a call that
        // runs finds the runner alive. The job's captures go with the call:
        // the last reference to a session is let go on the GUI thread.
        poster.Post([this, job, body = std::move(body)] { OnJobEnded(job); });
    });
    return job;
}

void DeviceJobRunner::OnJobEnded(std::shared_ptr<Job> job) {
    // By value: the caller may pass m_current itself, which is reset below.
    WakeWaiters();
    if (job != m_current || !job->onDone) return;
    job->thread.join();
    m_current.reset();
    m_gui->startLimit.stop();
    std::function<void(JobEnd)> onDone = std::move(job->onDone);
    onDone(job->threw ? JobEnd::kFailed : JobEnd::kDone);
}

void DeviceJobRunner::Abandon(const std::shared_ptr<Job>& job) {
    job->stop.request_stop();
    job->thread.detach();
    if (m_current == job) m_current.reset();
    ++m_abandoned;
    WakeWaiters();  // a queued Run may go now
}

void DeviceJobRunner::WakeWaiters() {
    for (const QPointer<QEventLoop>& loop : m_gui->waiters)
        if (loop) loop->quit();
}

bool DeviceJobRunner::StartBody(Body body, std::function<void(JobEnd)> onDone, uint32_t limitMs) {
    if (m_current || !platform::IsGuiThread()) return false;
    m_current = Launch(std::move(body));
    m_current->onDone = std::move(onDone);
    m_gui->startLimit.start(static_cast<int>(limitMs));
    return true;
}

JobEnd DeviceJobRunner::RunBody(Body body, const JobOptions& options) {
    if (!platform::IsGuiThread()) {
        std::stop_source never;
        try {
            body(never.get_token());
        } catch (...) {
            return JobEnd::kFailed;
        }
        return JobEnd::kDone;
    }
    platform::WaitCursor cursor;
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(options.limitMs);
    QEventLoop loop;
    m_gui->waiters.emplace_back(&loop);
    struct Unregister {
        std::vector<QPointer<QEventLoop>>& waiters;
        QEventLoop* loop;
        ~Unregister() {
            std::erase_if(waiters, [this](const QPointer<QEventLoop>& p) { return !p || p == loop; });
        }
    } unregister{m_gui->waiters, &loop};
    QTimer wake;
    wake.setSingleShot(true);
    QObject::connect(&wake, &QTimer::timeout, &loop, &QEventLoop::quit);
    // Waits until done() or the deadline; false at the deadline.
    auto waitFor = [&](const std::function<bool()>& done) {
        while (!done()) {
            const int left = MsUntil(deadline);
            if (left <= 0) return false;
            wake.start(left);
            loop.exec();
        }
        return true;
    };

    // Queued behind the running job.
    for (;;) {
        if (!waitFor([this] { return !m_current || m_current->Ended(); })) return JobEnd::kRefused;
        if (!m_current) break;
        if (m_current->onDone) {
            // Start's job ended before its posted end ran: its outcome is
            // handed on here, and may start the next job, queued ahead.
            OnJobEnded(m_current);
            continue;
        }
        // A running job that ended but whose Run has not yet returned (lower
        // on the stack) is finished here; that Run then sees it is no longer
        // current.
        m_current->thread.join();
        m_current.reset();
        break;
    }

    std::shared_ptr<Job> job = Launch(std::move(body));
    m_current = job;
    QTimer progressDelay;
    if (options.cancellable) {
        progressDelay.setSingleShot(true);
        QObject::connect(&progressDelay, &QTimer::timeout, &loop, [&] {
            if (job->Ended() || m_gui->progress) return;
            // Never over a message box: it would lie over the box's buttons.
            // It shows once the box is answered.
            if (platform::BoxOpen()) {
                progressDelay.start(kProgressRetryMs);
                return;
            }
            auto* dialog = new QDialog(platform::TopLiveWindow(options.parent));
            dialog->setAttribute(Qt::WA_DeleteOnClose, false);
            dialog->setWindowTitle("Please wait");
            dialog->setWindowModality(Qt::ApplicationModal);
            auto* layout = new QVBoxLayout(dialog);
            auto* label = new QLabel(QString::fromStdString(options.text), dialog);
            auto* stop = new QPushButton("STOP", dialog);
            layout->addWidget(label);
            layout->addWidget(stop);
            QObject::connect(stop, &QPushButton::clicked, dialog, &QDialog::reject);
            QObject::connect(dialog, &QDialog::rejected, &loop, [&, label, stop] {
                job->stop.request_stop();
                label->setText("Stopping...");
                stop->setEnabled(false);
                // STOP never lengthens the wait.
                deadline = std::min(deadline, Clock::now() + std::chrono::milliseconds(kStopWaitMs));
                loop.quit();
            });
            m_gui->progress = dialog;
            dialog->show();
        });
        progressDelay.start(static_cast<int>(options.progressDelayMs));
    }
    const bool ended = waitFor([&] { return job->Ended(); });
    progressDelay.stop();
    if (m_gui->progress) delete m_gui->progress.data();
    if (!ended) {
        Abandon(job);
        return JobEnd::kAbandoned;
    }
    if (m_current == job) {
        job->thread.join();
        m_current.reset();
        WakeWaiters();
    }
    if (job->threw) return JobEnd::kFailed;
    return job->stop.stop_requested() ? JobEnd::kCancelled : JobEnd::kDone;
}

}  // namespace shell
