/*
 * Keeps the launch arguments, the start folder and a restart flag for the whole process, and swaps
 * the process image with execv when the flag is set. SetProgramLaunch has to come before
 * ExecRestart for the original command line to be reused. The flag is atomic, while the arguments
 * and folder share one mutex so that they are read as a matching pair.
 */
#include "platform/restart.h"

#include <atomic>
#include <mutex>
#include <unistd.h>

#include "platform/file_system.h"

namespace platform {
namespace {
std::mutex g_mutex;
std::vector<std::string> g_arguments;
std::string g_folder;
std::atomic<bool> g_requested{false};
}  // namespace

void SetProgramLaunch(const std::vector<std::string>& arguments, const std::string& startFolder) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_arguments = arguments;
    g_folder = startFolder;
}

void RequestRestart() { g_requested = true; }
bool RestartRequested() { return g_requested; }
void ClearRestartRequest() { g_requested = false; }

bool ExecRestart() {
    if (!g_requested) return true;
    std::vector<std::string> arguments;
    std::string folder;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        arguments = g_arguments;
        folder = g_folder;
    }
    // With nothing recorded, the new run still gets an argv[0].
    if (arguments.empty()) arguments.push_back(ExecutablePath());
    return ExecProgram(ExecutablePath(), arguments, folder.empty() ? CurrentFolder() : folder);
}

bool ExecProgram(const std::string& program, const std::vector<std::string>& arguments, const std::string& folder) {
    if (program.empty()) return false;
    if (!folder.empty() && ::chdir(folder.c_str()) != 0) return false;
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    // The pointers borrow from the caller's strings, which outlive the execv call; the cast merely
    // fits its parameter type.
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    if (argv.empty()) argv.push_back(const_cast<char*>(program.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    // Reached only when execv failed; a change of folder made above stays in effect.
    return false;
}

}  // namespace platform
