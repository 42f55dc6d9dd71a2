#pragma once
// What the page switcher asks of the main window. The main window's
// adapter implements it; tests give their own.
#include <string>

class PageSwitcherHost {
public:
    virtual ~PageSwitcherHost() = default;

    virtual bool IsQuitting() = 0;
    // Ends the main window's run; called from the event loop, never from
    // inside a page.
    virtual void Quit() = 0;
    // The GRAPH page comes back (shown, reader running, display live).
    virtual void ShowGraphPage() = 0;
    // A page that covers the GRAPH page opens: it hides, its display
    // suspended unless the zero calibration page is up.
    virtual void HideGraphPage() = 0;
    // Page `pageCode` is about to be built / its modal run has ended.
    virtual void OnPageOpening(int pageCode) = 0;
    virtual void OnModalPageEnded(int pageCode) = 0;
    // The prerequisites some pages have.
    virtual bool HasController() = 0;
    virtual bool HasRunHeader() = 0;
    // An error box over the main window.
    virtual void ShowError(const std::string& text) = 0;
    virtual void LogKeyPress(const std::string& text) = 0;
    // PAUSE is released (the display runs on).
    virtual void Unpause() = 0;
    // The scan run's way into SCAN SETUP: it drives home and asks whether
    // the run settings stay, then asks for its page.
    virtual void StartScanSetup() = 0;
    // File | Compare Data Sets of the GRAPH page.
    virtual void CompareDataSets() {}
};
