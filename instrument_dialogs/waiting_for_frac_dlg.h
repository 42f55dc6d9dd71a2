#pragma once
// A small modeless "please wait" box, shown when it is made.
#include <QDialog>
#include <string>

class QLabel;

namespace instrument {

class CWaitingForFracDlg : public QDialog {
public:
    enum ControlId { kIdMessage = 1373 };
    // An empty text keeps the box's own.
    CWaitingForFracDlg(const std::string& message, QWidget* parent);
    void SetMessageText(const std::string& text);
    QString MessageText() const;

private:
    QLabel* m_message = nullptr;
};

}  // namespace instrument
