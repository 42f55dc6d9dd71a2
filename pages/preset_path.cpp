/*
 * Settles where a preset is saved by looping over a supplied file dialog until a path passes the
 * name check and the replace question. Nothing is written here except the folder; the caller gets
 * a path, or an empty string for a cancel or a folder failure.
 */
#include "pages/preset_path.h"

#include <QFileDialog>

#include "pages/page_context.h"
#include "platform/c_locale.h"
#include "platform/file_dialog_columns.h"
#include "platform/file_dialog_filter.h"
#include "platform/file_system.h"
#include "platform/modal.h"
#include "shell/big_message_box.h"
#include "shell/file_utils.h"
#include "shell/name_check.h"

namespace {
constexpr int kIdYes = 6;
}

std::string PresetFolder(const std::string& startDir) { return platform::JoinPath(startDir, "PRESET RUNS"); }

std::string ChoosePresetPath(PageContext& context, const PresetPathAsker& ask, const std::string& title,
                             const std::string& proposed) {
    const std::string folder = PresetFolder(context.startDir);
    // The folder must exist before the dialog opens in it. The user has seen the error by the time
    // the empty path goes back.
    if (!platform::MakeFolders(folder)) {
        context.messages.ShowMessage("Error",
                                     platform::CFormat("Error, could not create folder: %s", folder.c_str()),
                                     MB_ICONSTOP);
        return {};
    }
    std::string suggestion = proposed;
    for (;;) {
        const std::string path = ask(title, folder, suggestion);
        if (path.empty()) return {};
        std::string why;
        if (!CheckTypedName(GetFileNamePart(path), &why, "preset name")) {
            context.messages.ShowMessage("Error", why, MB_ICONEXCLAMATION);
            // The suggestion stays as it was, so a refused name is not offered again.
            continue;
        }
        // The question comes only for an existing file, and any answer but YES reopens the dialog
        // with that path filled in.
        if (platform::FileExists(path) &&
            context.messages.ShowMessage(title,
                                         platform::CFormat("%s already exists.\nDo you want to replace it?",
                                                           GetFileNamePart(path).c_str()),
                                         MB_YESNO | MB_ICONEXCLAMATION) != kIdYes) {
            suggestion = path;
            continue;
        }
        return path;
    }
}

PresetPathAsker PresetFileDialog(QWidget* parent) {
    // Captures the bare pointer, so the parent must outlive the returned asker.
    return [parent](const std::string& title, const std::string& folder, const std::string& proposed) {
        QFileDialog dialog(parent, QString::fromStdString(title), QString::fromStdString(folder));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setNameFilter(platform::ToQtFileDialogFilter("Text Files (*.txt)|*.txt|All Files (*.*)|*.*||"));
        // Added to a name typed without an extension, so the exists check sees the final name:
        // run1 becomes run1.txt.
        dialog.setDefaultSuffix(platform::DefaultSuffix("*.txt"));
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        platform::ShowFileColumnsWhole(dialog);
        if (!proposed.empty()) dialog.selectFile(QString::fromStdString(proposed));
        if (platform::RunModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::string();
        return dialog.selectedFiles().front().toStdString();
    };
}
