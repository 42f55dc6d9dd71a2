#include "shell/my_combo_box.h"

#include <QEvent>

#include "shell/enabled_look.h"

CMyComboBox::CMyComboBox(QWidget* parent) : QComboBox(parent) { shell::KeepEnabledLook(*this, true); }

void CMyComboBox::SetEnablePassThrough(bool on) {
    m_enablePassThrough = on ? 1 : 0;
    shell::KeepEnabledLook(*this, !on);
}

void CMyComboBox::changeEvent(QEvent* event) {
    // A palette change from outside must not bring the disabled look back.
    if (event->type() == QEvent::PaletteChange) shell::RestoreEnabledLookAfterPaletteChange(*this, !m_enablePassThrough);
    QComboBox::changeEvent(event);
}
