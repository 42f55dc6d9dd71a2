#include "shell/prefs_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/text_file.h"
#include "tests/shell/scratch_dir.h"

using platform::JoinPath;

namespace {

std::string Bytes(const std::string& path) {
    std::string bytes;
    platform::ReadFileBytes(path, bytes);
    return bytes;
}

const std::string kShipped = std::string(RESOURCES_DIR) + "/prefs.cfg";

}  // namespace

// The keys name the shipped file's sections and keys: each reads what the
// file holds under it.
TEST(PrefsFile, KeysReadTheShippedFile) {
    const std::string dir = ShellScratchDir("prefs_file_shipped");
    ASSERT_TRUE(platform::CopyFile(kShipped, JoinPath(dir, "prefs.cfg"), true));
    PrefsFile prefs(dir);
    ASSERT_TRUE(prefs.IsOpen());
    EXPECT_EQ(prefs.GetString(prefs_keys::kLastUser).value_or(""), "Demo");
    EXPECT_EQ(prefs.GetInt(prefs_keys::kBaudRate), 57600);
    EXPECT_EQ(prefs.GetInt(prefs_keys::kShowTraces[2]), 1);   // showAbsA
    EXPECT_EQ(prefs.GetInt(prefs_keys::kShowTraces[6]), 0);   // showADivB
    EXPECT_DOUBLE_EQ(prefs.GetDouble(prefs_keys::kMaxDist), 90.0);  // [scan], after [prefs]
    EXPECT_EQ(prefs.GetString(prefs_keys::kDefaultCleaning).value_or(""), "R3A2R3A2R3A2R4A15");
    // A [prefs] name asked for in [scan] is not found there.
    EXPECT_FALSE(prefs.GetString(SettingsKey{prefs_keys::kScan, "lastuser"}).has_value());
    EXPECT_FALSE(prefs.IsChanged());
}

// Writes by key land in the key's own section, byte-exact with CR LF, and the
// file of any letter case in the start folder is the one written.
TEST(PrefsFile, WritesByKeyIntoTheRightSection) {
    const std::string dir = ShellScratchDir("prefs_file_write");
    const std::string path = JoinPath(dir, "Prefs.CFG");
    ASSERT_TRUE(platform::AtomicReplace(path, "[prefs]\r\nlastuser Ann\r\n[scan]\r\nmaxdist 90.000000\r\n"));
    {
        PrefsFile prefs(dir);
        ASSERT_TRUE(prefs.IsOpen());
        prefs.SetString(prefs_keys::kLastUser, "Bo");
        prefs.SetDouble(prefs_keys::kMaxDist, 85.5);
        prefs.SetInt(prefs_keys::kComPort, 3);
        prefs.SetInt(prefs_keys::kPrefs, prefs_keys::MultiColorName(2), 255);
    }
    // New keys go in at the top of their section, as filedata places them.
    EXPECT_EQ(Bytes(path),
              "[prefs]\r\nmulticolor2 255\r\ncomport 3\r\nlastuser Bo\r\n[scan]\r\nmaxdist 85.500000\r\n");
    EXPECT_EQ(platform::ListFolder(dir).size(), 1u);
}

// No prefs.cfg: reads give nothing and writes create no file.
TEST(PrefsFile, MissingFileIsNotCreated) {
    const std::string dir = ShellScratchDir("prefs_file_missing");
    {
        PrefsFile prefs(dir);
        EXPECT_FALSE(prefs.IsOpen());
        EXPECT_EQ(prefs.GetInt(prefs_keys::kBaudRate), 0);
        prefs.SetString(prefs_keys::kLastUser, "Ann");
    }
    EXPECT_TRUE(platform::ListFolder(dir).empty());
    EXPECT_EQ(PrefsFile::PathIn(dir), JoinPath(dir, "prefs.cfg"));
}

// A read-only prefs.cfg keeps its bytes and mode and the failure is told;
// made writable again the same write is saved.
TEST(PrefsFile, ReadOnlyFileIsRefusedThenSavedOnceWritable) {
    const std::string dir = ShellScratchDir("prefs_file_read_only");
    const std::string path = JoinPath(dir, "prefs.cfg");
    const std::string old = "[prefs]\r\nlastuser Ann\r\n";
    ASSERT_TRUE(platform::AtomicReplace(path, old));
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    std::vector<std::string> told;
    filedata::SetWriteFailureNotifier([&](const std::string& text) { told.push_back(text); });
    {
        PrefsFile prefs(dir);
        prefs.SetString(prefs_keys::kLastUser, "Bo");
        EXPECT_EQ(prefs.Save(), 0);
        EXPECT_TRUE(prefs.IsChanged());
    }
    EXPECT_EQ(Bytes(path), old);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("read-only"), std::string::npos) << told[0];

    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    {
        PrefsFile prefs(dir);
        prefs.SetString(prefs_keys::kLastUser, "Bo");
    }
    filedata::SetWriteFailureNotifier(nullptr);
    EXPECT_EQ(told.size(), 1u);
    EXPECT_EQ(Bytes(path), "[prefs]\r\nlastuser Bo\r\n");
}
