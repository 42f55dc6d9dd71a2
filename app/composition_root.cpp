#include "app/composition_root.h"
#include "app/run_pages_host.h"
#include "app/preset_dialogs.h"
#include "app/user_page_host.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <csignal>
#include <memory>

#include "detector_setup/calibrate2_dlg.h"
#include "detector_setup/calibrate2_page.h"
#include "detector_setup/choose_zero_cal_dlg.h"
#include "detector_setup/get_averaged_samples_dlg.h"
#include "detector_setup/led_setup_plain_dlg.h"
#include "instrument/pelko_device.h"
#include "instrument/session_services.h"
#include "detector_setup/led_setup_tamsel_dlg.h"
#include "graphpage/run/auto_routines.h"
#include "graphpage/graph_page_widgets.h"
#include "graphpage/run/live_intake.h"
#include "pages/page_context.h"
#include "pages/page_registry.h"
#include "graphpage/run_state.h"
#include "graphpage/tarvolin_dlg.h"
#include "instrument_dialogs/select_com_port_dlg.h"
#include "platform/dialog_units.h"
#include "platform/file_system.h"
#include "platform/gui_post.h"
#include "platform/modal.h"
#include "platform/restart.h"
#include "platform/signal_bridge.h"
#include "shell/big_message_box.h"
#include "shell/confirm_exit.h"
#include "shell/filedata.h"
#include "shell/log_key_press.h"
#include "shell/nav_settings_hooks.h"
#include "shell/tarvolin_app.h"
#include "shell/user_folders.h"
#include "workflow/air_rinse_dlg.h"
#include "workflow/auto_dlg.h"
#include "workflow/initial_prep_dlg.h"
#include "workflow/post_run_dlg.h"
#include "workflow/pre_run_dlg.h"
#include "workflow/prep_dlg.h"
#include "workflow/prep_steps_settings.h"
#include "workflow/scan_setup_dlg.h"
#include "workflow/shutdown_instructions_dlg.h"
#include "workflow/sterilize_dlg.h"
#include "workflow/summary_info_dlg.h"
#include "workflow/welcome_dlg.h"

