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
    // SCAN SETUP: MODE leaves unsaved; GRAPH and the run pages go through
    // the GRAPH page's hand-over; the others save quietly first.
    {PAGE_SCAN_SETUP, B::kMode, PAGE_MODE, Via::kSwitch, false, "Clicked USER button on SCAN SETUP page.\n"},
    {PAGE_SCAN_SETUP, B::kUser, PAGE_USER, Via::kSwitch, false, "USER button clicked on SCAN SETUP page.\n"},
    {PAGE_SCAN_SETUP, B::kRestart, PAGE_USER, Via::kSwitch, false, "USER button clicked on SCAN SETUP page.\n"},
    {PAGE_SCAN_SETUP, B::kAuto, PAGE_AUTO, Via::kSwitch, false, "AUTO button clicked on SCAN SETUP page.\n"},
    {PAGE_SCAN_SETUP, B::kLed, PAGE_LED_SETUP, Via::kSwitch, false, "LED POWER button clicked on SCAN SETUP page.\n"},
    {PAGE_SCAN_SETUP, B::kStart, PAGE_START, Via::kSwitch, false, "START button clicked on SCAN SETUP page.\n"},
    {PAGE_SCAN_SETUP, B::kRinse, PAGE_RINSE, Via::kSwitch, false, "RINSE button clicked on SCAN SETUP page.\n"},
    {PAGE_SCAN_SETUP, B::kDrop, PAGE_DROP, Via::kSwitch, false, "DROP button clicked on SCAN SETUP page.\n"},
    {PAGE_SCAN_SETUP, B::kRa, PAGE_RA, Via::kSwitch, false, "RA button clicked on SCAN SETUP page.\n"},
    {PAGE_SCAN_SETUP, B::kZero, PAGE_ZERO, Via::kSwitch, false, nullptr},
    {PAGE_SCAN_SETUP, B::kGraph, PAGE_GRAPH, Via::kSwitch, false, nullptr},
    {PAGE_SCAN_SETUP, B::kNext, PAGE_PRE_RUN, Via::kSwitch, false, nullptr},
    {PAGE_SCAN_SETUP, B::kPreRun, PAGE_PRE_RUN, Via::kSwitch, false, nullptr},
    {PAGE_SCAN_SETUP, B::kPostRun, PAGE_POST_RUN, Via::kSwitch, false, nullptr},
    {PAGE_SCAN_SETUP, B::kShutdown, PAGE_SHUTDOWN, Via::kSwitch, false, nullptr},
};

}  // namespace

const std::vector<NavRoute>& NavigationTable() { return kTable; }

const NavRoute* FindNavRoute(int page, int button) {
    for (const NavRoute& route : kTable)
        if (route.page == page && route.button == button) return &route;
    return nullptr;
}
