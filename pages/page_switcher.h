#pragma once
// The page switcher: which full-screen page is up. Pages are built from the
// page registry over the page context, run modally or shown modelessly.
//
// Switching is queued: a page asks for the next page and returns; the switch
// runs from the event loop, so no page is deleted while one of its handlers
// runs (old pages go with deleteLater). A modal page that asks for another
// ends first and its end takes the switch, so modal pages never nest. No
// page comes while a message box is open: the switch waits for its answer.
// GUI thread only.
#include <array>
#include <memory>
#include <string>

#include "pages/page_code.h"
#include "pages/page_context.h"
#include "pages/page_switcher_host.h"
#include "platform/gui_post.h"

class QDialog;

class PageSwitcher : public PageSwitching {
public:
    // Nesting depth of modal pages after which the switcher returns to the
    // GRAPH page instead of opening yet another page.
    static constexpr int kMaxPageNesting = 32;

    // poster: the main window's, so nothing queued runs after it has gone.
    PageSwitcher(PageSwitcherHost& host, platform::GuiPoster poster);
    ~PageSwitcher() override;
    PageSwitcher(const PageSwitcher&) = delete;
    PageSwitcher& operator=(const PageSwitcher&) = delete;

    // The context the pages are built over; set before the first switch.
    void SetPageContext(PageContext* context) { m_context = context; }

    // PageSwitching: the next page is pageCode, switch queued.
    void RequestPage(int pageCode) override;
    void SetForwardRequest(int request) override;
    int TakeForwardRequest() override;
    void RequestGraphPage(int button) override;
    void SetGraphFollowUp(int button) override { m_pendingFollowUp = button; }
    // After the queued switch to the GRAPH page.
    void RequestCompareDataSets() override;
    void SetNextPage(int pageCode) { m_nextPage = pageCode; }
    int NextPage() const { return m_nextPage; }
    // Queues a switch to the next page; one at a time.
    void ShowNextPage();
    // A button of a page: the navigation table's route (logged, PAUSE
    // released where it says). False when the button switches no page.
    bool Navigate(int fromPage, int button);

    // A page over the GRAPH page, which stays up: modeless, kept while it
    // exists (false without a factory); or modal, built afresh.
    bool ShowOverGraphPage(int pageCode);
    void RunOverGraphPage(int pageCode);

    // The page object currently kept for a PageCode (null when none).
    QDialog* PageObject(int pageCode) const;
    // The page's object goes once control is back in the event loop.
    void RetirePage(int pageCode);
    // The modal page running (if any) ends with Cancel.
    void EndRunningModalPage();
    // Deletes every page now (the main window's teardown).
    void ClosePages();
    // A switch is queued or a modal page runs.
    bool SwitchPending() const { return m_switchQueued || m_runningModal; }
    // Deepest modal page nesting seen.
    int MaxPageNesting() const { return m_maxPageNesting; }

private:
    void RunQueuedSwitch();
    void SwitchPage();
    void ReturnToGraphPage(const std::string& message);
    // Runs the page modally; true when it asked for another page meanwhile.
    bool RunModalPage(QDialog& page);

    PageSwitcherHost& m_host;
    platform::GuiPoster m_poster;
    PageContext* m_context = nullptr;
    std::array<std::unique_ptr<QDialog>, kPageCodeCount> m_pages;
    int m_nextPage = PAGE_MODE;
    int m_pageNesting = 0;
    int m_maxPageNesting = 0;
    std::array<bool, kForwardRequestCount> m_forwardRequests{};
    int m_graphFollowUp = 0;  // a GRAPH page button to run once the page is up
    int m_pendingFollowUp = 0;  // the same, once a forward brings the page up
    bool m_switchQueued = false;
    bool m_switchAfterModal = false;
    QDialog* m_runningModal = nullptr;
};
