#pragma once
// The application's main window as the shell sees it.
//
// The main window (the GRAPH page) lives in a higher folder; start-up and the
// message box reach it only through this interface. Start-up registers the
// window it builds as the application's main window; code anywhere below can
// then ask for the start folder and the window to parent boxes to.
#include <string>

class QWidget;

class AppMainWindow {
public:
    virtual ~AppMainWindow() = default;

    // The start folder: the process's current folder when the main window
    // was built. Every file beside the program is found from it.
    virtual const std::string& StartDir() const = 0;
    // The main window's widget; null before it exists.
    virtual QWidget* Window() = 0;

    // Start-up's inputs, given before the modal run.
    virtual void SetTestMode(bool testMode) = 0;
    virtual void SetComPorts(int controllerPort, int detectorPort) = 0;

    // Shows the window and returns when it has closed; the whole program
    // lives inside this call. Returns the modal result.
    virtual int RunModal() = 0;
};

// The registered main window, or null (before start-up made one, and after
// it has gone). GUI thread only.
AppMainWindow* GetAppMainWindow();
void SetAppMainWindow(AppMainWindow* window);

// The main window's start folder, or the process's current folder while
// there is no main window yet.
std::string AppStartDir();
