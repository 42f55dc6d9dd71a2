/*
 * Answers which page a button on a given page leads to, and turns that answer into page requests.
 * A page's action takes its row from FindNavRoute and hands it to RequestNavRoute, which queues
 * the switch through PageSwitching. Where the row leads to the MODE page but the button names a
 * page further on, a forward request set beforehand tells the MODE page where to jump next. The
 * GRAPH page's own actions can be reached the same way, with a follow-up button added. The table
 * is constant and is the only data kept here; pending requests live behind PageSwitching.
 */
#include "pages/navigation_table.h"

#include "pages/page_context.h"
#include "shell/nav_buttons.h"

namespace {

using B = CNavButtons;
using Via = NavRoute::Via;

// Rows are filled by position: page, button, next, via, resume, logText, so reordering the
// NavRoute fields would break them. The key is page plus button; the same button may lead
// elsewhere on another page, as kGraph goes to PAGE_MODE from AUTO but to PAGE_GRAPH from ZERO.
// Each kRestart row repeats the kUser row of its page where there is one, so change both together.
// RINSE, DROP, RA and START have rows leading to themselves, which ask for the page again. Log
// texts carry their own line ending and are no key: on USER one text serves eight buttons.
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
    // AUTO: LED, SCAN, GRAPH, ZERO, PRE-RUN and POST-RUN lead through the
    // MODE page, which saves and loads the user's settings and jumps on.
    {PAGE_AUTO, B::kLed, PAGE_MODE, Via::kSwitch, false, "DATA button clicked on AUTO page.\n"},
    {PAGE_AUTO, B::kDrop, PAGE_DROP, Via::kSwitch, false, "DROP button clicked on AUTO page.\n"},
    {PAGE_AUTO, B::kGraph, PAGE_MODE, Via::kSwitch, false, "GRAPH button clicked on AUTO page.\n"},
    {PAGE_AUTO, B::kMode, PAGE_MODE, Via::kSwitch, false, "MODE button clicked on AUTO page.\n"},
    {PAGE_AUTO, B::kPostRun, PAGE_MODE, Via::kSwitch, false, "POST RUN button clicked on AUTO page.\n"},
    {PAGE_AUTO, B::kPreRun, PAGE_MODE, Via::kSwitch, false, "PRE RUN button clicked on AUTO page.\n"},
    {PAGE_AUTO, B::kRa, PAGE_RA, Via::kSwitch, false, "RA button clicked on AUTO page.\n"},
    {PAGE_AUTO, B::kRinse, PAGE_RINSE, Via::kSwitch, false, "RINSE button clicked on AUTO page.\n"},
    {PAGE_AUTO, B::kScan, PAGE_MODE, Via::kSwitch, false, "SS button clicked on AUTO page.\n"},
    {PAGE_AUTO, B::kShutdown, PAGE_SHUTDOWN, Via::kSwitch, false, "SHUTDOWN button clicked on AUTO page.\n"},
    {PAGE_AUTO, B::kStart, PAGE_START, Via::kSwitch, false, "START button clicked on AUTO page.\n"},
    {PAGE_AUTO, B::kUser, PAGE_USER, Via::kSwitch, false, "USER button clicked on AUTO page.\n"},
    {PAGE_AUTO, B::kRestart, PAGE_USER, Via::kSwitch, false, "USER button clicked on AUTO page.\n"},
    {PAGE_AUTO, B::kZero, PAGE_MODE, Via::kSwitch, false, "ZERO button clicked on AUTO page.\n"},
    // INITIAL PREP, its three steps alike; LED, SCAN, GRAPH, PRE-RUN and
    // POST-RUN through the MODE page.
    {PAGE_RINSE, B::kAuto, PAGE_AUTO, Via::kSwitch, false, "AUTO button clicked on initial prep page.\r\n"},
    {PAGE_RINSE, B::kLed, PAGE_MODE, Via::kSwitch, false, "DATA button clicked on initial prep page.\r\n"},
    {PAGE_RINSE, B::kDrop, PAGE_DROP, Via::kSwitch, false, "DROP button clicked on initial prep page.\r\n"},
    {PAGE_RINSE, B::kGraph, PAGE_MODE, Via::kSwitch, false, "GRAPH button clicked on initial prep page.\r\n"},
    {PAGE_RINSE, B::kMode, PAGE_MODE, Via::kSwitch, false, "MODE button clicked on initial prep page.\r\n"},
    {PAGE_RINSE, B::kPostRun, PAGE_MODE, Via::kSwitch, false, "POST RUN button clicked on initial prep page.\r\n"},
    {PAGE_RINSE, B::kPreRun, PAGE_MODE, Via::kSwitch, false, "PRE RUN button clicked on initial prep page.\r\n"},
    {PAGE_RINSE, B::kRa, PAGE_RA, Via::kSwitch, false, "RA button clicked on initial prep page.\r\n"},
    {PAGE_RINSE, B::kRinse, PAGE_RINSE, Via::kSwitch, false, "RINSE button clicked on initial prep page.\r\n"},
    {PAGE_RINSE, B::kScan, PAGE_MODE, Via::kSwitch, false, "SS button clicked on initial prep page.\r\n"},
    {PAGE_RINSE, B::kShutdown, PAGE_SHUTDOWN, Via::kSwitch, false, "GRAPH button clicked on initial prep page.\r\n"},
    {PAGE_RINSE, B::kStart, PAGE_START, Via::kSwitch, false, "START button clicked on initial prep page.\r\n"},
    {PAGE_RINSE, B::kUser, PAGE_USER, Via::kSwitch, false, "USER button clicked on initial prep page.\r\n"},
    {PAGE_RINSE, B::kRestart, PAGE_USER, Via::kSwitch, false, "USER button clicked on initial prep page.\r\n"},
    {PAGE_RINSE, B::kZero, PAGE_ZERO, Via::kSwitch, false, "ZERO button clicked on initial prep page.\r\n"},
    {PAGE_DROP, B::kAuto, PAGE_AUTO, Via::kSwitch, false, "AUTO button clicked on initial prep page.\r\n"},
    {PAGE_DROP, B::kLed, PAGE_MODE, Via::kSwitch, false, "DATA button clicked on initial prep page.\r\n"},
    {PAGE_DROP, B::kDrop, PAGE_DROP, Via::kSwitch, false, "DROP button clicked on initial prep page.\r\n"},
    {PAGE_DROP, B::kGraph, PAGE_MODE, Via::kSwitch, false, "GRAPH button clicked on initial prep page.\r\n"},
    {PAGE_DROP, B::kMode, PAGE_MODE, Via::kSwitch, false, "MODE button clicked on initial prep page.\r\n"},
    {PAGE_DROP, B::kPostRun, PAGE_MODE, Via::kSwitch, false, "POST RUN button clicked on initial prep page.\r\n"},
    {PAGE_DROP, B::kPreRun, PAGE_MODE, Via::kSwitch, false, "PRE RUN button clicked on initial prep page.\r\n"},
    {PAGE_DROP, B::kRa, PAGE_RA, Via::kSwitch, false, "RA button clicked on initial prep page.\r\n"},
    {PAGE_DROP, B::kRinse, PAGE_RINSE, Via::kSwitch, false, "RINSE button clicked on initial prep page.\r\n"},
    {PAGE_DROP, B::kScan, PAGE_MODE, Via::kSwitch, false, "SS button clicked on initial prep page.\r\n"},
    {PAGE_DROP, B::kShutdown, PAGE_SHUTDOWN, Via::kSwitch, false, "GRAPH button clicked on initial prep page.\r\n"},
    {PAGE_DROP, B::kStart, PAGE_START, Via::kSwitch, false, "START button clicked on initial prep page.\r\n"},
    {PAGE_DROP, B::kUser, PAGE_USER, Via::kSwitch, false, "USER button clicked on initial prep page.\r\n"},
    {PAGE_DROP, B::kRestart, PAGE_USER, Via::kSwitch, false, "USER button clicked on initial prep page.\r\n"},
    {PAGE_DROP, B::kZero, PAGE_ZERO, Via::kSwitch, false, "ZERO button clicked on initial prep page.\r\n"},
    {PAGE_RA, B::kAuto, PAGE_AUTO, Via::kSwitch, false, "AUTO button clicked on initial prep page.\r\n"},
    {PAGE_RA, B::kLed, PAGE_MODE, Via::kSwitch, false, "DATA button clicked on initial prep page.\r\n"},
    {PAGE_RA, B::kDrop, PAGE_DROP, Via::kSwitch, false, "DROP button clicked on initial prep page.\r\n"},
    {PAGE_RA, B::kGraph, PAGE_MODE, Via::kSwitch, false, "GRAPH button clicked on initial prep page.\r\n"},
    {PAGE_RA, B::kMode, PAGE_MODE, Via::kSwitch, false, "MODE button clicked on initial prep page.\r\n"},
    {PAGE_RA, B::kPostRun, PAGE_MODE, Via::kSwitch, false, "POST RUN button clicked on initial prep page.\r\n"},
    {PAGE_RA, B::kPreRun, PAGE_MODE, Via::kSwitch, false, "PRE RUN button clicked on initial prep page.\r\n"},
    {PAGE_RA, B::kRa, PAGE_RA, Via::kSwitch, false, "RA button clicked on initial prep page.\r\n"},
    {PAGE_RA, B::kRinse, PAGE_RINSE, Via::kSwitch, false, "RINSE button clicked on initial prep page.\r\n"},
    {PAGE_RA, B::kScan, PAGE_MODE, Via::kSwitch, false, "SS button clicked on initial prep page.\r\n"},
    {PAGE_RA, B::kShutdown, PAGE_SHUTDOWN, Via::kSwitch, false, "GRAPH button clicked on initial prep page.\r\n"},
    {PAGE_RA, B::kStart, PAGE_START, Via::kSwitch, false, "START button clicked on initial prep page.\r\n"},
    {PAGE_RA, B::kUser, PAGE_USER, Via::kSwitch, false, "USER button clicked on initial prep page.\r\n"},
    {PAGE_RA, B::kRestart, PAGE_USER, Via::kSwitch, false, "USER button clicked on initial prep page.\r\n"},
    {PAGE_RA, B::kZero, PAGE_ZERO, Via::kSwitch, false, "ZERO button clicked on initial prep page.\r\n"},
    // INSTRUMENT PREP: its bar's AUTO, GRAPH and SCAN, as the INITIAL PREP
    // steps have them (GRAPH and SCAN through the MODE page).
    {PAGE_PREP, B::kAuto, PAGE_AUTO, Via::kSwitch, false, "AUTO button clicked on initial prep page.\r\n"},
    {PAGE_PREP, B::kGraph, PAGE_MODE, Via::kSwitch, false, "GRAPH button clicked on initial prep page.\r\n"},
    {PAGE_PREP, B::kScan, PAGE_MODE, Via::kSwitch, false, "SS button clicked on initial prep page.\r\n"},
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
    // CALIBRATE: SKIP first gives the session a calibration, then runs SCAN
    // SETUP (with its log line); USER goes through the MODE page.
    {PAGE_CALIBRATE, kIdCalibrateSkipButton, PAGE_SCAN_SETUP, Via::kSwitch, false,
     "Pressed Skip button on CALIBRATE page.\n"},
    {PAGE_CALIBRATE, kIdCalibrateUserButton, PAGE_MODE, Via::kSwitch, false,
     "Clicked USER button on the CALIBRATE page.\n"},
    {PAGE_CALIBRATE, kIdCalibrateLedPowerButton, PAGE_LED_SETUP, Via::kSwitch, false,
     "Clicked LED Setup button on the CALIBRATE page.\n"},
    {PAGE_CALIBRATE, kIdCalibrateScanSetupButton, PAGE_SCAN_SETUP, Via::kSwitch, false,
     "Clicked Scan Setup button on the CALIBRATE page.\n"},
    {PAGE_CALIBRATE, kIdCalibrateGraphButton, PAGE_GRAPH, Via::kSwitch, false,
     "Clicked GRAPH button on the CALIBRATE page.\n"},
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
    // LED Setup (detector): each applies the page's settings first; MODE
    // leaves whatever the apply says. NEXT leads on as ZERO, RESTART as USER.
    {PAGE_LED_SETUP, B::kAuto, PAGE_AUTO, Via::kSwitch, false, "Clicked AUTO button on LED Setup page.\n"},
    {PAGE_LED_SETUP, B::kDrop, PAGE_DROP, Via::kSwitch, false, "Clicked DROP button on LED Setup page.\n"},
    {PAGE_LED_SETUP, B::kRa, PAGE_RA, Via::kSwitch, false, "Clicked RA button on LED Setup page.\n"},
    {PAGE_LED_SETUP, B::kRinse, PAGE_RINSE, Via::kSwitch, false, "Clicked RINSE button on LED Setup page.\n"},
    {PAGE_LED_SETUP, B::kStart, PAGE_START, Via::kSwitch, false, "Clicked START button on LED Setup page.\n"},
    {PAGE_LED_SETUP, B::kUser, PAGE_USER, Via::kSwitch, false, "Clicked USER button on LED Setup page.\n"},
    {PAGE_LED_SETUP, B::kRestart, PAGE_USER, Via::kSwitch, false, "Clicked USER button on LED Setup page.\n"},
    {PAGE_LED_SETUP, B::kScan, PAGE_SCAN_SETUP, Via::kSwitch, false, "Clicked SCAN Setup button on LED Setup page.\n"},
    {PAGE_LED_SETUP, B::kMode, PAGE_MODE, Via::kSwitch, false, "Clicked USER button on LED Setup page.\n"},
    {PAGE_LED_SETUP, B::kGraph, PAGE_GRAPH, Via::kSwitch, false, "Clicked GO TO GRAPH button on LED Setup page.\n"},
    {PAGE_LED_SETUP, B::kPostRun, PAGE_POST_RUN, Via::kSwitch, false, "Clicked POST RUN button on LED Setup page.\n"},
    {PAGE_LED_SETUP, B::kPreRun, PAGE_PRE_RUN, Via::kSwitch, false, "Clicked PRE RUN button on LED Setup page.\n"},
    {PAGE_LED_SETUP, B::kShutdown, PAGE_SHUTDOWN, Via::kSwitch, false, "Clicked SHUTDOWN button on LED Setup page.\n"},
    {PAGE_LED_SETUP, B::kZero, PAGE_ZERO, Via::kSwitch, false, "Clicked ZERO button on LED Setup page.\n"},
    {PAGE_LED_SETUP, B::kNext, PAGE_ZERO, Via::kSwitch, false, "Clicked ZERO button on LED Setup page.\n"},
    // PRE-RUN: NEXT leads on as GRAPH does, RESTART as USER.
    {PAGE_PRE_RUN, B::kAuto, PAGE_AUTO, Via::kSwitch, false, nullptr},
    {PAGE_PRE_RUN, B::kDrop, PAGE_DROP, Via::kSwitch, false, nullptr},
    {PAGE_PRE_RUN, B::kGraph, PAGE_GRAPH, Via::kSwitch, false, "GRAPH button clicked on PRE-RUN  page.\n"},
    // LED through the MODE page, as on the INITIAL PREP steps.
    {PAGE_PRE_RUN, B::kLed, PAGE_MODE, Via::kSwitch, false, "DATA button clicked on initial prep page.\r\n"},
    {PAGE_PRE_RUN, B::kMode, PAGE_MODE, Via::kSwitch, false, nullptr},
    {PAGE_PRE_RUN, B::kPostRun, PAGE_POST_RUN, Via::kSwitch, false, nullptr},
    {PAGE_PRE_RUN, B::kRa, PAGE_RA, Via::kSwitch, false, nullptr},
    {PAGE_PRE_RUN, B::kRinse, PAGE_RINSE, Via::kSwitch, false, nullptr},
    {PAGE_PRE_RUN, B::kScan, PAGE_SCAN_SETUP, Via::kSwitch, false, nullptr},
    {PAGE_PRE_RUN, B::kShutdown, PAGE_SHUTDOWN, Via::kSwitch, false, nullptr},
    {PAGE_PRE_RUN, B::kStart, PAGE_START, Via::kSwitch, false, nullptr},
    {PAGE_PRE_RUN, B::kUser, PAGE_USER, Via::kSwitch, false, nullptr},
    {PAGE_PRE_RUN, B::kRestart, PAGE_USER, Via::kSwitch, false, nullptr},
    {PAGE_PRE_RUN, B::kZero, PAGE_ZERO, Via::kSwitch, false, nullptr},
    // POST-RUN: its SHUTDOWN is the last-run question's YES; RESTART (as
    // USER) leaves the questions unanswered, an unsaved run kept in its temp
    // file until the next START or the program's end closes it.
    {PAGE_POST_RUN, B::kUser, PAGE_USER, Via::kSwitch, false, nullptr},
    {PAGE_POST_RUN, B::kRestart, PAGE_USER, Via::kSwitch, false, nullptr},
    {PAGE_POST_RUN, B::kAuto, PAGE_AUTO, Via::kSwitch, false, nullptr},
    {PAGE_POST_RUN, B::kDrop, PAGE_DROP, Via::kSwitch, false, nullptr},
    {PAGE_POST_RUN, B::kLed, PAGE_MODE, Via::kSwitch, false, "DATA button clicked on initial prep page.\r\n"},
    {PAGE_POST_RUN, B::kPreRun, PAGE_PRE_RUN, Via::kSwitch, false, nullptr},
    {PAGE_POST_RUN, B::kRa, PAGE_RA, Via::kSwitch, false, nullptr},
    {PAGE_POST_RUN, B::kRinse, PAGE_RINSE, Via::kSwitch, false, nullptr},
    {PAGE_POST_RUN, B::kShutdown, PAGE_SHUTDOWN, Via::kSwitch, false, nullptr},
    {PAGE_POST_RUN, B::kStart, PAGE_START, Via::kSwitch, false, nullptr},
    // START: AUTO, PRE-RUN and POST-RUN through the MODE page; NEXT as
    // RINSE; SHUTDOWN through the GRAPH page's own.
    {PAGE_START, B::kAuto, PAGE_MODE, Via::kSwitch, false, nullptr},
    {PAGE_START, B::kDrop, PAGE_DROP, Via::kSwitch, false, nullptr},
    {PAGE_START, B::kPostRun, PAGE_MODE, Via::kSwitch, false, nullptr},
    {PAGE_START, B::kPreRun, PAGE_MODE, Via::kSwitch, false, nullptr},
    {PAGE_START, B::kRa, PAGE_RA, Via::kSwitch, false, nullptr},
    {PAGE_START, B::kRinse, PAGE_RINSE, Via::kSwitch, false, nullptr},
    {PAGE_START, B::kShutdown, PAGE_SHUTDOWN, Via::kSwitch, false, nullptr},
    {PAGE_START, B::kStart, PAGE_START, Via::kSwitch, false, nullptr},
    {PAGE_START, B::kUser, PAGE_USER, Via::kSwitch, false, nullptr},
    {PAGE_START, B::kRestart, PAGE_USER, Via::kSwitch, false, nullptr},
};

}  // namespace

