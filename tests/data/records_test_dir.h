#pragma once
// A fresh, empty folder under TEST_OUTPUT_DIR for one test of the records,
// tables and writers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/file_system.h"
#include "platform/text_file.h"
#include "tests/support/scratch_dir.h"

inline std::string FreshTestFolder() { return TestScratchDir(); }

// A file's bytes as they stand on disk; empty when it cannot be read.
inline std::string DiskBytes(const std::string& path) {
    std::string bytes;
    platform::ReadFileBytes(path, bytes);
    return bytes;
}

// A copy of a data fixture in a fresh folder, named as a user's settings file is.
inline std::string CopyOfSettingsFixture(const std::string& fixture) {
    const std::string path = platform::JoinPath(FreshTestFolder(), "settings.txt");
    EXPECT_TRUE(platform::AtomicReplace(path, DiskBytes(std::string(FIXTURES_DIR) + "/data/" + fixture)));
    return path;
}

// Writes memory text (LF) to disk as the program's text files are (CR LF).
inline void WriteDiskText(const std::string& path, const std::string& text) {
    platform::AtomicReplace(path, platform::ToDiskText(text));
}
