#pragma once
// Shows the wait cursor for a scope. Only the GUI thread changes the
// cursor; on a worker (or without an application object) it does nothing,
// so plain code that may run on either can use it.
namespace platform {

class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

    // Whether a wait cursor is up; any thread may ask (a watch of the GUI
    // thread tells a freeze the user was told of from one he was not).
    static bool IsShown();

private:
    bool m_shown = false;
};

}  // namespace platform
