#pragma once
// How to start Device Manager on three versions of the operating system;
// each button shows its five steps in the program-wide message box.
#include <QDialog>

namespace instrument {

class CDeviceManagerInstructDlg : public QDialog {
public:
    enum ControlId { kIdXp = 1507, kIdVista = 1508, kIdSeven = 1509 };
    explicit CDeviceManagerInstructDlg(QWidget* parent);
    // The steps behind a button (empty for another id).
    static const char* StepsText(int buttonId);
    void OnButton(int buttonId);
};

}  // namespace instrument
