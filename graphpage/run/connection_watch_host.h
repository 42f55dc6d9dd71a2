#pragma once
// What the connection watch asks the GRAPH page to do (GraphPageHosts
// answers); the parts it uses come with its constructor. GUI thread only.
// The methods carry the names and signatures of the page's other service
// interfaces (ConnectHost, ScanHost, LiveIntakeHost, CompareHost), so one
// method of the page answers all of them.
#include <memory>
#include <string>

namespace platform {
class FtdiLink;
}

class ConnectionWatchHost {
public:
    virtual ~ConnectionWatchHost() = default;

    // The page's session and its readers.
    virtual void BuildSession(int comNumber, int baud, bool buildController,
                              std::unique_ptr<platform::FtdiLink> converter, int detectorCom) = 0;
    virtual void DeleteSession() = 0;
    virtual bool StopReaderThreads() = 0;
    virtual bool StartDeviceReaderThread() = 0;
    // The user's calibration goes into a rebuilt session.
    virtual void LoadUserCalibration(const std::string& userName) = 0;

    virtual bool IsQuitting() = 0;
    virtual void SetStatusLamps(bool on) = 0;
    virtual void SetStatusText(const std::string& text) = 0;
    virtual void PostRunEnd() = 0;
    // A page of the workflow (POST-RUN, PRE-RUN, ...) stands over the GRAPH
    // page, or a switch to one is on its way.
    virtual bool IsPageOverGraphShown() = 0;
};
