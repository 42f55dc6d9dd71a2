#include "shell/user_settings_file.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/file_system.h"
#include "platform/text_file.h"
#include "tests/shell/scratch_dir.h"

using platform::JoinPath;

namespace {
std::string Read(const std::string& path) {
    std::string bytes;
    platform::ReadFileBytes(path, bytes);
    return bytes;
}
}  // namespace

// The user's own file is opened by start folder and name; keys read and
// write in [user_settings], not in another section holding the same name.
TEST(UserSettingsFile, OpensTheUsersFileAndKeepsKeysInTheirSection) {
    const std::string start = ShellScratchDir("user_settings_file");
    const std::string path = JoinPath(start, "Users/ann/settings.txt");
    platform::MakeFolders(JoinPath(start, "Users/ann"));
    ASSERT_TRUE(platform::AtomicReplace(path, "[EM1_Settings]\r\nscanspeed 9\r\n[user_settings]\r\nscanspeed 0.5\r\n"));
    {
        UserSettingsFile user(start, "ann");
        ASSERT_TRUE(user.IsOpen());
        EXPECT_DOUBLE_EQ(user.GetDouble(user_keys::kScanSpeed), 0.5);
        EXPECT_FALSE(user.GetString(user_keys::kCoreUser).has_value());
        user.SetDouble(user_keys::kScanSpeed, 1.25);
        user.SetInt(user_keys::kCoreUser, 1);
    }
    EXPECT_EQ(Read(path), "[EM1_Settings]\r\nscanspeed 9\r\n[user_settings]\r\ncore_user 1\r\nscanspeed 1.250000\r\n");
}

// A name that cannot be a folder, or a user without a file, opens nothing
// and a write creates nothing.
TEST(UserSettingsFile, NoFileForABadNameOrAMissingUser) {
    const std::string start = ShellScratchDir("user_settings_file_none");
    for (const char* name : {"", "..", "a/b", "nobody"}) {
        {
            UserSettingsFile user(start, name);
            EXPECT_FALSE(user.IsOpen()) << name;
            user.SetInt(user_keys::kCoreUser, 1);
        }
        EXPECT_TRUE(platform::ListFolder(start).empty()) << name;
    }
}
