/*
 * Checks the helpers that turn a start folder and a user name into folders and settings files,
 * choose among dated data files, and work on file names, texts, rectangles and setting keys. The
 * tests that touch the disk each take a scratch folder of their own, fill it through Write with
 * exact CR LF bytes, and judge the helpers by their return values and by what Read finds
 * afterwards. Steps inside a test build on each other: later expectations count on files that
 * earlier lines wrote or moved, so reordering them changes what is tested.
 */
#include <gtest/gtest.h>

#include <QRect>
#include <string>

#include "platform/file_system.h"
#include "tests/shell/scratch_dir.h"
#include "platform/text_file.h"
#include "shell/file_utils.h"
#include "shell/filedata.h"
#include "shell/name_check.h"
#include "shell/temp_data_files.h"
#include "shell/user_folders.h"

using platform::JoinPath;

namespace {
// Makes the parent folders first, so a test can name a path such as Users/lab2/settings.txt in a
// fresh scratch folder. ASSERT_TRUE leaves just this function: after a failed write the calling
// test is marked failed but runs on.
void Write(const std::string& path, const std::string& text) {
    platform::MakeFolders(GetFolderPart(path));
    ASSERT_TRUE(platform::AtomicReplace(path, text)) << path;
}

// The result of ReadFileBytes is dropped, so a failed read shows up as a mismatch in the caller's
// comparison.
std::string Read(const std::string& path) {
    std::string bytes;
    platform::ReadFileBytes(path, bytes);
    return bytes;
}
}  // namespace

TEST(UserFolders, SettingsPathMigratesOldLayoutFiles) {
    std::string start = ShellScratchDir("folders_migrate");
    std::string users = JoinPath(start, "Users");
    Write(JoinPath(users, "lab1.txt"), "[user_settings]\r\ncore_user 1\r\n");
    Write(JoinPath(users, "notes.txt"), "shopping list\r\n");
    Write(JoinPath(users, "lab2.txt"), "x\r\n[user_settings]\r\n");
    Write(JoinPath(users, "lab2/settings.txt"), "[user_settings]\r\nkept 1\r\n");

    const std::string before = platform::CurrentFolder();
    std::string path = GetUserSettingsPath(start, "lab3");  // missing: migrates everything first
    EXPECT_EQ(path, JoinPath(users, "lab3/settings.txt"));
    EXPECT_EQ(platform::CurrentFolder(), before);
    EXPECT_EQ(Read(JoinPath(users, "lab1/settings.txt")), "[user_settings]\r\ncore_user 1\r\n");
    EXPECT_FALSE(platform::FileExists(JoinPath(users, "lab1.txt")));
    EXPECT_TRUE(platform::FileExists(JoinPath(users, "notes.txt")));
    // An existing settings file is neither overwritten nor is the old file removed.
    EXPECT_EQ(Read(JoinPath(users, "lab2/settings.txt")), "[user_settings]\r\nkept 1\r\n");
    EXPECT_TRUE(platform::FileExists(JoinPath(users, "lab2.txt")));

    EXPECT_TRUE(IsCoreUser(start, "lab1"));
    // lab2's settings file exists but has no core_user key, and nobody has no file; both count as
    // not a core user.
    EXPECT_FALSE(IsCoreUser(start, "lab2"));
    EXPECT_FALSE(IsCoreUser(start, "nobody"));
}

TEST(UserFolders, CreateFolderAndEmptyFileAndLastUser) {
    std::string start = ShellScratchDir("folders_create");
    EXPECT_TRUE(CreateUserFolder("anna", start));
    EXPECT_TRUE(platform::FolderExists(JoinPath(start, "Users/anna")));
    EXPECT_TRUE(CreateUserFolder("anna", start));  // already there
    std::string path = JoinPath(start, "Users/anna/settings.txt");
    ASSERT_TRUE(CreateEmptyUserFile(path));
    EXPECT_EQ(Read(path), "\r\n\r\n");
    EXPECT_FALSE(HasUserSettingsSection(path));
    {
        // The inner scope destroys the filedata before the file is looked at again, so the new
        // section has to be on disk by then.
        filedata settings(path);
        settings.SetInt("[user_settings]", "core_user", 1);
    }
    EXPECT_TRUE(HasUserSettingsSection(path));
    EXPECT_FALSE(HasUserSettingsSection(JoinPath(start, "none.txt")));

    EXPECT_EQ(GetLastUserFolder(start), "");  // no prefs.cfg
    Write(JoinPath(start, "prefs.cfg"), "[prefs]\r\nlastuser anna\r\n");
    EXPECT_EQ(GetLastUserFolder(start), JoinPath(start, "Users/anna"));
    // A stored name that would lead out of Users gives an empty path, the same answer as a missing
    // prefs.cfg.
    Write(JoinPath(start, "prefs.cfg"), "[prefs]\r\nlastuser ../../etc\r\n");
    EXPECT_EQ(GetLastUserFolder(start), "");
}

TEST(UserFolders, UserNamesThatCannotBeFolders) {
    const std::pair<const char*, bool> cases[] = {
        {"anna", true},      {"Dr. Lee 2", true}, {"", false},      {".", false},       {"..", false},
        {"a/b", false},      {"a\\b", false},     {"../x", false},  {"x:y", false},     {"a*", false},
        {"tab\there", false}, {"trail.", false},  {"trail ", false}, {"q?", false},       {"CON", false},
    };
    for (const auto& [name, ok] : cases) {
        std::string why;
        EXPECT_EQ(CheckTypedName(name, &why, kUserNameWhat), ok) << name;
        EXPECT_EQ(why.empty(), ok) << name;
        EXPECT_EQ(GetUserFolder("/start", name).empty(), !ok) << name;
        EXPECT_EQ(GetUserSettingsPath("/start", name).empty(), !ok) << name;
        // rfind with position 0 tests for a prefix: a refused name must give a message starting at
        // 0, and an accepted one leaves `why` empty, hence npos.
        EXPECT_EQ(why.rfind("Error, the user name \"", 0), ok ? std::string::npos : 0u) << why;
    }
    EXPECT_EQ(GetUserFolder("/start", std::string(101, 'a')), "");
}

