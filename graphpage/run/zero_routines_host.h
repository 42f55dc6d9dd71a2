#pragma once
// What the zero routines ask of the GRAPH page (GraphPageHosts answers). GUI
// thread only. The methods carry the names and signatures of the page's
// other service interfaces (ScanHost, ConnectHost, GraphHost, CompareHost),
// so one method of the page answers all of them.
#include <memory>
#include <string>

class LiveIntake;
class PageSwitcher;
class QWidget;
class RunState;
class ScanControl;

namespace instrument {
class AcquisitionSession;
}

class ZeroRoutinesHost {
public:
    virtual ~ZeroRoutinesHost() = default;

    virtual const std::string& StartDir() const = 0;
    // The page's session (null when there is none) and its recording.
    virtual std::shared_ptr<instrument::AcquisitionSession> GetSession() = 0;
    virtual bool IsRecording() const = 0;
    // The readers and their newest sample.
    virtual LiveIntake& Intake() = 0;
    virtual bool StartDeviceReaderThread() = 0;
    // The run's refresh and its reset; the run's user and detection mode.
    virtual ScanControl& Scan() = 0;
    virtual RunState& Run() = 0;
    virtual void SetDisplaySuspended(bool suspended) = 0;
    virtual bool IsDisplaySuspended() const = 0;
    virtual bool TakeResetBeforeNextStart() = 0;
    // The zero page is opened and looked up through the page switcher.
    virtual PageSwitcher& Switcher() = 0;
    // Any thread: one of the page's own messages (pages/page_code.h).
    virtual void PostPageMessage(int message) = 0;
    // The page's window, the messages' parent; null without one.
    virtual QWidget* MainWindowWidget() = 0;
};
