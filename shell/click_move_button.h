#pragma once
// Push button that the user can drag to another place. A press held longer
// than a second sends no click, so dragging it never triggers it.
#include <QPushButton>
#include <cstdint>

class CClickMoveButton : public QPushButton {
    Q_OBJECT
public:
    explicit CClickMoveButton(const QString& text = QString(), QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    uint32_t m_pressTime = 0;
    uint8_t m_pressed = 0;
    int m_pressX = 0;
    int m_pressY = 0;
};
