#pragma once
// What the main window offers the full-screen pages and their navigation
// bar. The main window implements it; a page finds it among its parent
// widgets (FSDialog::Services), so tests give their pages a parent of their
// own that implements it.
#include <string>

class QKeyEvent;

class PageServices {
public:
    virtual ~PageServices() = default;

    // A session with a controller driver and a detector exists.
    virtual bool HasDetector() = 0;
    virtual bool IsDetectorStreaming() = 0;
    // Sets every status lamp of the program on or off.
    virtual void SetStatusLamps(bool on) = 0;

    // The core-user flag of the main window.
    virtual bool IsCoreUser() = 0;
    virtual void SetCoreUserFlag(bool on) = 0;
    // The user named by the current run header; empty when none.
    virtual std::string RunHeaderUserName() = 0;
    // Sets the core-user flag and stores it in that user's settings file.
    virtual void SetCoreUser(const std::string& userName, bool flag) = 0;

    // Records the zero calibration page's controls when that page exists and
    // is visible; nothing otherwise.
    virtual void SnapshotZeroPageIfVisible() = 0;

    // The GRAPH page's own key filter; true when it took the key.
    virtual bool FilterGraphPageKey(QKeyEvent* event) = 0;
};
