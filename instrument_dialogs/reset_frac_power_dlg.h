#pragma once
// Asks the user to switch the fractionator off and on and press SCAN; OK
// reopens the controller's link and stays open while that fails.
#include <QDialog>
#include <string>

class QLabel;

namespace instrument {

class ConnectHost;

class CResetFracPowerDlg : public QDialog {
public:
    enum ControlId { kIdOk = 1, kIdPicture = 1791 };
    CResetFracPowerDlg(ConnectHost& host, const std::string& startDir);
    void OnOK();
    QLabel* Picture() const { return m_picture; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    ConnectHost& m_host;
    std::string m_startDir;
    QLabel* m_picture = nullptr;
};

}  // namespace instrument
