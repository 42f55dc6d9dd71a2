/*
 * Maps user names to folders and settings files, creates them, and moves old-layout files into
 * place. Each name passes CheckTypedName before it becomes part of a path; a refused one yields an
 * empty path, which callers must test for. Asking for a settings path can itself trigger the move,
 * so that lookup may change the disk.
 */
#include "shell/user_folders.h"

#include <cerrno>

#include "platform/c_locale.h"
#include "platform/file_system.h"
#include "platform/text_file.h"
#include "shell/big_message_box.h"
#include "shell/file_utils.h"
#include "shell/filedata.h"
#include "shell/name_check.h"
#include "shell/prefs_file.h"
#include "shell/user_settings_file.h"

using platform::JoinPath;

std::string GetUsersFolder(const std::string& startFolder) { return JoinPath(startFolder, "Users"); }

std::string GetUserFolder(const std::string& startFolder, const std::string& userName) {
    if (!CheckTypedName(userName, nullptr, kUserNameWhat)) return {};
    return JoinPath(GetUsersFolder(startFolder), userName);
}

// Migration covers the whole Users folder, not just this user, and runs again on each call for as
// long as the file has no content.
std::string GetUserSettingsPath(const std::string& startFolder, const std::string& userName) {
    std::string folder = GetUserFolder(startFolder, userName);
    if (folder.empty()) return {};
    std::string path = JoinPath(folder, "settings.txt");
    if (GetFileLength(path) == 0) MigrateOldUserFiles(startFolder);
    return path;
}

bool CreateUserFolder(const std::string& userName, const std::string& startFolder) {
    std::string why;
    if (!CheckTypedName(userName, &why, kUserNameWhat)) {
        BigMessageBox("Error", why, MB_ICONSTOP);
        return false;
    }
    if (!platform::FolderExists(startFolder)) {
        // FolderExists reports no error code, so the box shows ENOENT, the code for a missing
        // path.
        BigMessageBox("Error", platform::CFormat("Error %u trying to go to root folder.", unsigned(ENOENT)), MB_ICONSTOP);
        return false;
    }
    int error = 0;
    std::string users = GetUsersFolder(startFolder);
    if (!platform::MakeFolder(users, &error)) {
        BigMessageBox("Error", platform::CFormat("Error %u trying to create Users folder.", unsigned(error)),
                      MB_ICONSTOP);
        return false;
    }
    // No box is shown for this last step; the caller learns of a failure only from the result.
    return platform::MakeFolder(JoinPath(users, userName));
}

bool CreateEmptyUserFile(const std::string& path) {
    // True for a folder at this path too, so the result does not prove that a file is there.
    if (platform::PathExists(path)) return true;
    return platform::AtomicReplace(path, "\r\n\r\n");
}

bool HasUserSettingsSection(const std::string& path) {
    std::string text;
    if (!platform::ReadTextFile(path, text)) return false;
    // Searches the whole text, so the section name counts wherever it stands in a line.
    return text.find(user_keys::kSection) != std::string::npos;
}

bool IsCoreUser(const std::string& startFolder, const std::string& userName) {
    std::string path = GetUserSettingsPath(startFolder, userName);
    if (path.empty()) return false;
    filedata settings(path);
    return settings.GetInt(user_keys::kCoreUser) != 0;
}

// The stored name goes through the same check as a typed one, so an edited preference cannot lead
// to a folder the check would refuse.
std::string GetLastUserFolder(const std::string& startFolder) {
    PrefsFile prefs(startFolder);
    std::optional<std::string> user = prefs.GetString(prefs_keys::kLastUser);
    if (!user) return {};
    return GetUserFolder(startFolder, *user);
}

void MigrateOldUserFiles(const std::string& startFolder) {
    std::string users = GetUsersFolder(startFolder);
    for (const platform::FolderEntry& entry : platform::ListFolder(users, "*.txt")) {
        if (entry.isFolder) continue;
        std::string path = JoinPath(users, entry.name);
        // The section test leaves other text files in Users where they are.
        if (HasUserSettingsSection(path)) MoveUserFileToFolder(path);
    }
}

// Turns Users/lab.txt into Users/lab/settings.txt. The old file is removed only after the copy has
// succeeded, so its contents survive a failure at any step.
void MoveUserFileToFolder(const std::string& oldUserFilePath) {
    std::string folder = GetFolderPart(oldUserFilePath);
    std::string name = GetFileNamePart(oldUserFilePath);
    size_t dot = name.rfind('.');
    // Cuts at the last dot only: lab.2.txt becomes the user lab.2.
    if (dot != std::string::npos) name.erase(dot);
    // A name that cannot be a folder is passed over without a message and its file stays.
    if (!CheckTypedName(name, nullptr, kUserNameWhat)) return;
    std::string target = JoinPath(folder, name);
    int error = 0;
    if (!platform::MakeFolder(target, &error)) {
        BigMessageBox("Error",
                      platform::CFormat("Error %u trying to create folder: %s", unsigned(error), target.c_str()),
                      MB_ICONSTOP);
        return;
    }
    // Never over an existing settings file; the old file then stays.
    if (platform::CopyFile(oldUserFilePath, JoinPath(target, "settings.txt"), false)) platform::RemoveFile(oldUserFilePath);
}
