#pragma once
// The INSTRUMENT PREP page's window: three steps with a picture each (fill
// and rinse, air drying pressure, pressure test); on the last the space bar
// starts and stops the pressure test in the air/rinse dialog. Leaving the
// page, or its end, stops a running test.
#include <array>
#include <memory>
#include <vector>

#include "workflow/leaving_page.h"
#include "workflow/prep_page.h"

class CAirRinseDlg;
class QPushButton;

class CPrepDlg : public LeavingPage {
public:
    static constexpr int kTemplateId = 206;
    enum ControlId : int {
        kIdStep1Ok = 1744,
        kIdStep2Ok = 1664,
        kIdSkip = 1662,
        kIdDone = 1663,
    };

    CPrepDlg(PageContext& context, QWidget* parent = nullptr);
    ~CPrepDlg() override;

    PrepPage& Page() { return m_page; }
    CAirRinseDlg* PressureTest() const { return m_test.get(); }
    bool IsPressureTestRunning() const;
    QPushButton* Button(int id) const;
    // The controls of a step (1..3).
    const std::vector<QWidget*>& Group(int step) const { return m_groups.at(static_cast<size_t>(step - 1)); }

    void OnStep1Ok();
    void OnStep2Ok();
    void OnDone();
    void OnSpace();
    void StopPressureTest();
    void OnAirRinseFinished() { m_test.reset(); }

    void OnShowWindow(bool show, int status) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override {}

private:
    void BuildTemplate();
    void ShowGroup(int step);
    void Leave(int button) override;

    PageContext& m_context;
    PrepPage m_page;
    std::array<std::vector<QWidget*>, 3> m_groups;
    CNavButtons* m_bar = nullptr;
    std::unique_ptr<CAirRinseDlg> m_test;
};
