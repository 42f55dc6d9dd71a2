#pragma once
// The COM-port dialog of start-up: lists the FTDI ports, runs the port
// search on its worker, shows its progress, saves the ports it found in
// prefs.cfg and closes by itself; offers RETRY when a device is missing and
// a way on with the detector alone when only the controller is missing.
#include <QDialog>
#include <string>
#include <vector>

#include "instrument/com_port_search_thread.h"
#include "platform/gui_post.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace instrument {

class DetectorServices;

class CSelectCOMPortDlg : public QDialog {
public:
    enum ControlId {
        kIdOkButton = 1,
        kIdControllerList = 1364,
        kIdUseBoardCheck = 1614,
        kIdDetectorList = 1365,
        kIdDetectorLabel = 1615,
        kIdStatusText = 1678,
        kIdOkWithoutController = 1702,
    };
    // Waits at most this long for a search asked to stop by RETRY.
    static constexpr uint32_t kRetryStopWaitMs = 2000;

    CSelectCOMPortDlg(const std::string& startDir, QWidget* mainWindow, DetectorServices* services);
    ~CSelectCOMPortDlg() override;

    // Results: 0 when none.
    int ControllerPort() const { return m_controllerPort; }
    int DetectorPort() const { return m_detectorPort; }

    void SetProbes(ComPortSearchThread::Probe detector, ComPortSearchThread::Probe controller);

    // The handlers, callable by tests.
    void OnSearchStatus(int status, int comNumber);
    void OnOK();
    void OnOkWithoutController();
    bool IsSearchRunning() const { return m_search.IsRunning(); }
    QString StatusText() const;
    QPushButton* OkButton() const { return m_ok; }
    QPushButton* OkWithoutControllerButton() const { return m_okWithoutController; }

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    void Prepare();
    void StartSearch();
    void StopSearch(uint32_t maxMs);
    static int SelectedCom(const QComboBox* list);
    static void SelectCom(QComboBox* list, int com);

    std::string m_startDir;
    QWidget* m_mainWindow;
    DetectorServices* m_services;
    int m_controllerPort = 0;
    int m_detectorPort = 0;
    int m_baudRate = 0;
    int m_interByteDelay = 2;
    std::vector<int> m_ftdiPorts;
    bool m_fontMade = false;

    QPushButton* m_ok = nullptr;
    QComboBox* m_controllerList = nullptr;
    QLabel* m_controllerLabel = nullptr;
    QCheckBox* m_useBoard = nullptr;
    QComboBox* m_detectorList = nullptr;
    QLabel* m_detectorLabel = nullptr;
    QLabel* m_status = nullptr;
    QPushButton* m_okWithoutController = nullptr;

    ComPortSearchThread m_search;
    platform::GuiPostGuard m_post{this};
};

}  // namespace instrument
