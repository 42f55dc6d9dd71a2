/*
 * Draws a horizontal range bar with a low and a high thumb and lets the user drag either one.
 * Values are the master state; the pixel positions m_lowX and m_highX derive from them and serve
 * the hit test. A press picks the thumb, moves go through DragTo, and a release ends in DragTo
 * inside the control or EndDragAt outside it. Changes are announced by a queued Moved signal, and
 * both paths keep the thumbs a tenth of the range apart.
 */
#include "shell/dual_slider_ctrl.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <algorithm>
#include <cmath>

#include "platform/gdi_style.h"
#include "shell/control_id.h"
#include "shell/ui_clock.h"

CDualSliderCtrl::CDualSliderCtrl(double minimum, double maximum, double low, double high, const QRect& rect,
                                 QWidget* parent)
    : QWidget(parent),
      m_low(std::clamp(low, std::min(minimum, maximum), std::max(minimum, maximum))),
      m_high(high),
      m_minimum(minimum),
      m_maximum(maximum) {
    shell::SetControlId(*this, kControlId);
    // Without tracking, moves arrive only while a button is down, and the hand cursor could not
    // follow hovering.
    setMouseTracking(true);
    // Must precede ThumbX, which scales by the current width.
    setGeometry(rect);
    m_lowX = ThumbX(m_low);
    m_highX = ThumbX(m_high);
    show();
}

// Rounds to the nearest pixel: in a range of 0 to 100 on 200 pixels, 25 gives 50. An empty range
// gives 0 instead of dividing by zero.
int CDualSliderCtrl::ThumbX(double value) const {
    const double span = m_maximum - m_minimum;
    if (span == 0) return 0;
    return static_cast<int>(std::trunc((value - m_minimum) / span * width() + 0.5));
}

void CDualSliderCtrl::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int w = width(), h = height();
    p.fillRect(rect(), platform::ToQColor(platform::Rgb(255, 255, 255)));
    // Recomputed at each paint because the width may have changed since; presses test against
    // these positions.
    m_lowX = ThumbX(m_low);
    if (m_lowX > 0) p.fillRect(QRect(0, 0, m_lowX, h), platform::ToQColor(platform::Rgb(0, 255, 0)));
    m_highX = ThumbX(m_high);
    if (m_highX < w) p.fillRect(QRect(m_highX, 0, w - m_highX, h), platform::ToQColor(platform::Rgb(255, 0, 0)));
    p.setPen(QPen(Qt::black, 2, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(m_lowX, 0, m_lowX, h);
    p.drawLine(m_highX, 0, m_highX, h);
    // Black frame four pixels wide around the client area.
    p.fillRect(QRect(0, 0, w, 4), Qt::black);
    p.fillRect(QRect(0, h - 4, w, 4), Qt::black);
    p.fillRect(QRect(0, 0, 4, h), Qt::black);
    p.fillRect(QRect(w - 4, 0, 4, h), Qt::black);
}

// The distance runs to the nearer end of the thumb's line: with t = 50 and height 40, a hit at
// (53, 4) gives 5. It is written only on a hit.
bool CDualSliderCtrl::HitThumb(int t, int x, int y, float* distance) const {
    const int top = 0, bottom = height();
    if (x < t - 5 || x > t + 5 || y < top || y > bottom) return false;
    const float dx = static_cast<float>(x - t);
    const float d = static_cast<float>(std::min(std::abs(y - top), std::abs(y - bottom)));
    *distance = std::sqrt(dx * dx + d * d);
    return true;
}

void CDualSliderCtrl::ShowHand(bool on) {
    if (on == (m_handShown != 0)) return;
    m_handShown = on ? 1 : 0;
    if (on) setCursor(Qt::PointingHandCursor);
    else unsetCursor();
}

// Queued, so listeners run after the current mouse or show handler has returned. lowThumb is 1 for
// the low thumb, 0 for the high one.
void CDualSliderCtrl::PostMoved(int lowThumb) {
    QPointer<CDualSliderCtrl> self(this);
    QMetaObject::invokeMethod(
        this, [self, lowThumb] { if (self) emit self->Moved(lowThumb); }, Qt::QueuedConnection);
}

void CDualSliderCtrl::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const QPoint at = event->position().toPoint();
    const int x = at.x(), y = at.y();
    float lowDistance = 0, highDistance = 0;
    const bool lowHit = HitThumb(m_lowX, x, y, &lowDistance);
    const bool highHit = HitThumb(m_highX, x, y, &highDistance);
    // When both are hit away from the edges, the nearer thumb wins and a tie goes to the high one:
    // thumbs at 100 and 104, x = 101 takes low, x = 102 high.
    if (lowHit && !highHit) {
        m_draggingLow = 1;
    } else if (highHit && !lowHit) {
        m_draggingHigh = 1;
    } else if (lowHit && highHit) {
        // Thumbs on top of each other: at the left edge only the high one can
        // move away, at the right edge only the low one.
        if (x > 9 && (x > width() - 10 || highDistance > lowDistance)) m_draggingLow = 1;
        else m_draggingHigh = 1;
    }
    if (m_draggingLow || m_draggingHigh) ShowHand(true);
}

