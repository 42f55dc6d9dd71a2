// Where a control's tool tip goes: beside the control, never over it, and
// whole on the screen.
#include <gtest/gtest.h>

#include <string>

#include "shell/tool_tip_place.h"

namespace {

struct TipCase {
    const char* name;
    QRect control;
    QPoint mouse;
    QPoint expected;
};

}  // namespace

TEST(ToolTipPosition, BesideTheControlAndOnTheScreen) {
    const QRect screen(0, 0, 1024, 768);
    const QSize tip(300, 20);
    const TipCase cases[] = {
        // Below, from the mouse's x (Qt's own 2 px to its right).
        {"below a box", QRect(200, 300, 80, 40), QPoint(240, 320), QPoint(242, 343)},
        // No room below: above.
        {"above a box at the bottom", QRect(200, 740, 80, 28), QPoint(240, 750), QPoint(242, 717)},
        // Near the right edge: pulled left to end on the screen.
        {"right edge", QRect(900, 100, 120, 30), QPoint(1000, 110), QPoint(724, 133)},
        // A tall slider hovered at its top: below its far end all the same.
        {"tall slider", QRect(480, 300, 20, 300), QPoint(490, 310), QPoint(492, 603)},
        // Taller than the room on either side: on the screen, from its top.
        {"no room either side", QRect(480, 10, 20, 750), QPoint(490, 400), QPoint(492, 0)},
    };
    for (const TipCase& c : cases) {
        const QPoint at = shell::ToolTipPosition(c.control, tip, screen, c.mouse);
        EXPECT_EQ(at, c.expected) << c.name << ": (" << at.x() << "," << at.y() << ")";
        const QRect placed(at, tip);
        if (std::string(c.name) != "no room either side") EXPECT_FALSE(placed.intersects(c.control)) << c.name;
        EXPECT_TRUE(screen.contains(placed)) << c.name;
    }
}

// A tip wider than the screen starts at its left edge.
TEST(ToolTipPosition, WiderThanTheScreenStartsAtItsEdge) {
    const QPoint at = shell::ToolTipPosition(QRect(100, 100, 50, 20), QSize(900, 20), QRect(0, 0, 800, 600),
                                             QPoint(120, 110));
    EXPECT_EQ(at, QPoint(0, 123));
}
