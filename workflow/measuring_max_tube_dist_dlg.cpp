/*
 * Measures the tube length in a worker job while the dialog stays usable. The first show starts
 * the job, progress comes back as posts to the GUI, and OnDone takes the result, also for a
 * missing connection or a job that did not start. While the job runs the scan setup's readers are
 * paused, and m_running records that they still have to be resumed. Closing during the job only
 * asks it to stop; OnDone then finishes the close.
 */
#include "workflow/measuring_max_tube_dist_dlg.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "instrument/acquisition_session.h"
#include "platform/c_locale.h"
#include "shell/big_message_box.h"
#include "shell/control_id.h"

namespace {
// The whole measurement with both runs and the way back up; the job's own
// waits are shorter, so this only catches a driver that hangs.
constexpr uint32_t kJobLimitMs = 10 * 60 * 1000;
constexpr unsigned kIconInformation = 0x40;
}  // namespace

CMeasuringMaxTubeDistDlg::CMeasuringMaxTubeDistDlg(PageContext& context, QWidget* parent)
    : QDialog(parent), m_context(context) {
    setWindowTitle("Measuring Maximum Tube Distance");
    auto* column = new QVBoxLayout(this);
    m_status = new QLabel("Moving piston to upper limit switch ...", this);
    shell::SetControlId(*m_status, kIdStatus);
    // A long message sets the minimum width, so that the dialog need not grow when such a status
    // arrives.
    m_status->setMinimumWidth(m_status->fontMetrics().horizontalAdvance(
        "Error pressing KEY_2 to reset Zurizidodozi ZUR position before going to bottom of tube."));
    m_status->setWordWrap(true);
    column->addWidget(m_status);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel("Piston Position:", this));
    m_position = new QLineEdit(this);
    shell::SetControlId(*m_position, kIdPosition);
    m_position->setReadOnly(true);
    row->addWidget(m_position);
    row->addWidget(new QLabel("mm", this));
    column->addLayout(row);
    auto* buttons = new QHBoxLayout;
    m_stop = new QPushButton("STOP", this);
    m_ok = new QPushButton("OK", this);
    m_ok->setEnabled(false);
    buttons->addStretch();
    buttons->addWidget(m_stop);
    buttons->addWidget(m_ok);
    column->addLayout(buttons);
    connect(m_ok, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
    connect(m_stop, &QPushButton::clicked, this, [this] { StopWorker(); });
}

CMeasuringMaxTubeDistDlg::~CMeasuringMaxTubeDistDlg() {
    // The posted updates capture this, so they are revoked before anything else. If the job is
    // still marked as running, OnDone has not resumed the readers and it is done here.
    m_post.Revoke();
    m_jobs.RequestStop();
    if (m_running && m_context.scanSetup) m_context.scanSetup->SetReadersPaused(false);
}

QString CMeasuringMaxTubeDistDlg::StatusText() const { return m_status->text(); }
QString CMeasuringMaxTubeDistDlg::PositionText() const { return m_position->text(); }

void CMeasuringMaxTubeDistDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A dialog can be shown more than once, for example after being hidden; the flag keeps that
    // from starting a second measurement.
    if (!m_started) {
        m_started = true;
        StartWorker();
    }
}

