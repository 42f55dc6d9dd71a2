/*
 * Holds the page changes that buttons on the GRAPH and USER pages lead to, as constant rows, and
 * looks them up. A row pairs a page and button with a target page, the way to get there, a flag
 * for releasing PAUSE and a log text. FindNavRoute scans the same table that NavigationTable hands
 * out whole, so both agree. Nothing here switches a page; that is left to the caller.
 */
#include "graphpage/navigation_table.h"

#include "shell/nav_buttons.h"

namespace {

using B = CNavButtons;
using Via = NavRoute::Via;

// Page and button together form the key, and the first match wins, so a second row with the same
// pair would never be found. The log text may be null, as for ZERO on GRAPH, so test it before
// use. On USER, several buttons share the MODE page as target and the same text; only the row's
// button still tells them apart.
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
    // USER: LED, SCAN, GRAPH, AUTO, ZERO, PRE-RUN and POST-RUN lead through
    // the MODE page, which jumps on to them.
    {PAGE_USER, B::kMode, PAGE_MODE, Via::kSwitch, false, "MODE button pressed on INTRO page.\n"},
    {PAGE_USER, B::kLed, PAGE_MODE, Via::kSwitch, false, "MODE button pressed on INTRO page.\n"},
    {PAGE_USER, B::kScan, PAGE_MODE, Via::kSwitch, false, "MODE button pressed on INTRO page.\n"},
    {PAGE_USER, B::kGraph, PAGE_MODE, Via::kSwitch, false, "MODE button pressed on INTRO page.\n"},
    {PAGE_USER, B::kAuto, PAGE_MODE, Via::kSwitch, false, "MODE button pressed on INTRO page.\n"},
    {PAGE_USER, B::kZero, PAGE_MODE, Via::kSwitch, false, "MODE button pressed on INTRO page.\n"},
    {PAGE_USER, B::kPreRun, PAGE_MODE, Via::kSwitch, false, "MODE button pressed on INTRO page.\n"},
    {PAGE_USER, B::kPostRun, PAGE_MODE, Via::kSwitch, false, "MODE button pressed on INTRO page.\n"},
    {PAGE_USER, B::kStart, PAGE_START, Via::kSwitch, false, "START button pressed on INTRO page.\n"},
    {PAGE_USER, B::kRinse, PAGE_RINSE, Via::kSwitch, false, "RINSE button pressed on INTRO page.\n"},
    {PAGE_USER, B::kDrop, PAGE_DROP, Via::kSwitch, false, "DROP button pressed on INTRO page.\n"},
    {PAGE_USER, B::kRa, PAGE_RA, Via::kSwitch, false, "RA button pressed on INTRO page.\n"},
    {PAGE_USER, B::kShutdown, PAGE_SHUTDOWN, Via::kSwitch, false, "SHUTDOWN button pressed on INTRO page.\n"},
};

}  // namespace

// Built during static initialisation, so code that runs before main in another source file must
// not rely on it being filled.
const std::vector<NavRoute>& NavigationTable() { return kTable; }

// The returned pointer refers into the constant table and stays valid while the program runs;
// callers must not free it.
const NavRoute* FindNavRoute(int page, int button) {
    for (const NavRoute& route : kTable)
        if (route.page == page && route.button == button) return &route;
    // Null means the pair has no row, which callers must check before reading a target.
    return nullptr;
}
