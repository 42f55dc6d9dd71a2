#include "graphpage/main_window_page_context.h"

#include "graphpage/graph_page_widgets.h"
#include "graphpage/tarvolin_dlg.h"
#include "platform/gui_post.h"
#include "shell/big_message_box.h"

MainWindowPageContext::MainWindowPageContext(CTarvolinDlg& mainWindow, PageSwitching& switching)
    : m_main(mainWindow),
      m_context{*this, *this, *this, switching, *this, mainWindow.StartDir(), mainWindow.Window(),
                &mainWindow.Routines()} {}

std::optional<RunHeader> MainWindowPageContext::RunHeaderCopy() { return m_main.Run().RunHeaderSnapshot(); }

void MainWindowPageContext::StoreRunHeader(const RunHeader& header) { m_main.Run().StoreRunHeader(header); }

std::optional<Em1Settings> MainWindowPageContext::RunParameters() { return m_main.Run().RunParameters(); }

int MainWindowPageContext::DetectionMode() { return m_main.Run().DetectionMode(); }

const PrefsState& MainWindowPageContext::Prefs() { return m_main.Prefs().State(); }

bool MainWindowPageContext::LoadPrefs() { return m_main.Widgets().LoadPrefs(); }

bool MainWindowPageContext::SavePrefs() { return m_main.SavePrefs(); }

std::shared_ptr<instrument::AcquisitionSession> MainWindowPageContext::Session() { return m_main.Hosts().GetSession(); }

instrument::VekDevice* MainWindowPageContext::Controller() { return m_main.Run().ControllerDriver(); }

instrument::PelkoDevice* MainWindowPageContext::Detector() { return m_main.Run().DetectorDevice(); }

void MainWindowPageContext::QueueError(const std::string& text) { m_main.Hosts().QueueErrorMessage(text); }

int MainWindowPageContext::ShowMessage(const std::string& caption, const std::string& text, unsigned type) {
    if (!platform::IsGuiThread()) {
        // A worker never waits for the user.
        m_main.Hosts().QueueErrorMessage(text);
        return 0;
    }
    return BigMessageBox(caption, text, type, m_main.Window(), 0);
}
