#include "shell/fs_dialog.h"

#include <QScreen>
#include <QTimer>

#include <QCursor>
#include <QResizeEvent>
#include <QShowEvent>
#include <algorithm>
#include <cmath>

#include "shell/child_widgets.h"
#include "shell/control_id.h"
#include "shell/logical_font_height.h"
#include "shell/my_led.h"
#include "shell/nav_buttons.h"
#include "shell/page_services.h"

namespace {
int RoundF(float v) { return static_cast<int>(std::trunc(v + 0.5f)); }

// A font height scaled by factor, its magnitude rounded down: a font never
// grows past its share of the control, and a factor of 1 keeps it.
int ScaledFontHeight(int height, float factor) {
    const int magnitude = static_cast<int>(std::floor(std::abs(height) * factor + 1e-3f));
    return height < 0 ? -std::max(1, magnitude) : std::max(1, magnitude);
}
}  // namespace

FSDialog::FSDialog(int templateId, QWidget* parent) : QDialog(parent), m_parent(parent), m_templateId(templateId) {}

FSDialog::~FSDialog() = default;

PageServices* FSDialog::Services() const {
    for (QObject* o = parent(); o; o = o->parent())
        if (auto* services = dynamic_cast<PageServices*>(o)) return services;
    return nullptr;
}

void FSDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    OnShowWindow(true, kShowNormal);
}

void FSDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    const int type = isMaximized() ? kSizeMaximized : isMinimized() ? kSizeMinimized : kSizeRestored;
    OnSize(type, event->size().width(), event->size().height());
}

void FSDialog::RecordChildControl(QWidget* window, bool grandchild) {
    auto record = std::make_unique<ScaledControl>();
    record->window = window;
    record->rect = QRect(window->mapTo(this, QPoint(0, 0)), window->size());
    record->hasFont = true;
    record->initialFont = window->font();
    record->initialHeight = shell::LogicalHeight(window->font());
    record->grandchild = grandchild;
    m_controls.push_back(std::move(record));
}

void FSDialog::OnShowWindow(bool show, int status) {
    if (!show) return;
    if (status != kParentOpening && !m_recorded) {
        m_recorded = true;
        m_initialClient = rect();
        for (QWidget* child : shell::ChildWidgets(this)) {
            RecordChildControl(child, false);
            for (QWidget* grandchild : shell::ChildWidgets(child)) RecordChildControl(grandchild, true);
        }
        // The show event comes before the window is mapped: taking the
        // screen's size now keeps a bare X server from showing the page at
        // its template size first.
        if (QScreen* display = screen()) setGeometry(display->availableGeometry());
        showMaximized();
        // Without a window manager (a bare X server) nobody maximizes the
        // page: it fills the screen itself, also when its template is
        // larger than the screen (it would run off the right and bottom).
        QTimer::singleShot(300, this, [this] {
            QScreen* display = screen();
            if (!display || !isMaximized()) return;
            const QRect available = display->availableGeometry();
            if (!available.contains(frameGeometry()) || size().width() < available.width() - 50)
                setGeometry(available);
        });
    }
    if (m_templateId == kGraphPageTemplate) return;
    if (!m_statusLamp) {
        m_statusLamp = new CMyLED(this);
        m_statusLamp->hide();
        shell::SetControlId(*m_statusLamp, kStatusLampId);
    }
    PageServices* services = Services();
    if (!services || !services->HasDetector()) return;
    PlaceStatusLamp();
    m_statusLamp->show();
    services->SetStatusLamps(services->IsDetectorStreaming());
}

void FSDialog::PlaceStatusLamp() {
    // 40 x 60 pixels, 20 from the right edge and 75 from the bottom. The
    // window system may finish the maximize after the first showing, so the
    // lamp follows every maximize (it is never scaled).
    const int right = width(), bottom = height();
    m_statusLamp->setGeometry(right - 60, bottom - 135, 40, 60);
    m_lampPlaced = true;
}

bool FSDialog::IsFixedSize(const QWidget* control) const {
    for (const auto& fixed : m_fixedSize)
        if (fixed == control) return true;
    return false;
}

void FSDialog::SetNavButtons(CNavButtons* bar) { m_navButtons = bar; }

CNavButtons* FSDialog::NavButtons() const { return m_navButtons.data(); }

void FSDialog::AddFixedSizeControl(QWidget* control) { m_fixedSize.emplace_back(control); }

void FSDialog::ScaleControls() {
    const int initialHeight = m_initialClient.height(), initialWidth = m_initialClient.width();
    m_heightFactor = initialHeight > 0 ? static_cast<float>(m_currentClient.height()) / initialHeight : 1.0f;
    m_widthFactor = initialWidth > 0 ? static_cast<float>(m_currentClient.width()) / initialWidth : 1.0f;
    // Text grows with the tighter of the two factors: a control grows by the
    // width factor across and the height factor down, so a text that fits it
    // in the template's font fits it at every size. Growing fonts by the
    // height factor alone (or more) cut texts off on wide-as-tall screens.
    const float fontFactor = std::min(m_widthFactor, m_heightFactor);
    QWidget* bar = m_navButtons.data();
    for (auto& record : m_controls) {
        QWidget* control = record->window.data();
        if (!control || control == bar) continue;
        if (record->grandchild) continue;
        const QRect& r = record->rect;
        int width = RoundF(r.width() * m_widthFactor), height = RoundF(r.height() * m_heightFactor);
        float factor = fontFactor;
        if (IsFixedSize(control)) {
            width = r.width();
            height = r.height();
            factor = std::min(factor, 1.0f);
        }
        const bool visible = control->isVisible();
        control->setGeometry(RoundF(r.left() * m_widthFactor), RoundF(r.top() * m_heightFactor), width, height);
        if (visible) control->show();
        if (record->hasFont)
            control->setFont(
                shell::WithLogicalHeight(record->initialFont, ScaledFontHeight(record->initialHeight, factor)));
    }
    if (m_navButtons) m_navButtons->LayOut();
}

void FSDialog::OnSize(int type, int cx, int cy) {
    // Every size but a minimize lays the page out for its client area: a
    // restored page must not keep the maximized layout, whose right and
    // bottom controls would lie outside the smaller window.
    if (type != kSizeMinimized && m_recorded && cx > 0 && cy > 0) {
        m_currentClient = QRect(0, 0, cx, cy);
        ScaleControls();
        if (m_lampPlaced) PlaceStatusLamp();
        // The click the original sent to the page's bottom-left corner after
        // each maximize is not sent: nothing of the page depends on it, and
        // synthetic input would reach whatever window lies under the pointer.
    }
    update();
}

void FSDialog::MoveCursorTo(int x, int y) { QCursor::setPos(x, y); }