namespace {

// The session and the settings loaders reach the default standard through
// the CALIBRATE page's logic, over the live GRAPH page's page context.
class ComposedGraphPage : public CTarvolinDlg {
public:
    ComposedGraphPage() : CTarvolinDlg(false, nullptr) {
        RegisterDefaultCalibrationLoader(&Pages());
        SetUserPageMainWindow(&m_userHost);
        Pages().runPages = &m_runPages;
        // A table that did not load is told as the program starts, each
        // loader's text in one box, not first when a scan is refused.
        if (!Run().TableLoadMessages().empty())
            Post([this] {
                for (const std::string& text : Run().TableLoadMessages())
                    if (filedata::FirstTelling(text)) BigMessageBox("Error", text, MB_ICONSTOP, PageWindow(), 0);
            });
    }
    ~ComposedGraphPage() override {
        Pages().runPages = nullptr;
        DetachLiveIntake();
        SetUserPageMainWindow(nullptr);
        RegisterDefaultCalibrationLoader(nullptr);
    }

private:
    MainWindowUserHost m_userHost{*this};
    MainWindowRunPages m_runPages{*this};
};

template <class Page>
std::unique_ptr<QDialog> Build(PageContext& context, int) {
    return std::make_unique<Page>(context, context.window);
}

std::unique_ptr<QDialog> BuildInitialPrep(PageContext& context, int pageCode) {
    return std::make_unique<CInitialPrepDlg>(context, pageCode, context.window);
}

// SCAN SETUP runs only with a controller to set up.
std::unique_ptr<QDialog> BuildScanSetup(PageContext& context, int code) {
    if (!context.devices.Controller()) return nullptr;
    return Build<CScanSetupDlg3>(context, code);
}

// The detector's LED Setup page runs when the controller holds a detector.
// Without the detector board the controller's own LED Setup page runs.
std::unique_ptr<QDialog> BuildLedSetup(PageContext& context, int code) {
    if (!context.devices.Controller()) return nullptr;
    if (!instrument::DetectorBoard(context.devices.Detector())) return Build<CLEDSetupDlg>(context, code);
    return Build<CLEDSetupTamselDlg>(context, code);
}

// Every page the program builds, by PageCode: the one list.
struct PageEntry {
    int code;
    PageFactory::Kind kind;
    std::unique_ptr<QDialog> (*create)(PageContext&, int);
};
constexpr PageEntry kPages[] = {
    {PAGE_CALIBRATE, PageFactory::Kind::kModal, &Build<CCalibrate2Dlg>},
    {PAGE_USER, PageFactory::Kind::kModal, &BuildUserPage},
    {PAGE_AUTO, PageFactory::Kind::kModal, &Build<CAutoDlg>},
    {PAGE_PREP, PageFactory::Kind::kModal, &Build<CPrepDlg>},
    {PAGE_RINSE, PageFactory::Kind::kModeless, &BuildInitialPrep},
    {PAGE_DROP, PageFactory::Kind::kModeless, &BuildInitialPrep},
    {PAGE_RA, PageFactory::Kind::kModeless, &BuildInitialPrep},
    {PAGE_ZERO, PageFactory::Kind::kModeless, &Build<CChooseZeroCalDlg>},
    {PAGE_SCAN_SETUP, PageFactory::Kind::kModal, &BuildScanSetup},
    {PAGE_SCAN_SETUP_SAME_RUN, PageFactory::Kind::kModal, &BuildScanSetup},
    {PAGE_SCAN_SETUP_FROM_GRAPH, PageFactory::Kind::kModal, &BuildScanSetup},
    {PAGE_MODE, PageFactory::Kind::kModal, &Build<CSummaryInfoDlg>},
    {PAGE_LED_SETUP, PageFactory::Kind::kModal, &BuildLedSetup},
    {PAGE_START, PageFactory::Kind::kModeless, &Build<CWelcomeDlg>},
    {PAGE_PRE_RUN, PageFactory::Kind::kModeless, &Build<CPreRunDlg>},
    {PAGE_POST_RUN, PageFactory::Kind::kModeless, &Build<CPostRunDlg>},
    {PAGE_SHUTDOWN, PageFactory::Kind::kModeless, &Build<CShutdownInstructionsDlg>},
    {PAGE_STERILIZE, PageFactory::Kind::kModeless, &Build<CSterilizeDlg>},
};

void RegisterPages() {
    for (const PageEntry& page : kPages) RegisterPage(page.code, PageFactory{page.kind, page.create});
}

// A quit signal's close. A modal box would hold the close until answered,
// and before the GRAPH page runs there is no close to take: from the signal
// on no box shows and no page asks whether to exit; boxes and pages already
// open are dismissed and the page is waited for, then the close runs. The
// next look is set before the close, whose waits pump events: whatever a
// flow interrupted by the close still opens is dismissed too, for a while
// (polls) and up to a number (dismissals), so nothing can keep the program up.
void QuitOnSignal(int dismissals, int polls, bool closed) {
    // Only while the signal's close lasts: once it is called off, a later
    // window is no longer this close's to dismiss.
    if (!IsClosingOnSignal()) return;
    constexpr int kRetryMs = 50;
    auto again = [](int d, int p, bool c) { QTimer::singleShot(kRetryMs, [d, p, c] { QuitOnSignal(d, p, c); }); };
    if (QWidget* modal = QApplication::activeModalWidget(); modal && dismissals > 0) {
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
        again(dismissals - 1, polls, closed);
        return;
    }
    CTarvolinDlg* page = CTarvolinDlg::OfWindow(GetAppMainWindow());
    if (!page) {
        if (!closed) again(dismissals, polls, closed);  // not yet running
        return;                                         // or gone
    }
    if (polls > 0) again(dismissals, polls - 1, true);
    if (!closed)
        page->Widgets().CloseNow();
    else
        page->EndModal(platform::kIdOk);  // its loop may not have run yet when the close came
}

}  // namespace

