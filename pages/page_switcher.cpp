#include "pages/page_switcher.h"

#include <QDialog>
#include <algorithm>
#include <utility>

#include "pages/navigation_table.h"
#include "pages/page_registry.h"
#include "platform/c_locale.h"
#include "platform/modal.h"

PageSwitcher::PageSwitcher(PageSwitcherHost& host, platform::GuiPoster poster)
    : m_host(host), m_poster(std::move(poster)) {}

PageSwitcher::~PageSwitcher() { ClosePages(); }

void PageSwitcher::RequestPage(int pageCode) {
    // The MODE page hands a preset run to SCAN SETUP on its way to the GRAPH
    // page: the follow-up waits for it there too.
    if (pageCode != PAGE_MODE && pageCode != PAGE_GRAPH && pageCode != PAGE_SCAN_SETUP_FROM_GRAPH)
        m_pendingFollowUp = 0;
    m_nextPage = pageCode;
    ShowNextPage();
}

void PageSwitcher::SetForwardRequest(int request) {
    if (request >= 0 && request < kForwardRequestCount) m_forwardRequests[static_cast<size_t>(request)] = true;
}

int PageSwitcher::TakeForwardRequest() {
    for (int request = 0; request < kForwardRequestCount; ++request)
        if (std::exchange(m_forwardRequests[static_cast<size_t>(request)], false)) return request;
    return -1;
}

void PageSwitcher::RequestGraphPage(int button) {
    m_graphFollowUp = button != 0 ? button : std::exchange(m_pendingFollowUp, 0);
    RequestPage(PAGE_GRAPH);
}

void PageSwitcher::RequestCompareDataSets() {
    m_poster.Post([this] { m_host.CompareDataSets(); });
}

void PageSwitcher::ShowNextPage() {
    // Queued: the switch runs from the event loop after the caller (often a
    // page's own handler) has returned, so no page goes while it works.
    if (m_switchQueued) return;
    m_switchQueued = true;
    m_poster.Post([this] { RunQueuedSwitch(); });
}

void PageSwitcher::RunQueuedSwitch() {
    // A page shown now would cover a message box that waits for its answer
    // (nothing keeps the box on top): the switch comes after the answer.
    if (platform::BoxOpen()) {
        platform::WhenNoBoxOpen([poster = m_poster, this] { poster.Post([this] { RunQueuedSwitch(); }); });
        return;
    }
    m_switchQueued = false;
    SwitchPage();
}

bool PageSwitcher::Navigate(int fromPage, int button) {
    const NavRoute* route = FindNavRoute(fromPage, button);
    if (!route) return false;
    if (route->logText) m_host.LogKeyPress(route->logText);
    if (route->resume) m_host.Unpause();
    if (route->via == NavRoute::Via::kScanRun)
        m_host.StartScanSetup();
    else
        RequestPage(route->next);
    return true;
}

QDialog* PageSwitcher::PageObject(int pageCode) const {
    if (pageCode < 0 || pageCode >= kPageCodeCount) return nullptr;
    return m_pages[static_cast<size_t>(pageCode)].get();
}

void PageSwitcher::RetirePage(int pageCode) {
    if (pageCode < 0 || pageCode >= kPageCodeCount) return;
    // Deleted once control is back in the event loop: a page may still be
    // inside one of its handlers (a message box's nested loop) now.
    if (QDialog* page = m_pages[static_cast<size_t>(pageCode)].release()) {
        page->hide();
        page->deleteLater();
    }
}

void PageSwitcher::EndRunningModalPage() {
    if (m_runningModal) m_runningModal->done(platform::kIdCancel);
}

void PageSwitcher::ClosePages() {
    for (auto& page : m_pages) page.reset();
}

void PageSwitcher::ReturnToGraphPage(const std::string& message) {
    if (!message.empty()) m_host.ShowError(message);
    m_nextPage = PAGE_GRAPH;
    m_host.ShowGraphPage();
}

bool PageSwitcher::RunModalPage(QDialog& page) {
    QDialog* outer = m_runningModal;
    ++m_pageNesting;
    m_maxPageNesting = std::max(m_maxPageNesting, m_pageNesting);
    m_runningModal = &page;
    platform::RunModal(page);
    m_runningModal = outer;
    --m_pageNesting;
    return std::exchange(m_switchAfterModal, false);
}

