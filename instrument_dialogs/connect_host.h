#pragma once
// What the connection dialog and the repower prompt ask of the main window
// (the GRAPH page), which implements it. GUI thread only.
#include <memory>
#include <string>

class QWidget;

namespace platform {
class FtdiLink;
}

namespace instrument {

class AcquisitionSession;

class ConnectHost {
public:
    virtual ~ConnectHost() = default;

    virtual QWidget* MainWindowWidget() = 0;
    virtual std::string VersionText() = 0;
    virtual bool TestMode() = 0;
    virtual int InterByteDelay() = 0;
    // The controller's COM number (the first of the page's two ports).
    virtual void SetControllerComPort(int comNumber) = 0;
    // The page's COM-port list: select "COM<n>"; select the next entry,
    // store it as the controller port and return it (0 when none selected).
    virtual void SelectComPort(int comNumber) = 0;
    virtual int SelectNextComPort() = 0;

    // The page's session; null when there is none.
    virtual std::shared_ptr<AcquisitionSession> GetSession() = 0;
    // Builds a session with the page's start folder, test flag and
    // inter-byte delay; it becomes the page's session.
    virtual void BuildSession(int comNumber, int baud, bool buildController,
                              std::unique_ptr<platform::FtdiLink> converter, int detectorCom) = 0;
    virtual void DeleteSession() = 0;
    virtual bool StopReaderThreads() = 0;

    // Bounded controller routines of the page (knob up to 2000 ms, the
    // upper limit up to 60 s).
    virtual void CheckKnobPosition() = 0;
    virtual void GoToUpperLimit(bool fromConnect) = 0;
};

}  // namespace instrument
