#pragma once
// A program session for damaged or missing settings files: every box is
// answered with its first button and noted, file dialogs are cancelled (the
// data file START asks for: the run stays in the TEMP folder), and each
// start walks the USER and MODE pages again.
#include <QFileDialog>
#include <QPointer>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "shell/big_msg_box_dlg.h"
#include "tests/app/program_session.h"
#include "tests/support/modal_driver.h"
#include "tests/support/text_file_edit.h"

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

// Runs of the shipped user at 4 mm/s over a tube with peaks, each box noted
// as "Caption: text" and answered: NO to saving the run (it stays in its temp
// file), the first button to the rest. A box whose text holds leaveUp_ stays
// up (leftUp_) until the test answers it.
class AnsweredRunSession : public ProgramSessionTest {
protected:
    void SetUp() override {
        ProgramSessionTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_NO_FATAL_FAILURE(ReplaceInTextFile(platform::JoinPath(folder_, "Users/Demo/settings.txt"),
                                                  {{"scanspeed 1.0", "scanspeed 4.0"}}));
        GiveTubePeaks();
    }

    void Answer(QWidget* w) {
        auto* box = qobject_cast<CBigMsgBoxDlg*>(w);
        if (!box) return;
        boxes_.push_back(box->m_caption + ": " + box->m_text);
        if (!leaveUp_.empty() && box->m_text.find(leaveUp_) != std::string::npos) {
            leftUp_ = box;
            return;
        }
        if (box->m_text == "Do you want to save the run?" && box->SecondButton())
            box->SecondButton()->click();
        else
            box->FirstButton()->click();
    }

    // Error boxes so far, the MODE page's missing-file notice aside.
    size_t Errors() const {
        return static_cast<size_t>(std::count_if(boxes_.begin(), boxes_.end(), [](const std::string& b) {
            return b.rfind("Error: ", 0) == 0 && b.find(kModePageMissing) == std::string::npos;
        }));
    }

    std::vector<std::string> boxes_;
    std::string leaveUp_;
    QPointer<CBigMsgBoxDlg> leftUp_;
};

// Answers every box with its first button; those that come once noting is
// true are noted in asked.
inline std::unique_ptr<ModalDriver> FirstButtonNotingLate(const bool& noting, std::vector<std::string>& asked,
                                                          int maxMs) {
    return std::make_unique<ModalDriver>(
        [&noting, &asked](QWidget* w) {
            auto* box = qobject_cast<CBigMsgBoxDlg*>(w);
            if (!box) return;
            if (noting) asked.push_back(box->m_text);
            box->FirstButton()->click();
        },
        maxMs);
}
