#pragma once
// The connection dialog the GRAPH page runs when it is first shown: opens
// the controller on the chosen COM port, purges it, checks that it answers,
// saves the port, has the page build the acquisition session, checks the
// knob, runs the USER page and, on Continue, drives the piston up to its
// upper limit switch. When nothing answers it offers Retry, which shows the
// restart instructions and asks the program to restart. Without a
// controller port a detector alone is connected.
//
// The dialog is hidden (made transparent: hiding would end its modal run)
// while the USER page runs over the main window.
//
// The controller's answer and the upper-limit query run as device jobs:
// the dialog paints meanwhile, and Continue and Escape wait for them.
#include <QDialog>
#include <memory>
#include <string>

#include "platform/gui_post.h"
#include "shell/device_job_runner.h"

class QLabel;
class QPushButton;

namespace platform {
class FtdiLink;
}

namespace instrument {

class ConnectHost;

class CConnectDlg : public QDialog {
public:
    enum ControlId { kIdContinue = 1, kIdSkip = 2, kIdMessage = 1030 };
    // Above PingVek's own worst case on a silent port (six 3 s reads).
    static constexpr uint32_t kPingLimitMs = 60000;

    // interByteDelay is not used: the session takes the page's own value.
    CConnectDlg(const std::string& startDir, int controllerPort, int baudRate, int interByteDelay, int detectorPort,
                ConnectHost& host);
    ~CConnectDlg() override;

    // Results for the page.
    int RestartRequest() const { return m_restartRequest; }
    const std::string& UserName() const { return m_userName; }
    bool IsConnected() const { return m_connected; }
    int UserPageValue() const { return m_userPageValue; }
    // The page the USER page asked for (PageCode); -1 when none.
    int UserPageNextPage() const { return m_userNextPage; }
    // The handle a ZA-1 converter answered on, for the page's session.
    std::unique_ptr<platform::FtdiLink> TakeConverterHandle();
    bool HoldsHandle() const { return m_handle != nullptr; }

    // Handlers, callable by tests.
    void OnShowWindow();
    void OnContinue();
    bool OpenController();
    void OnConnected();
    void OnConnectFailed();
    void OnRecheck();          // UWM_CONNECT_RECHECK
    void OnCloseRequest();     // UWM_CONNECT_CLOSE
    void OnContinueRequest();  // UWM_CONNECT_CONTINUE

    QString MessageText() const;
    QPushButton* ContinueButton() const { return m_continue; }
    bool IsShownToUser() const { return isVisible() && windowOpacity() > 0.0; }

protected:
    void showEvent(QShowEvent* event) override;
    // Escape and the close box: cancel.
    void reject() override;

private:
    void SetMessage(const char* text);
    void SetTitle();
    bool PistonAtUpperLimit();
    // PingVek on m_handle as a device job; the job holds the link meanwhile
    // and hands it back (an abandoned job keeps it: m_handle is then null).
    bool PingController();

    int m_restartRequest = 0;
    std::string m_userName;
    bool m_connected = false;
    int m_userPageValue = 0;
    int m_userNextPage = -1;
    std::unique_ptr<platform::FtdiLink> m_handle;
    std::string m_startDir;
    ConnectHost& m_host;
    int m_controllerPort;
    int m_detectorPort;
    int m_baudRate;
    bool m_started = false;

    QLabel* m_message = nullptr;
    QPushButton* m_continue = nullptr;
    QPushButton* m_skip = nullptr;
    platform::GuiPostGuard m_post{this};
    shell::DeviceJobRunner m_jobs;
};

}  // namespace instrument
