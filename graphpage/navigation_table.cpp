#include "graphpage/navigation_table.h"

#include "shell/nav_buttons.h"

namespace {

using B = CNavButtons;
using Via = NavRoute::Via;

const std::vector<NavRoute> kTable = {
    // GRAPH: the bar's workflow buttons release PAUSE; LED and MODE keep it.
    {PAGE_GRAPH, B::kUser, PAGE_USER, Via::kSwitch, true, "USER button clicked on GRAPH page.\n"},
    {PAGE_GRAPH, B::kRestart, PAGE_USER, Via::kSwitch, true, "USER button clicked on GRAPH page.\n"},
    {PAGE_GRAPH, B::kStart, PAGE_START, Via::kSwitch, true, "START button clicked on GRAPH page.\n"},
    {PAGE_GRAPH, B::kRinse, PAGE_RINSE, Via::kSwitch, true, "RINSE button clicked on GRAPH page.\n"},
    {PAGE_GRAPH, B::kDrop, PAGE_DROP, Via::kSwitch, true, "DROP button clicked on GRAPH page.\n"},
    {PAGE_GRAPH, B::kRa, PAGE_RA, Via::kSwitch, true, "RA button clicked on GRAPH page.\n"},
    {PAGE_GRAPH, B::kAuto, PAGE_AUTO, Via::kSwitch, true, "AUTO button clicked on GRAPH page.\n"},
    {PAGE_GRAPH, B::kPreRun, PAGE_PRE_RUN, Via::kSwitch, true, "PRE RUN button clicked on GRAPH page.\n"},
    {PAGE_GRAPH, B::kPostRun, PAGE_POST_RUN, Via::kSwitch, true, "POST RUN button clicked on GRAPH page.\n"},
    {PAGE_GRAPH, B::kShutdown, PAGE_SHUTDOWN, Via::kSwitch, true, "SHUTDOWN button clicked on GRAPH page.\n"},
    {PAGE_GRAPH, B::kMode, PAGE_MODE, Via::kSwitch, false, "GO TO USER Page button clicked on GRAPH page.\n"},
    {PAGE_GRAPH, B::kLed, PAGE_LED_SETUP, Via::kSwitch, false, "GO TO LED Page button clicked on GRAPH page.\n"},
    {PAGE_GRAPH, B::kScan, PAGE_SCAN_SETUP_FROM_GRAPH, Via::kScanRun, false,
     "GO TO SCAN SETUP button clicked on GRAPH page.\n"},
    {PAGE_GRAPH, B::kZero, PAGE_ZERO, Via::kSwitch, false, nullptr},
    {PAGE_GRAPH, kIdGraphCalibrateButton, PAGE_CALIBRATE, Via::kSwitch, false,
     "Calibrate button clicked on GRAPH page.\n"},
    // ZERO: the bar logs its presses itself. NEXT leads on as SCAN does,
    // SAVE SETTINGS as GRAPH, RESTART as USER.
    {PAGE_ZERO, B::kMode, PAGE_MODE, Via::kSwitch, false, nullptr},
    {PAGE_ZERO, B::kLed, PAGE_LED_SETUP, Via::kSwitch, false, nullptr},
    {PAGE_ZERO, B::kScan, PAGE_SCAN_SETUP, Via::kSwitch, false, nullptr},
    {PAGE_ZERO, B::kGraph, PAGE_GRAPH, Via::kSwitch, false, nullptr},
    {PAGE_ZERO, B::kUser, PAGE_USER, Via::kSwitch, false, nullptr},
    {PAGE_ZERO, B::kAuto, PAGE_AUTO, Via::kSwitch, false, nullptr},
    {PAGE_ZERO, B::kStart, PAGE_START, Via::kSwitch, false, nullptr},
    {PAGE_ZERO, B::kRinse, PAGE_RINSE, Via::kSwitch, false, nullptr},
    {PAGE_ZERO, B::kDrop, PAGE_DROP, Via::kSwitch, false, nullptr},
    {PAGE_ZERO, B::kRa, PAGE_RA, Via::kSwitch, false, nullptr},
    {PAGE_ZERO, B::kPreRun, PAGE_PRE_RUN, Via::kSwitch, false, nullptr},
    {PAGE_ZERO, B::kPostRun, PAGE_POST_RUN, Via::kSwitch, false, nullptr},
    {PAGE_ZERO, B::kShutdown, PAGE_SHUTDOWN, Via::kSwitch, false, nullptr},
};

}  // namespace

const std::vector<NavRoute>& NavigationTable() { return kTable; }

const NavRoute* FindNavRoute(int page, int button) {
    for (const NavRoute& route : kTable)
        if (route.page == page && route.button == button) return &route;
    return nullptr;
}
