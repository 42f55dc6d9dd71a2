#pragma once
// CPU time of the running process and of each of its threads, for
// benchmarks that must tell where the time goes; the processors it may use.
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct ThreadCpu {
    int tid = 0;
    std::string name;
    int64_t cpuUs = 0;  // user + system, at the kernel's tick resolution
};

// Every live thread of this process.
std::vector<ThreadCpu> ThreadCpuTimes();
// User + system time of the whole process, threads that ended included.
int64_t ProcessCpuUs();
// The calling thread's kernel id.
int CurrentThreadId();
// Names the calling thread (at most 15 characters are kept), so that the
// CPU time per thread tells which worker used it.
void NameCurrentThread(const char* name);
// Processors this process may run on (its affinity, not the machine's
// count); at least 1.
int UsableCpuCount();

}  // namespace platform
