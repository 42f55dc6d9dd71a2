#pragma once
// The direct widget children of a window in stacking order (bottom first),
// windows of their own left out: the controls a page lays out and scales.
#include <QObject>
#include <QWidget>
#include <vector>

namespace shell {

inline std::vector<QWidget*> ChildWidgets(const QWidget* window) {
    std::vector<QWidget*> out;
    for (QObject* child : window->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (w && !w->isWindow()) out.push_back(w);
    }
    return out;
}

}  // namespace shell
