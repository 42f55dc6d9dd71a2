#pragma once
// What the Compare Data Sets view (CompareWindow) asks of the page that owns
// it, beyond the parts it is built with: the control states it keeps, the
// page entry, the window size, and the compare window, itself such a page,
// that a main window opens and a compare window hands its names back to.
// GraphPageHosts answers for every page. GUI thread only.
class CompareWindow;

class CompareHost {
public:
    virtual ~CompareHost() = default;

    virtual bool SavePrefs() = 0;
    // The run controls as they stand, kept before a compare hides them and
    // brought back after.

    virtual bool IsCompareWindow() const = 0;
    virtual void SetCompareMode(bool on) = 0;
    // The next show of the window runs no page entry.
    virtual void SetIgnoreNextShow(bool on) = 0;
    // The page's fonts and its page entry, at once (not from the event loop).
    virtual void EnterPage() = 0;
    // The window's size preset; 0 (the large one) before the window has one.
    virtual int WindowSizeIndex() = 0;
    virtual void SetWindowSize(int index) = 0;

    // A new compare window in place of this main window's old one (which
    // goes first), not shown yet: its compare view.
    virtual CompareWindow& OpenPartnerWindow() = 0;
    virtual void ClosePartnerWindow() = 0;
    virtual bool HasPartnerWindow() const = 0;
    // A compare window's main window's compare view; null in the main window.
    virtual CompareWindow* MainWindowCompare() = 0;
};
