#pragma once
// A program session for damaged or missing settings files: every box is
// answered with its first button and noted, file dialogs are cancelled (the
// data file START asks for: the run stays in the TEMP folder), and each
// start walks the USER and MODE pages again.
#include <QFileDialog>
#include <memory>
#include <string>
#include <vector>

#include "shell/big_msg_box_dlg.h"
#include "tests/app/program_session.h"
#include "tests/support/modal_driver.h"

class NotedBoxesSession : public ProgramSessionTest {
protected:
    std::vector<std::string> boxes_;
    std::unique_ptr<ModalDriver> driver_;

    void SetUp() override {
        ProgramSessionTest::SetUp();
        // Built once the application exists: its timer needs the event loop.
        driver_ = std::make_unique<ModalDriver>(
            [this](QWidget* w) {
                if (auto* files = qobject_cast<QFileDialog*>(w)) {
                    files->reject();
                    return;
                }
                auto* box = qobject_cast<CBigMsgBoxDlg*>(w);
                if (!box) return;
                boxes_.push_back(box->m_text);
                box->FirstButton()->click();
            },
            60000);
    }
    void TearDown() override {
        driver_.reset();
        ProgramSessionTest::TearDown();
    }

    // A program start as the user makes it (the fixture leaves the USER and
    // MODE pages once per start): the shipped user's name typed, as a
    // prefs.cfg that was not read names no last user.
    bool StartAgain(int stopAt = -1) {
        userAtConnect_ = "Demo";
        userPageLeft_ = false;
        modePageLeft_ = false;
        walkStopped_ = false;
        walkStopAt_ = stopAt;
        return StartProgram();
    }
};
