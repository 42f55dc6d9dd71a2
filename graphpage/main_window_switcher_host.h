/*
 * Adapter that turns the switcher interface's calls into calls on the main dialog, which is
 * forward-declared so that including this header does not pull in the dialog's own.
 */
#pragma once
// The main window as its page switcher sees it.
#include "pages/page_switcher_host.h"

class CTarvolinDlg;

class MainWindowSwitcherHost : public PageSwitcherHost {
public:
    explicit MainWindowSwitcherHost(CTarvolinDlg& mainWindow) : m_main(mainWindow) {}

    bool IsQuitting() override;
    void Quit() override;
    void ShowGraphPage() override;
    void HideGraphPage() override;
    void OnPageOpening(int pageCode) override;
    void OnModalPageEnded(int pageCode) override;
    bool HasController() override;
    bool HasRunHeader() override;
    void ShowError(const std::string& text) override;
    void LogKeyPress(const std::string& text) override;
    void Unpause() override;
    void StartScanSetup() override;
    void CompareDataSets() override;

private:
    // Not owned: the window must outlive this object.
    CTarvolinDlg& m_main;
};
