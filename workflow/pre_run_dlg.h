#pragma once
// The PRE-RUN page's window (modeless): the checklist, the zero stability
// line (polled once a second while a zero page exists, framed in red while
// that page has not found the zero stable), DRY and RINSE, and the run name.
#include <QTimer>

#include "workflow/guarded_page.h"
#include "workflow/pre_run_page.h"

class QLabel;
class QLineEdit;
class QPushButton;

class CPreRunDlg : public GuardedPage {
public:
    static constexpr int kTemplateId = 221;
    enum ControlId : int {
        kIdTitle = 1778,
        kIdStability = 1775,
        kIdRemoveAdaptor = 1768,
        kIdBlow = 1773,
        kIdA1 = 1774,
        kIdDry = 1667,
        kIdOr = 1776,
        kIdRinse = 1668,
        kIdC1 = 1777,
        kIdBlot = 1769,
        kIdGradient = 1770,
        kIdNameRun = 1771,
        kIdRunName = 1676,
        kIdPressNext = 1772,
    };
    static constexpr int kPollMs = 1000;

    CPreRunDlg(PageContext& context, QWidget* parent = nullptr);
    ~CPreRunDlg() override;

    PreRunPage& Page() { return m_page; }
    QWidget* Control(int id) const;
    QLineEdit* RunNameBox() const { return m_runName; }
    bool IsPolling() const { return m_poll.isActive(); }

    void OnStability();
    void OnDry();
    void OnRinse();
    void OnClose() override;
    void OnShowWindow(bool show, int status) override;


protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void Leave(int button) override;

private:
    void BuildTemplate();

    PageContext& m_context;
    PreRunPage m_page;
    CNavButtons* m_bar = nullptr;
    QLabel* m_stability = nullptr;
    QLineEdit* m_runName = nullptr;
    QTimer m_poll;
    bool m_zeroTimingMismatch = false;
    bool m_runNameClicked = false;  // the first click into the run name has come  // the line says the zero is at another light
};
