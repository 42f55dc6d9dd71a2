#pragma once
// Tool tips beside the control they explain: Qt puts a tip a little below
// the mouse, which on a tall control lies over the very value it explains.
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace shell {

// Where a tip of `tip`'s size goes for a control at `control` (global
// coordinates) with the mouse at `mouse`: just below the control (a tall
// slider's too: at its side it would hide the readings), or just above it
// where below has no room. Always whole on `screen`.
QPoint ToolTipPosition(const QRect& control, const QSize& tip, const QRect& screen, const QPoint& mouse);

// From now on the control's tool tip shows at ToolTipPosition (also when the
// mouse rests on a child that has no tip of its own, as a combo's edit box).
void ShowToolTipBesideControl(QWidget& control);

}  // namespace shell
