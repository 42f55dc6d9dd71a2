/*
 * Holds the registered main window in an atomic pointer without owning it, and falls back to the
 * current folder while none is registered.
 */
#include "shell/app_main_window.h"

#include <atomic>

#include "platform/file_system.h"

namespace {
std::atomic<AppMainWindow*> g_mainWindow{nullptr};
}

AppMainWindow* GetAppMainWindow() { return g_mainWindow.load(); }

void SetAppMainWindow(AppMainWindow* window) { g_mainWindow.store(window); }

std::string AppStartDir() {
    if (AppMainWindow* window = GetAppMainWindow()) return window->StartDir();
    return platform::CurrentFolder();
}
