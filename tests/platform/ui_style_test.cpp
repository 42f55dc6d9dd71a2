/*
 * Checks how colours, logical fonts and dialog units turn into their Qt counterparts. Colours go
 * to QColor and back, font fields are compared with the QFont built from them, and dialog units
 * are judged by the pixel rectangles they give and by the widgets they size and place.
 */
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QLabel>

#include "platform/dialog_units.h"
#include "platform/gdi_style.h"
#include "tests/support/qt_app.h"

using namespace platform;

// The last row has a different value in each byte, so it pins the order: 0x56 is red, 0x34 green
// and 0x12 blue. The grey row would pass in any order.
TEST(UiStyle, ColoursAreLowByteRed) {
    struct Case {
        ColorRef value;
        int r, g, b;
    } cases[] = {
        {0x000000FF, 255, 0, 0},
        {0x0000FF00, 0, 255, 0},
        {0x00FF0000, 0, 0, 255},
        {0x00C0C0C0, 192, 192, 192},
        {0x00123456, 0x56, 0x34, 0x12},
    };
    for (const Case& c : cases) {
        QColor q = ToQColor(c.value);
        EXPECT_EQ(q.red(), c.r) << std::hex << c.value;
        EXPECT_EQ(q.green(), c.g);
        EXPECT_EQ(q.blue(), c.b);
        EXPECT_EQ(FromQColor(q), c.value);
        EXPECT_EQ(Rgb(c.r, c.g, c.b), c.value);
    }
}

TEST(UiStyle, LogicalFontFieldsBecomeQtFont) {
    EnsureQtApp();
    // The values agree with points * 96 / 72, rounded and negated: 8 points give 10.67, so -11,
    // and 14 give 18.67, so -19.
    EXPECT_EQ(PointsToHeight(8), -11);
    EXPECT_EQ(PointsToHeight(14), -19);

    LogicalFont lf;
    lf.height = -24;
    lf.weight = 700;
    lf.italic = true;
    lf.underline = true;
    lf.faceName = "Arial";
    QFont f = ToQFont(lf);
    EXPECT_EQ(f.pixelSize(), 24);
    EXPECT_TRUE(f.bold());
    EXPECT_TRUE(f.italic());
    EXPECT_TRUE(f.underline());
    EXPECT_FALSE(f.strikeOut());

    LogicalFont mono;
    mono.height = -12;
    mono.faceName = "Courier New";
    EXPECT_TRUE(QFontInfo(ToQFont(mono)).fixedPitch());

    LogicalFont plain;  // zero fields: the default dialog size, normal weight
    QFont p = ToQFont(plain);
    EXPECT_EQ(p.pixelSize(), 11);
    EXPECT_FALSE(p.bold());

    // Only the width differs from lf, so a wider average character can come from that field alone.
    LogicalFont wide = lf;
    wide.width = 40;
    EXPECT_GT(QFontMetrics(ToQFont(wide)).averageCharWidth(), QFontMetrics(ToQFont(lf)).averageCharWidth());
}

TEST(UiDialogUnits, UnitsFollowTheFontAndKeepEdgesAdjacent) {
    EnsureQtApp();
    DialogUnits du("MS Shell Dlg", 8);
    // Ranges instead of exact values, because the metrics depend on the fonts installed.
    EXPECT_GE(du.BaseX(), 4);
    EXPECT_LE(du.BaseX(), 9);
    EXPECT_GE(du.BaseY(), 10);
    EXPECT_LE(du.BaseY(), 18);
    // Four horizontal units make one base width and eight vertical units one base height.
    EXPECT_EQ(du.X(4), du.BaseX());
    EXPECT_EQ(du.Y(8), du.BaseY());
    EXPECT_EQ(du.X(0), 0);

    // Two controls that touch in dialog units touch in pixels.
    QRect left = du.Rect(7, 7, 13, 9);
    QRect right = du.Rect(20, 7, 50, 14);
    // 7 + 13 = 20, so both rectangles meet at unit 20. QRect::right() is the last pixel inside,
    // hence the + 1. Rounding a width apart from its position could open a gap here.
    EXPECT_EQ(left.right() + 1, right.left());
    EXPECT_EQ(du.Rect(7, 16, 10, 10).top(), left.bottom() + 1);

    DialogUnits big("MS Shell Dlg", 14);
    EXPECT_GT(big.X(100), du.X(100));
    EXPECT_GT(big.Y(100), du.Y(100));

    QWidget dialog;
    du.ApplyToDialog(dialog, 214, 134);
    EXPECT_EQ(dialog.size(), du.Size(214, 134));
    QLabel label(&dialog);
    du.Place(label, 10, 20, 30, 8);
    EXPECT_EQ(label.geometry(), du.Rect(10, 20, 30, 8));
    EXPECT_EQ(label.font(), du.Font());
}
