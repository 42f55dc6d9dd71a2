/*
 * Asks whether to exit, and answers yes without asking once the closing flag is set; the flag is
 * atomic, so threads can share it.
 */
#include "shell/confirm_exit.h"

#include <atomic>

#include "shell/app_main_window.h"
#include "shell/big_message_box.h"

namespace {
std::atomic<bool> g_closingOnSignal{false};
}  // namespace

bool ConfirmExit() {
    if (IsClosingOnSignal()) return true;
    AppMainWindow* main = GetAppMainWindow();
    return BigMessageBox("Exit?", "Are you sure you wish to exit?", MB_YESNO, main ? main->Window() : nullptr, 0) ==
           6;
}

void SetClosingOnSignal(bool on) { g_closingOnSignal = on; }
bool IsClosingOnSignal() { return g_closingOnSignal.load(); }
