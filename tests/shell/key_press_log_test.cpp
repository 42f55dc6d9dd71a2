/*
 * Compares, byte for byte, what LogKeyPress and DebugFile leave on disk. A fixed clock gives each
 * entry the same stamp, so whole files can be checked as strings. Entries add up in one file, so
 * the expected bytes depend on the order of the calls, and each test takes a scratch folder of its
 * own.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/clock.h"
#include "platform/file_system.h"
#include "tests/shell/scratch_dir.h"
#include "platform/text_file.h"
#include "shell/debug_file.h"
#include "shell/log_key_press.h"

using platform::JoinPath;

namespace {
// Holds the clock at one moment for the length of a test; the destructor passes an empty function
// so that the fixed time does not outlive it.
struct FixedClock {
    FixedClock() {
        platform::SetTestClock([] {
            platform::LocalTime t;
            t.year = 2026;
            t.month = 3;
            t.day = 5;
            t.hour = 9;
            t.minute = 4;
            t.second = 7;
            return t;
        });
    }
    ~FixedClock() { platform::SetTestClock({}); }
};
}  // namespace

TEST(KeyPressLog, EntriesAreStampedAndWrittenAsGiven) {
    FixedClock clock;
    std::string dir = ShellScratchDir("keylog_entries");
    const std::string before = platform::CurrentFolder();
    LogKeyPress(dir, "ZERO button clicked on GRAPH page.\n");
    // The printf marks must come out unexpanded. Each LF is written as CR LF, so the CR already in
    // the text leads to CR CR LF.
    LogKeyPress(dir, "Chose to open file: %s %d 100%\r\n");
    // No line end is added, so the next stamp follows on the same line.
    LogKeyPress(dir, "no line end");
    LogKeyPress(dir, "next\n");
    EXPECT_EQ(platform::CurrentFolder(), before);  // the log never moves the current folder
    std::string bytes;
    ASSERT_TRUE(platform::ReadFileBytes(JoinPath(dir, "pressKeyLog.txt"), bytes));
    EXPECT_EQ(bytes,
              "2026-03-05   09:04:07\r\nZERO button clicked on GRAPH page.\r\n"
              "2026-03-05   09:04:07\r\nChose to open file: %s %d 100%\r\r\n"
              "2026-03-05   09:04:07\r\nno line end2026-03-05   09:04:07\r\nnext\r\n");

    // A deleted log is created again by the next entry.
    ASSERT_TRUE(platform::RemoveFile(JoinPath(dir, "pressKeyLog.txt")));
    LogKeyPress(dir, "x\n");
    ASSERT_TRUE(platform::ReadFileBytes(JoinPath(dir, "pressKeyLog.txt"), bytes));
    EXPECT_EQ(bytes, "2026-03-05   09:04:07\r\nx\r\n");
}

TEST(KeyPressLog, DebugFileTakesRelativeNamesInItsFolderAndDropsUnwritableEntries) {
    FixedClock clock;
    std::string dir = ShellScratchDir("keylog_relative");
    {
        // The inner scope ends the DebugFile before its file is read back.
        DebugFile file("test_output.txt", dir);
        file.Write("line\n");
    }
    std::string bytes;
    ASSERT_TRUE(platform::ReadFileBytes(JoinPath(dir, "test_output.txt"), bytes));
    EXPECT_EQ(bytes, "2026-03-05   09:04:07\r\nline\r\n");

    DebugFile nowhere(JoinPath(dir, "no_such_folder/log.txt"));
    nowhere.Write("lost\n");  // no crash, nothing created
    EXPECT_FALSE(platform::FolderExists(JoinPath(dir, "no_such_folder")));
}
