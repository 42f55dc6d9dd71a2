#pragma once
// "Averaging Calibration Data": the small window that averages the
// detector's (or the controller's) readings for a set time while it counts
// down. The reads run on a worker (shell/device_job_runner.h); the window
// only shows the remaining time, and its Cancel stops the averaging early
// (nothing is then stored). While the zero calibration page is open that
// page shows the countdown and the window only its Cancel.
#include <QDialog>

#include "pages/page_zero_routines.h"

class QLabel;
class QPushButton;

class CGetAveragedSamplesDlg : public QDialog {
public:
    static constexpr int kTemplateId = 159;
    // Beyond the averaging time, the longest the reads may overrun.
    static constexpr uint32_t kOverrunMs = 20000;

    explicit CGetAveragedSamplesDlg(QWidget* parent = nullptr);

    // Runs the averaging and returns its result (GUI thread; the GUI keeps
    // going meanwhile).
    ZeroAveragingResult RunZeroAveraging(const ZeroAveragingRequest& request);
    ZeroAveragingResult RunCalibrationAveraging(const ZeroAveragingRequest& request) {
        return RunZeroAveraging(request);
    }
    QString RemainingText() const;
    QPushButton* CancelButton() const { return m_cancel; }

private:
    QLabel* m_remaining = nullptr;
    QLabel* m_counts[5] = {};  // SAMPLE A, SOURCE A, SAMPLE B, SOURCE B, count: kept hidden
    QPushButton* m_cancel = nullptr;
    bool m_cancelled = false;
};

// Makes the GRAPH page's zero routines average through this window.
void RegisterZeroAveragingWindow();
