#pragma once
// The application object: prepares the process, warns about a small screen,
// reads the command line, builds the main window, runs the COM-port step and
// the single-instance test, then runs the main window modally. The whole
// program lives inside InitInstance.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QSize>

#include "platform/single_instance.h"
#include "shell/sr_command_line_info.h"

class AppMainWindow;

// The ports the COM-port step chose; 0 = none.
struct ComPortChoice {
    int controllerPort = 0;
    int detectorPort = 0;
};

// The COM-port selection step: runs the port search with the start folder
// and the main window and returns the chosen ports. Registered by app/;
// without one no ports are chosen.
using ComPortStep = std::function<ComPortChoice(const std::string& startDir, AppMainWindow& mainWindow)>;
void SetComPortStep(ComPortStep step);

class CTarvolinApp {
public:
    using MainWindowFactory = std::function<std::unique_ptr<AppMainWindow>()>;

    // arguments: the full command line, program name first.
    CTarvolinApp(std::vector<std::string> arguments, MainWindowFactory mainWindowFactory);
    virtual ~CTarvolinApp();

    // Runs the program; returns false when it is over (always).
    virtual bool InitInstance();

    // The screen's size in pixels; default: the primary screen's geometry,
    // nothing when there is no screen (the check is then skipped).
    void SetScreenSizeSource(std::function<std::optional<QSize>()> source);
    // Folder of the single-instance lock file; default: the runtime folder.
    void SetInstanceLockFolder(std::string folder);

    bool TestMode() const { return m_commandLine.m_testFlag; }
    const std::string& StartDir() const { return m_startDir; }
    // What the single-instance test found.
    platform::SingleInstance::Result InstanceResult() const { return m_instanceResult; }

    static constexpr const char* kInstanceLockName = "SINGLE_INSTANCE_OFSV_MUTEX.lock";

private:
    void CheckScreenSize();
    void CheckSingleInstance();

    std::vector<std::string> m_arguments;
    MainWindowFactory m_mainWindowFactory;
    std::function<std::optional<QSize>()> m_screenSize;
    std::string m_lockFolder;
    std::string m_startDir;
    CSRCommandLineInfo m_commandLine;
    // Held until the process ends (the kernel drops it then).
    platform::SingleInstance m_instance;
    platform::SingleInstance::Result m_instanceResult = platform::SingleInstance::Result::kFailed;
};

// The one application object, or null.
CTarvolinApp* TheApp();
