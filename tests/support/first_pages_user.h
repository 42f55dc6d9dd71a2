#pragma once
// A user from the program's start to the GRAPH page, the way the program now
// goes: RESTART on the START page it opens on, on the USER page the last user
// as a core user and NEXT (to MODE), on the MODE page GO TO GRAPH; Continue on
// the connection dialog and the first button of every message box. Only
// enabled, visible buttons are pressed, with mouse events. Lives on the GUI
// thread while the walk runs.
#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTimer>
#include <string>
#include <vector>

#include "shell/big_msg_box_dlg.h"
#include "shell/check_box.h"
#include "shell/nav_buttons.h"
#include "tests/support/ui_events.h"
#include "workflow/summary_info_dlg.h"
#include "workflow/user_page_dlg.h"
#include "workflow/welcome_dlg.h"

class FirstPagesUser {
public:
    FirstPagesUser() {
        QObject::connect(&m_poll, &QTimer::timeout, [this] { Step(); });
        m_poll.start(50);
    }

    // What was pressed, in order ("START: RESTART", ...).
    std::vector<std::string> pressed;
    // Set when a page offered no usable button for the way on.
    std::string stuck;

    std::string Pressed() const {
        std::string all;
        for (const std::string& p : pressed) all += p + "; ";
        return all;
    }

private:
    static bool Usable(const QAbstractButton* b) { return b && b->isEnabled() && b->isVisible(); }

    bool Press(const std::string& where, QAbstractButton* b) {
        if (!Usable(b)) return false;
        pressed.push_back(where + ": " + b->text().toStdString());
        ui_events::Click(b, b->rect().center());
        return true;
    }

    void Step() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) return;
        if (!stuck.empty()) {
            // The walk cannot go on: the page goes, so whoever waits on the
            // walk (from outside the page's own loop) hears of it.
            if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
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
        } else if (auto* mode = qobject_cast<CSummaryInfoDlg*>(modal)) {
            if (!Press("MODE", mode->ControlAs<QPushButton>(CSummaryInfoDlg::kGoToGraphButton)))
                stuck = "the MODE page's GO TO GRAPH is not usable";
        } else {
            // The connection dialog's Continue, else a notice's OK.
            for (const char* text : {"Continue", "OK"})
                for (QPushButton* button : modal->findChildren<QPushButton*>())
                    if (button->text() == text && Press(modal->metaObject()->className(), button)) return;
        }
    }

    QTimer m_poll;
};
