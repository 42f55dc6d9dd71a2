#pragma once
// A scratch folder of one fuzz process (memory-backed where there is one),
// removed when the process ends.
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/file_system.h"

inline const std::string& FuzzScratchFolder(const char* name) {
    static const std::string folder = [name] {
        const std::string f = std::string(platform::FolderExists("/dev/shm") ? "/dev/shm" : "/tmp") + "/fuzz_" + name +
                              "_" + std::to_string(::getpid());
        platform::MakeFolders(f);
        static std::string remove = f;
        std::atexit([] { platform::RemoveFolderTree(remove); });
        return f;
    }();
    return folder;
}
