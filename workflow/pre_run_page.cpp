/*
 * Answers the PRE-RUN page's questions from the shared page context and stores the run name on the
 * way out. The queries read the zero page, the detector, the run header and the user's settings
 * file afresh on each call; the class keeps nothing but a reference to the context, which must
 * outlive it. Parts of the context may be absent, and the methods then fall back to an empty or
 * false answer. Navigate ties the rest together: it finds the route, saves the run name, then asks
 * for the next page.
 */
#include "workflow/pre_run_page.h"

#include <cctype>

#include "data/run_header.h"
#include "instrument/acquisition_session.h"
#include "instrument/pelko_device.h"
#include "pages/navigation_table.h"
#include "pages/page_code.h"
#include "pages/page_zero_routines.h"
#include "platform/c_locale.h"
#include "shell/file_utils.h"
#include "shell/filedata.h"
#include "shell/log_key_press.h"
#include "shell/nav_buttons.h"
#include "shell/user_folders.h"
#include "shell/user_settings_file.h"

PreRunPage::PreRunPage(PageContext& context) : m_context(context) {}

// Without a zero page all three flags stay false, which Checking reads as "not checking" and
// StabilityText as the last zero being used.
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

std::optional<std::string> PreRunPage::ZeroTimingMismatch() const {
    const instrument::PelkoDevice* detector = m_context.devices.Detector();
    const std::optional<RunHeader> header = m_context.run.RunHeaderCopy();
    if (!detector || !header || !header->userName || header->userName->empty()) return std::nullopt;
    UserSettingsFile file(m_context.startDir, *header->userName);
    using instrument::kZeroKeys;
    // Without the user's own calibration switched on, or with either timing key missing, there is
    // nothing to compare, so no mismatch is reported.
    if (file.GetInt("[soln]", "useusercal") == 0 || !file.GetString(kZeroKeys[0]) || !file.GetString(kZeroKeys[1]))
        return std::nullopt;
    const int zeroOnTime = file.GetInt(kZeroKeys[0]), zeroPeriod = file.GetInt(kZeroKeys[1]);
    const LedTimingSettings now = detector->GetLedTiming();
    // Both values must agree: a zero taken at 10 and 100 against a run at 10 and 200 gives the
    // message.
    if (zeroOnTime == static_cast<int>(now.led1OnTime) && zeroPeriod == static_cast<int>(now.period))
        return std::nullopt;
    return platform::CFormat(
        "1. The zero was taken at LED1 %d ms, integration %d ms; this run uses LED1 %u ms, integration %u ms. "
        "Take the zero again (ZERO).",
        zeroOnTime, zeroPeriod, now.led1OnTime, now.period);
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

// Only the first character is taken as the number: "3. Rinse" gives 3 - 1 and becomes "2. Rinse".
// Text that does not begin with a digit comes back unchanged.
std::string PreRunPage::Renumbered(const std::string& text) {
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0]))) return text;
    return std::to_string(text[0] - '0' - 1) + text.substr(1);
}

void PreRunPage::SaveRunName(const std::string& text) {
    if (m_context.runPages) m_context.runPages->SetCurrentFileName(text);
    std::optional<RunHeader> header = m_context.run.RunHeaderCopy();
    // The run's name is its experiment's: the data file's "Experiment name:".
    if (header && header->experimentName.value_or("") != text) {
        header->experimentName = text;
        // The header in hand is a copy, so the new name counts only once it is stored back.
        m_context.run.StoreRunHeader(*header);
    }
    if (text.empty()) return;
    if (!header || !header->userName || header->userName->empty()) return;
    UserSettingsFile settings(m_context.startDir, *header->userName);
    settings.SetString(user_keys::kLastScanName, text);
}

bool PreRunPage::Navigate(int button, const std::string& runName) {
    const NavRoute* route = FindNavRoute(PAGE_PRE_RUN, button);
    if (!route) return false;
    if (route->logText) LogKeyPress(m_context.startDir, route->logText);
    // Saved only after a route was found, so a button that leads nowhere from here changes
    // nothing.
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
