#pragma once
// A user from the program's start to the GRAPH page, the way the program
// goes: RESTART on the START page it opens on, on the USER page the last user
// as a core user and NEXT (to MODE), then NEXT on MODE, LED Setup, ZERO, SCAN
// SETUP and PRE-RUN (each once); Continue on the connection dialog and the
// first button of every message box. Only enabled, visible buttons are
// pressed, with mouse events. A page with no usable way on sets `stuck` and
// the user stops pressing (whoever waits gives up at its own bound). Lives on
// the GUI thread while the walk runs.
#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "pages/page_code.h"
#include "shell/big_msg_box_dlg.h"
#include "shell/check_box.h"
#include "shell/fs_dialog.h"
#include "shell/nav_buttons.h"
#include "tests/support/ui_events.h"
#include "workflow/summary_info_dlg.h"
#include "workflow/user_page_dlg.h"
#include "workflow/welcome_dlg.h"

class FirstPagesUser {
public:
    // pageShown(code): the page of that code when it is on the screen (ZERO
    // and PRE-RUN sit beside the GRAPH page, not as the modal window).
    explicit FirstPagesUser(std::function<QWidget*(int)> pageShown = {}) : m_pageShown(std::move(pageShown)) {
        QObject::connect(&m_poll, &QTimer::timeout, [this] { Step(); });
        m_poll.start(50);
    }

    // What was pressed, in order ("START: RESTART", ...).
    std::vector<std::string> pressed;
    // Set when a page offered no usable button for the way on: the user
    // stops pressing.
    std::string stuck;
    // The last step page whose NEXT was not usable yet.
    std::string waiting;

    // Whether NEXT was pressed on that page ("MODE", "ZERO", "PRE-RUN", ...).
    bool Nexted(const std::string& page) const { return m_nexted.count(page) != 0; }

    std::string Pressed() const {
        std::string all;
        for (const std::string& p : pressed) all += p + "; ";
        return all;
    }

private:
    static bool Usable(const QAbstractButton* b) { return b && b->isEnabled() && b->isVisible(); }

    bool Press(const std::string& where, QAbstractButton* b) {
        if (!Usable(b)) return false;
        // A button whose click is still running (its handler waits in a
        // loop of its own) is not pressed again.
        if (m_inClick->count(b)) return true;
        pressed.push_back(where + ": " + b->text().toStdString());
        // Clicked from the event loop, not from this poll: a click that opens
        // a message box runs the box's loop inside it, and the poll's timer
        // does not fire again while its own call is still running.
        m_inClick->insert(b);
        QTimer::singleShot(0, b, [inClick = m_inClick, b] {
            ui_events::Click(b, b->rect().center());
            inClick->erase(b);
        });
        return true;
    }

    // NEXT on a step page, once per page; a NEXT not usable yet is waited for.
    void Next(const char* name, QWidget* page) {
        auto* fs = dynamic_cast<FSDialog*>(page);
        if (!fs || !fs->isVisible() || m_nexted.count(name)) return;
        CNavButtons* bar = fs->NavButtons();
        if (bar && Press(name, bar->Button(CNavButtons::kNext)))
            m_nexted.insert(name);
        else
            waiting = std::string("the ") + name + " page's NEXT is not usable";
    }

    void Step() {
        if (!stuck.empty()) return;
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) {
            // ZERO and PRE-RUN beside the GRAPH page.
            if (!m_pageShown) return;
            if (QWidget* zero = m_pageShown(PAGE_ZERO)) Next("ZERO", zero);
            if (QWidget* preRun = m_pageShown(PAGE_PRE_RUN)) Next("PRE-RUN", preRun);
            return;
        }
        if (auto* box = qobject_cast<CBigMsgBoxDlg*>(modal)) {
            Press("box " + box->m_text, box->FirstButton());
        } else if (auto* start = dynamic_cast<CWelcomeDlg*>(modal)) {
            if (CNavButtons* bar = start->NavButtons(); bar && !Press("START", bar->Button(CNavButtons::kRestart)))
                stuck = "the START page offers no RESTART";
        } else if (auto* user = qobject_cast<CIntroDlg*>(modal)) {
            CNavButtons* bar = user->NavButtons();
            if (!bar || Press("USER", bar->Button(CNavButtons::kMode))) return;
            // MODE comes through NEXT for a core user.
            if (CCheckBox* core = user->CoreUserBox(); core && !core->GetCheck()) {
                if (!Press("USER", core->Control())) stuck = "the USER page's core user box cannot be ticked";
                return;
            }
            if (!Press("USER", bar->Button(CNavButtons::kNext))) stuck = "the USER page offers neither MODE nor NEXT";
        } else if (qobject_cast<CSummaryInfoDlg*>(modal)) {
            Next("MODE", modal);
        } else if (auto* fs = dynamic_cast<FSDialog*>(modal); fs && fs->NavButtons()) {
            // LED Setup and SCAN SETUP run as modal pages.
            Next(modal->metaObject()->className(), modal);
        } else {
            // The connection dialog's Continue, else a notice's OK.
            for (const char* text : {"Continue", "OK"})
                for (QPushButton* button : modal->findChildren<QPushButton*>())
                    if (button->text() == text && Press(modal->metaObject()->className(), button)) return;
        }
    }

    std::function<QWidget*(int)> m_pageShown;
    std::set<std::string> m_nexted;
    // Shared with the posted clicks, which may end after the user.
    std::shared_ptr<std::set<QAbstractButton*>> m_inClick = std::make_shared<std::set<QAbstractButton*>>();
    QTimer m_poll;
};
