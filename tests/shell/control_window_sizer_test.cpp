// Window-size presets: font steps, switching presets, single-control sizing.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include "shell/logical_font_height.h"
#include "shell/window_sizer.h"
#include "tests/support/qt_app.h"
#include "tests/support/ui_events.h"

namespace {

TEST(control_WindowSizer, FontStepTable) {
    struct Case {
        int height;
        double factor;
        int expected;
    };
    // The size loses 3 units below a factor of 0.75, 2 below 0.8 and 1 below 0.95. It stays up to
    // 1.05, then gains 1, from 1.1 on 2 and from 1.3 on 3; from 1.4 on it stays again. The sign is
    // kept, but a size of 2 less 3 turns into -1.
    const Case cases[] = {
        {-13, 0.7, -10}, {13, 0.7, 10},     {-13, 0.75, -11}, {-13, 0.7999, -11}, {-13, 0.8, -12},
        {-13, 0.9499, -12}, {-13, 0.95, -13}, {-13, 1.05, -13}, {-13, 1.0501, -14}, {-13, 1.1, -15},
        {-13, 1.2999, -15}, {-13, 1.3, -16},  {-13, 1.3999, -16}, {-13, 1.4, -13},  {-13, 2.0, -13},
        {2, 0.5, -1},
    };
    for (const Case& c : cases) {
        int height = c.height;
        CWindowSizer::AdjustFontHeight(&height, c.factor);
        EXPECT_EQ(height, c.expected) << c.height << " x " << c.factor;
    }
}

TEST(control_WindowSizer, PresetTableAndRatios) {
    EXPECT_EQ(CWindowSizer::GetLargeWidth(), 1089);
    EXPECT_EQ(CWindowSizer::GetLargeHeight(), 768);
    EXPECT_EQ(CWindowSizer::GetMediumWidth(), 1024);
    EXPECT_EQ(CWindowSizer::GetMediumHeight(), 738);
    // The new preset comes first and the old one second. An index outside the table gives 1.0, so
    // scaling by it changes nothing.
    EXPECT_DOUBLE_EQ(CWindowSizer::WidthRatio(2, 0), 800.0 / 1089);
    EXPECT_DOUBLE_EQ(CWindowSizer::HeightRatio(2, 0), 577.0 / 768);
    EXPECT_DOUBLE_EQ(CWindowSizer::WidthRatio(3, 0), 1.0);
    EXPECT_DOUBLE_EQ(CWindowSizer::HeightRatio(0, static_cast<unsigned>(-1)), 1.0);
}

TEST(control_WindowSizer, IndexAndControlSizeBookkeeping) {
    EnsureQtApp();
    QWidget window;
    CWindowSizer sizer(&window);
    EXPECT_EQ(sizer.GetSizeIndex(), 0);
    sizer.SetStoredIndexForTest(3);
    EXPECT_EQ(sizer.GetSizeIndex(), 0);
    sizer.SetStoredIndexForTest(0);
    // An id that was never recorded reads as 0, just like one recorded at preset 0, so a caller
    // cannot tell them apart.
    EXPECT_EQ(sizer.FindControlSize(77), 0);
    sizer.SetSize(2);
    sizer.RecordControlSize(77);
    EXPECT_EQ(sizer.FindControlSize(77), 2);
    sizer.SetSize(1);
    sizer.RecordControlSize(77);
    EXPECT_EQ(sizer.FindControlSize(77), 1) << "updated in place";
}

// The window starts at exactly the size of preset 0, the index a new CWindowSizer reports, so the
// ratios fit from the first switch. `inner` is a child of `group`, one level deeper than the
// button.
struct Window : ui_events::QtAppFirst {
    QWidget window;
    QPushButton* button;
    QWidget* group;
    QLabel* inner;
    Window() {
        EnsureQtApp();
        window.resize(1089, 768);
        window.setFont(shell::WithLogicalHeight(window.font(), -13));
        button = new QPushButton("OK", &window);
        button->setGeometry(100, 200, 300, 40);
        button->setFont(shell::WithLogicalHeight(button->font(), -13));
        group = new QWidget(&window);
        group->setGeometry(500, 300, 400, 200);
        inner = new QLabel("x", group);
        inner->setGeometry(40, 20, 100, 30);
        inner->setFont(shell::WithLogicalHeight(inner->font(), -13));
        window.show();
    }
};

TEST(control_WindowSizer, LargeToSmallScalesChildrenGrandchildrenAndFonts) {
    Window w;
    CWindowSizer sizer(&w.window);
    sizer.SetSize(2);
    const double x = 800.0 / 1089, y = 577.0 / 768;
    auto r = [](double v) { return static_cast<int>(v + 0.5); };
    EXPECT_EQ(w.button->geometry(), QRect(r(100 * x), r(200 * y), r(300 * x), r(40 * y)));
    // The geometry is relative to `group`, so it is scaled once: 40 x 0.7346 gives 29 and 30 x
    // 0.7513 gives 23.
    EXPECT_EQ(w.inner->geometry(), QRect(r(40 * x), r(20 * y), r(100 * x), r(30 * y)));
    EXPECT_EQ(w.window.size(), QSize(800, 577));
    // The font follows the height ratio; the width ratio of 0.7346 is below 0.75 and would have
    // given -10.
    EXPECT_EQ(shell::LogicalHeight(w.button->font()), -11) << "factor 0.7513 loses two units";
    EXPECT_EQ(shell::LogicalHeight(w.inner->font()), -11);
    EXPECT_EQ(shell::LogicalHeight(w.window.font()), -11);
    EXPECT_EQ(sizer.GetSizeIndex(), 2);

    const size_t fonts = sizer.CreatedFontCount();
    const QRect before = w.button->geometry();
    sizer.SetSize(2);
    EXPECT_EQ(sizer.CreatedFontCount(), fonts) << "the current index changes nothing";
    EXPECT_EQ(w.button->geometry(), before);

    sizer.SetSize(0);
    EXPECT_EQ(shell::LogicalHeight(w.button->font()), -14) << "-2 then +3: the table is not symmetric";
    // Rounding does not undo itself: x goes 100, 73, 99 and the width 300, 220, 299.
    EXPECT_NEAR(w.button->x(), 100, 1);
    EXPECT_NEAR(w.button->width(), 300, 1);
    sizer.SetSize(5);
    EXPECT_EQ(sizer.GetSizeIndex(), 0) << "out-of-range index ignored";
}

TEST(control_WindowSizer, SingleControlOperationsKeepTheirEdge) {
    Window w;
    CWindowSizer sizer(&w.window);
    // These buttons live on the stack with the window as parent. Declared after `w`, they are
    // destroyed first and leave the window, which then does not delete them.
    QPushButton left("L", &w.window), right("R", &w.window), centre("C", &w.window);
    for (QPushButton* b : {&left, &right, &centre}) b->setGeometry(100, 100, 200, 40);
    sizer.ScaleKeepLeft(&left);
    EXPECT_EQ(left.geometry(), QRect(100, 100, 200, 40)) << "nothing at preset 0";
    sizer.SetSize(2);
    // SetSize has just scaled these buttons with the other children, so they need their starting
    // geometry again.
    for (QPushButton* b : {&left, &right, &centre}) b->setGeometry(100, 100, 200, 40);
    const double xr = 800.0 / 1089, yr = 577.0 / 768;
    const int w2 = static_cast<int>(200 * xr + 0.5), h2 = static_cast<int>(40 * yr + 0.5);
    // The height of 40 becomes 30 around the same centre line at 120, so the top is 105; the width
    // becomes 147. ScaleKeepCentre keeps the top at 100 instead.
    const int top = static_cast<int>((100 + 140) * 0.5 - h2 * 0.5 + 0.5);
    sizer.ScaleKeepLeft(&left);
    EXPECT_EQ(left.geometry(), QRect(100, top, w2, h2));
    sizer.ScaleKeepRight(&right);
    EXPECT_EQ(right.geometry(), QRect(300 - w2, top, w2, h2));
    sizer.ScaleKeepCentre(&centre);
    EXPECT_EQ(centre.geometry(), QRect(200 - w2 / 2, 100, w2, h2));
}

}  // namespace
