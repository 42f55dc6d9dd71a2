#pragma once
// Small builders the LED Setup pages share for their hand-placed controls.
#include <QLabel>
#include <QRect>
#include <QString>
#include <string>

namespace led_setup_widgets {

inline QString Q(const std::string& text) { return QString::fromStdString(text); }

// A text at rect, vertically centred.
inline QLabel* Static(QWidget* parent, const QString& text, const QRect& rect, Qt::Alignment align = Qt::AlignLeft) {
    auto* label = new QLabel(text, parent);
    label->setGeometry(rect);
    label->setAlignment(align | Qt::AlignVCenter);
    return label;
}

}  // namespace led_setup_widgets
