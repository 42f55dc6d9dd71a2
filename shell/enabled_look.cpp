/*
 * Copies a control's active brushes over its disabled ones role by role, or takes the disabled
 * ones from the application's palette for that control again.
 */
#include "shell/enabled_look.h"

#include <QApplication>
#include <QWidget>

namespace shell {

void KeepEnabledLook(QWidget& control, bool keepLook) {
    QPalette palette = control.palette();
    QPalette base = QApplication::palette(&control);
    for (int role = 0; role < QPalette::NColorRoles; ++role) {
        auto r = static_cast<QPalette::ColorRole>(role);
        palette.setBrush(QPalette::Disabled, r,
                         keepLook ? palette.brush(QPalette::Active, r) : base.brush(QPalette::Disabled, r));
    }
    control.setPalette(palette);
}

void RestoreEnabledLookAfterPaletteChange(QWidget& control, bool keepLook) {
    const QPalette& palette = control.palette();
    // Text stands in for all roles here. Setting a palette makes Qt report another change; by then
    // both brushes match, so that round ends here.
    if (keepLook && palette.brush(QPalette::Disabled, QPalette::Text) != palette.brush(QPalette::Active, QPalette::Text))
        KeepEnabledLook(control, true);
}

}  // namespace shell
