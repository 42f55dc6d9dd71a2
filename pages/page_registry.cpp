/*
 * Keeps one factory per page code in a fixed table; a mutex guards registering, clearing and
 * lookup, and codes outside the table are ignored or find nothing.
 */
#include "pages/page_registry.h"

#include <array>
#include <mutex>

namespace {
std::mutex g_mutex;
std::array<PageFactory, kPageCodeCount> g_pages;
}  // namespace

const char* PageName(int pageCode) {
    // Indexed by page code, so the order must follow the PageCode values. Three codes share SCAN
    // SETUP: a name does not identify its page.
    static const char* const names[kPageCodeCount] = {
        "MODE", "LED Setup", "CALIBRATE", "SCAN SETUP", "GRAPH", "SCAN SETUP", "SCAN SETUP",
        "USER", "PREP", "AUTO", "START", "RINSE", "DROP", "RA", "PRE-RUN", "POST-RUN", "INITIAL PREP",
        "SHUTDOWN", "ZERO", "STERILIZE"};
    return pageCode >= 0 && pageCode < kPageCodeCount ? names[pageCode] : "?";
}

void RegisterPage(int pageCode, PageFactory factory) {
    if (pageCode < 0 || pageCode >= kPageCodeCount) return;
    std::lock_guard<std::mutex> lock(g_mutex);
    g_pages[static_cast<size_t>(pageCode)] = std::move(factory);
}

void UnregisterPage(int pageCode) { RegisterPage(pageCode, PageFactory{}); }

void ClearPageRegistry() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_pages.fill(PageFactory{});
}

PageFactory FindPage(int pageCode) {
    if (pageCode < 0 || pageCode >= kPageCodeCount) return {};
    std::lock_guard<std::mutex> lock(g_mutex);
    // Copied under the lock, so the caller can run create after the mutex is released.
    return g_pages[static_cast<size_t>(pageCode)];
}
