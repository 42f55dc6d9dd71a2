/*
 * Pushes a wait cursor on Qt's override stack and pops it on destruction, while an atomic count
 * lets other threads see whether one is up.
 */
#include "platform/wait_cursor.h"

#include <QApplication>
#include <QThread>
#include <atomic>

namespace platform {

namespace {
std::atomic<int> g_shown{0};
}  // namespace

bool WaitCursor::IsShown() { return g_shown.load() > 0; }

WaitCursor::WaitCursor() {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app || QThread::currentThread() != app->thread()) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_shown = true;
    ++g_shown;
}

WaitCursor::~WaitCursor() {
    // Only an object that pushed a cursor may pop one.
    if (!m_shown) return;
    --g_shown;
    QApplication::restoreOverrideCursor();
}

}  // namespace platform
