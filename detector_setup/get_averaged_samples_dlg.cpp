/*
 * Runs a timed averaging job on a worker and shows its progress until it ends, is cancelled or
 * overruns. RunZeroAveraging holds its caller in runner.Run while a timer refreshes the labels
 * from a shared AveragingProgress that the job is given. Cancel sets m_cancelled and asks the
 * worker to stop, and the flag then decides the reported end. RegisterZeroAveragingWindow installs
 * a function that opens one such window per request.
 */
#include "detector_setup/get_averaged_samples_dlg.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

#include "detector_setup/sample_averager.h"
#include "platform/c_locale.h"
#include "shell/device_job_runner.h"

namespace {
constexpr int kRefreshMs = 100;
}

CGetAveragedSamplesDlg::CGetAveragedSamplesDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Averaging Calibration Data");
    auto* layout = new QVBoxLayout(this);
    m_remaining = new QLabel(this);
    layout->addWidget(m_remaining);
    const char* labels[5] = {"Sample A: ", "Source A: ", "Sample B: ", "Source B: ", "Samples Collected:"};
    for (int i = 0; i < 5; ++i) {
        m_counts[i] = new QLabel(labels[i], this);
        m_counts[i]->hide();
        layout->addWidget(m_counts[i]);
    }
    m_cancel = new QPushButton("Cancel", this);
    layout->addWidget(m_cancel);
}

QString CGetAveragedSamplesDlg::RemainingText() const { return m_remaining->text(); }

ZeroAveragingResult CGetAveragedSamplesDlg::RunZeroAveraging(const ZeroAveragingRequest& request) {
    // Shared ownership, as the worker and the refresh both use it: a job abandoned at the time
    // limit may still hold it after this call has returned. The job copies the request for the
    // same reason.
    auto progress = std::make_shared<AveragingProgress>();
    shell::DeviceJobRunner runner;
    m_cancelled = false;
    const QMetaObject::Connection cancel = QObject::connect(m_cancel, &QPushButton::clicked, this, [this, &runner] {
        m_cancelled = true;
        runner.RequestStop();
    });
    auto show = [this, progress, countdown = request.countdown] {
        const AveragingProgress::Snapshot now = progress->Get();
        m_remaining->setText(QString::fromStdString(TimeRemainingText(now.remaining)));
        const SampleRecord& r = now.last;
        const int countSlot[4] = {kSlotSampleA, kSlotSourceA, kSlotSampleB, kSlotSourceB};
        const char* formats[4] = {"Sample A: %d", "Source A: %d", "Sample B: %d", "Source B: %d"};
        for (int i = 0; i < 4; ++i)
            m_counts[i]->setText(QString::fromStdString(platform::CFormat(formats[i], static_cast<int>(r[countSlot[i]]))));
        m_counts[4]->setText(QString::fromStdString(platform::CFormat("Samples Collected: %d", now.count)));
        if (countdown) countdown(now.remaining);
    };
    // Set before the first show() so the window opens with the full time and a count of zero.
    progress->Set(request.seconds, 0, nullptr);
    show();
    // An open zero page shows the countdown itself: the window then only
    // offers its Cancel.
    m_remaining->setVisible(!request.countdown);
    setModal(false);
    QDialog::show();
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, this, show);
    timer.start(kRefreshMs);
    shell::JobOptions options;
    // For 10 seconds of averaging the limit is 10 x 1000 + 20000 = 30000 ms.
    options.limitMs = static_cast<uint32_t>(request.seconds * 1000) + kOverrunMs;
    options.parent = parentWidget();
    const shell::JobOutcome<ZeroAveragingResult> outcome = runner.Run(
        [request, progress](std::stop_token stop) { return CollectAverages(request, stop, *progress); }, options);
    timer.stop();
    QObject::disconnect(cancel);  // the runner goes with this call
    hide();
    // No value, or an abandoned job, falls through to the error result below.
    if (outcome.value && outcome.end != shell::JobEnd::kAbandoned) {
        ZeroAveragingResult result = *outcome.value;
        // A cancel wins even when the averaging finished before the stop reached it.
        if (m_cancelled) result.end = ZeroAveragingResult::End::kCancelled;
        return result;
    }
    ZeroAveragingResult failed;
    failed.errorText = "Error, the averaging did not end in time.";
    return failed;
}

void RegisterZeroAveragingWindow() {
    SetZeroAveraging([](const ZeroAveragingRequest& request) {
        CGetAveragedSamplesDlg window(request.parent);
        return window.RunZeroAveraging(request);
    });
}
