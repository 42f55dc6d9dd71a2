#pragma once
// Mouse and key input delivered straight to a widget, as the window system
// would deliver it, for offscreen widget tests.
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QWidget>

#include "tests/support/qt_app.h"

namespace ui_events {

// First base of a fixture whose members are widgets: the application
// exists before they are built.
struct QtAppFirst {
    QtAppFirst() { EnsureQtApp(); }
};

inline void Mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
    const QPointF local(at);
    const QPointF global(w->mapToGlobal(at));
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, local, local, global, type == QEvent::MouseMove ? Qt::NoButton : button,
                      type == QEvent::MouseMove ? Qt::MouseButtons(Qt::LeftButton) : held, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

inline void Press(QWidget* w, QPoint at) { Mouse(w, QEvent::MouseButtonPress, at); }
inline void Move(QWidget* w, QPoint at) { Mouse(w, QEvent::MouseMove, at); }
inline void Release(QWidget* w, QPoint at) { Mouse(w, QEvent::MouseButtonRelease, at); }
inline void Click(QWidget* w, QPoint at) {
    Press(w, at);
    Release(w, at);
}

inline void Key(QWidget* w, QEvent::Type type, int key, const QString& text = QString()) {
    QKeyEvent event(type, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &event);
}
inline void KeyDown(QWidget* w, int key, const QString& text = QString()) { Key(w, QEvent::KeyPress, key, text); }
inline void KeyUp(QWidget* w, int key, const QString& text = QString()) { Key(w, QEvent::KeyRelease, key, text); }
inline void Type(QWidget* w, const QString& text) {
    for (QChar ch : text) {
        KeyDown(w, ch.unicode(), QString(ch));
        KeyUp(w, ch.unicode(), QString(ch));
    }
}

// The user replaces a visible, enabled edit's text key by key; true when
// the edit then holds it.
inline bool TypeInto(QLineEdit* edit, const QString& text) {
    if (!edit->isVisible() || !edit->isEnabled()) return false;
    edit->setFocus();
    KeyDown(edit, Qt::Key_End);
    for (qsizetype i = edit->text().size(); i > 0; --i) KeyDown(edit, Qt::Key_Backspace);
    Type(edit, text);
    return edit->text() == text;
}

}  // namespace ui_events
