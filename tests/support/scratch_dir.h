#pragma once
// A fresh, empty folder for the running test: <output>/<suite>.<test>[/<name>].
// ctest runs tests in parallel processes, so a folder named only after a
// helper or a file would be shared by tests running at the same time.
#include <gtest/gtest.h>

#include <string>

#include "platform/file_system.h"

inline std::string TestScratchDir(const std::string& name = {}) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string dir = platform::JoinPath(
        TEST_OUTPUT_DIR, info ? std::string(info->test_suite_name()) + "." + info->name() : std::string("no_test"));
    if (!name.empty()) dir = platform::JoinPath(dir, name);
    platform::RemoveFolderTree(dir);
    platform::MakeFolders(dir);
    return dir;
}
