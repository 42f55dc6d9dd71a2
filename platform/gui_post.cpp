#include "platform/gui_post.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>
#include <chrono>
#include <condition_variable>
#include <mutex>

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define STATION_ANNOTATE_HANDOVER 1
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
#endif
#endif

namespace platform {

namespace {

// Marks where a posted call changes threads. Qt's queue is not built with
// ThreadSanitizer, so its locking cannot order the poster's writes before
// the run; the hand-over is marked on the event itself instead: released
// once it is complete, acquired before anything of it is read where it runs
// or is discarded. Any other sharing between the poster and the call is
// still seen.
void ReleaseHandOver([[maybe_unused]] void* event) {
#ifdef STATION_ANNOTATE_HANDOVER
    __tsan_release(event);
#endif
}
void AcquireHandOver([[maybe_unused]] void* event) {
#ifdef STATION_ANNOTATE_HANDOVER
    __tsan_acquire(event);
#endif
}

// One posted call.
class PostedCall final : public QEvent {
public:
    static QEvent::Type TypeId() {
        static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }
    explicit PostedCall(std::function<void()> fn) : QEvent(TypeId()), m_fn(std::move(fn)) { ReleaseHandOver(this); }
    ~PostedCall() override { AcquireHandOver(this); }
    void Run() {
        if (m_fn) m_fn();
    }

private:
    std::function<void()> m_fn;
};

// Runs the posted calls on its thread; a child of the receiver, so calls
// still queued are discarded with it.
class CallRunner final : public QObject {
public:
    using QObject::QObject;
    bool event(QEvent* e) override {
        AcquireHandOver(e);  // a no-op for events that were not marked
        if (e->type() != PostedCall::TypeId()) return QObject::event(e);
        static_cast<PostedCall*>(e)->Run();
        return true;
    }
};

// Queues fn for runner's thread; Qt owns the event from here on.
void PostCall(QObject* runner, std::function<void()> fn) {
    QCoreApplication::postEvent(runner, new PostedCall(std::move(fn)));
}

}  // namespace

struct GuiPoster::State {
    std::mutex mutex;
    QObject* receiver = nullptr;
    QObject* runner = nullptr;  // the receiver's child
};

bool GuiPoster::Post(std::function<void()> fn) const {
    if (!m_state) return false;
    // Holding the mutex while queuing keeps the receiver from being revoked
    // (and thus destroyed) between the test and the post.
    std::lock_guard<std::mutex> lock(m_state->mutex);
    if (!m_state->receiver || !m_state->runner) return false;
    PostCall(m_state->runner, std::move(fn));
    return true;
}

bool GuiPoster::Alive() const {
    if (!m_state) return false;
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->receiver != nullptr;
}

GuiPostGuard::GuiPostGuard(QObject* receiver) : m_state(std::make_shared<GuiPoster::State>()) {
    m_state->receiver = receiver;
    if (receiver) {
        auto* runner = new CallRunner;
        runner->moveToThread(receiver->thread());
        runner->setParent(receiver);
        m_state->runner = runner;
    }
}

GuiPostGuard::~GuiPostGuard() { Revoke(); }

void GuiPostGuard::Revoke() {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->receiver = nullptr;
}

void AcquirePostedEvent(void* event) { AcquireHandOver(event); }

bool IsGuiThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

namespace {

// The application's own runner, made on first use and gone with it.
std::mutex g_appRunnerMutex;
QObject* g_appRunner = nullptr;

QObject* AppCallRunner(QCoreApplication& app) {
    std::lock_guard<std::mutex> lock(g_appRunnerMutex);
    if (!g_appRunner) {
        auto* made = new CallRunner;
        made->moveToThread(app.thread());
        made->setParent(&app);
        QObject::connect(made, &QObject::destroyed, [] {
            std::lock_guard<std::mutex> lock(g_appRunnerMutex);
            g_appRunner = nullptr;
        });
        g_appRunner = made;
    }
    return g_appRunner;
}

}  // namespace

bool PostToGuiThread(std::function<void()> fn) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return false;
    PostCall(AppCallRunner(*app), std::move(fn));
    return true;
}

bool CallOnGuiThread(std::function<void()> fn, uint32_t maxMs) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return false;
    if (IsGuiThread()) {
        fn();
        return true;
    }
    struct Wait {
        std::mutex mutex;
        std::condition_variable cv;
        bool done = false;
    };
    auto wait = std::make_shared<Wait>();
    PostCall(AppCallRunner(*app), [wait, fn = std::move(fn)] {
        fn();
        std::lock_guard<std::mutex> lock(wait->mutex);
        wait->done = true;
        wait->cv.notify_all();
    });
    std::unique_lock<std::mutex> lock(wait->mutex);
    return wait->cv.wait_for(lock, std::chrono::milliseconds(maxMs), [&] { return wait->done; });
}

}  // namespace platform
