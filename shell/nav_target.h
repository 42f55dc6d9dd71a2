#pragma once
// The navigation actions a page carries out for the buttons of its
// navigation bar. Every full-screen page is one (FSDialog derives from it)
// and overrides the actions its buttons lead to; the others do nothing.
// Pages that share another page's actions (the PREP page, and LED on the
// PRE-RUN and POST-RUN pages) forward to them in their overrides.
class NavTarget {
public:
    virtual ~NavTarget() = default;

    virtual void OnNavUser() {}
    virtual void OnNavMode() {}
    virtual void OnNavLed() {}
    virtual void OnNavAuto() {}
    virtual void OnNavScan() {}
    virtual void OnNavGraph() {}
    virtual void OnNavStart() {}
    virtual void OnNavRinse() {}
    virtual void OnNavDrop() {}
    virtual void OnNavRa() {}
    virtual void OnNavPreRun() {}
    virtual void OnNavPostRun() {}
    virtual void OnNavZero() {}
    virtual void OnNavShutdown() {}
    virtual void OnNavSaveSettings() {}
    // INITIAL PREP page: NEXT and SKIP.
    virtual void OnNavNext() {}
    virtual void OnBnClickedSkip() {}
    // GRAPH page: LED, MODE, SCAN and ZERO.
    virtual void OnBnClickedGoToLedPage() {}
    virtual void OnBnClickedGoToUserPage() {}
    virtual void OnBnClickedGoToScanSetup() {}
    virtual void OpenZeroCalibration() {}
    // SCAN SETUP page: GRAPH.
    virtual void GoToGraph() {}
    // POST-RUN page: SHUTDOWN.
    virtual void OnBnClickedLastRunYes() {}
};
