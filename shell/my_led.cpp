/*
 * Paints the lamp from one state flag: a filled circle in the middle of the widget, with a caption
 * centred in the strip left above it and another below.
 */
#include "shell/my_led.h"

#include <QPainter>

#include "platform/gdi_style.h"

CMyLED::CMyLED(QWidget* parent) : QWidget(parent) {
    platform::LogicalFont lf;
    lf.faceName = "MS Shell Dlg 2";
    lf.height = -18;
    lf.weight = 800;
    m_font = platform::ToQFont(lf);
}

void CMyLED::SetState(bool on) {
    m_state = on ? 1 : 0;
    update();
}

void CMyLED::paintEvent(QPaintEvent*) {
    constexpr int kCircle = 17;
    QPainter p(this);
    const int w = width(), h = height();
    p.fillRect(rect(), palette().color(QPalette::Button));
    QColor colour = platform::ToQColor(m_state ? platform::Rgb(0, 255, 0) : platform::Rgb(255, 0, 0));
    // At a height of 60, y0 is (60 - 17) / 2 = 21, which leaves 21 pixels above the circle and 22
    // below.
    const int x0 = (w - kCircle) / 2, y0 = (h - kCircle) / 2;
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour, 1));
    p.setBrush(colour);
    p.drawEllipse(QRectF(x0 + 0.5, y0 + 0.5, kCircle - 1, kCircle - 1));
    p.setFont(m_font);
    p.setPen(Qt::black);
    p.drawText(QRect(0, 0, w, y0), Qt::AlignCenter | Qt::TextSingleLine, QStringLiteral("LED"));
    p.drawText(QRect(0, y0 + kCircle, w, h - y0 - kCircle), Qt::AlignCenter | Qt::TextSingleLine,
               m_state ? QStringLiteral("ON") : QStringLiteral("OFF"));
}
