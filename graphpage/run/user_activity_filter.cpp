/*
 * Listens to the events of the whole application: a key press or left-button press first reports
 * activity, and the optional page callback then decides whether the event goes on.
 */
#include "graphpage/run/user_activity_filter.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMouseEvent>

#include "platform/gui_post.h"

UserActivityFilter::UserActivityFilter(std::function<void()> onActivity,
                                       std::function<bool(QObject*, QEvent*)> pageInput)
    : m_onActivity(std::move(onActivity)), m_pageInput(std::move(pageInput)) {
    // Without an application object nothing is installed, and no later attempt is made.
    if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

UserActivityFilter::~UserActivityFilter() {
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

bool UserActivityFilter::eventFilter(QObject* watched, QEvent* event) {
    platform::AcquirePostedEvent(event);
    const QEvent::Type type = event->type();
    // A press reaches the application filter once per widget it propagates
    // through; setting a flag twice is harmless.
    if (type == QEvent::KeyPress ||
        (type == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton))
        m_onActivity();
    // Without a page callback the event travels on; a consumed press has already counted as
    // activity.
    return m_pageInput && m_pageInput(watched, event);
}
