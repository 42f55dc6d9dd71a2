/*
 * Keeps a value, the slider position and the text of an edit box riding on the thumb in step.
 * Configure comes first: it sets the range and creates the box, whose events then pass through
 * eventFilter. Drags and typed numbers both end in SetValue, which limits the value, moves thumb
 * and box, and sends a user's change out through the page. Two flags steer this: m_dragging holds
 * the sending back until the button is up, and m_typing marks text not yet applied, which waits
 * for the idle timer or CommitTyped.
 */
#include "shell/fancy_slider.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QWheelEvent>
#include <QStyle>
#include <QStyleOptionSlider>
#include <algorithm>
#include <cmath>

#include "platform/c_locale.h"
#include "shell/control_id.h"
#include "shell/detection_modes.h"
#include "shell/device_limits.h"
#include "shell/fancy_slider_page.h"
#include "shell/logical_font_height.h"
#include "shell/ui_clock.h"

namespace {
constexpr uint32_t kIdleApplyMs = 3000;
constexpr int kIdlePollMs = 500;
}  // namespace

CFancySlider::CFancySlider(QWidget* parent) : QSlider(Qt::Vertical, parent) {
    // Position 0 (the maximum value) sits at the top.
    setInvertedAppearance(true);
    m_idleTimer.setInterval(kIdlePollMs);
    connect(&m_idleTimer, &QTimer::timeout, this, &CFancySlider::OnIdleTick);
}

CFancySlider::~CFancySlider() {
    m_idleTimer.stop();
    // The box is a child widget, deleted only after this body has run. Without the filter its last
    // events cannot reach a half-destroyed slider.
    if (m_valueBox) m_valueBox->removeEventFilter(this);
}

QRect CFancySlider::ThumbRect() const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
}

int CFancySlider::ChannelLength() const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    QRect groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    return orientation() == Qt::Vertical ? groove.height() : groove.width();
}

void CFancySlider::Configure(double minimum, double maximum, int steps, double value, int decimals, int valueBoxId,
                             FancySliderPage* page) {
    m_minimum = minimum;
    m_maximum = maximum;
    m_steps = steps;
    m_decimals = decimals;
    m_valueBoxId = valueBoxId;
    setRange(0, steps);
    // Configure may run again: the box and its event filter are set up once and then reused.
    if (!m_valueBox) {
        m_valueBox = new QLineEdit(this);
        m_valueBox->setFrame(true);
        m_valueBox->installEventFilter(this);
    }
    shell::SetControlId(*m_valueBox, valueBoxId);
    PlaceValueBox();
    m_valueBox->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_valueBox->show();
    m_value = value;
    ShowValue();
    SetValue(value, false);
    m_page = page;
    // The font starts from the parent's (or the slider's own), not from the box's, so a second
    // Configure does not enlarge it by 1.4 again.
    QFont font = parentWidget() ? parentWidget()->font() : this->font();
    font.setWeight(static_cast<QFont::Weight>(800));
    m_valueBox->setFont(shell::WithLogicalHeight(font, static_cast<int>(shell::LogicalHeight(font) * 1.4)));
    SetBoxFocusColour(m_valueBox->hasFocus());
}

