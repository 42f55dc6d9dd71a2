/*
 * Checks the file layer against real files in scratch folders: replacing a file whole or not at
 * all, converting line ends between memory and disk, finding paths whatever their case, and
 * matching wildcards. The replace tests write a first version, attempt a second, then read the
 * file back and count the folder's entries. The lookup tests build their folders through the same
 * functions they check.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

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
    // The forced failure stays set after the call returns, so it is switched off with -1 below
    // before anything else writes a file.
    SetAtomicReplaceFailureForTest(3);
    std::string error;
    EXPECT_FALSE(AtomicReplace(file, "new contents that do not fit", &error));
    SetAtomicReplaceFailureForTest(-1);
    EXPECT_FALSE(error.empty());
    std::string back;
    ASSERT_TRUE(ReadFileBytes(file, back));
    EXPECT_EQ(back, "old contents");
    // One entry is the target itself; a leftover temporary would make it two.
    EXPECT_EQ(ListFolder(dir).size(), 1u);
}

// A replaced file keeps its permission bits; one whose bits deny writing is
// refused and left as it was (the bits decide, also for a superuser).
TEST(AtomicReplace, KeepsTheModeAndRefusesAReadOnlyFile) {
    const std::string dir = Scratch("atomic_modes");
    struct Case {
        mode_t mode;
        bool replaced;
    };
    for (const Case& c : {Case{0644, true}, Case{0600, true}, Case{0664, true}, Case{0444, false}, Case{0400, false}}) {
        SCOPED_TRACE(c.mode);
        // Each pass uses the same file, so it must be writable before "old" is written. On the
        // first pass it may not exist yet, which is why this chmod goes unchecked.
        const std::string file = JoinPath(dir, "settings.cfg");
        ::chmod(file.c_str(), 0644);
        ASSERT_TRUE(AtomicReplace(file, "old"));
        ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
        std::string error;
        EXPECT_EQ(AtomicReplace(file, "new", &error), c.replaced) << error;
        std::string back;
        ASSERT_TRUE(ReadFileBytes(file, back));
        EXPECT_EQ(back, c.replaced ? "new" : "old");
        if (!c.replaced) {
            EXPECT_NE(error.find("read-only"), std::string::npos) << error;
        }
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        // The mask drops the file type bits from st_mode, leaving only those chmod sets.
        EXPECT_EQ(st.st_mode & 07777, c.mode);
        EXPECT_EQ(ListFolder(dir).size(), 1u) << "a temporary was left";
        // Writable again, it is replaced as before.
        ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
        EXPECT_TRUE(AtomicReplace(file, "again"));
        ASSERT_TRUE(ReadFileBytes(file, back));
        EXPECT_EQ(back, "again");
    }
}

TEST(TextFile, LineEndsRoundTripAndEofByteEndsText) {
    EXPECT_EQ(ToDiskText("a\nb\n"), "a\r\nb\r\n");
    // CRLF becomes LF, the lone CR after b stays, and the 0x1A byte ends the text, so "tail" is
    // lost. The hex escape stops at 't' only because that is no hex digit.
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

// Case is ignored and the whole name must match, so "a*b" refuses "abc". A star may stand for
// nothing, as in "r?n*" with "run", and "*.*" also takes names without a dot.
TEST(FileSystem, Wildcards) {
    struct Case { const char* pattern; const char* name; bool match; };
    const Case cases[] = {
        {"*.csv", "run1.CSV", true}, {"*.csv", "run1.csv.bak", false}, {"r?n*", "run", true},
        {"*.*", "noext", true},      {"a*b", "ab", true},               {"a*b", "abc", false},
    };
    for (const Case& c : cases) EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}
