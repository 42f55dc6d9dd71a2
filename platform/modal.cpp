#include "platform/modal.h"

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include "platform/clock.h"

namespace platform {

int RunModal(QDialog& dialog) {
    dialog.setWindowModality(Qt::ApplicationModal);
    return dialog.exec();
}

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

QWidget* TopLiveWindow(QWidget* preferred) {
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    // The pointer may refer to a widget that has gone: only trust it when the
    // application still knows it.
    if (preferred && QApplication::allWidgets().contains(preferred)) return preferred->window();
    return QApplication::activeWindow();
}

}  // namespace platform
