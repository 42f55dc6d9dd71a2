// Status lamp, spin button, movable button and the combo/edit that keep
// their look when disabled.
#include <gtest/gtest.h>

#include <QImage>
#include <QLineEdit>

#include "shell/click_move_button.h"
#include "shell/my_combo_box.h"
#include "shell/my_edit.h"
#include "shell/my_led.h"
#include "shell/my_spin_button_ctrl.h"
#include "shell/ui_clock.h"
#include "tests/support/qt_app.h"
#include "tests/support/ui_events.h"

namespace {

// Time moves only when a test raises `now`, so a gap of 150 or 250 ms is exact even on a slow
// machine. The lambda holds this object's address, hence the reset in the destructor.
struct TestClock {
    uint32_t now = 100000;
    TestClock() {
        shell::SetUiClockForTest([this] { return now; });
    }
    ~TestClock() { shell::SetUiClockForTest({}); }
};

// All three channels must be low, so the lamp's pure red and pure green do not count, while black
// text does.
bool IsDark(QRgb c) { return qRed(c) < 100 && qGreen(c) < 100 && qBlue(c) < 100; }

int DarkPixelsIn(const QImage& image, const QRect& band) {
    int count = 0;
    // QRect::bottom() and right() are the last row and column inside the rect, hence the <=. The
    // band must lie within the image.
    for (int y = band.top(); y <= band.bottom(); ++y)
        for (int x = band.left(); x <= band.right(); ++x)
            if (IsDark(image.pixel(x, y))) ++count;
    return count;
}

TEST(control_Led, DrawsLabelCircleAndStateText) {
    EnsureQtApp();
    QWidget parent;
    CMyLED led(&parent);
    led.setGeometry(0, 0, 40, 60);
    parent.resize(100, 100);
    parent.show();
    // Integer division gives 21, so the 17 px circle covers rows 21 to 37 of the 60, leaving rows
    // 0 to 20 for the label and 38 to 59 for the state text.
    const int y0 = (60 - 17) / 2;
    for (bool on : {true, false}) {
        led.SetState(on);
        QImage image = led.grab().toImage();
        ASSERT_EQ(image.size(), QSize(40, 60));
        QRgb centre = image.pixel(20, y0 + 8);
        if (on) EXPECT_EQ(centre, qRgb(0, 255, 0));
        else EXPECT_EQ(centre, qRgb(255, 0, 0));
        EXPECT_GT(DarkPixelsIn(image, QRect(0, 0, 40, y0)), 5) << "LED text above the circle";
        EXPECT_GT(DarkPixelsIn(image, QRect(0, y0 + 17, 40, 60 - y0 - 17)), 5) << "state text below";
        // Nothing dark inside the circle itself.
        EXPECT_EQ(DarkPixelsIn(image, QRect(16, y0 + 4, 9, 9)), 0);
    }
}

TEST(control_Led, StateBeforeShowingIsOnlyStored) {
    EnsureQtApp();
    CMyLED led;
    led.SetState(true);
    EXPECT_TRUE(led.GetState());
    EXPECT_FALSE(led.isVisible());
}

// A negative delta raises the number and a positive one lowers it. `decimals` shapes the text
// written back: a result of 0 with two decimals reads 0.00.
struct SpinCase {
    const char* name;
    const char* start;
    bool accelerate;
    int decimals;
    double step;
    bool bounded;  // maximum 10 and minimum 0 enabled
    std::vector<std::pair<uint32_t, int>> clicks;  // (ms after the previous click, delta)
    const char* expected;
};

TEST(control_Spin, StepsTheBuddyText) {
    EnsureQtApp();
    // In the first case 120 becomes 121, and the second click, 150 ms later, adds 12 instead of 1
    // to reach 133. After 250 ms the same click adds 1, so the limit for a quick click lies
    // between the two.
    const SpinCase cases[] = {
        {"quick clicks accelerate", "120", true, 0, 1, false, {{1000, -1}, {150, -1}}, "133"},
        {"slow clicks do not", "120", true, 0, 1, false, {{1000, -1}, {250, -1}}, "122"},
        {"no acceleration without the flag", "120", false, 0, 1, false, {{1000, -1}, {10, -1}}, "122"},
        {"down arrow", "5.5", false, 1, 0.5, true, {{1000, 1}}, "5.0"},
        {"maximum clamps", "9.5", false, 1, 1, true, {{1000, -1}}, "10.0"},
        {"minimum clamps", "0.3", false, 2, 1, true, {{1000, 1}}, "0.00"},
        {"not a number is left alone", "abc", false, 0, 1, true, {{1000, -1}}, "abc"},
    };
    for (const SpinCase& c : cases) {
        TestClock clock;
        QLineEdit buddy(QString::fromLatin1(c.start));
        CMySpinButtonCtrl spin(c.accelerate, c.decimals, c.step);
        spin.SetBuddyEdit(&buddy);
        spin.SetMaximum(c.bounded, 10);
        spin.SetMinimum(c.bounded, 0);
        for (auto [gap, delta] : c.clicks) {
            // The gap is added before the click, since a click is timed against the one before it.
            clock.now += gap;
            spin.OnDeltaPos(delta);
        }
        EXPECT_EQ(buddy.text().toStdString(), c.expected) << c.name;
    }
}

TEST(control_Spin, MouseOnTheUpperHalfCountsUp) {
    EnsureQtApp();
    QLineEdit buddy("3");
    // With acceleration off, the time between presses has no effect, so the test needs no
    // TestClock.
    CMySpinButtonCtrl spin(false, 0, 1);
    spin.resize(16, 24);
    spin.SetBuddyEdit(&buddy);
    ui_events::Press(&spin, {8, 4});
    EXPECT_EQ(buddy.text(), "4");
    ui_events::Press(&spin, {8, 20});
    ui_events::Press(&spin, {8, 20});
    EXPECT_EQ(buddy.text(), "2");
}

TEST(control_ClickMove, QuickClickClicksLongPressMovesWithoutClicking) {
    EnsureQtApp();
    TestClock clock;
    QWidget parent;
    parent.resize(300, 200);
    CClickMoveButton button("MOVE", &parent);
    button.setGeometry(50, 40, 80, 30);
    parent.show();
    int clicks = 0;
    QObject::connect(&button, &QPushButton::clicked, [&] { ++clicks; });

    ui_events::Press(&button, {10, 10});
    clock.now += 200;
    ui_events::Release(&button, {10, 10});
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(button.pos(), QPoint(50, 40));

    ui_events::Press(&button, {10, 10});
    // The cursor is (20, 15) away from the press point, so the button goes from (50, 40) to (70,
    // 55).
    ui_events::Move(&button, {30, 25});
    EXPECT_EQ(button.pos(), QPoint(70, 55)) << "the press point stays under the cursor";
    EXPECT_EQ(button.size(), QSize(80, 30));
    clock.now += 1001;
    // Positions are relative to the button, which has followed the cursor, so the cursor is over
    // (10, 10) again.
    ui_events::Release(&button, {10, 10});
    EXPECT_EQ(clicks, 1) << "a press held over a second sends no click";

    // Dragging left of the button moves it left (positions are signed).
    ui_events::Press(&button, {10, 10});
    ui_events::Move(&button, {-5, 10});
    EXPECT_EQ(button.pos(), QPoint(55, 55));
    clock.now += 1500;
    ui_events::Release(&button, {10, 10});
    EXPECT_EQ(clicks, 1);
}

// Checks the palette first and then the painted result, since a style may draw a disabled control
// in its own way whatever the palette says.
template <class Control>
void ExpectKeepsLook() {
    Control control;
    const QPalette palette = control.palette();
    EXPECT_EQ(palette.color(QPalette::Disabled, QPalette::Text), palette.color(QPalette::Active, QPalette::Text));
    EXPECT_EQ(palette.color(QPalette::Disabled, QPalette::Base), palette.color(QPalette::Active, QPalette::Base));
    // The control is empty, so its middle pixel at (60, 15) shows the face and no text.
    control.resize(120, 30);
    control.setEnabled(false);
    QImage disabled = control.grab().toImage();
    control.setEnabled(true);
    QImage enabled = control.grab().toImage();
    // The face keeps its colour (the style may still draw its frame its own way).
    EXPECT_EQ(disabled.pixel(60, 15), enabled.pixel(60, 15)) << "enabling or disabling leaves the colours";
    control.SetEnablePassThrough(true);
    // The palette is read again because the first one is a copy taken before pass-through was set.
    const QPalette passing = control.palette();
    EXPECT_EQ(passing.color(QPalette::Disabled, QPalette::Text),
              QApplication::palette(&control).color(QPalette::Disabled, QPalette::Text));
}

TEST(control_ComboEdit, DisablingKeepsTheLookUnlessPassedThrough) {
    EnsureQtApp();
    ExpectKeepsLook<CMyEdit>();
    ExpectKeepsLook<CMyComboBox>();
    CMyEdit edit;
    edit.setEnabled(false);
    EXPECT_FALSE(edit.isEnabled()) << "input is still refused while disabled";
}

}  // namespace
