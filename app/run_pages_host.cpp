/*
 * Serves the pages around a run by passing their calls to the parts of the main window, which it
 * holds by reference and which must outlive it. Whether a run waits to be saved is read from the
 * session, while saving goes through the scan control and then updates preferences and the shown
 * name. Both ways of ending the program are posted to the window instead of run inside the call.
 */
#include "app/run_pages_host.h"

#include <QDialog>

#include "graphpage/files/data_file_viewer.h"
#include "graphpage/graph_page_widgets.h"
#include "graphpage/graph_page_window.h"
#include "graphpage/run/live_intake.h"
#include "graphpage/prefs_store.h"
#include "graphpage/run_state.h"
#include "graphpage/run/scan_control.h"
#include "graphpage/tarvolin_dlg.h"
#include "instrument/acquisition_session.h"
#include "platform/c_locale.h"
#include "shell/file_utils.h"

std::string MainWindowRunPages::CurrentFileName() { return m_main.Viewer().CurrentFileName(); }

void MainWindowRunPages::SetCurrentFileName(const std::string& name) { m_main.Viewer().SetCurrentFileName(name); }

bool MainWindowRunPages::IsCoreUser() { return m_main.Prefs().CoreUser(); }

bool MainWindowRunPages::IsTimeBasedRun() { return m_main.Run().TimeBased(); }

QWidget* MainWindowRunPages::PageObject(int pageCode) { return m_main.PageObject(pageCode); }

// Not a pure query: with no run in progress, a recording without rows is ended here and reported
// as none.
bool MainWindowRunPages::HasRecordedRun() {
    auto session = m_main.Hosts().GetSession();
    if (!session || !session->IsRecording() || m_main.Scan().IsRunInProgress()) return false;
    if (session->GetRecording().GetRowCount() > 0) return true;
    // A run cut at its START (a device lost) recorded nothing.
    session->EndRecording();
    return false;
}

std::string MainWindowRunPages::PromptDataFileName() { return m_main.Viewer().PromptDataFileName().value_or(""); }

bool MainWindowRunPages::SaveRecordedRun(const std::string& path) {
    // A failed save returns before the folders, status text and saved name change.
    if (!m_main.Scan().SaveRecordedRun(path)) return false;
    m_main.Prefs().SetLastDataFolder(GetFolderPart(path));
    m_main.Prefs().SetRunFolder(GetFolderPart(path));
    m_main.Hosts().SetStatusText(platform::CFormat("Data saved to file: %s", GetFileNamePart(path).c_str()));
    // The run is that file now, whatever name it was started under.
    m_main.Viewer().SetSavedFileName(StripExtension(GetFileNamePart(path)));
    // Comes after both folders are set, so that the stored preferences include them.
    m_main.SavePrefs();
    return true;
}

bool MainWindowRunPages::KeepRecordedRun(std::string* why) {
    auto session = m_main.Hosts().GetSession();
    // No session counts as success, and `why` is then left untouched.
    return !session || session->EndRecordingWhenWritten(why);
}

void MainWindowRunPages::SetIdenticalRunPending() { m_main.SetResetBeforeNextStart(); }

void MainWindowRunPages::ShowScanButtons() {
    // The run buttons back where the page has them, ready for the next START.
    if (GraphPageWindow* window = m_main.PageWindow()) window->LayOutAgain();
    m_main.Scan().ShowScanButtons();
}

void MainWindowRunPages::ResetRunButtons() { m_main.Scan().ResetRunButtons(m_main.Widgets().HasRunParameters()); }

void MainWindowRunPages::PostReturnToUpperLimit() {
    // A time-based run, or one without a controller driver, posts nothing.
    if (!m_main.Run().TimeBased() && m_main.Run().ControllerDriver()) m_main.PostPageMessage(UWM_RETURN_TO_UPPER_LIMIT);
}

// The readers are stopped and the quitting flag is set before EndModal is posted, so both already
// hold when the page's loop ends. The posted call keeps a pointer, so the window must still exist
// when it runs.
void QuitProgram(CTarvolinDlg& mainWindow) {
    mainWindow.Intake().StopReaderThreads();
    mainWindow.SetQuitting(true);
    mainWindow.Post([main = &mainWindow] { main->EndModal(platform::kIdOk); });
}

void MainWindowRunPages::Quit() { QuitProgram(m_main); }

void MainWindowRunPages::CloseProgram() {
    m_main.Post([main = &m_main] { main->Widgets().CloseNow(); });
}
