#include "app/composition_root.h"

#include <QApplication>
#include <memory>

#include "graphpage/tarvolin_dlg.h"
#include "instrument/select_com_port_dlg.h"
#include "platform/file_system.h"
#include "platform/modal.h"
#include "platform/restart.h"
#include "shell/log_key_press.h"
#include "shell/tarvolin_app.h"

void RegisterProgramParts() {
    SetComPortStep([](const std::string& startDir, AppMainWindow& mainWindow) {
        auto* page = dynamic_cast<CTarvolinDlg*>(&mainWindow);
        instrument::CSelectCOMPortDlg dialog(startDir, mainWindow.Window(), page);
        platform::RunModal(dialog);
        return ComPortChoice{dialog.ControllerPort(), dialog.DetectorPort()};
    });
}

int RunProgram(int argc, char** argv) {
    std::vector<std::string> arguments(argv, argv + argc);
    platform::SetProgramLaunch(arguments, platform::CurrentFolder());
    int code;
    {
        QApplication application(argc, argv);
        application.setQuitOnLastWindowClosed(false);
        RegisterProgramParts();
        LogKeyPress(platform::CurrentFolder(), "Program started.\n");
        CTarvolinApp app(arguments, [] { return std::make_unique<CTarvolinDlg>(false, nullptr); });
        app.InitInstance();
        code = 0;
    }
    // Everything is torn down; a requested restart replaces the process now.
    if (!platform::ExecRestart()) return 1;
    return code;
}
