#include "shell/my_edit.h"

#include <QEvent>

#include "shell/enabled_look.h"

CMyEdit::CMyEdit(QWidget* parent) : QLineEdit(parent) { shell::KeepEnabledLook(*this, true); }

void CMyEdit::SetEnablePassThrough(bool on) {
    m_enablePassThrough = on ? 1 : 0;
    shell::KeepEnabledLook(*this, !on);
}

void CMyEdit::changeEvent(QEvent* event) {
    // A palette change from outside must not bring the disabled look back.
    if (event->type() == QEvent::PaletteChange) shell::RestoreEnabledLookAfterPaletteChange(*this, !m_enablePassThrough);
    QLineEdit::changeEvent(event);
}
