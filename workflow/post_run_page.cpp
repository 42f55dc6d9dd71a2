#include "workflow/post_run_page.h"

#include "pages/navigation_table.h"
#include "pages/page_code.h"
#include "platform/c_locale.h"
#include "shell/big_message_box.h"
#include "shell/log_key_press.h"

PostRunPage::PostRunPage(PageContext& context) : m_context(context) {
    if (!m_context.runPages || !m_context.runPages->HasRecordedRun()) m_stage = kLastRun;
}

bool PostRunPage::OnSaveRunYes() {
    if (m_stage != kSaveRun || !m_context.runPages) return false;
    const std::string name = m_context.runPages->PromptDataFileName();
    // Cancelled: the question stays, the recording with it.
    if (name.empty()) return false;
    if (!m_context.runPages->SaveRecordedRun(name)) {
        m_context.messages.ShowMessage("Error", platform::CFormat("Error, the run was not saved to %s; the recording is kept.", name.c_str()),
                                       MB_ICONSTOP);
        return false;
    }
    m_stage = kLastRun;
    return true;
}

void PostRunPage::OnSaveRunNo() {
    if (m_stage != kSaveRun) return;
    // Rows a full disk held back are not dropped without a word: the save
    // question stays, for YES to another folder or NO once space returns.
    std::string why;
    if (m_context.runPages && !m_context.runPages->KeepRecordedRun(&why)) {
        m_context.messages.ShowMessage("Error", why, MB_ICONSTOP);
        return;
    }
    m_stage = kLastRun;
}

void PostRunPage::OnLastRunYes() { m_context.pages.RequestPage(PAGE_SHUTDOWN); }

void PostRunPage::OnLastRunNo() {
    if (m_stage == kLastRun) m_stage = kAnotherRun;
}

bool PostRunPage::OnAnotherRunYes() {
    if (m_stage != kAnotherRun) return false;
    LogKeyPress(m_context.startDir, "GRAPH button clicked on POST-RUN  page.\n");
    if (m_context.runPages) {
        m_context.runPages->SetIdenticalRunPending();
        m_context.runPages->ShowScanButtons();
    }
    m_context.pages.RequestPage(PAGE_GRAPH);
    if (m_context.runPages) m_context.runPages->PostReturnToUpperLimit();
    return true;
}

bool PostRunPage::OnAnotherRunNo() {
    if (m_stage != kAnotherRun) return false;
    m_context.pages.RequestPage(PAGE_USER);
    return true;
}

bool PostRunPage::Navigate(int button) {
    const NavRoute* route = FindNavRoute(PAGE_POST_RUN, button);
    if (!route) return false;
    if (route->logText) LogKeyPress(m_context.startDir, route->logText);
    // A way through the MODE page leaves it the forward request.
    RequestNavRoute(m_context.pages, *route);
    return true;
}