void CDualSliderCtrl::DragTo(int x, bool buttonUp) {
    const uint32_t now = shell::UiTimeMs();
    // Moves within 100 ms of the last update are dropped; the release always passes, so the final
    // position counts.
    if (!buttonUp && now - m_lastDragUpdate < 100) return;
    m_lastDragUpdate = now;
    const double span = m_maximum - m_minimum;
    const int w = std::max(1, width());
    const double v = static_cast<int16_t>(x) * span / w + m_minimum;
    const double gap = span * 0.1;
    if (m_draggingLow) {
        double low = v;
        // The dragged thumb stops at the gap and the other stays put: range 0 to 100, high at 50,
        // low dragged to 45 becomes 40.
        if (gap > m_high - low) low = m_high - gap;
        m_low = std::max(m_minimum, low);
        m_lowX = ThumbX(m_low);
        PostMoved(1);
    } else if (m_draggingHigh) {
        double high = v;
        if (gap > high - m_low) high = m_low + gap;
        m_high = std::min(m_maximum, high);
        m_highX = ThumbX(m_high);
        PostMoved(0);
    }
    repaint();
}

void CDualSliderCtrl::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    // During a drag the hover test is skipped, so the hand stays even off the thumb.
    if (m_draggingLow || m_draggingHigh) {
        DragTo(at.x(), false);
        return;
    }
    float unused = 0;
    ShowHand(HitThumb(m_lowX, at.x(), at.y(), &unused) || HitThumb(m_highX, at.x(), at.y(), &unused));
}

void CDualSliderCtrl::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !(m_draggingLow || m_draggingHigh)) return;
    const QPoint at = event->position().toPoint();
    if (!rect().contains(at)) {
        // Released outside the control: the page's button-up rule.
        EndDragAt(mapToParent(at).x(), geometry());
        return;
    }
    // The drag flags must still be set here, since DragTo uses them to choose the thumb.
    DragTo(at.x(), true);
    m_draggingLow = m_draggingHigh = 0;
    ShowHand(false);
}

// x and rect share one coordinate system, here the parent's. The thumb keeps its last dragged
// value unless the release point lies beyond its own end of the range or too close to the other
// thumb.
void CDualSliderCtrl::EndDragAt(int x, const QRect& rect) {
    const double span = m_maximum - m_minimum;
    const double v = (x - rect.left()) * span / std::max(1, rect.width()) + m_minimum;
    const double gap = span * 0.1;
    const bool low = m_draggingLow != 0, high = m_draggingHigh != 0;
    m_draggingLow = m_draggingHigh = 0;
    if (low) {
        bool changed = false;
        if (v < m_minimum) {
            m_low = m_minimum;
            changed = true;
        }
        if (gap > m_high - v) {
            m_low = m_high - gap;
            // No room left below, so the other thumb is pushed: range 0 to 100, high at 5, v = 3
            // gives low 0 and high 10.
            if (m_low < m_minimum) {
                m_low = m_minimum;
                m_high = m_minimum + gap;
            }
            changed = true;
        }
        if (changed) PostMoved(1);
    } else if (high) {
        bool changed = false;
        if (v > m_maximum) {
            m_high = m_maximum;
            changed = true;
        }
        if (gap > v - m_low) {
            m_high = m_low + gap;
            if (m_high > m_maximum) {
                m_high = m_maximum;
                m_low = m_maximum - gap;
            }
            changed = true;
        }
        if (changed) PostMoved(0);
    }
    ShowHand(false);
    update();
}

void CDualSliderCtrl::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Gives listeners the starting values of both thumbs.
    PostMoved(1);
    PostMoved(0);
}
