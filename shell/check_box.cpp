/*
 * Runs a check box on top of an existing Qt button by filtering that button's events. Attach hooks
 * the control; from then on the filter turns mouse, key, focus and enable events into a new
 * m_state, and ChangeState repaints. Paint copies one of six ready-made pixmaps, which are rebuilt
 * together when the label, width or face colour changes. The checked state is held both here and
 * in the control, and m_syncing keeps the control's toggled signal from echoing back.
 * CheckBoxHolder owns one such box and forwards calls to it.
 */
#include "shell/check_box.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <cstring>

#include "platform/gdi_style.h"
#include "shell/control_id.h"

namespace {

constexpr size_t kMaxLabel = 63;
constexpr const char* kSkinnedProperty = "skinnedCheckBox";
// Skin pixels of exactly this colour become transparent in BuildStateBitmaps, so the cells must
// not use it for anything visible.
const QColor kTransparentKey = platform::ToQColor(platform::Rgb(255, 0, 255));

// One 26 x 26 cell of the skin: a sunken white box, a tick when checked, a
// grey face while pressed, a grey box when disabled.
void DrawCell(QPainter& p, int cell, int index) {
    const bool checked = index == kCheckBoxChecked || index == kCheckBoxCheckedPressed ||
                         index == kCheckBoxCheckedDisabled;
    const bool pressed = index == kCheckBoxCheckedPressed || index == kCheckBoxUncheckedPressed;
    // Relies on the two disabled states being the last in CheckBoxState, 4 and 5.
    const bool disabled = index >= kCheckBoxCheckedDisabled;
    const QRect box(index * cell + 2, 2, cell - 4, cell - 4);
    p.fillRect(box, disabled ? QColor(0xD4, 0xD0, 0xC8) : pressed ? QColor(0xC0, 0xC0, 0xC0) : Qt::white);
    p.setPen(QPen(disabled ? QColor(0x80, 0x80, 0x80) : QColor(0x40, 0x40, 0x40), 2));
    // Inset by one pixel so that the two pixel wide pen stays on the filled area.
    p.drawRect(box.adjusted(1, 1, -1, -1));
    if (checked) {
        p.setPen(QPen(disabled ? QColor(0x80, 0x80, 0x80) : Qt::black, 3, Qt::SolidLine, Qt::SquareCap));
        // The tick's offsets are fixed for a 26 pixel cell. For index 2 it runs from (59, 13)
        // through (63, 18) to (71, 8).
        const int x = index * cell;
        p.drawLine(x + 7, 13, x + 11, 18);
        p.drawLine(x + 11, 18, x + 19, 8);
    }
}

}  // namespace

// The skin is drawn in code, 156 x 26 pixels. Cells must stand in CheckBoxState order, because the
// state value is later used as the cell index.
QImage CCheckBox::LoadSkin(int skinId) {
    if (skinId != kSkinId) return QImage();
    QImage skin(6 * kCellSize, kCellSize, QImage::Format_RGB32);
    skin.fill(kTransparentKey);
    QPainter p(&skin);
    for (int i = 0; i < 6; ++i) DrawCell(p, kCellSize, i);
    return skin;
}

CCheckBox::CCheckBox(int skinId, int cellSize, const char* label) : m_cellSize(cellSize), m_skinId(skinId) {
    if (label && std::strlen(label) < kMaxLabel) m_label = label;
}

CCheckBox::~CCheckBox() {
    // m_control turns null by itself if the control was destroyed first, so either may go first.
    // Clearing the property makes Of return null for the control afterwards.
    if (m_control && m_attached) {
        m_control->removeEventFilter(this);
        m_control->setProperty(kSkinnedProperty, QVariant());
        m_control->hide();
    }
}

