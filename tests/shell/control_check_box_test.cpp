// The skinned check box: looks, mouse and space-bar input, labels, holder.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QImage>
#include <string>

#include "shell/check_box.h"
#include "shell/control_id.h"
#include "tests/support/qt_app.h"
#include "tests/support/ui_events.h"

namespace {

constexpr int kId = 1234;

// A window with one check box for the tests to skin. Bases are built before members, so QtAppFirst
// comes ahead of the QWidget member, which needs a Qt application to exist.
struct Dialog : ui_events::QtAppFirst {
    QWidget window;
    QCheckBox* control;
    int clicks = 0;
    explicit Dialog(const QString& text = "Use preset", QSize size = QSize(220, 30)) {
        window.resize(400, 200);
        // The window owns the control as its Qt parent and deletes it, so the raw pointer is good
        // for as long as the Dialog lives.
        control = new QCheckBox(text, &window);
        shell::SetControlId(*control, kId);
        control->setGeometry(QRect(QPoint(10, 10), size));
        // Qt emits clicked when a button is activated but not for setChecked, so this counts user
        // toggles and not values set by code.
        QObject::connect(control, &QCheckBox::clicked, [this] { ++clicks; });
        // Shown at once, because the holder test later relies on isVisible(), which is false for
        // children of a hidden window.
        window.show();
    }
};

TEST(control_CheckBox, LabelLengthRules) {
    EnsureQtApp();
    // The two ways to set a label differ at the limit: the constructor keeps 62 characters but
    // drops 63 altogether, while SetLabel cuts 70 down to 63.
    const std::string s62(62, 'a'), s63(63, 'b'), s70(70, 'c');
    EXPECT_EQ(CCheckBox(179, 26, s62.c_str()).Label(), s62);
    EXPECT_EQ(CCheckBox(179, 26, s63.c_str()).Label(), "") << "63 or more characters are dropped";
    EXPECT_EQ(CCheckBox(179, 26, nullptr).Label(), "");
    CCheckBox box(179, 26, nullptr);
    box.SetLabel(s70.c_str());
    EXPECT_EQ(box.Label(), std::string(63, 'c')) << "SetLabel cuts to 63";

    // A non-empty constructor label is replaced by the control's own text.
    Dialog d("Control text");
    CCheckBox named(179, 26, "x");
    named.Attach(kId, &d.window);
    EXPECT_EQ(named.Label(), "Control text");
}

TEST(control_CheckBox, MouseClickInsideTogglesOnceOutsideNot) {
    Dialog d;
    CCheckBox box(179, 26, nullptr);
    box.Attach(kId, &d.window);
    ASSERT_TRUE(box.IsAttached());
    EXPECT_EQ(box.GetState(), kCheckBoxUnchecked);

    ui_events::Press(d.control, {5, 5});
    EXPECT_EQ(box.GetState(), kCheckBoxUncheckedPressed);
    ui_events::Release(d.control, {5, 5});
    EXPECT_TRUE(box.GetCheck());
    EXPECT_TRUE(d.control->isChecked()) << "the control's own state follows";
    EXPECT_EQ(d.clicks, 1);

    ui_events::Press(d.control, {5, 5});
    // The control is 220 wide, so x = 300 lies outside it while the button is still held. The box
    // is checked from the first click, hence the checked looks below.
    ui_events::Move(d.control, {300, 5});
    EXPECT_EQ(box.GetState(), kCheckBoxChecked) << "leaving the control shows the normal look";
    ui_events::Move(d.control, {6, 6});
    EXPECT_EQ(box.GetState(), kCheckBoxCheckedPressed) << "coming back shows the pressed look";
    ui_events::Move(d.control, {300, 5});
    ui_events::Release(d.control, {300, 5});
    EXPECT_TRUE(box.GetCheck()) << "releasing outside toggles nothing";
    EXPECT_EQ(d.clicks, 1);
}

TEST(control_CheckBox, SpaceBarPressesAndReleasingToggles) {
    Dialog d;
    CCheckBox box(179, 26, nullptr);
    box.Attach(kId, &d.window);
    ui_events::KeyDown(d.control, Qt::Key_Space, " ");
    EXPECT_EQ(box.GetState(), kCheckBoxUncheckedPressed);
    ui_events::KeyUp(d.control, Qt::Key_Space, " ");
    EXPECT_TRUE(box.GetCheck());
    EXPECT_EQ(box.GetState(), kCheckBoxChecked);
    EXPECT_EQ(d.clicks, 1);

    // Another key while the space bar is down cancels the press.
    ui_events::KeyDown(d.control, Qt::Key_Space, " ");
    ui_events::KeyDown(d.control, Qt::Key_A, "a");
    EXPECT_EQ(box.GetState(), kCheckBoxChecked);
    // The press was already cancelled, so this release has nothing to finish and must neither
    // toggle nor count as a click.
    ui_events::KeyUp(d.control, Qt::Key_Space, " ");
    EXPECT_TRUE(box.GetCheck());
    EXPECT_EQ(d.clicks, 1);
}

TEST(control_CheckBox, DisabledIgnoresInputAndShowsDisabledLook) {
    Dialog d;
    CCheckBox box(179, 26, "Label");
    box.Attach(kId, &d.window);
    box.SetCheck(1);
    d.control->setEnabled(false);
    // The look combines the value with the control's enabled state, so disabling a checked box
    // keeps the tick, and enabling it again brings back the normal checked look.
    EXPECT_EQ(box.GetState(), kCheckBoxCheckedDisabled);
    ui_events::Press(d.control, {5, 5});
    ui_events::Release(d.control, {5, 5});
    ui_events::KeyDown(d.control, Qt::Key_Space, " ");
    ui_events::KeyUp(d.control, Qt::Key_Space, " ");
    EXPECT_TRUE(box.GetCheck());
    EXPECT_EQ(d.clicks, 0);
    d.control->setEnabled(true);
    EXPECT_EQ(box.GetState(), kCheckBoxChecked);

    // Forcing a look leaves the value alone.
    box.SetState(kCheckBoxUncheckedDisabled);
    // The control itself is enabled at this point, so IsDisabled follows the forced look and not
    // the widget.
    EXPECT_TRUE(box.IsDisabled());
    EXPECT_TRUE(box.GetCheck());
}

TEST(control_CheckBox, DrawsTheSkinCellCentredInATallControl) {
    Dialog d("", QSize(120, 60));
    CCheckBox box(179, 26, nullptr);
    box.Attach(kId, &d.window);
    // (60 - 26) / 2 = 17, so the cell covers rows 17 to 42. The pixels read below are in row 22
    // inside the white box, row 12 above the cell and row 35 where the tick passes.
    const int rowTop = (60 - 26) / 2;  // the label font is shorter than a cell
    for (int value : {0, 1}) {
        box.SetCheck(value);
        QImage image = d.control->grab().toImage();
        // The cell's white box sits centred; above it is the background.
        EXPECT_EQ(image.pixel(5, rowTop + 5), qRgb(255, 255, 255));
        EXPECT_NE(image.pixel(5, rowTop - 5), qRgb(255, 255, 255));
        // The tick crosses the box only when checked.
        const QRgb tick = image.pixel(11, rowTop + 18);
        if (value) EXPECT_EQ(tick, qRgb(0, 0, 0));
        else EXPECT_EQ(tick, qRgb(255, 255, 255));
    }
}

TEST(control_CheckBox, WithoutTheSkinStaysAPlainCheckBox) {
    Dialog d;
    // With 999 in place of 179, Attach leaves the box unattached. The control then toggles by
    // itself and the box's own value stays unchecked.
    CCheckBox box(999, 26, nullptr);
    box.Attach(kId, &d.window);
    EXPECT_FALSE(box.IsAttached());
    d.control->click();
    EXPECT_TRUE(d.control->isChecked());
    EXPECT_FALSE(box.GetCheck());
}

TEST(control_CheckBox, HolderBindsByIdAndHandsBackOnDestruction) {
    Dialog d;
    {
        // The inner block ends the holder's life while the dialog lives on, so the state of the
        // control can be checked afterwards.
        CheckBoxHolder holder(kId, &d.window);
        EXPECT_EQ(holder.GetWnd(), d.control);
        holder.SetCheck(1);
        EXPECT_TRUE(holder.GetCheck());
        EXPECT_TRUE(d.control->isChecked());
        holder.SetCheck(2);
        EXPECT_FALSE(holder.GetCheck()) << "anything but 1 unchecks";
        // The link works both ways: above, the holder set the control, and here the control sets
        // the holder.
        d.control->setChecked(true);
        EXPECT_TRUE(holder.GetCheck()) << "setting the control sets the box";
        QRect r;
        holder.GetScreenRect(&r);
        EXPECT_EQ(r.size(), d.control->size());
        holder.SetLabel("Changed");
        EXPECT_EQ(holder.Box()->Label(), "Changed");
    }
    EXPECT_FALSE(d.control->isVisible()) << "the control is hidden when the box goes";

    // No control has the id 4321, so this holder stays unbound. Its calls must still be harmless:
    // a null window, an unchecked value and a rectangle left as it was.
    CheckBoxHolder missing(4321, &d.window);
    EXPECT_EQ(missing.GetWnd(), nullptr);
    EXPECT_FALSE(missing.GetCheck());
    QRect untouched(1, 2, 3, 4);
    missing.GetScreenRect(&untouched);
    EXPECT_EQ(untouched, QRect(1, 2, 3, 4));
}

}  // namespace
