/*
 * Reads CPU use from two kernel sources: the stat files under /proc/self/task give one figure per
 * thread, and getrusage gives the process total. The calls share no state, so each result is a
 * fresh snapshot. The thread figures are whole clock ticks and leave out ended threads, so their
 * sum need not equal the process total.
 */
#include "platform/thread_cpu.h"

#include <dirent.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/text_file.h"

namespace platform {

namespace {

int64_t TimevalUs(const timeval& t) { return static_cast<int64_t>(t.tv_sec) * 1000000 + t.tv_usec; }

}  // namespace

std::vector<ThreadCpu> ThreadCpuTimes() {
    std::vector<ThreadCpu> threads;
    DIR* dir = opendir("/proc/self/task");
    if (!dir) return threads;
    const long ticks = sysconf(_SC_CLK_TCK);
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
        std::string text;
        // A thread may end between the listing and this read; its file is then gone and the thread
        // is left out.
        if (!ReadTextFile(std::string("/proc/self/task/") + entry->d_name + "/stat", text)) continue;
        // pid (name) state ... : the name may hold spaces, the fields follow its last ')'.
        const size_t open = text.find('(');
        const size_t close = text.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close < open) continue;
        ThreadCpu t;
        t.tid = std::atoi(entry->d_name);
        t.name = text.substr(open + 1, close - open - 1);
        unsigned long long utime = 0, stime = 0;
        // After ')': state(3) ppid pgrp session tty tpgid flags minflt cminflt majflt cmajflt utime(14) stime(15)
        if (std::sscanf(text.c_str() + close + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime,
                        &stime) != 2)
            continue;
        // Ticks become microseconds, multiplying first so that fractions of a second survive: 150
        // user and 57 system ticks at 100 per second give 2,070,000.
        t.cpuUs = static_cast<int64_t>((utime + stime) * 1000000ULL / static_cast<unsigned long long>(ticks));
        threads.push_back(t);
    }
    closedir(dir);
    return threads;
}

int64_t ProcessCpuUs() {
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0) return 0;
    return TimevalUs(usage.ru_utime) + TimevalUs(usage.ru_stime);
}

int CurrentThreadId() { return static_cast<int>(syscall(SYS_gettid)); }

int UsableCpuCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // Pid 0 means the calling thread, whose mask is the one counted.
    if (sched_getaffinity(0, sizeof(set), &set) != 0) return 1;
    return CPU_COUNT(&set) > 0 ? CPU_COUNT(&set) : 1;
}

void NameCurrentThread(const char* name) { prctl(PR_SET_NAME, name, 0, 0, 0); }

}  // namespace platform
