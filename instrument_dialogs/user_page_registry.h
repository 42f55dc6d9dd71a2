#pragma once
// The USER page as the connection dialog runs it. The page lives in a
// higher folder; app/ registers how to run it. While none is registered the
// connection goes on with the user last saved in prefs.cfg.
#include <functional>
#include <string>

class QWidget;

namespace instrument {

struct UserPageOutcome {
    bool ok = false;        // the page ended with OK
    std::string userName;   // the chosen user
    int value = 0;          // the page's value, copied to the connection dialog
    int nextPage = -1;      // the page it asked for (PageCode), -1 none
};

// Runs the USER page modally over the main window (GUI thread).
using UserPageRunner = std::function<UserPageOutcome(QWidget* mainWindow)>;

// An empty runner unregisters.
void SetUserPageRunner(UserPageRunner runner);
bool HasUserPageRunner();
// The registered page's outcome; without one, OK with prefs.cfg's lastuser
// of [prefs] (empty when there is none) and value 0.
UserPageOutcome RunUserPage(QWidget* mainWindow, const std::string& startDir);
// The outcome without a page: OK with prefs.cfg's lastuser.
UserPageOutcome LastUserOutcome(const std::string& startDir);

}  // namespace instrument