bool PageSwitcher::ShowOverGraphPage(int pageCode) {
    if (pageCode < 0 || pageCode >= kPageCodeCount) return false;
    PageFactory factory = FindPage(pageCode);
    if (!factory.create || !m_context) return false;
    auto& slot = m_pages[static_cast<size_t>(pageCode)];
    if (!slot) slot = factory.create(*m_context, pageCode);
    if (slot) slot->show();
    return true;
}

void PageSwitcher::RunOverGraphPage(int pageCode) {
    if (pageCode < 0 || pageCode >= kPageCodeCount) return;
    RetirePage(pageCode);
    PageFactory factory = FindPage(pageCode);
    if (!factory.create || !m_context) return;
    std::unique_ptr<QDialog> page = factory.create(*m_context, pageCode);
    if (!page) return;
    QDialog& shown = *page;
    m_pages[static_cast<size_t>(pageCode)] = std::move(page);
    // A page it asks for comes once it has ended, not inside it.
    if (RunModalPage(shown)) ShowNextPage();
}

void PageSwitcher::SwitchPage() {
    if (m_runningModal) {
        // A modal page asked for another page: it ends first, and its end
        // takes the switch. Modal pages never nest.
        m_switchAfterModal = true;
        m_runningModal->done(platform::kIdCancel);
        return;
    }
    if (m_host.IsQuitting()) {
        m_poster.Post([this] { m_host.Quit(); });
        return;
    }
    const int code = m_nextPage;
    if (code < 0 || code >= kPageCodeCount) return;
    // The INITIAL PREP steps show one at a time: whichever page comes next,
    // the step on show goes (and with it a pressure test it runs).
    for (int step : {PAGE_RINSE, PAGE_DROP, PAGE_RA}) RetirePage(step);
    if (code == PAGE_GRAPH) {
        m_host.ShowGraphPage();
        // The GRAPH page's own action that was asked for with it, once it is up.
        if (const int button = std::exchange(m_graphFollowUp, 0))
            m_poster.Post([this, button] { Navigate(PAGE_GRAPH, button); });
        return;
    }
    if (m_pageNesting >= kMaxPageNesting) {
        ReturnToGraphPage("Error, too many pages were opened one inside another.");
        return;
    }
    PageFactory factory = FindPage(code);
    if (!factory.create || !m_context) {
        ReturnToGraphPage(platform::CFormat("Error, the %s page is not available.", PageName(code)));
        return;
    }
    const bool needsController = code == PAGE_LED_SETUP || code == PAGE_CALIBRATE || code == PAGE_SCAN_SETUP ||
                                 code == PAGE_SCAN_SETUP_SAME_RUN || code == PAGE_SCAN_SETUP_FROM_GRAPH;
    if (needsController && !m_host.HasController()) {
        ReturnToGraphPage(platform::CFormat("Error, the %s page needs a connected fractionator.", PageName(code)));
        return;
    }
    const bool needsRunHeader = code == PAGE_START || code == PAGE_RINSE || code == PAGE_DROP || code == PAGE_RA ||
                                code == PAGE_INITIAL_PREP;
    if (needsRunHeader && !m_host.HasRunHeader()) {
        ReturnToGraphPage(platform::CFormat("Error, choose a user before opening the %s page.", PageName(code)));
        return;
    }

    // ZERO and STERILIZE sit beside the GRAPH page; every other page covers it.
    m_host.OnPageOpening(code);
    if (code != PAGE_ZERO && code != PAGE_STERILIZE) m_host.HideGraphPage();
    if (code >= PAGE_RINSE && code <= PAGE_SHUTDOWN)
        for (int old : {PAGE_RINSE, PAGE_PRE_RUN, PAGE_POST_RUN}) RetirePage(old);
    RetirePage(code);
    std::unique_ptr<QDialog> page = factory.create(*m_context, code);
    if (!page) {
        ReturnToGraphPage(platform::CFormat("Error, the %s page could not be opened.", PageName(code)));
        return;
    }
    QDialog& shown = *page;
    m_pages[static_cast<size_t>(code)] = std::move(page);
    if (factory.kind == PageFactory::Kind::kModeless) {
        shown.show();
        return;
    }
    const bool asked = RunModalPage(shown);
    m_host.OnModalPageEnded(code);
    // MODE and USER end the chain unless they asked for a page: their own
    // buttons start the next switch.
    if ((code == PAGE_MODE || code == PAGE_USER) && !asked) return;
    if (m_host.IsQuitting()) {
        m_poster.Post([this] { m_host.Quit(); });
        return;
    }
    // A page that left its own code behind would reopen itself for ever.
    if (m_nextPage == code) m_nextPage = PAGE_GRAPH;
    ShowNextPage();
}
