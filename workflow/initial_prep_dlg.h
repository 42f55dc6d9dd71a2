#pragma once
// The INITIAL PREP page's window (modeless, one per step): title,
// instructions, picture, and per step its buttons: CLEAN and RINSE on the
// rinse-system step, ADJUST (START / DONE) on the air-pressure step, which
// beeps once a second and runs the pressure test. Every way off the page,
// and the page's end, stops the test and the beeper.
#include <QPointer>
#include <memory>

#include "shell/device_job_runner.h"
#include "workflow/leaving_page.h"
#include "workflow/adjust_beeper.h"
#include "workflow/initial_prep_page.h"

class CAirRinseDlg;
class QLabel;
class QPlainTextEdit;
class QPushButton;

class CInitialPrepDlg : public LeavingPage {
public:
    static constexpr int kTemplateId = 209;
    enum ControlId : int {
        kIdTitle = 1756,
        kIdText = 1676,
        kIdPicture = 1750,
        kIdAdjust = 1663,
        kIdClean = 1674,
        kIdRinse = 1675,
        kIdKnobPicture = 100,
    };
    // RINSE opens the rinse valve this long and stays disabled meanwhile.
    static constexpr float kRinseSeconds = 2.0f;
    static constexpr int kRinseHoldMs = 2000;

    CInitialPrepDlg(PageContext& context, int pageCode, QWidget* parent = nullptr);
    ~CInitialPrepDlg() override;

    InitialPrepPage& Page() { return m_page; }
    QPushButton* Button(int id) const;
    CAirRinseDlg* PressureTest() const { return m_test.get(); }
    const AdjustBeeper& Beeper() const { return m_beeper; }

    void OnAdjust();
    void OnClean();
    void OnRinse();
    // The pressure test ended by itself.
    void OnAirRinseFinished();

    void OnShowWindow(bool show, int status) override;
    void OnSize(int type, int cx, int cy) override;

    void OnNavNext() override;
    void OnBnClickedSkip() override;

protected:
    void reject() override {}

private:
    void BuildTemplate();
    void LayOutStep();
    void Leave(int button) override;
    // Stops the pressure test and the beeper; ADJUST back to START.
    void StopAdjusting();
    void EnableLeaving(bool on);

    PageContext& m_context;
    InitialPrepPage m_page;
    CNavButtons* m_bar = nullptr;
    QLabel* m_title = nullptr;
    QPlainTextEdit* m_text = nullptr;
    QLabel* m_picture = nullptr;
    QLabel* m_knob = nullptr;
    bool m_pictureBeside = false;
    AdjustBeeper m_beeper;
    std::unique_ptr<CAirRinseDlg> m_test;
    shell::DeviceJobRunner m_rinseJobs;
};
