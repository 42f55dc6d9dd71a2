#include <gtest/gtest.h>

#include <string>

#include "platform/file_system.h"
#include "platform/text_file.h"
#include "tests/support/scratch_dir.h"

using namespace platform;

namespace {
std::string Scratch(const char* name) { return TestScratchDir(name); }
}  // namespace

TEST(AtomicReplace, FailureKeepsOldFileAndLeavesNoTemporary) {
    std::string dir = Scratch("atomic");
    std::string file = JoinPath(dir, "a.txt");
    ASSERT_TRUE(AtomicReplace(file, "old contents"));
    SetAtomicReplaceFailureForTest(3);
    std::string error;
    EXPECT_FALSE(AtomicReplace(file, "new contents that do not fit", &error));
    SetAtomicReplaceFailureForTest(-1);
    EXPECT_FALSE(error.empty());
    std::string back;
    ASSERT_TRUE(ReadFileBytes(file, back));
    EXPECT_EQ(back, "old contents");
    EXPECT_EQ(ListFolder(dir).size(), 1u);
}

TEST(TextFile, LineEndsRoundTripAndEofByteEndsText) {
    EXPECT_EQ(ToDiskText("a\nb\n"), "a\r\nb\r\n");
    EXPECT_EQ(FromDiskText("a\r\nb\rc\r\n\x1Atail"), "a\nb\rc\n");
}

TEST(FileSystem, CaseInsensitiveLookupAndBackslashes) {
    std::string dir = Scratch("case");
    ASSERT_TRUE(MakeFolders(JoinPath(dir, "Settings/Users")));
    ASSERT_TRUE(AtomicReplace(JoinPath(dir, "Settings/Users/Anna.usr"), "x"));
    EXPECT_TRUE(FileExists(dir + "\\settings\\users\\ANNA.USR"));
    EXPECT_FALSE(FolderExists(JoinPath(dir, "nothing")));
    auto entries = ListFolder(JoinPath(dir, "settings/users"), "*.USR");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "Anna.usr");
}

TEST(FileSystem, Wildcards) {
    struct Case { const char* pattern; const char* name; bool match; };
    const Case cases[] = {
        {"*.csv", "run1.CSV", true}, {"*.csv", "run1.csv.bak", false}, {"r?n*", "run", true},
        {"*.*", "noext", true},      {"a*b", "ab", true},               {"a*b", "abc", false},
    };
    for (const Case& c : cases) EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}
