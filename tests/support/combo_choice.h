#pragma once
// The user picks an entry of a drop-down list with the mouse.
#include <QAbstractItemView>
#include <QComboBox>

#include "platform/modal.h"
#include "tests/support/ui_events.h"

// A click on the box opens its list, a click on the entry chooses it. False
// when the list does not open or holds no such entry.
inline bool ChooseWithMouse(QComboBox* box, const QString& text) {
    if (!box || !box->isVisible() || !box->isEnabled()) return false;
    const int index = box->findText(text, Qt::MatchExactly);
    if (index < 0) return false;
    ui_events::Click(box, box->rect().center());
    QAbstractItemView* view = box->view();
    if (!platform::PumpEvents(2000, [&] { return view->isVisible(); })) return false;
    const QModelIndex item = box->model()->index(index, box->modelColumn());
    view->scrollTo(item);
    const QPoint at = view->visualRect(item).center();
    ui_events::Move(view->viewport(), at);
    ui_events::Press(view->viewport(), at);
    ui_events::Release(view->viewport(), at);
    platform::PumpEvents(2000, [&] { return !view->isVisible(); });
    return box->currentIndex() == index;
}
