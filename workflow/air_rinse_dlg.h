#pragma once
// The air/rinse dialog: runs one routine (air_rinse_runner.h) on a worker of
// its own device-job runner and shows the steps still to come, a progress
// bar and the reservoir warning. Kinds 1 and 2 run modally and close at the
// routine's end (with a STOP button); the pressure test (kind 3) runs
// modeless until the space bar, its owner or closing ends it. With the AUTO
// record's show flag off the window has no size and no caption.
//
// The dry routine (kind 1) carries the STOP of kind 2 as well: it runs the
// air valve after every run, and a user who sees the path is dry ends it
// there rather than wait it out (where no window manager gives the window
// a close box, STOP is the only way).
//
// Closing, STOP, the space bar and destroying the dialog all stop the worker
// before the next step; the wait for it is bounded.
#include <QDialog>
#include <functional>
#include <memory>

#include "data/air_rinse_routine.h"
#include "pages/page_context.h"
#include "platform/gui_post.h"
#include "shell/device_job_runner.h"
#include "workflow/air_rinse_runner.h"

class QLabel;
class QProgressBar;
class QPushButton;

class CAirRinseDlg : public QDialog {
public:
    static constexpr int kTemplateId = 203;
    enum ControlId : int {
        kIdFirstLine = 1744,
        kIdProgress = 1706,
        kIdLaterSteps = 1707,
        kIdCurrentStep = 1708,
        kIdStop = 1661,
        kIdWarning = 1709,
    };
    static constexpr const char* kReservoirWarning = "During use, there must be water in the reservoir at all times!!!";
    // The longest a pressure test runs before it stops by itself.
    static constexpr uint32_t kPressureTestLimitMs = 4u * 60u * 60u * 1000u;

    // kind: AirRinseRoutineKind; routine: the copy this dialog runs.
    CAirRinseDlg(int kind, AirRinseRoutine routine, PageContext& context, bool showDialog, QWidget* parent);
    ~CAirRinseDlg() override;

    // Modeless use: onFinished runs (queued, on the GUI thread) when the
    // routine has ended or the space bar ended the test; the owner then
    // deletes the dialog.
    void SetModeless(std::function<void()> onFinished);
    bool IsModeless() const { return static_cast<bool>(m_onFinished); }

    int Kind() const { return m_kind; }
    // Seconds of the current step still to go and all later steps; the whole
    // routine before the first step.
    float GetRemainingSeconds() const;
    bool IsRunning() const { return m_running; }
    bool IsRunningWithTimeLeft() const;
    // Asks the worker to stop and waits (events dispatched) until it has
    // ended, at most DeviceJobRunner::kStopWaitMs.
    void StopAndWait();
    // How the last run ended (valid once it has ended).
    const AirRinseResult& Result() const { return m_result; }
    QString Text(int id) const;
    // STOP, Escape and the close box: stop, then close.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Start();
    void OnProgress(const AirRinseProgress& progress);
    void OnEnded(const shell::JobOutcome<AirRinseResult>& outcome);
    void Finish();

    const int m_kind;
    const AirRinseRoutine m_routine;
    PageContext& m_context;
    const bool m_showDialog;
    std::function<void()> m_onFinished;
    bool m_started = false;
    bool m_running = false;
    bool m_stopRequested = false;
    bool m_finished = false;
    float m_totalAtStart = 0.0f;
    AirRinseProgress m_progress;
    AirRinseResult m_result;
    QLabel* m_firstLine = nullptr;
    QProgressBar* m_bar = nullptr;
    QLabel* m_later = nullptr;
    QLabel* m_current = nullptr;
    QPushButton* m_stop = nullptr;
    QLabel* m_warning = nullptr;
    platform::GuiPostGuard m_post{this};
    shell::DeviceJobRunner m_jobs;
};

// The routine of that kind from the context's AUTO record in a dialog, or
// null when there is no such routine; with onlyWhenRunnable also without a
// session, for a time-based run, or when the routine is switched off.
std::unique_ptr<CAirRinseDlg> MakeAirRinseDialog(PageContext& context, int kind, QWidget* parent,
                                                 bool onlyWhenRunnable = true);

// The GRAPH page's routine starter for kinds 1 and 2: runs the dialog
// modally over the page and returns when the routine has ended.
void RunAirRinseRoutine(PageContext& context, int kind);
