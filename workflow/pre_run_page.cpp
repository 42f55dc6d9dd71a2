#include "workflow/pre_run_page.h"

#include <cctype>

#include "pages/navigation_table.h"
#include "pages/page_code.h"
#include "pages/page_zero_routines.h"
#include "shell/file_utils.h"
#include "shell/filedata.h"
#include "shell/log_key_press.h"
#include "shell/nav_buttons.h"
#include "shell/user_folders.h"
#include "shell/user_settings_file.h"

PreRunPage::PreRunPage(PageContext& context) : m_context(context) {}

PreRunPage::ZeroState PreRunPage::Zero() const {
    ZeroState state;
    if (!m_context.zero) return state;
    const std::optional<ZeroPageStatus> zero = m_context.zero->OpenZeroPageStatus();
    if (!zero) return state;
    state.exists = true;
    state.busy = zero->busy;
    state.stable = zero->stable;
    return state;
}

std::string PreRunPage::StabilityText(const ZeroState& zero) {
    if (!Checking(zero)) return kUsingLastZero;
    return zero.stable ? kStable : kNotStable;
}

std::string PreRunPage::InitialRunName() const {
    if (!m_context.runPages) return {};
    const std::string current = m_context.runPages->CurrentFileName();
    if (current.empty()) return {};
    return StripExtension(GetFileNamePart(current));
}

bool PreRunPage::ShortChecklist() const {
    return m_context.runPages && !m_context.runPages->CurrentFileName().empty() && m_context.runPages->IsCoreUser();
}

bool PreRunPage::TimeBased() const { return m_context.runPages && m_context.runPages->IsTimeBasedRun(); }

std::string PreRunPage::Renumbered(const std::string& text) {
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0]))) return text;
    return std::to_string(text[0] - '0' - 1) + text.substr(1);
}

void PreRunPage::SaveRunName(const std::string& text) {
    if (m_context.runPages) m_context.runPages->SetCurrentFileName(text);
    if (text.empty()) return;
    const std::optional<RunHeader> header = m_context.run.RunHeaderCopy();
    if (!header || !header->userName || header->userName->empty()) return;
    UserSettingsFile settings(m_context.startDir, *header->userName);
    settings.SetString(user_keys::kLastScanName, text);
}

bool PreRunPage::Navigate(int button, const std::string& runName) {
    const NavRoute* route = FindNavRoute(PAGE_PRE_RUN, button);
    if (!route) return false;
    if (route->logText) LogKeyPress(m_context.startDir, route->logText);
    SaveRunName(runName);
    // A way through the MODE page leaves it the forward request.
    RequestNavRoute(m_context.pages, *route);
    // The piston goes home once the GRAPH page is up.
    if (route->next == PAGE_GRAPH && m_context.runPages) m_context.runPages->PostReturnToUpperLimit();
    return true;
}

void PreRunPage::RunRoutine(int kind) {
    if (m_context.routines) m_context.routines->RunAirRinseRoutine(kind);
}
