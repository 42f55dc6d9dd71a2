#pragma once
// A fresh, empty folder under the tests' output folder.
#include <string>

#include "platform/file_system.h"

inline std::string ShellScratchDir(const std::string& name) {
    std::string dir = platform::JoinPath(TEST_OUTPUT_DIR, "shell_" + name);
    platform::RemoveFolderTree(dir);
    platform::MakeFolders(dir);
    return dir;
}
