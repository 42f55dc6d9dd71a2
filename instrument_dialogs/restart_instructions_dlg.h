#pragma once
// Restart instructions behind the connection dialog's Retry: unplug, wait,
// replug, press SCAN, then OK (the caller then asks for a restart).
#include <QDialog>
#include <string>

class QLabel;

namespace instrument {

class CRestartInstructionsDlg : public QDialog {
public:
    enum ControlId { kIdOk = 1, kIdPicture = 1672 };
    CRestartInstructionsDlg(QWidget* mainWindow, const std::string& startDir);
    QLabel* Picture() const { return m_picture; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::string m_startDir;
    QLabel* m_picture = nullptr;
};

}  // namespace instrument
