/*
 * Exercises the single-instance lock and the restart-by-exec helpers with real child processes.
 * Children are forked here and reaped through a bounded wait, so one that hangs is killed instead
 * of stalling the run. They report back through files in a scratch folder or through their exit
 * status. The lock tests let several holders compete for one lock file, and the restart tests also
 * cover the calls that fail and return.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/restart.h"
#include "platform/single_instance.h"
#include "platform/text_file.h"
#include "tests/support/scratch_dir.h"

using namespace platform;

namespace {
// Waits for a child with a bound; kills it when it overstays.
int WaitChild(pid_t pid, uint32_t maxMs) {
    uint32_t start = TimeMs();
    int status = 0;
    while (TimeMs() - start < maxMs) {
        // With WNOHANG, waitpid gives 0 while the child still runs, so the loop keeps polling. The
        // raw wait status is returned and needs WIFEXITED and WEXITSTATUS to read it.
        if (::waitpid(pid, &status, WNOHANG) == pid) return status;
        SleepMs(5);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    // WIFEXITED is false for -1, so a caller that checks it also catches the timeout.
    return -1;
}

// Returns the child's pid, or -1 when fork fails. The child never returns from here: it becomes
// the shell or leaves by _exit, which skips the exit handlers and stdio buffers copied from the
// test process.
pid_t Spawn(const std::string& shellCommand) {
    pid_t pid = ::fork();
    if (pid == 0) {
        ::execl("/bin/sh", "sh", "-c", shellCommand.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return pid;
}
}  // namespace

TEST(UiSingleInstance, SecondHolderIsToldAndReleaseFreesTheLock) {
    std::string dir = TestScratchDir("ui_single_instance");
    SingleInstance first, second;
    EXPECT_EQ(first.Acquire("instance.lock", dir), SingleInstance::Result::kFirst);
    EXPECT_TRUE(first.Held());
    EXPECT_EQ(second.Acquire("instance.lock", dir), SingleInstance::Result::kAlreadyHeld);
    EXPECT_FALSE(second.Held());
    first.Release();
    EXPECT_EQ(second.Acquire("instance.lock", dir), SingleInstance::Result::kFirst);

    // A folder that does not exist gives kFailed, which callers can tell apart from a lock held by
    // someone else.
    SingleInstance nowhere;
    EXPECT_EQ(nowhere.Acquire("instance.lock", JoinPath(dir, "missing/folder")), SingleInstance::Result::kFailed);
}

TEST(UiSingleInstance, KilledHolderLeavesNoStaleLock) {
    std::string dir = TestScratchDir("ui_single_instance_crash");
    std::string lock = JoinPath(dir, "instance.lock");
    // Touched by the command flock starts once it has the lock, so its presence proves the lock is
    // taken. The -o option keeps the lock descriptor out of that command, so killing flock alone
    // frees the lock while the sleep may live on.
    std::string ready = JoinPath(dir, "ready");
    // Another process takes the lock and is then killed outright.
    pid_t holder = Spawn("exec flock -xno '" + lock + "' sh -c 'touch \"" + ready + "\"; sleep 5'");
    ASSERT_GT(holder, 0);
    uint32_t start = TimeMs();
    while (!FileExists(ready) && TimeMs() - start < 5000) SleepMs(5);
    ASSERT_TRUE(FileExists(ready));

    SingleInstance me;
    EXPECT_EQ(me.Acquire("instance.lock", dir), SingleInstance::Result::kAlreadyHeld);
    ::kill(holder, SIGKILL);
    WaitChild(holder, 5000);
    // The kernel releases the lock with the holder; allow it a moment.
    SingleInstance::Result result = SingleInstance::Result::kAlreadyHeld;
    start = TimeMs();
    while (result != SingleInstance::Result::kFirst && TimeMs() - start < 5000) {
        result = me.Acquire("instance.lock", dir);
        if (result != SingleInstance::Result::kFirst) SleepMs(20);
    }
    EXPECT_EQ(result, SingleInstance::Result::kFirst);
}

TEST(UiSingleInstance, RuntimeFolderIsWritable) {
    std::string dir = RuntimeFolder();
    EXPECT_TRUE(FolderExists(dir));
    EXPECT_EQ(::access(dir.c_str(), W_OK), 0);
}

TEST(UiRestart, ExecRunsTheProgramWithItsArgumentsInTheFolder) {
    std::string dir = TestScratchDir("ui_restart");
    std::string out = JoinPath(dir, "out.txt");
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The word after the script becomes $0, so "/t" is $1 and "two words" must arrive whole as
        // $2. The output path is relative, so the file lands in dir only if the folder is changed
        // before the exec.
        ExecProgram("/bin/sh", {"sh", "-c", "echo \"$(pwd) $1 $2\" > out.txt", "sh", "/t", "two words"}, dir);
        ::_exit(127);
    }
    int status = WaitChild(pid, 5000);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::string text;
    ASSERT_TRUE(ReadFileBytes(out, text));
    EXPECT_EQ(text, dir + " /t two words\n");

    // Called in the test process itself: a failed exec has to return false and leave the caller
    // running.
    EXPECT_FALSE(ExecProgram(JoinPath(dir, "no-such-program"), {"x"}, dir));
    EXPECT_FALSE(ExecProgram("/bin/sh", {"sh"}, JoinPath(dir, "no-such-folder")));
}

TEST(UiRestart, RequestIsRememberedUntilCleared) {
    ClearRestartRequest();
    EXPECT_FALSE(RestartRequested());
    EXPECT_TRUE(ExecRestart());  // nothing requested: returns at once
    RequestRestart();
    EXPECT_TRUE(RestartRequested());
    ClearRestartRequest();
    EXPECT_FALSE(RestartRequested());
}
