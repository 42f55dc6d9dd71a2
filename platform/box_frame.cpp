/*
 * Draws the edge as four filled strips just inside the box's rectangle, all in one colour, so
 * their overlap at the corners does not show.
 */
#include "platform/box_frame.h"

#include <QPainter>
#include <QWidget>
#include <algorithm>

namespace platform {

QColor BoxFrameColor() { return QColor(64, 64, 64); }

void PaintBoxFrame(QPainter& painter, const QWidget& box) {
    const QRect r = box.rect();
    const QColor color = BoxFrameColor();
    const int w = std::min({kBoxFrameWidth, r.width(), r.height()});
    if (w <= 0) return;
    painter.fillRect(QRect(r.left(), r.top(), r.width(), w), color);
    // QRect::bottom() is top + height - 1; the + 1 keeps this strip w rows high.
    painter.fillRect(QRect(r.left(), r.bottom() - w + 1, r.width(), w), color);
    painter.fillRect(QRect(r.left(), r.top(), w, r.height()), color);
    painter.fillRect(QRect(r.right() - w + 1, r.top(), w, r.height()), color);
}

}  // namespace platform
