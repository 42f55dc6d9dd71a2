#pragma once
// The shutdown instructions (modeless, no navigation bar): rinse, sterilise,
// rinse again, dry, finish; DONE back to the GRAPH page. The STERILIZE
// button is made hidden. Escape does nothing; the close box ends the program.
#include "workflow/guarded_page.h"
#include "workflow/shutdown_page.h"

class QPushButton;

class CShutdownInstructionsDlg : public GuardedPage {
public:
    static constexpr int kTemplateId = 226;
    static constexpr int kIdDone = 1661;
    static constexpr int kIdSterilize = 1662;

    CShutdownInstructionsDlg(PageContext& context, QWidget* parent = nullptr);

    ShutdownPage& Page() { return m_page; }
    QPushButton* Button(int id) const;

    void OnDone();
    void OnSterilize();
    void OnClose() override { m_page.OnShutdownClosed(); }

private:
    void BuildTemplate();

    ShutdownPage m_page;
};
