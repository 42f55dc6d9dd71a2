#include "app/composition_root.h"

#include <QApplication>
#include <memory>

#include "detector_setup/calibrate2_dlg.h"
#include "detector_setup/graph_page_calibrate_host.h"
#include "graphpage/tarvolin_dlg.h"
#include "instrument/select_com_port_dlg.h"
#include "platform/dialog_units.h"
#include "platform/file_system.h"
#include "platform/modal.h"
#include "platform/restart.h"
#include "shell/log_key_press.h"
#include "shell/tarvolin_app.h"

namespace {

// The session and the settings loaders reach the default standard through
// the CALIBRATE page's loader, bound here to the live GRAPH page.
class ComposedGraphPage : public CTarvolinDlg {
public:
    ComposedGraphPage() : CTarvolinDlg(false, nullptr), m_calibrateHost(*this) {
        RegisterDefaultCalibrationLoader(&m_calibrateHost);
    }
    ~ComposedGraphPage() override { RegisterDefaultCalibrationLoader(nullptr); }

private:
    GraphPageCalibrateHost m_calibrateHost;
};

}  // namespace

std::unique_ptr<CTarvolinDlg> MakeGraphPage() { return std::make_unique<ComposedGraphPage>(); }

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
        // The dialogs' font for every window, whatever the desktop theme
        // would give: the templates' sizes are measured in it.
        QApplication::setFont(platform::DialogUnits().Font());
        RegisterProgramParts();
        LogKeyPress(platform::CurrentFolder(), "Program started.\n");
        CTarvolinApp app(arguments, [] { return MakeGraphPage(); });
        app.InitInstance();
        code = 0;
    }
    // Everything is torn down; a requested restart replaces the process now.
    if (!platform::ExecRestart()) return 1;
    return code;
}
