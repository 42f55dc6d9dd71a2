#include "shell/my_edit.h"

#include <QEvent>

#include "shell/enabled_look.h"

CMyEdit::CMyEdit(QWidget* parent) : QLineEdit(parent) { shell::KeepEnabledLook(*this, true); }

void CMyEdit::SetEnablePassThrough(bool on) {
    m_enablePassThrough = on ? 1 : 0;
    shell::KeepEnabledLook(*this, !on);
}

void CMyEdit::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange && !m_enablePassThrough &&
        palette().brush(QPalette::Disabled, QPalette::Text) != palette().brush(QPalette::Active, QPalette::Text))
        shell::KeepEnabledLook(*this, true);
    QLineEdit::changeEvent(event);
}
