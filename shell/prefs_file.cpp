/*
 * Builds the settings file's path from the start folder and hands it to the filedata base, which
 * does the reading and writing.
 */
#include "shell/prefs_file.h"

#include "platform/c_locale.h"
#include "platform/file_system.h"

std::string prefs_keys::MultiColorName(int index) { return platform::CFormat(kMultiColorFormat, index); }

std::string PrefsFile::PathIn(const std::string& startDir) {
    return platform::JoinPath(startDir, prefs_keys::kFileName);
}

PrefsFile::PrefsFile(const std::string& startDir) : filedata(PathIn(startDir)) {}