// Hands out the table itself, not a copy, so the rows seen here are the very ones FindNavRoute
// points to. The vector is built while the program's static objects are initialised, and the order
// between source files is not fixed, so another file's static initialiser must not rely on it
// being filled yet.
const std::vector<NavRoute>& NavigationTable() { return kTable; }

// Matches both page and button, since an id alone is ambiguous: kIdModeLedPowerButton is 1 and
// means LED POWER only together with PAGE_MODE. For PAGE_AUTO and B::kGraph the result is the row
// whose next is PAGE_MODE. As PAGE_MODE is 0, a next of 0 is a real destination; only a null
// pointer means there is no route. The returned pointer belongs to the table and must not be
// deleted; it stays valid as long as the table exists, because the constant vector never
// reallocates.
const NavRoute* FindNavRoute(int page, int button) {
    // The loop variable has to be a reference: its address is returned, and a copy would be gone
    // by then, leaving the caller a dangling pointer. The search runs from the top and stops at
    // the first match, so a second row with the same page and button would never be reached.
    for (const NavRoute& route : kTable)
        if (route.page == page && route.button == button) return &route;
    // An ordinary outcome, not an error: PAGE_SCAN_SETUP has no row for B::kScan and
    // PAGE_STERILIZE has no rows at all. Callers must test for null before they pass the route on,
    // since RequestNavRoute takes a reference and has no way to express a missing route.
    return nullptr;
}

