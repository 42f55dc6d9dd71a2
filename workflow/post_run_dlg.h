#pragma once
// The POST-RUN page's window (modeless): three rows of a question with YES
// and NO, only the current row enabled.
#include "workflow/guarded_page.h"
#include "workflow/post_run_page.h"

class QPushButton;

class CPostRunDlg : public GuardedPage {
public:
    static constexpr int kTemplateId = 224;
    enum ControlId : int {
        kIdSaveRun = 1767,
        kIdSaveYes = 1661,
        kIdSaveNo = 1662,
        kIdLastRun = 1769,
        kIdLastYes = 1664,
        kIdLastNo = 1665,
        kIdAnotherRun = 1770,
        kIdAnotherYes = 1666,
        kIdAnotherNo = 1667,
    };

    CPostRunDlg(PageContext& context, QWidget* parent = nullptr);

    PostRunPage& Page() { return m_page; }
    QPushButton* Button(int id) const;
    // Enables the current row's controls only.
    void SetStage(int stage);

    void OnSaveRunYes();
    void OnSaveRunNo();
    void OnBnClickedLastRunYes() override;
    void OnLastRunNo();
    void OnAnotherRunYes();
    void OnAnotherRunNo();
    void OnClose() override;
    void OnShowWindow(bool show, int status) override;

protected:
    void Leave(int button) override;

private:
    void BuildTemplate();

    PageContext& m_context;
    PostRunPage m_page;
    CNavButtons* m_bar = nullptr;
};
