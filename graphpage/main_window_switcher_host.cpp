/*
 * Passes a page switcher's calls on to the main window: its run, its widgets, its comparison part
 * and its modal state. Suspending the display spans two calls: hiding the graph page turns it on,
 * and the end of the PAGE_MODE page turns it off again.
 */
#include "graphpage/files/compare_window.h"
#include "graphpage/main_window_switcher_host.h"

#include "graphpage/graph_page_widgets.h"
#include "graphpage/tarvolin_dlg.h"
#include "platform/modal.h"
#include "shell/big_message_box.h"
#include "shell/log_key_press.h"

bool MainWindowSwitcherHost::IsQuitting() { return m_main.IsQuitting(); }

void MainWindowSwitcherHost::Quit() { m_main.EndModal(platform::kIdOk); }

void MainWindowSwitcherHost::ShowGraphPage() { m_main.ShowGraphPage(); }

void MainWindowSwitcherHost::HideGraphPage() {
    m_main.SetDisplaySuspended(true);
    // The display is suspended even when there is no window to hide.
    if (QWidget* window = m_main.Window()) window->hide();
}

void MainWindowSwitcherHost::OnPageOpening(int pageCode) {
    if (pageCode == PAGE_SCAN_SETUP) m_main.Run().SetTopOfTubeDistance(0.0);
}

void MainWindowSwitcherHost::OnModalPageEnded(int pageCode) {
    if (pageCode == PAGE_MODE) m_main.SetDisplaySuspended(false);
}

bool MainWindowSwitcherHost::HasController() { return m_main.Run().ControllerDriver() != nullptr; }

bool MainWindowSwitcherHost::HasRunHeader() { return m_main.Run().RunHeaderNow() != nullptr; }

void MainWindowSwitcherHost::ShowError(const std::string& text) {
    BigMessageBox("Error", text, MB_ICONSTOP, m_main.Window(), 0);
}

// The leading :: picks the free function; without it the name would resolve to this one-argument
// member and the call would not compile.
void MainWindowSwitcherHost::LogKeyPress(const std::string& text) { ::LogKeyPress(m_main.StartDir(), text); }

void MainWindowSwitcherHost::Unpause() { m_main.SetPaused(false); }

void MainWindowSwitcherHost::StartScanSetup() { m_main.Widgets().OnScanSetup(); }
void MainWindowSwitcherHost::CompareDataSets() { m_main.Compare().OnCompareDataSets(); }
