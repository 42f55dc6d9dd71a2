#pragma once
// Makes a folder the process's current folder for one test scope and
// restores the previous one after (start-up and the main window take the
// current folder as their start folder).
#include <string>

#include "platform/file_system.h"

class ScopedCurrentFolder {
public:
    explicit ScopedCurrentFolder(const std::string& dir) : m_saved(platform::CurrentFolder()) {
        platform::SetCurrentFolder(dir);
    }
    ~ScopedCurrentFolder() { platform::SetCurrentFolder(m_saved); }
    ScopedCurrentFolder(const ScopedCurrentFolder&) = delete;
    ScopedCurrentFolder& operator=(const ScopedCurrentFolder&) = delete;

private:
    std::string m_saved;
};