void CMeasuringMaxTubeDistDlg::StartWorker() {
    // The job captures this shared pointer without calling it, which keeps the session alive while
    // the worker uses the controller.
    std::shared_ptr<instrument::AcquisitionSession> session = m_context.devices.Session();
    instrument::VekDevice* controller = m_context.devices.Controller();
    if (!session || !controller) {
        TubeMeasureResult none;
        none.error = "Error, not connected to Zurizidodozi ZUR.";
        OnDone(none);
        return;
    }
    const platform::GuiPoster poster = m_post.Poster();
    TubeMeasureProgress progress;
    // Widgets belong to the GUI thread, so the callbacks given to the worker only post; text and
    // position travel as copies.
    progress.status = [poster, this](const std::string& text) {
        poster.Post([this, text] { m_status->setText(QString::fromStdString(text)); });
    };
    progress.position = [poster, this](double mm) {
        poster.Post([this, mm] { m_position->setText(QString::fromStdString(platform::CFormat("%.2f", mm))); });
    };
    const std::optional<Em1Settings> restore = m_context.run.RunParameters();
    TubeMeasureLimits limits = m_limits;
    // The piston must at least pass the top of the run rotor's tube.
    if (std::optional<RunHeader> header = m_context.run.RunHeaderCopy(); header && m_context.scanSetup) {
        // The larger limit wins: with a top of 85 mm and a limit of 80 mm the minimum becomes 86
        // mm.
        const double top = GetRotorTopOfTubeDistance(m_context.scanSetup->Rotors(), header->manufacturer.value_or(""),
                                                     header->model.value_or(""));
        limits.minLengthMm = std::max(limits.minLengthMm, top + 1.0);
    }
    if (m_context.scanSetup) m_context.scanSetup->SetReadersPaused(true);
    m_running = m_jobs.Start(
        [session, controller, restore, limits, progress](std::stop_token stop) {
            return MeasureTubeLength(*controller, restore, limits, progress, stop);
        },
        [this](shell::JobOutcome<TubeMeasureResult> outcome) {
            // A job that ended without a value gets a default result, with the way it ended as the
            // error text.
            TubeMeasureResult result = outcome.value.value_or(TubeMeasureResult{});
            if (!outcome.value) result.error = "Error, the measurement " + shell::JobEndText(outcome.end) + ".";
            OnDone(result);
        },
        kJobLimitMs);
    // OnDone resumes the readers only while m_running is set, so a job that did not start has them
    // resumed here.
    if (!m_running) {
        if (m_context.scanSetup) m_context.scanSetup->SetReadersPaused(false);
        OnDone(TubeMeasureResult{});
    }
}

void CMeasuringMaxTubeDistDlg::OnDone(const TubeMeasureResult& result) {
    // Must come before m_running is cleared, since the flag tells whether the readers were left
    // paused.
    if (m_running && m_context.scanSetup) m_context.scanSetup->SetReadersPaused(false);
    m_running = false;
    m_result = result;
    m_stop->setEnabled(false);
    m_ok->setEnabled(true);
    if (result.measured) {
        m_measured = true;
        m_measuredLength = result.length;
        if (m_context.scanSetup) m_context.scanSetup->SaveMaxTubeDistance(result.length);
        m_position->setText(QString::fromStdString(platform::CFormat("%.2f", result.length)));
        m_status->setText(QString::fromStdString(
            platform::CFormat("The length of the tube has been measured as: %.2f mm", result.length)));
    }
    // A pending close ends the dialog without message boxes; a length measured in the meantime has
    // already been saved above.
    if (m_closeWhenDone) {
        done(QDialog::Rejected);
        return;
    }
    if (!result.error.empty()) {
        m_status->setText(QString::fromStdString(result.error));
        BigMessageBox("Error", result.error, MB_ICONSTOP, this, 0);
    } else if (result.stopped) {
        m_status->setText("Stopped.");
    }
    // Told separately from the measurement's own outcome, because a good length and a failed
    // restore can come together.
    if (!result.restoreError.empty()) BigMessageBox("Error", result.restoreError, MB_ICONSTOP, this, 0);
    if (result.measured)
        BigMessageBox("Length measured",
                      platform::CFormat("The length of the tube has been measured as: %.2f mm", result.length),
                      kIconInformation, this, 0);
}

void CMeasuringMaxTubeDistDlg::StopWorker() {
    if (m_running) m_jobs.RequestStop();
}

void CMeasuringMaxTubeDistDlg::reject() {
    // Escape or the close box: the piston stops first; the dialog goes once
    // its worker has ended.
    if (m_running) {
        // Set before the stop request, so that OnDone finds it however soon the job ends.
        m_closeWhenDone = true;
        StopWorker();
        return;
    }
    QDialog::reject();
}

void CMeasuringMaxTubeDistDlg::closeEvent(QCloseEvent* event) {
    if (m_running) {
        // Accepting the event would hide the dialog at once; reject takes the delayed way out
        // instead.
        event->ignore();
        reject();
        return;
    }
    QDialog::closeEvent(event);
}