void CFancySlider::ShowValue() {
    if (!m_valueBox) return;
    // With 2 decimals the first call builds the format "%.2f"; the second then turns 7.5 into
    // "7.50".
    const std::string format = platform::CFormat("%%.%df", m_decimals);
    m_valueBox->setText(QString::fromStdString(platform::CFormat(format.c_str(), m_value)));
    m_valueBox->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

void CFancySlider::PlaceValueBox() {
    if (!m_valueBox) return;
    // On the thumb, but inside the slider: a child is cut at its parent's edge.
    const QPoint centre = ThumbRect().center();
    // A slider 60 wide with the thumb's centre at x 30 gives a box 42 wide at x 13. At a width of
    // 30 the box shrinks to 30 and sits at x 0.
    const int w = std::min(42, width());
    m_valueBox->setGeometry(std::clamp(centre.x() - 17, 0, std::max(0, width() - w)), centre.y() - 13, w, 26);
}

void CFancySlider::resizeEvent(QResizeEvent* event) {
    QSlider::resizeEvent(event);
    PlaceValueBox();
}

void CFancySlider::SetValue(double x, bool userDriven) {
    // std::clamp needs its low bound not above its high one, so the two limits are sorted first.
    double v = std::clamp(x, std::min(m_minimum, m_maximum), std::max(m_minimum, m_maximum));
    // The fraction survives the step down: 7.5 becomes 6.5. A 1 becomes 0, or the minimum if that
    // is higher.
    const double whole = std::trunc(v);
    // Only even whole parts: the detector takes on-times in 2 ms units.
    if (whole > 0 && std::fmod(whole, 2.0) == 1.0) v = std::max(m_minimum, v - 1);
    const double span = m_maximum - m_minimum;
    // Positions count down from the maximum: for 0 to 100 in 50 steps, the value 30 gives (100 -
    // 30) * 50 / 100 = 35. An empty range gives 0 instead of a division by zero.
    const int position = span == 0 ? 0 : static_cast<int>(std::trunc((m_maximum - v) * m_steps / span));
    setSliderPosition(position);
    m_value = v;
    PlaceValueBox();
    update();
    ShowValue();
    // Value, thumb and text are up to date by now; a drag still under way or a call by the program
    // ends here, with nothing sent.
    if (!m_page || m_dragging || !userDriven) return;
    // The hold covers the stop and all the sends, so streaming does not come back between two
    // on-times. Both paths lift it before RestartStreaming, which it would otherwise block.
    m_page->SetStreamingHold(true);
    if (!m_page->StopDetectorStreaming()) {
        // Nothing was sent: the live counts go on as before.
        m_page->SetStreamingHold(false);
        m_page->RestartStreaming();
        return;
    }
    const DetectionMode mode = m_page->GetDetectionMode();
    m_page->SendLedOnTime(kLed1Code, m_value);
    if (!ModeUsesOneLed(mode)) m_page->SendLedOnTime(kLed2Code, m_value);
    if (const DetectionModeTraits& t = ModeTraits(mode); t.ledsNewerDetector == 3 || t.twoFluorescence)
        m_page->SendLedOnTime(kLed3Code, m_value);
    m_page->SetStreamingHold(false);
    m_page->RestartStreaming();
}

// Reads without applying: the even-number rule of SetValue is not used, so a typed 7 within the
// limits comes back as 7. On a negative result *value is left untouched.
int CFancySlider::ReadEditValue(double* value) const {
    if (!m_valueBox) return -1;
    double parsed = 0;
    if (platform::CScan(m_valueBox->text().toStdString().c_str(), "%lf", &parsed) != 1) return -2;
    *value = std::clamp(parsed, std::min(m_minimum, m_maximum), std::max(m_minimum, m_maximum));
    return 0;
}

void CFancySlider::DragTo(int globalY) {
    const double length = ChannelLength() - 26;
    if (length <= 0 || m_steps == 0) return;
    // The steps cancel out, leaving range / length per pixel. For 0 to 100 and a length of 200
    // that is 0.5: 31 pixels up from 40 gives 55.5, rounded to 56; 29 pixels up gives 54.5,
    // rounded to 55 and then made even as 54.
    const double perPixel = ((m_maximum - m_minimum) / m_steps) * (m_steps / length);
    int n = static_cast<int>(std::trunc(m_dragStartValue - perPixel * (globalY - m_dragStartY) + 0.5));
    if (n > 0 && n % 2 == 1) n -= 1;
    SetValue(n, true);
}

void CFancySlider::mousePressEvent(QMouseEvent* event) {
    // The thumb moves only through the value box.
    event->accept();
}

void CFancySlider::keyPressEvent(QKeyEvent* event) { event->ignore(); }

void CFancySlider::keyReleaseEvent(QKeyEvent* event) { event->ignore(); }

void CFancySlider::wheelEvent(QWheelEvent* event) { event->ignore(); }

bool CFancySlider::CommitTyped() {
    if (!m_typing) return false;
    // Stopped first, so that a later tick does not apply the same text again. The result is true
    // even if the text held no number and the old value was put back.
    m_idleTimer.stop();
    ApplyTyped();
    return true;
}

void CFancySlider::showEvent(QShowEvent* event) {
    QSlider::showEvent(event);
    PlaceValueBox();
}

void CFancySlider::SetBoxFocusColour(bool focused) {
    if (!m_valueBox) return;
    QPalette palette = m_valueBox->palette();
    palette.setColor(QPalette::Text, focused ? QColor(0, 0, 255) : QColor(Qt::black));
    m_valueBox->setPalette(palette);
}

void CFancySlider::OnKeyTyped() {
    m_lastKeyTime = shell::UiTimeMs();
    // Further keys only renew m_lastKeyTime; the running timer goes on, as each tick measures the
    // pause from that time.
    if (!m_idleTimer.isActive()) m_idleTimer.start();
}

void CFancySlider::OnIdleTick() {
    if (shell::UiTimeMs() - m_lastKeyTime < kIdleApplyMs) return;
    m_idleTimer.stop();
    ApplyTyped();
}

void CFancySlider::ApplyTyped() {
    double value = 0;
    if (m_valueBox && platform::CScan(m_valueBox->text().toStdString().c_str(), "%lf", &value) == 1)
        SetValue(std::clamp(value, std::min(m_minimum, m_maximum), std::max(m_minimum, m_maximum)), true);
    else
        ShowValue();  // no number typed: the box shows the value again
    m_typing = 0;
}

// Watches the box without consuming its events: false lets the box handle them too, so the caret
// and text editing keep working.
bool CFancySlider::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_valueBox) return QSlider::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton) return false;
        m_dragging = 1;
        // Global coordinates, because the box moves with the thumb during the drag and positions
        // relative to it would shift.
        m_dragStartY = static_cast<int>(mouse->globalPosition().y());
        m_dragStartValue = m_value;
        if (m_page) m_page->CommitSliderEdit();
        m_valueBox->setFocus(Qt::MouseFocusReason);
        m_typing = 0;
        if (m_page) m_page->SetActiveSliderId(m_valueBoxId);
        return false;
    }
    case QEvent::MouseMove:
        if (m_dragging) DragTo(static_cast<int>(static_cast<QMouseEvent*>(event)->globalPosition().y()));
        return false;
    case QEvent::MouseButtonRelease: {
        if (!m_dragging) return false;
        // Cleared before DragTo, since SetValue sends nothing while it is set: this last call is
        // the one that sends the dragged value. A plain click, with y unchanged, sends nothing.
        m_dragging = 0;
        const int y = static_cast<int>(static_cast<QMouseEvent*>(event)->globalPosition().y());
        if (y != m_dragStartY) {
            DragTo(y);
            if (m_page) m_page->CommitSliderEdit();
        }
        return false;
    }
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        const int k = key->key();
        const bool enter = k == Qt::Key_Return || k == Qt::Key_Enter;
        // The first key of an entry empties the box, so the new number replaces the old one; later
        // keys add to it until m_typing is cleared.
        if (k != Qt::Key_Up && k != Qt::Key_Down && !enter && !m_typing) {
            m_valueBox->clear();
            m_typing = 1;
        }
        if (enter) {
            if (m_page) m_page->CommitSliderEdit();
            return false;
        }
        if (k == Qt::Key_Up || k == Qt::Key_Down) return false;
        // Let the box take the key first, then start the idle wait.
        QMetaObject::invokeMethod(this, &CFancySlider::OnKeyTyped, Qt::QueuedConnection);
        if (!m_dragging && m_page) m_page->SetActiveSliderId(m_valueBoxId);
        return false;
    }
    case QEvent::FocusIn:
        SetBoxFocusColour(true);
        return false;
    case QEvent::FocusOut:
        // Only the colour changes here; typed text stays pending when the focus goes.
        SetBoxFocusColour(false);
        return false;
    default:
        return false;
    }
}
