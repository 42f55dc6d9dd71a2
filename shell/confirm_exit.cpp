#include "shell/confirm_exit.h"

#include "shell/app_main_window.h"
#include "shell/big_message_box.h"

bool ConfirmExit() {
    AppMainWindow* main = GetAppMainWindow();
    return BigMessageBox("Exit?", "Are you sure you wish to exit?", MB_YESNO, main ? main->Window() : nullptr, 0) ==
           6;
}
