#pragma once
// The STERILIZE page (modeless, no navigation bar): six steps and DONE back
// to the GRAPH page. Escape does nothing; the close box returns to the
// shutdown instructions.
#include "workflow/guarded_page.h"
#include "workflow/shutdown_page.h"

class QPushButton;

class CSterilizeDlg : public GuardedPage {
public:
    static constexpr int kTemplateId = 229;

    CSterilizeDlg(PageContext& context, QWidget* parent = nullptr);

    ShutdownPage& Page() { return m_page; }
    QPushButton* DoneButton() const { return m_done; }

    void OnDone() {
        hide();
        m_page.OnDone();
    }
    void OnClose() override {
        hide();
        m_page.OnSterilizeClosed();
    }

private:
    ShutdownPage m_page;
    QPushButton* m_done = nullptr;
};
