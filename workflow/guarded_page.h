#pragma once
// A page of the run's workflow (START, PRE-RUN, POST-RUN, shutdown,
// STERILIZE) that the Escape key never closes: a page closed that way would
// leave no page on screen, and after a run an unsaved recording with it.
// Its close box runs OnClose; its buttons leave through the page switcher,
// the page leaving the screen with them (the switcher deletes it later).
#include <QCloseEvent>
#include <QKeyEvent>

#include "workflow/leaving_page.h"

class GuardedPage : public LeavingPage {
public:
    using LeavingPage::LeavingPage;

    // The window's close box.
    virtual void OnClose() {}

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape) {
            event->accept();
            return;
        }
        LeavingPage::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent* event) override {
        event->ignore();
        OnClose();
    }
    void Leave(int) override {}
};
