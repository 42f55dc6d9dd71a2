/*
 * Moves the button with the pointer while the left mouse button is down. The press stores its
 * position and time; the release compares the time and passes on only short presses as clicks.
 */
#include "shell/click_move_button.h"

#include <QMouseEvent>

#include "shell/ui_clock.h"

CClickMoveButton::CClickMoveButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {}

void CClickMoveButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_pressed = 1;
        const QPoint at = event->position().toPoint();
        m_pressX = at.x();
        m_pressY = at.y();
        m_pressTime = shell::UiTimeMs();
    }
    QPushButton::mousePressEvent(event);
}

void CClickMoveButton::mouseMoveEvent(QMouseEvent* event) {
    if (m_pressed) {
        const QPoint at = event->position().toPoint();
        // Keeps the grabbed point under the pointer: pressed at x 10, now at 14, a button at 100
        // moves to 104.
        move(x() + at.x() - m_pressX, y() + at.y() - m_pressY);
        show();
    }
    QPushButton::mouseMoveEvent(event);
}

void CClickMoveButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_pressed = 0;
        if (shell::UiTimeMs() - m_pressTime > 1000) {
            // A long press was a move: end the press without a click.
            setDown(false);
            event->accept();
            return;
        }
    }
    QPushButton::mouseReleaseEvent(event);
}
