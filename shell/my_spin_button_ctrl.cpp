/*
 * Turns left clicks and the up and down keys into steps of the number in a buddy edit box. Both
 * handlers reduce to a signed delta for OnDeltaPos, which reads the box's text, works out the next
 * value and writes it back, so the box itself holds the value between steps.
 */
#include "shell/my_spin_button_ctrl.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>
#include <algorithm>
#include <cmath>

#include "platform/c_locale.h"
#include "shell/ui_clock.h"

CMySpinButtonCtrl::CMySpinButtonCtrl(bool accelerate, int decimals, double step, QWidget* parent)
    : QWidget(parent), m_accelerate(accelerate ? 1 : 0), m_decimals(decimals), m_step(step) {
    setFocusPolicy(Qt::TabFocus);
}

void CMySpinButtonCtrl::SetMaximum(bool enabled, double maximum) {
    m_maximumEnabled = enabled ? 1 : 0;
    m_maximum = maximum;
}

void CMySpinButtonCtrl::SetMinimum(bool enabled, double minimum) {
    m_minimumEnabled = enabled ? 1 : 0;
    m_minimum = minimum;
}

void CMySpinButtonCtrl::OnDeltaPos(int delta) {
    if (!m_buddy) return;
    double value = 0;
    // Text that does not start with a number is left alone, and the step time with it.
    if (platform::CScan(m_buddy->text().toStdString().c_str(), "%lf", &value) != 1) return;
    double step = m_step;
    const uint32_t now = shell::UiTimeMs();
    // Zero stands for no step yet; the unsigned difference stays right when the clock wraps.
    const bool quick = m_lastStepTime != 0 && now - m_lastStepTime < 200;
    // With a step of 0.5, a quick step from 57 moves by trunc(5.7) * 0.5 = 2.5. Below 20, and for
    // negative values, the factor stays 1.
    if (m_accelerate && quick) step = std::max(step, std::max(1.0, std::trunc(value * 0.1)) * m_step);
    m_lastStepTime = now;
    double next;
    if (m_rule) {
        // The bounds are not applied to what a rule returns.
        next = m_rule(value, delta < 0, quick);
    } else if (delta < 0) {
        next = value + step;
        if (m_maximumEnabled && next >= m_maximum) next = m_maximum;
    } else {
        next = value - step;
        if (m_minimumEnabled && next <= m_minimum) next = m_minimum;
    }
    const std::string format = platform::CFormat("%%.%df", m_decimals);
    m_buddy->setText(QString::fromStdString(platform::CFormat(format.c_str(), next)));
}

void CMySpinButtonCtrl::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int half = height() / 2;
    const QRect halves[2] = {QRect(0, 0, width(), half), QRect(0, half, width(), height() - half)};
    for (int i = 0; i < 2; ++i) {
        QStyleOption option;
        option.initFrom(this);
        option.rect = halves[i];
        style()->drawPrimitive(QStyle::PE_PanelButtonCommand, &option, &p, this);
        option.rect = halves[i].adjusted(2, 2, -2, -2);
        style()->drawPrimitive(i == 0 ? QStyle::PE_IndicatorArrowUp : QStyle::PE_IndicatorArrowDown, &option, &p,
                               this);
    }
}

void CMySpinButtonCtrl::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    OnDeltaPos(event->position().y() < height() / 2 ? -1 : 1);
}

void CMySpinButtonCtrl::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Up) OnDeltaPos(-1);
    else if (event->key() == Qt::Key_Down) OnDeltaPos(1);
    else QWidget::keyPressEvent(event);
}
