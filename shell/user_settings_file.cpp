/*
 * Resolves the settings path, with any migration, before filedata receives it.
 */
#include "shell/user_settings_file.h"

#include "shell/user_folders.h"

UserSettingsFile::UserSettingsFile(const std::string& startDir, const std::string& userName)
    : filedata(GetUserSettingsPath(startDir, userName)) {}
