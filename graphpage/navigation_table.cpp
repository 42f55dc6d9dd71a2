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
    // MODE: each saves the page first. GRAPH, ZERO, PRE-RUN, POST-RUN and
    // SHUTDOWN go through its GO TO GRAPH; its MODE button does nothing.
    {PAGE_MODE, B::kUser, PAGE_USER, Via::kSwitch, false, "Pressed USER button on MODE page.\n"},
    {PAGE_MODE, B::kRestart, PAGE_USER, Via::kSwitch, false, "Pressed USER button on MODE page.\n"},
    {PAGE_MODE, B::kAuto, PAGE_AUTO, Via::kSwitch, false, "Pressed AUTO button on MODE page.\n"},
    {PAGE_MODE, B::kRinse, PAGE_RINSE, Via::kSwitch, false, "Pressed RINSE button on MODE page.\n"},
    {PAGE_MODE, B::kDrop, PAGE_DROP, Via::kSwitch, false, "Pressed DROP button on MODE page.\n"},
    {PAGE_MODE, B::kRa, PAGE_RA, Via::kSwitch, false, "Pressed RA button on MODE page.\n"},
    {PAGE_MODE, B::kStart, PAGE_START, Via::kSwitch, false, "Pressed START button on MODE page.\n"},
    {PAGE_MODE, B::kScan, PAGE_SCAN_SETUP, Via::kSwitch, false, "Pressed SCAN SETUP page on MODE page.\n"},
    {PAGE_MODE, kIdModeScanSetupButton, PAGE_SCAN_SETUP, Via::kSwitch, false,
     "Pressed SCAN SETUP page on MODE page.\n"},
    {PAGE_MODE, kIdModeCalibrateButton, PAGE_CALIBRATE, Via::kSwitch, false,
     "Pressed CALIBRATE button on MODE page.\n"},
    // LED POWER shares its id with the bar's NEXT, which runs it too.
    {PAGE_MODE, kIdModeLedPowerButton, PAGE_LED_SETUP, Via::kSwitch, false, "Pressed DATA button on MODE page.\n"},
    {PAGE_MODE, B::kLed, PAGE_LED_SETUP, Via::kSwitch, false, "Pressed DATA button on MODE page.\n"},
};

}  // namespace

const std::vector<NavRoute>& NavigationTable() { return kTable; }

const NavRoute* FindNavRoute(int page, int button) {
    for (const NavRoute& route : kTable)
        if (route.page == page && route.button == button) return &route;
    return nullptr;
}