std::unique_ptr<platform::SignalBridge> BridgeQuitSignals() {
    constexpr int kDismissals = 100;
    constexpr int kPolls = 600;  // 30 s
    return std::make_unique<platform::SignalBridge>(std::vector<int>{SIGTERM, SIGHUP},
                                                    [](int) {
                                                        SetClosingOnSignal(true);
                                                        QuitOnSignal(kDismissals, kPolls, false);
                                                    });
}

std::unique_ptr<CTarvolinDlg> MakeGraphPage() {
    // The page tells the tables and settings it could not read as it starts.
    filedata::ForgetToldTexts();
    return std::make_unique<ComposedGraphPage>();
}

void RegisterProgramParts() {
    RegisterPages();
    // A settings file that could not be saved (read-only, full disk) is told
    // on the GUI thread, whichever thread wrote.
    filedata::SetWriteFailureNotifier([](const std::string& text) {
        platform::PostToGuiThread(
            [text] { BigMessageBox("Error", text, MB_ICONSTOP, platform::TopLiveWindow(nullptr), 0); });
    });
    // So is a damaged one, read in part and left as it is: once per file
    // while its damage stays the same.
    filedata::ForgetToldDamage();
    filedata::SetDamageNotifier([](const std::string& text) {
        platform::PostToGuiThread(
            [text] { BigMessageBox("Error", text, MB_ICONSTOP, platform::TopLiveWindow(nullptr), 0); });
    });
    SetAirRinseStarter([](PageContext& context, int kind) { RunAirRinseRoutine(context, kind); });
    SetNavSettingsHooks(NavSettingsHooks{[](const std::string& user, PrepStep step) {
        PrepStepsSettings prep(GetUserSettingsPath(platform::CurrentFolder(), user));
        bool* flags[] = {&prep.m_showFillReservoir, &prep.m_showCheckAirPressure, &prep.m_showRinseAdaptor,
                         &prep.m_showAutoSettings, &prep.m_showPreRun};
        *flags[static_cast<int>(step)] = false;
        return prep.Save();
    }});
    RegisterZeroAveragingWindow();
    RegisterPresetDialogs();
    SetComPortStep([](const std::string& startDir, AppMainWindow& mainWindow) {
        CTarvolinDlg* page = CTarvolinDlg::OfWindow(&mainWindow);
        // The search's probes run on its thread: they reach the page through
        // the intake's relay, which asks it nothing.
        instrument::CSelectCOMPortDlg dialog(startDir, mainWindow.Window(),
                                             page ? &page->Intake().Services() : nullptr);
        platform::RunModal(dialog);
        return ComPortChoice{dialog.ControllerPort(), dialog.DetectorPort()};
    });
}

int RunProgram(int argc, char** argv) {
    std::vector<std::string> arguments(argv, argv + argc);
    platform::SetProgramLaunch(arguments, platform::CurrentFolder());
    int code;
    {
        QApplication application(argc, argv);
        application.setQuitOnLastWindowClosed(false);
        const std::unique_ptr<platform::SignalBridge> quitSignals = BridgeQuitSignals();
        // The dialogs' font for every window, whatever the desktop theme
        // would give: the templates' sizes are measured in it.
        QApplication::setFont(platform::DialogUnits().Font());
        RegisterProgramParts();
        LogKeyPress(platform::CurrentFolder(), "Program started.\n");
        CTarvolinApp app(arguments, [] { return MakeGraphPage(); });
        app.InitInstance();
        code = 0;
    }
    // Everything is torn down; a requested restart replaces the process now.
    if (!platform::ExecRestart()) return 1;
    return code;
}