void CCheckBox::Attach(int controlId, QWidget* parent) {
    auto* control = qobject_cast<QAbstractButton*>(shell::FindControl(parent, controlId));
    if (!control) return;
    // Set before the skin check: without a skin Control(), Show and Hide still work on the plain
    // control, but no filter is installed.
    m_control = control;
    m_skin = LoadSkin(m_skinId);
    if (m_skin.isNull()) return;
    // m_labelRight set means the box sits at the right edge, with the label to its left and
    // aligned right.
    if (control->layoutDirection() == Qt::RightToLeft || control->property("labelLeft").toBool())
        m_labelRight = 1;
    if (!m_label.empty()) m_label = control->text().left(kMaxLabel).toStdString();
    m_labelFont = parent->font();
    m_checked = control->isChecked() ? 1 : 0;
    m_state = m_checked ? kCheckBoxChecked : kCheckBoxUnchecked;
    if (!control->isEnabled()) {
        m_disabled = 1;
        m_state = kCheckBoxUncheckedDisabled;
    }
    m_background = control->palette().color(QPalette::Button);
    control->installEventFilter(this);
    control->setProperty(kSkinnedProperty, QVariant::fromValue<QObject*>(this));
    // Follows code that calls setChecked on the control directly. Changes made by SetCheck and
    // Toggle arrive here too and are skipped through m_syncing.
    connect(control, &QAbstractButton::toggled, this, [this](bool on) {
        if (!m_syncing) SetCheck(on ? 1 : 0);
    });
    m_attached = true;
    control->update();
}

void CCheckBox::ChangeState(CheckBoxState state) {
    if (state == m_state) return;
    // The state must be stored first: repaint() runs Paint before it returns.
    m_state = state;
    if (m_control) m_control->repaint();
}

void CCheckBox::ShowLook(bool checked, bool pressed) {
    if (pressed) ChangeState(checked ? kCheckBoxCheckedPressed : kCheckBoxUncheckedPressed);
    else ChangeState(checked ? kCheckBoxChecked : kCheckBoxUnchecked);
}

void CCheckBox::ChooseState() {
    if (m_disabled) {
        ChangeState(m_checked ? kCheckBoxCheckedDisabled : kCheckBoxUncheckedDisabled);
        return;
    }
    // A held mouse button outranks the space bar: with both down, the box looks pressed only while
    // the pointer is inside.
    const bool pressed = m_buttonDown ? m_hot != 0 : m_spaceDown != 0;
    ShowLook(m_checked != 0, pressed);
}

// Only the value 1 checks the box; 0, 2 or -1 uncheck it. No clicked() is sent, unlike in Toggle.
void CCheckBox::SetCheck(int value) {
    m_checked = value == 1 ? 1 : 0;
    if (m_control && m_control->isChecked() != (m_checked != 0)) {
        m_syncing = true;
        m_control->setChecked(m_checked != 0);
        m_syncing = false;
    }
    ChooseState();
}

// Changes the look and the disabled flag only. m_checked and the control's own state stay as they
// are.
void CCheckBox::SetState(CheckBoxState state) {
    m_disabled = (state == kCheckBoxCheckedDisabled || state == kCheckBoxUncheckedDisabled) ? 1 : 0;
    ChangeState(state);
}

// Null gives an empty label and longer text is cut to 63 bytes. Nothing is repainted here; the new
// label shows at the next paint.
void CCheckBox::SetLabel(const char* text) {
    std::string label = text ? text : "";
    if (label.size() > kMaxLabel) label.resize(kMaxLabel);
    m_label = label;
    m_rebuild = 1;
}

void CCheckBox::Show() {
    if (m_control) m_control->show();
}

void CCheckBox::Hide() {
    if (m_control) m_control->hide();
}

bool CCheckBox::IsVisible() const { return m_control && m_control->isVisible(); }

void CCheckBox::Toggle() {
    m_checked = m_checked ? 0 : 1;
    if (m_control) {
        m_syncing = true;
        m_control->setChecked(m_checked != 0);
        m_syncing = false;
        // Sent by hand, since the filter swallows the input that would make the button send it.
        // Callers read m_checked again afterwards, so a slot that calls SetCheck is respected.
        emit m_control->clicked(m_checked != 0);
    }
}

