/*
 * Keeps a control's id as a dynamic Qt property on the widget itself.
 */
#include "shell/control_id.h"

#include <QVariant>
#include <QWidget>

namespace shell {
namespace {
constexpr const char* kProperty = "controlId";
}

void SetControlId(QWidget& control, int id) { control.setProperty(kProperty, id); }

int ControlId(const QWidget& control) { return control.property(kProperty).toInt(); }

// The first match in child order wins. Looking for id 0 finds a child that was never given an id.
QWidget* FindControl(const QWidget* parent, int id) {
    if (!parent) return nullptr;
    for (QObject* child : parent->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (widget && ControlId(*widget) == id) return widget;
    }
    return nullptr;
}

}  // namespace shell
