#pragma once
// The pages around a run (PRE-RUN, POST-RUN, START, shutdown) as the
// program builds them: their view of the main window.
#include "pages/page_context.h"

class CTarvolinDlg;

// The readers stop and the program ends (from a page's exit question).
void QuitProgram(CTarvolinDlg& mainWindow);

class MainWindowRunPages : public PageRunPages {
public:
    explicit MainWindowRunPages(CTarvolinDlg& mainWindow) : m_main(mainWindow) {}

    std::string CurrentFileName() override;
    void SetCurrentFileName(const std::string& name) override;
    bool IsCoreUser() override;
    bool IsTimeBasedRun() override;
    QWidget* PageObject(int pageCode) override;
    bool HasRecordedRun() override;
    std::string PromptDataFileName() override;
    bool SaveRecordedRun(const std::string& path) override;
    bool KeepRecordedRun(std::string* why) override;
    void SetIdenticalRunPending() override;
    void ShowScanButtons() override;
    void ResetRunButtons() override;
    void PostReturnToUpperLimit() override;
    void Quit() override;
    void CloseProgram() override;

private:
    CTarvolinDlg& m_main;
};