// Translates by button alone and doesn't look at the table, so a result of 0 or more doesn't mean
// the route goes through the MODE page. B::kLed gives kForwardLed even for the GRAPH page, whose
// LED row leads straight to PAGE_LED_SETUP; RequestNavRoute checks the destination before it uses
// the answer. A further button that is to travel through the MODE page needs a PageForwardRequest
// value and a case here, besides its row.
int ForwardRequestOf(int button) {
    switch (button) {
    // kForwardLed is 0, a valid request, so callers have to compare the result with 0 or more; a
    // plain truth test would lose LED and would take the -1 of the other buttons for a request.
    case B::kLed: return kForwardLed;
    case B::kScan: return kForwardScan;
    case B::kGraph: return kForwardGraph;
    // Needed for the USER and START pages, whose AUTO rows lead to PAGE_MODE. The other AUTO rows
    // name PAGE_AUTO directly and set no request.
    case B::kAuto: return kForwardAuto;
    // Used by the ZERO rows of the AUTO and USER pages; the INITIAL PREP steps go to PAGE_ZERO
    // without the detour.
    case B::kZero: return kForwardZero;
    case B::kPreRun: return kForwardPreRun;
    case B::kPostRun: return kForwardPostRun;
    // Covers B::kMode, for which the MODE page is itself the destination, as well as buttons such
    // as B::kUser whose pages are reached directly. If a row sends a button to PAGE_MODE without a
    // case above, no forward request is set for it and the press asks for nothing beyond the MODE
    // page.
    default: return -1;
    }
}

