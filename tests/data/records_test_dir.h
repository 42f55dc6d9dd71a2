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

// Writes memory text (LF) to disk as the program's text files are (CR LF).
inline void WriteDiskText(const std::string& path, const std::string& text) {
    platform::AtomicReplace(path, platform::ToDiskText(text));
}
