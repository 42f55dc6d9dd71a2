/*
 * Converts dialog units to pixels with two base sizes measured from the font when the object is
 * built. The conversions only read those sizes. The widget helpers also set that font, since the
 * geometry suits the font it was measured from.
 */
#include "platform/dialog_units.h"

#include <QFontMetrics>
#include <QWidget>

#include "platform/gdi_style.h"

namespace platform {

DialogUnits::DialogUnits(const std::string& faceName, int points) : m_font(FontFromPoints(faceName, points)) {
    Measure();
}

DialogUnits::DialogUnits(const QFont& font) : m_font(font) { Measure(); }

void DialogUnits::Measure() {
    QFontMetrics metrics(m_font);
    // Average width over the 52 letters, rounded, as the template system
    // measures its base unit.
    int letters = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // Halves the width per letter pair, rounding up: an advance of 310 gives 310 / 26 = 11, then
    // (11 + 1) / 2 = 6.
    m_baseX = std::max(1, (letters / 26 + 1) / 2);
    m_baseY = std::max(1, metrics.height());
}

namespace {
int MulDiv(int value, int mul, int div) {
    long long product = static_cast<long long>(value) * mul;
    long long half = div / 2;
    // Halves round away from zero: with a base of 6, X(3) is (18 + 2) / 4 = 5 and X(-3) is -5.
    return static_cast<int>(product >= 0 ? (product + half) / div : (product - half) / div);
}
}  // namespace

int DialogUnits::X(int du) const { return MulDiv(du, m_baseX, 4); }
int DialogUnits::Y(int du) const { return MulDiv(du, m_baseY, 8); }

QRect DialogUnits::Rect(int x, int y, int width, int height) const {
    // Edges are converted, not sizes, so adjacent controls stay adjacent.
    int left = X(x), top = Y(y);
    // With a base of 6, x 1 and width 1 give X(2) - X(1) = 3 - 2 = 1, though Size() makes the same
    // width 2.
    return QRect(left, top, X(x + width) - left, Y(y + height) - top);
}

QSize DialogUnits::Size(int width, int height) const { return QSize(X(width), Y(height)); }

QPoint DialogUnits::Point(int x, int y) const { return QPoint(X(x), Y(y)); }

void DialogUnits::ApplyToDialog(QWidget& dialog, int width, int height) const {
    dialog.setFont(m_font);
    dialog.setFixedSize(Size(width, height));
}

void DialogUnits::Place(QWidget& control, int x, int y, int width, int height) const {
    control.setFont(m_font);
    control.setGeometry(Rect(x, y, width, height));
}

}  // namespace platform
