#pragma once
// Edits a settings file of a test's folder in place: each `from` text must
// be there once at least; its first occurrence becomes `to`.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/text_file.h"

inline void ReplaceInTextFile(const std::string& path, const std::vector<std::pair<std::string, std::string>>& edits) {
    std::string text;
    ASSERT_TRUE(platform::ReadTextFile(path, text)) << path;
    for (const auto& [from, to] : edits) {
        const size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
    }
    ASSERT_TRUE(platform::AtomicReplace(path, platform::ToDiskText(text)));
}
