#include "app/user_page_host.h"

#include <QDialog>

#include "data/rotor_table.h"
#include "graphpage/page_code.h"
#include "graphpage/page_context.h"
#include "graphpage/prefs_store.h"
#include "graphpage/run_state.h"
#include "graphpage/scan_control.h"
#include "graphpage/live_intake.h"
#include "graphpage/tarvolin_dlg.h"
#include "platform/modal.h"
#include "workflow/user_page_dlg.h"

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
    int requested = -1;

private:
    PageSwitching& m_shared;
};

}  // namespace

bool MainWindowUserHost::CoreUserFlag() { return m_main.Prefs().CoreUser(); }

void MainWindowUserHost::SetCoreUserFlag(bool on) { m_main.Prefs().SetCoreUser(on); }

void MainWindowUserHost::ClearLastDataFolder() { m_main.Prefs().SetLastDataFolder(""); }

void MainWindowUserHost::ReplaceRunHeader(const RunHeader& header) {
    m_main.Run().EnsureRunHeader();
    m_main.Run().StoreRunHeader(header);
}

double MainWindowUserHost::RotorVolumePerMm(const std::string& maker, const std::string& model) {
    double distances[3] = {0.0, 0.0, 0.0};
    GetRotorTubeDistances(m_main.Run().GetRotorTable(), distances, m_main.StartDir(), model, maker);
    return distances[2];
}

bool MainWindowUserHost::IsTimeBasedRun() { return m_main.Run().TimeBased(); }

std::string MainWindowUserHost::SoftwareVersion() { return CTarvolinDlg::kVersionText; }

void MainWindowUserHost::CheckDetectorFirmware(bool newFamily, float version) {
    m_main.Scan().CheckDetectorFirmware(newFamily, version);
}

void MainWindowUserHost::LoadAutoSettings(const std::string& settingsPath) {
    m_main.Routines().LoadUserChoices(settingsPath, m_main.Prefs().State().airRinseDefaults);
}

void MainWindowUserHost::Quit() {
    m_main.Intake().StopReaderThreads();
    m_main.SetQuitting(true);
    m_main.Post([main = &m_main] { main->EndModal(platform::kIdOk); });
}

instrument::UserPageOutcome MainWindowUserHost::RunWhileConnecting() {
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
