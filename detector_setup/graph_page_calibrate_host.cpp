#include "detector_setup/graph_page_calibrate_host.h"

#include "graphpage/tarvolin_dlg.h"
#include "instrument/acquisition_session.h"
#include "shell/big_message_box.h"

std::string GraphPageCalibrateHost::StartDir() { return m_page.StartDir(); }

RunHeader* GraphPageCalibrateHost::GetLiveRunHeader() { return m_page.Run().LiveRunHeader(); }

// The page keeps the session alive for as long as the operation runs: both
// are on the GUI thread.
instrument::AcquisitionSession* GraphPageCalibrateHost::GetSession() { return m_page.Hosts().GetSession().get(); }

std::string GraphPageCalibrateHost::GetUserSettingsPath(const std::string& user) {
    return m_page.Hosts().GetUserSettingsPath(user);
}

void GraphPageCalibrateHost::ShowMessage(const std::string& text) {
    BigMessageBox("Error", text, MB_OK | MB_ICONSTOP, m_page.Window(), 0);
}
