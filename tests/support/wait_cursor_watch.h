#pragma once
// Records, for events of one kind that widgets receive while the watch
// lives, whether the wait cursor was up: work the user waits on (a window
// built, a page drawn at another size) runs under it.
#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <vector>

#include "platform/gui_post.h"
#include "platform/wait_cursor.h"

class WaitCursorWatch : public QObject {
public:
    explicit WaitCursorWatch(QEvent::Type type) : m_type(type) { qApp->installEventFilter(this); }
    ~WaitCursorWatch() override { Stop(); }
    void Stop() {
        if (m_on) qApp->removeEventFilter(this);
        m_on = false;
    }
    // Events seen by the widgets of `window` (itself included) with or
    // without the wait cursor up.
    int Count(const QWidget* window, bool busy) const {
        int n = 0;
        for (const Seen& s : m_seen)
            if (s.widget && s.widget->window() == window && s.busy == busy) ++n;
        return n;
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        // An application filter sees a worker's posted call before it runs.
        platform::AcquirePostedEvent(e);
        if (e->type() == m_type && o->isWidgetType())
            m_seen.push_back({QPointer<QWidget>(static_cast<QWidget*>(o)), platform::WaitCursor::IsShown()});
        return false;
    }

private:
    struct Seen {
        QPointer<QWidget> widget;
        bool busy;
    };
    QEvent::Type m_type;
    bool m_on = true;
    std::vector<Seen> m_seen;
};
