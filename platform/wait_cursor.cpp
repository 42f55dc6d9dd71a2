#include "platform/wait_cursor.h"

#include <QApplication>
#include <QThread>

namespace platform {

WaitCursor::WaitCursor() {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app || QThread::currentThread() != app->thread()) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_shown = true;
}

WaitCursor::~WaitCursor() {
    if (m_shown) QApplication::restoreOverrideCursor();
}

}  // namespace platform
