/*
 * Keeps one process-wide loader function behind a mutex and runs it on request to produce the
 * default calibration solution.
 */
#include "instrument/default_calibration.h"

#include <mutex>

namespace instrument {

namespace {
std::mutex g_mutex;
DefaultSolutionLoader g_loader;
}  // namespace

void SetDefaultSolutionLoader(DefaultSolutionLoader loader) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_loader = std::move(loader);
}

std::optional<CalSolution> CreateDefaultCalSolution() {
    // The loader runs from a copy with the lock released, so it may take long or call
    // SetDefaultSolutionLoader itself without a deadlock.
    DefaultSolutionLoader loader;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        loader = g_loader;
    }
    if (!loader) return std::nullopt;
    return loader();
}

}  // namespace instrument
