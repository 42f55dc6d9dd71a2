#pragma once
// What the zero routines ask the GRAPH page to do (GraphPageHosts answers);
// the parts they use come with their constructor. GUI thread only. The
// methods carry the names and signatures of the page's other service
// interfaces (ScanHost, GraphHost, CompareHost), so one method of the page
// answers all of them.

class ZeroRoutinesHost {
public:
    virtual ~ZeroRoutinesHost() = default;

    // The page's session records.
    virtual bool IsRecording() const = 0;
    virtual bool StartDeviceReaderThread() = 0;
    virtual void SetDisplaySuspended(bool suspended) = 0;
    virtual bool IsDisplaySuspended() const = 0;
    virtual bool TakeResetBeforeNextStart() = 0;
    // Any thread: one of the page's own messages (pages/page_code.h).
    virtual void PostPageMessage(int message) = 0;
};
