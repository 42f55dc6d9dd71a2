#pragma once
// A user's pick from a window's menu bar: a click on the menu's title, then
// on the item of the menu it opens.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QString>

#include "platform/modal.h"
#include "tests/support/ui_events.h"

// The item is the one whose action data is command; it must be enabled.
inline void ClickMenuItem(QMenuBar* bar, const QString& title, int command) {
    ASSERT_NE(bar, nullptr);
    QAction* top = nullptr;
    for (QAction* a : bar->actions())
        if (a->text().remove('&') == title) top = a;
    ASSERT_NE(top, nullptr) << title.toStdString();
    ui_events::Click(bar, bar->actionGeometry(top).center());
    QMenu* menu = top->menu();
    ASSERT_TRUE(platform::PumpEvents(5000, [&] { return menu->isVisible(); }));
    QAction* item = nullptr;
    for (QAction* a : menu->actions())
        if (a->data().toInt() == command) item = a;
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(item->isEnabled()) << item->text().toStdString();
    const QPoint at = menu->actionGeometry(item).center();
    ui_events::Mouse(menu, QEvent::MouseMove, at);
    ui_events::Click(menu, at);
}