void CCheckBox::BuildStateBitmaps() {
    const int width = std::max(1, m_control->width());
    QFontMetrics metrics(m_labelFont);
    // The taller of text and box decides: a font height of 20 gives a row of 26, a height of 30
    // gives 31.
    m_rowHeight = std::max(metrics.height() + 1, m_cellSize);
    QImage mask = m_skin.createMaskFromColor(kTransparentKey.rgb(), Qt::MaskInColor);
    QPixmap skin = QPixmap::fromImage(m_skin);
    skin.setMask(QBitmap::fromImage(mask));
    const QPalette palette = m_control->palette();
    for (int state = 0; state < 6; ++state) {
        QPixmap image(width, m_rowHeight);
        image.fill(m_background);
        QPainter p(&image);
        const int boxX = m_labelRight ? width - m_cellSize : 0;
        p.drawPixmap(boxX, (m_rowHeight - m_cellSize) / 2, skin, state * m_cellSize, 0, m_cellSize, m_cellSize);
        p.setFont(m_labelFont);
        const QRect textRect = TextRect(width, m_rowHeight);
        const int align = Qt::AlignVCenter | Qt::TextSingleLine | (m_labelRight ? Qt::AlignRight : Qt::AlignLeft);
        const QString text = QString::fromStdString(m_label);
        // Disabled text looks engraved: a light copy one pixel down and right, then the dark text
        // over it. The order matters.
        if (state >= kCheckBoxCheckedDisabled) {
            p.setPen(palette.color(QPalette::Light));
            p.drawText(textRect.translated(1, 1), align, text);
            p.setPen(palette.color(QPalette::Dark));
            p.drawText(textRect, align, text);
        } else {
            p.setPen(Qt::black);
            p.drawText(textRect, align, text);
        }
        m_stateBitmaps[state] = image;
    }
}

// For width 200 and a row of 26 the label gets x 31 and width 169, or x 0 and width 168 when the
// box is on the right.
QRect CCheckBox::TextRect(int width, int rowHeight) const {
    return m_labelRight ? QRect(0, 0, width - m_cellSize - 6, rowHeight - 1)
                        : QRect(m_cellSize + 5, 0, width - m_cellSize - 5, rowHeight - 1);
}

QRect CCheckBox::LabelRect() const {
    if (!m_control) return {};
    // Computed anew because m_rowHeight is 0 until the first paint. A control 40 high with a row
    // of 26 puts the label 7 pixels down.
    const int rowHeight = std::max(QFontMetrics(m_labelFont).height() + 1, m_cellSize);
    const int top = m_control->height() > rowHeight ? (m_control->height() - rowHeight) / 2 : 0;
    return TextRect(m_control->width(), rowHeight).translated(0, top).intersected(m_control->rect());
}

// A control without the property yields a null object, which the cast passes on as null.
CCheckBox* CCheckBox::Of(const QAbstractButton& control) {
    return qobject_cast<CCheckBox*>(control.property(kSkinnedProperty).value<QObject*>());
}

void CCheckBox::Paint() {
    const QColor face = m_control->palette().color(QPalette::Button);
    if (face != m_background) {
        m_background = face;
        m_rebuild = 1;
    }
    // Checking the current state's pixmap is enough, as all six are built in one go. The build
    // must come before m_rowHeight is used below.
    if (m_rebuild || m_stateBitmaps[m_state].isNull() || m_stateBitmaps[m_state].width() != m_control->width()) {
        BuildStateBitmaps();
        m_rebuild = 0;
    }
    QPainter p(m_control);
    const int top = m_control->height() > m_rowHeight ? (m_control->height() - m_rowHeight) / 2 : 0;
    p.drawPixmap(0, top, m_stateBitmaps[m_state]);
}

