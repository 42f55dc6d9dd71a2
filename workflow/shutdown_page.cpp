/*
 * Maps the end-of-day buttons and close boxes to page requests; without run pages, DONE still
 * changes the page but a close does nothing.
 */
#include "workflow/shutdown_page.h"

#include "pages/page_code.h"

void ShutdownPage::OnDone() {
    m_context.pages.RequestPage(PAGE_GRAPH);
    if (m_context.runPages) m_context.runPages->PostReturnToUpperLimit();
}

void ShutdownPage::OnSterilize() { m_context.pages.RequestPage(PAGE_STERILIZE); }

void ShutdownPage::OnSterilizeClosed() { m_context.pages.RequestPage(PAGE_SHUTDOWN); }

void ShutdownPage::OnShutdownClosed() {
    if (m_context.runPages) m_context.runPages->Quit();
}
