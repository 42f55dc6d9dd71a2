/*
 * Moves a control's tool tip from the mouse to a place below or above the control. An event filter
 * on the control lets Qt show the tip first, then finds Qt's label and moves it to the position
 * that ToolTipPosition computes from plain rectangles.
 */
#include "shell/tool_tip_place.h"

#include <QApplication>
#include <QEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QObject>
#include <QScreen>
#include <QToolTip>
#include <QWidget>
#include <algorithm>

namespace shell {

namespace {

constexpr int kGap = 3;

// The inner max keeps the upper limit from falling below low, which std::clamp requires; a tip
// longer than the screen starts at low.
int Clamp(int v, int low, int length, int size) { return std::clamp(v, low, std::max(low, low + length - size)); }

class TipBeside : public QObject {
public:
    // The control is the parent and deletes the filter with itself, so m_control does not outlive
    // its widget.
    explicit TipBeside(QWidget& control) : QObject(&control), m_control(control) { setObjectName(kName); }

    static constexpr const char* kName = "tipBesideControl";

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::ToolTip) return false;
        const QString text = m_control.toolTip();
        if (text.isEmpty() || !m_control.isVisible()) return false;
        const QPoint mouse = static_cast<QHelpEvent*>(event)->globalPos();
        QToolTip::showText(mouse, text, &m_control, m_control.rect());
        // Qt has placed its label by the mouse: it goes beside the control.
        QScreen* screen = m_control.screen();
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* label = qobject_cast<QLabel*>(w);
            if (!label || !label->inherits("QTipLabel") || !label->isVisible() || label->text() != text) continue;
            const QRect control(m_control.mapToGlobal(QPoint(0, 0)), m_control.size());
            const QRect area = screen ? screen->availableGeometry() : control;
            label->move(ToolTipPosition(control, label->size(), area, mouse));
        }
        // Consumes the event, so the control's own handling does not show the tip at the mouse
        // again.
        return true;
    }

private:
    QWidget& m_control;
};

}  // namespace

QPoint ToolTipPosition(const QRect& control, const QSize& tip, const QRect& screen, const QPoint& mouse) {
    const auto onScreenX = [&](int x) { return Clamp(x, screen.left(), screen.width(), tip.width()); };
    const auto onScreenY = [&](int y) { return Clamp(y, screen.top(), screen.height(), tip.height()); };
    // QRect::bottom() is the last row inside, hence the + 1. A control at top 100, height 20,
    // gives y = 123.
    int y = control.bottom() + 1 + kGap;
    if (y + tip.height() > screen.bottom() + 1) y = control.top() - kGap - tip.height();
    return {onScreenX(mouse.x() + 2), onScreenY(y)};
}

void ShowToolTipBesideControl(QWidget& control) {
    // The named child marks a control that already has the filter, so repeated calls add no second
    // one.
    if (control.findChild<QObject*>(TipBeside::kName, Qt::FindDirectChildrenOnly)) return;
    control.installEventFilter(new TipBeside(control));
}

}  // namespace shell
