#pragma once
// A user at the GRAPH page during a whole scan: YES/OK/Continue to every
// message box, the name fileName in folder for the save dialog, and Continue
// on the connection dialog once it offers it. Lives on the GUI thread for
// the scope it answers in.
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "shell/big_msg_box_dlg.h"
#include "tests/support/modal_driver.h"

class ScanUser {
public:
    ScanUser(const std::string& folder, const std::string& fileName, int maxMs = 28000)
        : m_driver(
              [this, folder, fileName](QWidget* w) {
                  if (auto* box = qobject_cast<CBigMsgBoxDlg*>(w)) {
                      boxes.push_back(box->m_caption + ": " + box->m_text);
                      if (atBox) atBox(boxes.back());
                      if (box->m_caption == noTo && box->SecondButton())
                          box->SecondButton()->click();
                      else
                          box->FirstButton()->click();
                  } else if (auto* dialog = qobject_cast<QFileDialog*>(w)) {
                      ++saveDialogs;
                      if (atFileDialog) atFileDialog();
                      std::string chosen = fileName;
                      if (!fileNames.empty()) {
                          chosen = fileNames.front();
                          fileNames.pop_front();
                      }
                      dialog->setDirectory(QString::fromStdString(folder));
                      // As typed over the proposed name: the file the dialog
                      // proposed (a run saved before) is no longer chosen.
                      dialog->selectFile(QString::fromStdString(chosen));
                      if (auto* name = dialog->findChild<QLineEdit*>("fileNameEdit"))
                          name->setText(QString::fromStdString(chosen));
                      QMetaObject::invokeMethod(dialog, "accept");
                  }
              },
              maxMs) {
        QObject::connect(&m_continueAtConnect, &QTimer::timeout, [] {
            if (QWidget* modal = QApplication::activeModalWidget())
                for (QPushButton* button : modal->findChildren<QPushButton*>())
                    if (button->text() == "Continue" && button->isEnabled() && button->isVisible()) button->click();
        });
        m_continueAtConnect.start(50);
    }

    std::vector<std::string> boxes;  // "caption: text" of each box answered
    int saveDialogs = 0;
    std::string noTo;  // boxes of this caption get NO (the second button)
    // Names for the next file dialogs (a full path picks a file elsewhere);
    // fileName once they are used up.
    std::deque<std::string> fileNames;
    // Runs as a file dialog shows, before it is answered.
    std::function<void()> atFileDialog;
    // Runs as a box shows ("caption: text"), before it is answered.
    std::function<void(const std::string&)> atBox;

    // How many boxes answered so far began with start ("caption: text").
    int BoxesStartingWith(const std::string& start) const {
        int n = 0;
        for (const std::string& box : boxes) n += box.rfind(start, 0) == 0 ? 1 : 0;
        return n;
    }

private:
    ModalDriver m_driver;
    QTimer m_continueAtConnect;
};