bool CCheckBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_control || !m_attached) return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Paint:
        Paint();
        // Returning true keeps the button from painting its own look over this one.
        return true;
    case QEvent::EnabledChange:
        if (m_control->isEnabled()) {
            m_disabled = 0;
            if (m_state == kCheckBoxCheckedDisabled) ChangeState(kCheckBoxChecked);
            else if (m_state != kCheckBoxUnchecked) ChangeState(kCheckBoxUnchecked);
        } else {
            m_disabled = 1;
            ChangeState(m_checked ? kCheckBoxCheckedDisabled : kCheckBoxUncheckedDisabled);
        }
        return false;
    case QEvent::FocusOut:
        // The key release will go to another widget, so the pending press is dropped without a
        // toggle.
        if (m_spaceDown) {
            m_spaceDown = 0;
            ShowLook(m_checked != 0, false);
        }
        return false;
    case QEvent::MouseButtonPress:
    // Qt reports the second press of a fast pair as a double click; without this case that press
    // would be lost.
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton) return true;
        if (!m_disabled) {
            m_buttonDown = 1;
            m_hot = 1;
            ShowLook(m_checked != 0, true);
            m_control->setFocus(Qt::MouseFocusReason);
        }
        return true;
    }
    case QEvent::MouseMove: {
        if (!m_buttonDown) return true;
        // Qt keeps sending moves to the pressed widget even outside it, so dragging out lifts the
        // look and dragging back in presses it again.
        const bool inside = m_control->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint());
        if (inside && !m_hot) {
            m_hot = 1;
            ShowLook(m_checked != 0, true);
        } else if (!inside) {
            ShowLook(m_checked != 0, false);
            m_hot = 0;
        }
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton || m_disabled) return true;
        // Cleared before Toggle, so that a SetCheck called from a clicked() slot no longer counts
        // the mouse as down.
        m_buttonDown = 0;
        if (m_control->rect().contains(mouse->position().toPoint())) {
            Toggle();
            ShowLook(m_checked != 0, m_hot != 0);
        } else if (m_hot) {
            ShowLook(m_checked != 0, true);
        }
        m_hot = 0;
        return true;
    }
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (m_disabled) return false;
        if (key->key() == Qt::Key_Space) {
            // Auto-repeat must not start a new press. The key is swallowed either way, so the
            // button does not act on it as well.
            if (!m_spaceDown && !key->isAutoRepeat()) {
                m_spaceDown = 1;
                if (!m_buttonDown) ShowLook(m_checked != 0, true);
            }
            return true;
        }
        // Another key while space is held cancels the toggle; that key still reaches the control.
        if (m_spaceDown) {
            m_spaceDown = 0;
            if (!m_buttonDown) ShowLook(m_checked != 0, false);
        }
        return false;
    }
    case QEvent::KeyRelease: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (m_disabled || key->key() != Qt::Key_Space) return false;
        // A held key can produce repeated releases; only the real one may toggle.
        if (key->isAutoRepeat()) return true;
        if (m_spaceDown) {
            m_spaceDown = 0;
            if (!m_buttonDown) {
                Toggle();
                ShowLook(m_checked != 0, false);
            }
        }
        return true;
    }
    default:
        return false;
    }
}

CheckBoxHolder::CheckBoxHolder(int controlId, QWidget* dialog) : m_dialog(dialog) {
    m_box = new CCheckBox(CCheckBox::kSkinId, CCheckBox::kCellSize, nullptr);
    m_box->Attach(controlId, dialog);
}

// Deleting the box also hides an attached control that still exists.
CheckBoxHolder::~CheckBoxHolder() { delete m_box; }

bool CheckBoxHolder::GetCheck() const { return m_box && m_box->GetCheck(); }

void CheckBoxHolder::SetCheck(int value) {
    if (m_box) m_box->SetCheck(value == 1 ? 1 : 0);
}

void CheckBoxHolder::Show(bool show) {
    if (!m_box) return;
    if (show) m_box->Show();
    else m_box->Hide();
}

QWidget* CheckBoxHolder::GetWnd() const { return m_box ? m_box->Control() : nullptr; }

void CheckBoxHolder::GetScreenRect(QRect* rect) const {
    QWidget* control = GetWnd();
    if (!control || !rect) return;
    *rect = QRect(control->mapToGlobal(QPoint(0, 0)), control->size());
}

void CheckBoxHolder::MarkForRebuild() {
    if (m_box) m_box->MarkForRebuild();
}

void CheckBoxHolder::SetLabel(const char* text) {
    if (!m_box) return;
    // This only marks the pixmaps as stale, so the repaints are requested below.
    m_box->SetLabel(text);
    if (m_dialog) m_dialog->update();
    if (m_box->Control()) m_box->Control()->update();
}
