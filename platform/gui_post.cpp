#include "platform/gui_post.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace platform {

struct GuiPoster::State {
    std::mutex mutex;
    QObject* receiver = nullptr;
};

bool GuiPoster::Post(std::function<void()> fn) const {
    if (!m_state) return false;
    // Holding the mutex while queuing keeps the receiver from being revoked
    // (and thus destroyed) between the test and the post.
    std::lock_guard<std::mutex> lock(m_state->mutex);
    if (!m_state->receiver) return false;
    return QMetaObject::invokeMethod(m_state->receiver, std::move(fn), Qt::QueuedConnection);
}

bool GuiPoster::Alive() const {
    if (!m_state) return false;
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->receiver != nullptr;
}

GuiPostGuard::GuiPostGuard(QObject* receiver) : m_state(std::make_shared<GuiPoster::State>()) {
    m_state->receiver = receiver;
}

GuiPostGuard::~GuiPostGuard() { Revoke(); }

void GuiPostGuard::Revoke() {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->receiver = nullptr;
}

bool IsGuiThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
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
    bool posted = QMetaObject::invokeMethod(
        app,
        [wait, fn = std::move(fn)] {
            fn();
            std::lock_guard<std::mutex> lock(wait->mutex);
            wait->done = true;
            wait->cv.notify_all();
        },
        Qt::QueuedConnection);
    if (!posted) return false;
    std::unique_lock<std::mutex> lock(wait->mutex);
    return wait->cv.wait_for(lock, std::chrono::milliseconds(maxMs), [&] { return wait->done; });
}

}  // namespace platform
