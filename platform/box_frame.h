#pragma once
// The edge a box paints around itself.
//
// A box (a message, a routine's progress) is a small window of its own over
// a full-screen page that has the same face colour. Where no window manager
// decorates it (a bare X server, as `./run` starts one) nothing else shows
// where the box ends: its lower rows, the button row among them, read as
// part of the page, and a text near its bottom seems to lie on the page.
//
//   void CMyBox::paintEvent(QPaintEvent* e) { QDialog::paintEvent(e); QPainter p(this); ...; PaintBoxFrame(p, *this); }
#include <QColor>

class QPainter;
class QWidget;

namespace platform {

// Pixels of the edge, inside the box's client area.
constexpr int kBoxFrameWidth = 3;
QColor BoxFrameColor();

// Paints the edge along the box's four sides (last, over what lies there).
void PaintBoxFrame(QPainter& painter, const QWidget& box);

}  // namespace platform
