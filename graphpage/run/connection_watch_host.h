#pragma once
// What the connection watch asks of the GRAPH page (GraphPageHosts answers).
// GUI thread only. The methods carry the names and signatures of the page's
// other service interfaces (ConnectHost, ScanHost, LiveIntakeHost,
// CompareHost), so one method of the page answers all of them.
#include <memory>
#include <string>

class PrefsStore;
class QWidget;
class RunState;
class ScanControl;

namespace instrument {
class AcquisitionSession;
}

namespace platform {
class FtdiLink;
}

class ConnectionWatchHost {
public:
    virtual ~ConnectionWatchHost() = default;

    // The page's session (null when there is none) and its readers.
    virtual std::shared_ptr<instrument::AcquisitionSession> GetSession() = 0;
    virtual void BuildSession(int comNumber, int baud, bool buildController,
                              std::unique_ptr<platform::FtdiLink> converter, int detectorCom) = 0;
    virtual void DeleteSession() = 0;
    virtual bool StopReaderThreads() = 0;
    virtual bool StartDeviceReaderThread() = 0;

    // The run, its START and the drives; the run's user; the port speed.
    virtual ScanControl& Scan() = 0;
    virtual RunState& Run() = 0;
    virtual PrefsStore& Prefs() = 0;
    // The user's calibration goes into a rebuilt session.
    virtual void LoadUserCalibration(const std::string& userName) = 0;

    // The page's window (the messages' parent) and its controls by id; null
    // without a window.
    virtual QWidget* MainWindowWidget() = 0;
    virtual QWidget* PageControl(int id) = 0;
    virtual bool IsQuitting() = 0;
    virtual void SetStatusLamps(bool on) = 0;
    virtual void SetStatusText(const std::string& text) = 0;
    virtual void PostRunEnd() = 0;
};