TEST(TempDataFiles, NewestByHeaderDateAndTime) {
    std::string start = ShellScratchDir("folders_temp");
    EXPECT_FALSE(TempFolderHasCsvFiles(start));  // no TEMP at all
    EXPECT_EQ(GetNewestTempFilePath(start), "");
    std::string temp = GetTempFolder(start);
    Write(JoinPath(temp, "b.csv"), "Run\r\nDate: 2026-03-05\r\nTime: 09:04:07\r\n1, 2\r\n");
    EXPECT_TRUE(TempFolderHasCsvFiles(start));
    EXPECT_EQ(GetNewestTempFilePath(start), JoinPath(temp, "b.csv"));

    Write(JoinPath(temp, "a.csv"), "Date: 2026-03-05\r\nTime: 10:00:00\r\n");
    Write(JoinPath(temp, "c.csv"), "Date: 2026-03-05\r\nTime: 10:00:00\r\n");  // same time, later by name
    Write(JoinPath(temp, "d.csv"), "no header\r\n");
    Write(JoinPath(temp, "e.csv"), "Date: 2026-02-31\r\nTime: 10:00:00\r\n");  // no such date
    platform::MakeFolders(JoinPath(temp, "folder.csv"));
    // The latest date of all, but without the .csv extension, so it must not win.
    Write(JoinPath(temp, "f.txt"), "Date: 2030-01-01\r\nTime: 10:00:00\r\n");
    EXPECT_EQ(GetNewestTempFilePath(start), JoinPath(temp, "c.csv"));
    EXPECT_EQ(ReadDataFileDateTime(JoinPath(temp, "d.csv")), 0);
    EXPECT_EQ(ReadDataFileDateTime(JoinPath(temp, "e.csv")), 0);
    EXPECT_EQ(ReadDataFileDateTime(JoinPath(temp, "missing.csv")), 0);
    // Oldest first: d and e have no valid date and count as 0, then b at 09:04:07, then c and a at
    // 10:00:00. Equal times keep the order they were passed in, so c stays before a here.
    std::vector<std::string> order = SortByDataFileDateTime(temp, {"c.csv", "a.csv", "d.csv", "b.csv", "e.csv"});
    EXPECT_EQ(order, (std::vector<std::string>{"d.csv", "e.csv", "b.csv", "c.csv", "a.csv"}));
}

TEST(FileUtils, NamesTextsRectsAndRotorKeys) {
    // The cut is at the first dot, not the last.
    EXPECT_EQ(StripExtension("a.b.csv"), "a");
    EXPECT_EQ(StripExtension("plain"), "plain");
    EXPECT_EQ(GetFileNamePart("C:\\x\\y.csv"), "y.csv");
    EXPECT_EQ(GetFileNamePart("/x/y.csv"), "y.csv");
    EXPECT_EQ(GetFileNamePart("y.csv"), "y.csv");
    EXPECT_EQ(GetFolderPart("C:\\x\\y.csv"), "C:\\x");
    EXPECT_EQ(GetFolderPart("y.csv"), "");
    EXPECT_TRUE(TextEquals(nullptr, nullptr));
    EXPECT_TRUE(TextEquals(nullptr, ""));
    EXPECT_FALSE(TextEquals(nullptr, "a"));
    EXPECT_TRUE(TextEquals("ab", "ab"));
    EXPECT_FALSE(TextEquals("ab", "abc"));
    QRect source(10, 20, 100, 50), destination;
    // Each side moves in by 3: 10,20 becomes 13,23 and 100x50 becomes 94x44. A null source, below,
    // leaves the destination as it was.
    ShrinkRect(&source, &destination, 3);
    EXPECT_EQ(destination, QRect(13, 23, 94, 44));
    ShrinkRect(nullptr, &destination, 3);
    EXPECT_EQ(destination, QRect(13, 23, 94, 44));

    std::string start = ShellScratchDir("folders_rotor");
    std::string path = JoinPath(start, "settings.txt");
    Write(path, "[user_settings]\r\ndeadvolume_03_05 1.5\r\ntubing_03_05_02 1\r\ntubing_03_05 2\r\n");
    filedata settings(path);
    // The short key is chosen because the file holds it and lacks deadvolume_03_05_02; passing
    // true gives the long key regardless. With both present (tubing) or neither (speed), the long
    // key is used.
    EXPECT_EQ(MakeRotorSettingKey("deadvolume", "[user_settings]", '_', 3, 5, DetectionMode::kDualUv, settings, false), "deadvolume_03_05");
    EXPECT_EQ(MakeRotorSettingKey("deadvolume", "[user_settings]", '_', 3, 5, DetectionMode::kDualUv, settings, true),
              "deadvolume_03_05_02");
    EXPECT_EQ(MakeRotorSettingKey("tubing", "[user_settings]", '_', 3, 5, DetectionMode::kDualUv, settings, false), "tubing_03_05_02");
    EXPECT_EQ(MakeRotorSettingKey("speed", "[user_settings]", '_', 3, 5, DetectionMode::kDualUv, settings, false), "speed_03_05_02");
    // The line ends count as two bytes each: 17 + 22 + 19 + 16 = 74.
    EXPECT_EQ(GetFileLength(path), 74u);
    EXPECT_EQ(GetFileLength(JoinPath(start, "none")), 0u);
}
