/*
 * Paints the button in two passes, first the style's own button with its text taken out, then the
 * wrapped text over it.
 */
#include "shell/multi_line_button.h"

#include <QStyleOptionButton>
#include <QStylePainter>

CMultiLineButton::CMultiLineButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {}

QRect CMultiLineButton::TextRect() const {
    QStyleOptionButton option;
    initStyleOption(&option);
    return style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
}

void CMultiLineButton::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // Kept before the option's text is emptied, since the second pass still has to draw it.
    const QString text = option.text;
    // The bevel and focus frame as any push button, the text wrapped.
    option.text.clear();
    painter.drawControl(QStyle::CE_PushButton, option);
    painter.drawItemText(TextRect(), kTextFlags, option.palette, isEnabled(), text, QPalette::ButtonText);
}
