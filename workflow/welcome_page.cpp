#include "workflow/welcome_page.h"

#include "pages/navigation_table.h"
#include "pages/page_code.h"
#include "shell/log_key_press.h"
#include "shell/nav_buttons.h"

bool WelcomePage::Navigate(int button) {
    const NavRoute* route = FindNavRoute(PAGE_START, button);
    if (!route) return false;
    if (route->logText) LogKeyPress(m_context.startDir, route->logText);
    if (button == CNavButtons::kShutdown) {
        // Through the MODE page, which loads the user's settings; the GRAPH
        // page then runs its own SHUTDOWN.
        RequestGraphActionThroughMode(m_context.pages, CNavButtons::kShutdown);
        return true;
    }
    RequestNavRoute(m_context.pages, *route);
    return true;
}
