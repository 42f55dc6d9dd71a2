#pragma once
// A user's click on a button of a page's navigation bar.
#include <QPushButton>

#include "shell/nav_buttons.h"
#include "tests/support/ui_events.h"

// A click with the mouse on a bar's button that is on the screen and
// enabled, returning once its handler has run; false (nothing pressed)
// otherwise.
inline bool ClickBar(CNavButtons* bar, int id) {
    QPushButton* button = bar ? bar->Button(id) : nullptr;
    if (!button || !button->isVisible() || !button->isEnabled()) return false;
    ui_events::Click(button, button->rect().center());
    return true;
}
