#pragma once
// The users' folders under the start folder: start/Users/<user>/settings.txt,
// plus the one-time move of the older layout (start/Users/<user>.txt).
// Paths are built from the start folder the caller passes; the process's
// current folder is never changed.
#include <string>

// A user name becomes a folder name: CheckTypedName (shell/name_check.h)
// decides which names can, and gives the message for one that cannot.
inline constexpr const char* kUserNameWhat = "user name";

std::string GetUsersFolder(const std::string& startFolder);
// Empty for a name CheckTypedName refuses.
std::string GetUserFolder(const std::string& startFolder, const std::string& userName);
// start/Users/<user>/settings.txt (empty for a refused name). When that file
// is missing or empty, old-layout user files are moved into their folders first.
std::string GetUserSettingsPath(const std::string& startFolder, const std::string& userName);

// Makes start/Users and start/Users/<user> where missing. Shows an error box
// when the start folder is missing, Users cannot be made or the name is
// refused; false then and when the user's folder cannot be made.
bool CreateUserFolder(const std::string& userName, const std::string& startFolder);
// Creates the file with two line ends, so that filedata, which never creates
// files, can fill it. Whatever is at the path already is left as it is (true):
// its reading tells the user what is wrong with it, if anything.
bool CreateEmptyUserFile(const std::string& path);
// Some line of the file contains "[user_settings]".
bool HasUserSettingsSection(const std::string& path);
// core_user of [user_settings] in the user's settings file is not 0.
bool IsCoreUser(const std::string& startFolder, const std::string& userName);
// start/Users/<lastuser of [prefs] in prefs.cfg>; empty when the key is
// missing or names no valid user.
std::string GetLastUserFolder(const std::string& startFolder);

// Moves every start/Users/*.txt holding a "[user_settings]" line to
// start/Users/<name>/settings.txt. An existing settings.txt is never
// overwritten; the old file then stays where it is.
void MigrateOldUserFiles(const std::string& startFolder);
void MoveUserFileToFolder(const std::string& oldUserFilePath);
