/*
 * Holds one process-wide callback that runs the user page, and falls back to the last saved user
 * when none is set. A mutex guards each access to the callback.
 */
#include "instrument_dialogs/user_page_registry.h"

#include <mutex>

#include "platform/file_system.h"
#include "shell/prefs_file.h"

namespace instrument {

namespace {

std::mutex g_mutex;
UserPageRunner g_runner;

}  // namespace

void SetUserPageRunner(UserPageRunner runner) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_runner = std::move(runner);
}

bool HasUserPageRunner() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return static_cast<bool>(g_runner);
}

UserPageOutcome RunUserPage(QWidget* mainWindow, const std::string& startDir) {
    UserPageRunner runner;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // Copied so that the page runs without the lock; a runner that calls back into this
        // registry would otherwise deadlock.
        runner = g_runner;
    }
    if (runner) return runner(mainWindow);
    return LastUserOutcome(startDir);
}

UserPageOutcome LastUserOutcome(const std::string& startDir) {
    UserPageOutcome outcome;
    outcome.ok = true;
    PrefsFile prefs(startDir);
    outcome.userName = prefs.GetString(prefs_keys::kLastUser).value_or("");
    return outcome;
}

}  // namespace instrument
