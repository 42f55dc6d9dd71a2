#pragma once
// The USER page as the program builds it: its host over the main window,
// the page factory of the page list, and the page as the connection dialog
// runs it. The page switcher's requests of a page run by the connection
// dialog are kept for the GRAPH page, which switches once the dialog has
// ended (modal pages never nest).
#include <memory>

#include "instrument_dialogs/user_page_registry.h"
#include "workflow/user_page.h"

class CTarvolinDlg;
class QDialog;
struct PageContext;

class MainWindowUserHost : public UserPageHost {
public:
    explicit MainWindowUserHost(CTarvolinDlg& mainWindow) : m_main(mainWindow) {}

    bool CoreUserFlag() override;
    void SetCoreUserFlag(bool on) override;
    void ClearLastDataFolder() override;
    void ReplaceRunHeader(const RunHeader& header) override;
    double RotorVolumePerMm(const std::string& maker, const std::string& model) override;
    std::string RotorRowProblem(const std::string& maker, const std::string& model) override;
    bool IsTimeBasedRun() override;
    std::string SoftwareVersion() override;
    void CheckDetectorFirmware(bool newFamily, float version) override;
    void LoadAutoSettings(const std::string& settingsPath) override;
    void Quit() override;

    // The USER page over the main window's page context, run modally.
    instrument::UserPageOutcome RunWhileConnecting();

private:
    // The START page, run modally before the first USER page; the page it
    // asked for (PageCode), -1 none.
    int RunStartPage();

    CTarvolinDlg& m_main;
    bool m_startPageShown = false;
};

// The main window whose USER page the program builds (null removes it);
// while one is set the connection dialog runs its USER page.
void SetUserPageMainWindow(MainWindowUserHost* host);
// The factory of the page list.
std::unique_ptr<QDialog> BuildUserPage(PageContext& context, int pageCode);