// Chains three steps that run later, one after the other. With B::kShutdown as the button,
// kForwardGraph is set, the button is stored as the follow-up and PAGE_MODE is requested; once
// shown, the MODE page takes the forward request and moves on to the GRAPH page, where the
// SHUTDOWN action then runs. The button is neither looked up in the table nor checked here, so the
// caller must pass one that the GRAPH page has an action for.
void RequestGraphActionThroughMode(PageSwitching& pages, int button) {
    // The MODE page takes pending requests in PageForwardRequest order, not in the order they were
    // set. kForwardGraph is 2, so an LED (0) or SCAN (1) request still pending would be taken
    // before it.
    pages.SetForwardRequest(kForwardGraph);
    // The forward request only brings up the GRAPH page; this adds what to do there. Without it
    // the user would end on the GRAPH page with no action run. PageSwitching gives this method an
    // empty default body, so an implementation that doesn't override it makes the jump but drops
    // the action.
    pages.SetGraphFollowUp(button);
    // Must stay PAGE_MODE: a request for a page other than MODE or GRAPH drops the follow-up just
    // stored, and going straight to GRAPH would skip the saving and loading of the user's settings
    // on the MODE page.
    pages.RequestPage(PAGE_MODE);
}

// Uses only page, button and next. The via, resume and logText fields are left to the caller, so
// writing the log line (after a null check), releasing PAUSE and starting the scan run's own
// sequence for a kScanRun route have to happen outside. Passing the GRAPH page's SCAN route here
// would simply ask for PAGE_SCAN_SETUP_FROM_GRAPH.
void RequestNavRoute(PageSwitching& pages, const NavRoute& route) {
    // Only a detour through the MODE page needs a forward request. AUTO's GRAPH row has next
    // PAGE_MODE, so kForwardGraph (2) is set and the MODE page moves on; AUTO's MODE row yields
    // -1, so nothing is set and the user stays there. ZERO's GRAPH row leads to PAGE_GRAPH
    // directly and fails the first test; a request set for it would lie waiting and divert a later
    // visit to the MODE page. A route that starts on the MODE page is left out as well, since that
    // page is the one that serves the requests.
    if (route.next == PAGE_MODE && route.page != PAGE_MODE)
        if (const int forward = ForwardRequestOf(route.button); forward >= 0) pages.SetForwardRequest(forward);
    // Runs for every route, with or without a forward request. The switch is only queued, so the
    // asking page is still in place when this returns and its handler can finish. Should another
    // page be requested before the event loop gets to the switch, the later request wins.
    pages.RequestPage(route.next);
}
