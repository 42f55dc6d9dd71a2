#include "shell/big_message_box.h"
#include "shell/confirm_exit.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

#include "platform/gui_post.h"
#include "platform/modal.h"
#include "shell/app_main_window.h"
#include "shell/big_msg_box_dlg.h"

namespace {

struct WorkerCall {
    std::atomic<int> result{platform::kIdCancel};
    std::atomic<bool> abandoned{false};
    QPointer<CBigMsgBoxDlg> box;  // GUI thread only
};

// The boxes waiting for an answer, oldest first.
std::vector<QPointer<CBigMsgBoxDlg>>& ShownBoxes() {
    static std::vector<QPointer<CBigMsgBoxDlg>> boxes;
    return boxes;
}

void RaiseShownBoxes() {
    auto& boxes = ShownBoxes();
    std::erase_if(boxes, [](const QPointer<CBigMsgBoxDlg>& b) { return !b || !b->isVisible(); });
    for (const QPointer<CBigMsgBoxDlg>& box : boxes) box->raise();
    if (!boxes.empty()) boxes.back()->activateWindow();
}

// Nothing keeps a box above a window shown after it where no window manager
// honours "stay on top" (the page maximised at start-up, a routine's window):
// the box comes back above it and takes the keys.
class BoxesOnTop : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A worker's posted call and its receiver were made on the worker's
        // thread: take its hand-over before reading either.
        platform::AcquirePostedEvent(event);
        if (!watched->isWidgetType() || event->type() != QEvent::Show || ShownBoxes().empty()) return false;
        auto* window = static_cast<QWidget*>(watched);
        if (!window->isWindow() || qobject_cast<CBigMsgBoxDlg*>(window)) return false;
        const Qt::WindowType type = window->windowType();
        if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::SplashScreen) return false;
        QTimer::singleShot(0, this, [] { RaiseShownBoxes(); });
        return false;
    }
};

void KeepBoxesOnTop() {
    static QPointer<BoxesOnTop> keeper;
    if (keeper) return;
    keeper = new BoxesOnTop(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(keeper);
}

QWidget* ParentFor(QWidget* requested) {
    // Another modal box may be up, or the caller's window may have gone:
    // sit on the top window that still exists.
    if (QWidget* top = platform::TopLiveWindow(requested)) return top;
    if (AppMainWindow* main = GetAppMainWindow()) return main->Window();
    return nullptr;
}

int RunBox(const std::string& caption, const std::string& text, unsigned type, QWidget* parent,
           unsigned autoCloseMs, QPointer<CBigMsgBoxDlg>* handle, const std::atomic<bool>* abandoned) {
    // One box at a time: a box shown over another would hide its text, and
    // the user would answer the wrong one. This one waits for the answer to
    // the box that is up (as long as a worker waits for a box at most).
    // ParentFor passes over a parent that went meanwhile.
    if (platform::BoxOpen()) platform::PumpEvents(kWorkerAnswerWaitMs, [] { return !platform::BoxOpen(); });
    if (abandoned && *abandoned) return platform::kIdCancel;  // nobody waits for this one any more
    if (IsClosingOnSignal()) return platform::kIdNo;  // a signal came while this one waited its turn
    QPointer<CBigMsgBoxDlg> box = new CBigMsgBoxDlg(ParentFor(parent));
    box->setAttribute(Qt::WA_DeleteOnClose, false);
    box->m_caption = caption;
    box->m_text = text;
    box->m_type = type;
    box->m_autoCloseMs = autoCloseMs;
    box->m_result = platform::kIdCancel;
    if (handle) *handle = box;
    box->setWindowModality(Qt::ApplicationModal);
    platform::MarkBoxOpen(*box);
    // A box shown in the middle of long work (under the wait cursor) is
    // answered with the arrow.
    const bool busy = QApplication::overrideCursor() != nullptr;
    if (busy) QApplication::setOverrideCursor(Qt::ArrowCursor);
    KeepBoxesOnTop();
    ShownBoxes().emplace_back(box);
    box->exec();
    std::erase_if(ShownBoxes(), [&box](const QPointer<CBigMsgBoxDlg>& b) { return !b || b == box; });
    if (busy) QApplication::restoreOverrideCursor();
    // The box goes with its parent when that is deleted during the loop:
    // that counts as closing it.
    if (!box) return platform::kIdNo;
    int result = box->m_result;
    delete box.data();
    return result;
}

}  // namespace

int BigMessageBox(const std::string& caption, const std::string& text, unsigned type, QWidget* parent,
                  unsigned autoCloseMs) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return platform::kIdCancel;
    // Closing on a signal: answered as a closed box, so nothing waits for a user.
    if (IsClosingOnSignal()) return platform::kIdNo;
    if (platform::IsGuiThread()) return RunBox(caption, text, type, parent, autoCloseMs, nullptr, nullptr);

    auto call = std::make_shared<WorkerCall>();
    uint32_t bound = autoCloseMs != 0 ? autoCloseMs + 10000u : kWorkerAnswerWaitMs;
    bool answered = platform::CallOnGuiThread(
        [call, caption, text, type, autoCloseMs] {
            if (call->abandoned) return;
            call->result = RunBox(caption, text, type, nullptr, autoCloseMs, &call->box, &call->abandoned);
        },
        bound);
    if (answered) return call->result;
    call->abandoned = true;
    // Close a box that is still up; nobody waits for its answer any more.
    platform::PostToGuiThread([call] {
        if (call->box) call->box->OnClose();
    });
    return platform::kIdCancel;
}
