#include "app/user_page_host.h"

#include <QDialog>

#include "data/rotor_table.h"
#include "pages/page_code.h"
#include "pages/page_context.h"
#include "graphpage/prefs_store.h"
#include "graphpage/run_state.h"
#include "graphpage/run/scan_control.h"
#include "graphpage/run/live_intake.h"
#include "graphpage/tarvolin_dlg.h"
#include "platform/modal.h"
#include "app/run_pages_host.h"
#include "workflow/user_page_dlg.h"
#include "workflow/welcome_dlg.h"

namespace {

MainWindowUserHost* g_host = nullptr;

// The page's request while the connection dialog runs it: kept, not
// switched; forward requests go to the program's switcher as usual.
class KeptRequest : public PageSwitching {
public:
    explicit KeptRequest(PageSwitching& shared) : m_shared(shared) {}
    void RequestPage(int pageCode) override { requested = pageCode; }
    void SetForwardRequest(int request) override { m_shared.SetForwardRequest(request); }
    int TakeForwardRequest() override { return m_shared.TakeForwardRequest(); }
    void RequestGraphPage(int) override { requested = PAGE_GRAPH; }
    void SetGraphFollowUp(int button) override { m_shared.SetGraphFollowUp(button); }
    int requested = -1;

private:
    PageSwitching& m_shared;
};

// The START page's request while it runs at start-up: kept, and the page's
// own loop ends with it.
class StartPageRequest : public KeptRequest {
public:
    using KeptRequest::KeptRequest;
    void RequestPage(int pageCode) override {
        KeptRequest::RequestPage(pageCode);
        if (page) page->done(platform::kIdOk);
    }
    void RequestGraphPage(int) override { RequestPage(PAGE_GRAPH); }
    QDialog* page = nullptr;
};

}  // namespace

bool MainWindowUserHost::CoreUserFlag() { return m_main.Prefs().CoreUser(); }

void MainWindowUserHost::SetCoreUserFlag(bool on) { m_main.Prefs().SetCoreUser(on); }

void MainWindowUserHost::ClearLastDataFolder() {
    m_main.Prefs().SetLastDataFolder("");
    m_main.Prefs().SetRunFolder("");
}

void MainWindowUserHost::ReplaceRunHeader(const RunHeader& header) {
    m_main.Run().EnsureRunHeader();
    m_main.Run().StoreRunHeader(header);
}

double MainWindowUserHost::RotorVolumePerMm(const std::string& maker, const std::string& model) {
    double distances[3] = {0.0, 0.0, 0.0};
    GetRotorTubeDistances(m_main.Run().GetRotorTable(), distances, m_main.StartDir(), model, maker);
    return distances[2];
}

std::string MainWindowUserHost::RotorRowProblem(const std::string& maker, const std::string& model) {
    const RotorTable* table = m_main.Run().GetRotorTable();
    return table ? MissingRotorRowText(table, m_main.StartDir(), maker, model) : std::string();
}

bool MainWindowUserHost::IsTimeBasedRun() { return m_main.Run().TimeBased(); }

std::string MainWindowUserHost::SoftwareVersion() { return CTarvolinDlg::kVersionText; }

void MainWindowUserHost::CheckDetectorFirmware(bool newFamily, float version) {
    m_main.Scan().CheckDetectorFirmware(newFamily, version);
}

void MainWindowUserHost::LoadAutoSettings(const std::string& settingsPath) {
    m_main.Routines().LoadUserChoices(settingsPath, m_main.Prefs().State().airRinseDefaults);
}

void MainWindowUserHost::Quit() { QuitProgram(m_main); }

int MainWindowUserHost::RunStartPage() {
    PageContext& shared = m_main.Pages();
    StartPageRequest kept(shared.pages);
    PageContext context{shared.run, shared.prefs, shared.devices, kept, shared.messages, shared.startDir,
                        shared.window};
    context.runPages = shared.runPages;
    CWelcomeDlg page(context, context.window);
    kept.page = &page;
    platform::RunModal(page);
    return kept.requested;
}

instrument::UserPageOutcome MainWindowUserHost::RunWhileConnecting() {
    if (!m_startPageShown && m_main.Run().HasSession()) {
        // The program opens on the START page; its RESTART (or USER) goes on
        // to the USER page, its other buttons on with the last user. The
        // start without instruments goes straight to the USER page: every
        // page the START page leads to needs the instruments.
        m_startPageShown = true;
        const int next = RunStartPage();
        if (m_main.IsQuitting() || next < 0) return {};
        // The last user goes on with the rotor stored for them, as the USER
        // page would leave with them; without one the USER page asks.
        if (next != PAGE_USER && UserPage(m_main.Pages(), *this).TakeLastUser()) {
            instrument::UserPageOutcome outcome = instrument::LastUserOutcome(m_main.StartDir());
            outcome.nextPage = next;
            return outcome;
        }
    }
    PageContext& shared = m_main.Pages();
    KeptRequest kept(shared.pages);
    PageContext context{shared.run, shared.prefs, shared.devices, kept, shared.messages, shared.startDir,
                        shared.window};
    CIntroDlg page(context, *this, context.window);
    instrument::UserPageOutcome outcome;
    outcome.ok = platform::RunModal(page) == platform::kIdOk;
    if (outcome.ok) {
        outcome.userName = page.Page().UserName();
        outcome.nextPage = kept.requested;
    }
    return outcome;
}

void SetUserPageMainWindow(MainWindowUserHost* host) {
    g_host = host;
    if (host)
        instrument::SetUserPageRunner([host](QWidget*) { return host->RunWhileConnecting(); });
    else
        instrument::SetUserPageRunner({});
}

std::unique_ptr<QDialog> BuildUserPage(PageContext& context, int) {
    if (!g_host) return nullptr;
    return std::make_unique<CIntroDlg>(context, *g_host, context.window);
}
