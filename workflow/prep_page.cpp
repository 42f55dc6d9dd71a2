#include "workflow/prep_page.h"

#include "data/auto_settings.h"
#include "pages/navigation_table.h"
#include "pages/page_code.h"
#include "shell/log_key_press.h"

PrepPage::SpaceAction PrepPage::OnSpace(bool testRunning) const {
    if (m_step != 3) return SpaceAction::kNothing;
    if (testRunning) return SpaceAction::kStopTest;
    // The A-2 choice is not asked here: this page exists for the test.
    if (!m_context.routines || !m_context.routines->Auto().Routine(kRoutinePressureTest))
        return SpaceAction::kNothing;
    return SpaceAction::kStartTest;
}

void PrepPage::GoToLedSetup() {
    LogKeyPress(m_context.startDir, "DATA button clicked on PREP page.\n");
    m_context.pages.RequestPage(PAGE_LED_SETUP);
}

bool PrepPage::Navigate(int button) {
    const NavRoute* route = FindNavRoute(PAGE_PREP, button);
    if (!route) return false;
    if (route->logText) LogKeyPress(m_context.startDir, route->logText);
    // A way through the MODE page leaves it the forward request.
    RequestNavRoute(m_context.pages, *route);
    return true;
}
