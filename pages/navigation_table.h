#pragma once
// Navigation as one table: which page each button of each page leads to.
// The buttons are the navigation bar's (CNavButtons ids; RESTART counts as
// USER, as the bar runs it) and a page's own buttons that switch pages. A
// page's navigation action looks its button up here and asks for the page;
// the navigation bar reaches the table through those actions (the bar sits
// in shell/, below this folder).
//
// Only pages the program builds have rows; a page that is added brings its
// rows with it.
#include <vector>

#include "pages/page_code.h"

// The GRAPH page's own Calibrate button (template 102).
constexpr int kIdGraphCalibrateButton = 1024;
// The MODE page's own CALIBRATE, SCAN SETUP and LED POWER buttons (template 135).
constexpr int kIdModeCalibrateButton = 1679;
constexpr int kIdModeScanSetupButton = 1680;
constexpr int kIdModeLedPowerButton = 1;
// The CALIBRATE page's own SKIP, USER, LED POWER, SCAN SETUP and GRAPH buttons (template 181).
constexpr int kIdCalibrateSkipButton = 1244;
constexpr int kIdCalibrateUserButton = 1245;
constexpr int kIdCalibrateLedPowerButton = 1246;
constexpr int kIdCalibrateScanSetupButton = 1247;
constexpr int kIdCalibrateGraphButton = 1248;

struct NavRoute {
    enum class Via {
        kSwitch,   // straight to `next`
        kScanRun,  // the scan run first drives home and asks whether the run
                   // settings stay; `next` is its page when they are taken
                   // afresh from the setup page
    };
    int page;    // PageCode of the page the button is on
    int button;  // control id
    int next;    // PageCode it leads to
    Via via;
    // Leaving the GRAPH page this way releases PAUSE.
    bool resume;
    // The key-press log line, or null.
    const char* logText;
};

const std::vector<NavRoute>& NavigationTable();

// The route of that button on that page; null when the button switches no
// page there.
const NavRoute* FindNavRoute(int page, int button);

// The forward request (PageForwardRequest) of a navigation-bar button whose
// route leads to the MODE page although the button names a page further on
// (LED, SCAN, GRAPH, AUTO, ZERO, PRE-RUN, POST-RUN); -1 for other buttons.
int ForwardRequestOf(int button);

class PageSwitching;
// Asks for the route's page. A route to the MODE page for a button that
// names a page further on sets that page's forward request too: the MODE
// page, once shown, saves the user's settings, loads them into the run and
// jumps on.
void RequestNavRoute(PageSwitching& pages, const NavRoute& route);
// Pages that may not jump straight to the GRAPH page's action `button`
// (SHUTDOWN): the MODE page with the GRAPH forward request, then the action
// once the GRAPH page is up.
void RequestGraphActionThroughMode(PageSwitching& pages, int button);
