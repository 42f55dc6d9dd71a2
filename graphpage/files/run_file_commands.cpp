/*
 * Saves recorded runs and rescued temp files as data files. At a run's end the user is asked
 * whether and where to save; a refusal or a cancelled dialog ends the recording through the
 * session, while a failed save keeps it so that another place can be tried. Both commands share
 * one file dialog, and a successful save is noted in the preferences as a folder for later
 * dialogs.
 */
#include "graphpage/files/run_file_commands.h"

#include <QFileDialog>

#include "data/data_file_format.h"
#include "data/data_file_maintenance.h"
#include "graphpage/run/live_intake.h"
#include "graphpage/prefs_store.h"
#include "graphpage/run_state.h"
#include "graphpage/run/scan_control.h"
#include "instrument/acquisition_session.h"
#include "platform/file_dialog_columns.h"
#include "platform/file_dialog_filter.h"
#include "platform/file_system.h"
#include "platform/modal.h"
#include "shell/big_message_box.h"
#include "shell/file_utils.h"
#include "shell/log_key_press.h"
#include "shell/temp_data_files.h"
#include "shell/user_folders.h"

// Each candidate must be named and exist on disk, so a deleted folder falls through to the next
// one. The start folder is returned untested as the last resort.
std::string RunSaveFolder(const PrefsStore& prefs, const RunState& run, const std::string& startDir) {
    auto usable = [](const std::string& folder) { return !folder.empty() && platform::FolderExists(folder); };
    if (usable(prefs.RunFolder())) return prefs.RunFolder();
    if (const std::optional<std::string> user = run.RunUserName(); user && !user->empty())
        if (const std::string folder = GetUserFolder(startDir, *user); usable(folder)) return folder;
    if (usable(prefs.LastDataFolder())) return prefs.LastDataFolder();
    return startDir;
}

bool RunFileCommands::AskSaveRecordedRun() {
    auto session = m_intake.Session();
    if (!session || !session->IsRecording()) return false;
    if (session->GetRecording().GetRowCount() == 0) {
        session->EndRecording();
        BigMessageBox("Save run", "No data was recorded in this run: there is nothing to save.", MB_ICONINFORMATION,
                      m_window, 0);
        return false;
    }
    if (BigMessageBox("Save run", "Do you want to save the run?", MB_YESNO, m_window, 0) != platform::kIdYes) {
        // The temp file stays for Rescue Lost Data.
        session->EndRecording();
        return false;
    }
    // Left only by a save that worked, a cancelled dialog or a No to trying again. The folder is
    // worked out anew in each round.
    for (;;) {
        const std::optional<std::string> chosen = AskDataFilePath(true, "Save run", RunSaveFolder(m_prefs, m_run, m_startDir));
        if (!chosen) {
            session->EndRecording();  // a cancelled save keeps the temp file
            return false;
        }
        const std::string& path = *chosen;
        if (m_scan.SaveRecordedRun(path)) {
            // Both folders are set: the run folder is the first choice for the next run's save,
            // the last data folder serves when the earlier choices are unusable.
            m_prefs.SetLastDataFolder(GetFolderPart(path));
            m_prefs.SetRunFolder(GetFolderPart(path));
            return true;
        }
        // The recording is kept: the user may pick another place.
        if (BigMessageBox("Error", "Error, could not save the run to " + path + ". Try another file?", MB_YESNO,
                          m_window, 0) != platform::kIdYes) {
            session->EndRecording();
            return false;
        }
    }
}

std::optional<std::string> RunFileCommands::AskDataFilePath(bool save, const std::string& title,
                                                         const std::string& folder) {
    QFileDialog dialog(m_window, QString::fromStdString(title), QString::fromStdString(folder));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    platform::ShowFileColumnsWhole(dialog);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Only opening demands an existing file; a save has to accept a new name.
    if (!save) dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(platform::ToQtFileDialogFilter(kDataFileDialogFilter));
    // A name typed without an extension gets one: run1 becomes run1.csv.
    dialog.setDefaultSuffix("csv");
    if (platform::RunModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().front().toStdString();
}

void RunFileCommands::OnRescueLostData() {
    LogKeyPress(m_startDir, "File | Rescue Lost Data menu item clicked on GRAPH page.\n");
    const std::optional<std::string> temp =
        AskDataFilePath(false, "Select lost data file to rescue", GetTempFolder(m_startDir));
    if (!temp) return;
    // The maintenance call shows its messages and asks for a path through these two callbacks.
    // They hold a pointer to this object, so they are good only while it lives.
    MaintenanceUi ui;
    ui.show = [this](const std::string& caption, const std::string& text, unsigned icon) {
        BigMessageBox(caption, text, icon, m_window, 0);
    };
    ui.askSavePath = [this](const std::string& folder, const std::string& title) {
        return AskDataFilePath(true, title, folder);
    };
    const RotorVolumes rotor = m_run.GetRotorVolumes();
    const RotorVolumeConstants volumes = {rotor[0], rotor[1], rotor[2]};
    // The save opens where the run's save would: the last data folder, else
    // the user's own folder, never the program's folder when a user is known.
    std::string folder = m_prefs.LastDataFolder();
    if (folder.empty())
        if (const std::optional<std::string> user = m_run.RunUserName()) folder = GetUserFolder(m_startDir, *user);
    if (folder.empty()) folder = m_startDir;
    std::string saved;
    if (SaveTempFileAsDataFile(*temp, folder, "Choose new filename for lost data", true, saved, false, false, volumes,
                               ui)) {
        // Only the last data folder moves. The run folder stays, so a rescue does not change the
        // first choice for the next run's save.
        m_prefs.SetLastDataFolder(GetFolderPart(saved));
        m_prefs.Save(m_view);
    }
}
