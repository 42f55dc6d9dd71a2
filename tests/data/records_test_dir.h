#pragma once
// A fresh, empty folder under TEST_OUTPUT_DIR for one test of the records,
// tables and writers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/file_system.h"
#include "platform/text_file.h"

inline std::string FreshTestFolder() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string folder = platform::JoinPath(
        TEST_OUTPUT_DIR, std::string("records/") + info->test_suite_name() + "_" + info->name() + "_" +
                             std::to_string(getpid()));
    platform::RemoveFolderTree(folder);
    platform::MakeFolders(folder);
    return folder;
}

// Writes memory text (LF) to disk as the program's text files are (CR LF).
inline void WriteDiskText(const std::string& path, const std::string& text) {
    platform::AtomicReplace(path, platform::ToDiskText(text));
}
