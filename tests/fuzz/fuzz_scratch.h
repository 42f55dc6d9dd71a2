#pragma once
// What the fuzz targets that write files share: a folder of this process's
// own, emptied for each input, and the rule every write-back must keep.
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/file_system.h"
#include "platform/text_file.h"

inline constexpr size_t kMaxFuzzInput = 64 * 1024;

inline const std::string& FuzzRootFolder(const char* name) {
    // Memory-backed where there is one: write-backs sync their files.
    static const std::string root = platform::JoinPath(platform::FolderExists("/dev/shm") ? "/dev/shm" : "/tmp",
                                                       std::string("fuzz_") + name + "_" + std::to_string(::getpid()));
    static const bool cleanedAtExit = [] {
        std::atexit([] { platform::RemoveFolderTree(root); });
        return true;
    }();
    (void)cleanedAtExit;
    return root;
}

inline std::string FuzzScratchFolder(const char* name) {
    const std::string& root = FuzzRootFolder(name);
    platform::RemoveFolderTree(root);
    platform::MakeFolders(root);
    return root;
}

inline std::string FuzzFileBytes(const std::string& path) {
    std::string bytes;
    platform::ReadFileBytes(path, bytes);
    return bytes;
}

// The bytes a settings file keeps whatever is written: a UTF-8 mark and
// everything from the first 0x1A after it on.
inline std::string KeptBytes(std::string_view disk) {
    std::string mark;
    if (disk.substr(0, 3) == "\xEF\xBB\xBF") {
        mark = disk.substr(0, 3);
        disk.remove_prefix(3);
    }
    const size_t end = disk.find('\x1A');
    return mark + "|" + std::string(end == std::string_view::npos ? std::string_view() : disk.substr(end));
}
