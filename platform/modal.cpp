#include "platform/modal.h"

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>
#include <QPointer>
#include <vector>

#include "platform/clock.h"
#include "platform/gui_post.h"

namespace platform {

namespace {
// As long as a worker waits for a box's answer.
constexpr uint32_t kBoxAnswerWaitMs = 10u * 60u * 1000u;
}  // namespace

int RunModal(QDialog& dialog) {
    // A dialog that came while a box is open would cover the box and block
    // its buttons until the dialog ends: it waits for the box's answer.
    QPointer<QDialog> guard(&dialog);
    if (BoxOpen()) PumpEvents(kBoxAnswerWaitMs, [] { return !BoxOpen(); });
    if (!guard) return kIdCancel;
    dialog.setWindowModality(Qt::ApplicationModal);
    return dialog.exec();
}

struct ModalLoop::State {
    QEventLoop* loop = nullptr;
    int result = kIdCancel;
    // End() came while the window was still being shown (its show may run
    // nested loops): the loop, not yet started, would lose that quit.
    bool ended = false;
};

ModalLoop::ModalLoop() : m_state(new State) {}

ModalLoop::~ModalLoop() {
    End(kIdCancel);
    delete m_state;
}

int ModalLoop::Run(QWidget& window) {
    if (m_state->loop) return kIdCancel;  // already running
    QEventLoop loop;
    m_state->loop = &loop;
    m_state->result = kIdCancel;
    m_state->ended = false;
    QObject::connect(&window, &QObject::destroyed, &loop, &QEventLoop::quit);
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &loop, &QEventLoop::quit);
    window.show();
    if (!m_state->ended) loop.exec();
    m_state->loop = nullptr;
    return m_state->result;
}

void ModalLoop::End(int result) {
    if (!m_state->loop) return;
    m_state->result = result;
    m_state->ended = true;
    m_state->loop->quit();
}

bool ModalLoop::Running() const { return m_state->loop != nullptr; }

bool PumpEvents(uint32_t maxMs, const std::function<bool()>& done) {
    if (done && done()) return true;
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done && done()) loop.quit();
    });
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    if (done) poll.start();
    deadline.start(static_cast<int>(maxMs));
    loop.exec();
    return done ? done() : false;
}

void PumpFor(uint32_t ms) {
    if (IsGuiThread())
        PumpEvents(ms);
    else
        SleepMs(ms);
}

QWidget* TopLiveWindow(QWidget* preferred) {
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    // The pointer may refer to a widget that has gone: only trust it when the
    // application still knows it.
    if (preferred && QApplication::allWidgets().contains(preferred)) return preferred->window();
    return QApplication::activeWindow();
}

namespace {

// Held as QObject: a box is forgotten from its destroyed() signal, when it is
// no longer a QDialog, and a QPointer<QDialog> would downcast it there.
std::vector<QPointer<QObject>>& OpenBoxes() {
    static std::vector<QPointer<QObject>> boxes;
    return boxes;
}

std::vector<std::function<void()>>& BoxWaiters() {
    static std::vector<std::function<void()>> waiters;
    return waiters;
}

void ForgetBox(const QObject* box) {
    auto& boxes = OpenBoxes();
    std::erase_if(boxes, [box](const QPointer<QObject>& open) { return !open || open.data() == box; });
    if (!boxes.empty()) return;
    // Waiters may open boxes of their own: the ones after such a waiter wait
    // again for that box.
    std::vector<std::function<void()>> waiters;
    waiters.swap(BoxWaiters());
    for (size_t i = 0; i < waiters.size(); ++i) {
        if (BoxOpen()) {
            for (size_t j = i; j < waiters.size(); ++j) BoxWaiters().push_back(std::move(waiters[j]));
            return;
        }
        waiters[i]();
    }
}

}  // namespace

void MarkBoxOpen(QDialog& box) {
    OpenBoxes().emplace_back(&box);
    const QObject* key = &box;
    QObject::connect(&box, &QDialog::finished, [key] { ForgetBox(key); });
    QObject::connect(&box, &QObject::destroyed, [key] { ForgetBox(key); });
}

bool BoxOpen() {
    auto& boxes = OpenBoxes();
    std::erase_if(boxes, [](const QPointer<QObject>& open) { return !open; });
    return !boxes.empty();
}

void WhenNoBoxOpen(std::function<void()> fn) {
    if (!fn) return;
    if (!BoxOpen()) {
        fn();
        return;
    }
    BoxWaiters().push_back(std::move(fn));
}

}  // namespace platform
