#pragma once
// "Measuring Maximum Tube Distance": runs the tube-length measurement on a
// worker with a STOP button, shows its status and the piston position, and
// hands a measured length to the GRAPH page (maxdist). The dialog does not
// go before its worker has ended.
#include <QDialog>

#include "pages/page_context.h"
#include "platform/gui_post.h"
#include "shell/device_job_runner.h"
#include "workflow/tube_length_measure.h"

class QLabel;
class QLineEdit;
class QPushButton;

class CMeasuringMaxTubeDistDlg : public QDialog {
public:
    static constexpr int kTemplateId = 195;
    static constexpr int kIdStatus = 1686;
    static constexpr int kIdPosition = 1687;

    CMeasuringMaxTubeDistDlg(PageContext& context, QWidget* parent = nullptr);
    ~CMeasuringMaxTubeDistDlg() override;

    // Set when a length was measured (and taken).
    bool m_measured = false;
    double m_measuredLength = 0.0;

    bool WorkerRunning() const { return m_running; }
    void StopWorker();
    QString StatusText() const;
    QString PositionText() const;
    // Tests shorten the waits.
    void SetLimits(const TubeMeasureLimits& limits) { m_limits = limits; }
    // The measurement's result once the worker has ended.
    const TubeMeasureResult& Result() const { return m_result; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void StartWorker();
    void OnDone(const TubeMeasureResult& result);

    PageContext& m_context;
    TubeMeasureLimits m_limits;
    TubeMeasureResult m_result;
    QLabel* m_status = nullptr;
    QLineEdit* m_position = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_stop = nullptr;
    bool m_started = false;
    bool m_running = false;
    bool m_closeWhenDone = false;
    shell::DeviceJobRunner m_jobs;
    platform::GuiPostGuard m_post{this};
};
