/*
 * Runs an air or rinse routine on a worker while a dialog shows how far it has come. The first
 * show calls Start, which hands an AirRinseRunner to m_jobs; progress comes back through the
 * m_post poster to OnProgress, and the result goes to OnEnded, which as a rule calls Finish. STOP
 * and closing go through reject, which requests a stop and waits a bounded time for OnEnded; the
 * space bar requests it without waiting. m_running, m_stopRequested and m_finished tell these
 * paths what has already happened, so that the dialog finishes once.
 */
#include "workflow/air_rinse_dlg.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMetaObject>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <cmath>

#include "data/auto_settings.h"
#include "platform/box_frame.h"
#include "platform/dialog_units.h"
#include "platform/modal.h"
#include "platform/wait_cursor.h"
#include "shell/big_message_box.h"
#include "shell/control_id.h"

namespace {

struct KindTexts {
    const char* starting;
    const char* caption;
};

// The default covers the pressure test and also any kind not listed, so a new kind needs its own
// case here.
KindTexts TextsOf(int kind) {
    switch (kind) {
        case kRoutineDry: return {"Starting dry routine...", "Dry Sequence"};
        case kRoutineBeforeRun:
            return {"Starting pre / post run air / rinse sequnce...", "Pre / Post Air / Rinse Sequence"};
        default: return {"Starting pressure test sequence...", "Pressure Test Sequence"};
    }
}

// Rounds half up by adding 0.5 and cutting off: 4.4 gives 4 and 4.5 gives 5. This holds for values
// of zero or more, which is what the remaining times are.
int Rounded(double seconds) { return static_cast<int>(seconds + 0.5); }

}  // namespace

CAirRinseDlg::CAirRinseDlg(int kind, AirRinseRoutine routine, PageContext& context, bool showDialog, QWidget* parent)
    : QDialog(parent), m_kind(kind), m_routine(std::move(routine)), m_context(context), m_showDialog(showDialog) {
    platform::DialogUnits du;
    setFont(du.Font());
    setWindowTitle("Air / Rinse Sequence");
    resize(du.Size(258, 139));
    QFont bold = du.Font();
    bold.setWeight(QFont::Bold);

    m_firstLine = new QLabel("Executing air / rinse sequence...", this);
    du.Place(*m_firstLine, 7, 7, 244, 10);
    m_bar = new QProgressBar(this);
    m_bar->setTextVisible(false);
    du.Place(*m_bar, 7, 20, 244, 12);
    m_current = new QLabel(this);
    du.Place(*m_current, 7, 40, 36, 12);
    m_current->setFont(bold);
    m_current->setAlignment(Qt::AlignRight | Qt::AlignTop);
    m_later = new QLabel("Message text", this);
    du.Place(*m_later, 46, 40, 205, 36);
    m_later->setWordWrap(true);
    m_later->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_stop = new QPushButton("STOP", this);
    du.Place(*m_stop, 104, 80, 50, 14);
    m_stop->hide();
    connect(m_stop, &QPushButton::clicked, this, [this] { reject(); });
    m_warning = new QLabel(kReservoirWarning, this);
    du.Place(*m_warning, 7, 100, 244, 32);
    m_warning->setWordWrap(true);
    m_warning->setFont(bold);
    QPalette red = m_warning->palette();
    red.setColor(QPalette::WindowText, QColor(255, 0, 0));
    m_warning->setPalette(red);
    // Run unseen: no caption, no border (and no size once shown).
    if (!m_showDialog) setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    shell::SetControlId(*m_firstLine, kIdFirstLine);
    shell::SetControlId(*m_bar, kIdProgress);
    shell::SetControlId(*m_later, kIdLaterSteps);
    shell::SetControlId(*m_current, kIdCurrentStep);
    shell::SetControlId(*m_stop, kIdStop);
    shell::SetControlId(*m_warning, kIdWarning);
}

CAirRinseDlg::~CAirRinseDlg() {
    // No call of the worker reaches this dialog from here on; the runner's
    // own teardown waits (bounded) for a worker that is still running.
    m_post.Revoke();
    m_jobs.RequestStop();
}

void CAirRinseDlg::SetModeless(std::function<void()> onFinished) { m_onFinished = std::move(onFinished); }

// Gives the last reported value, not a live clock, so it can lag by a progress interval. Until the
// first report the step is -1 and the whole routine counts as left.
float CAirRinseDlg::GetRemainingSeconds() const {
    if (!m_started || m_progress.step < 0) return m_routine.TotalSeconds();
    return static_cast<float>(m_progress.routineLeft);
}

bool CAirRinseDlg::IsRunningWithTimeLeft() const {
    if (!m_running || m_stopRequested) return false;
    // The test goes round again at the end of a cycle.
    return m_kind == kRoutinePressureTest || GetRemainingSeconds() > 0.0f;
}

QString CAirRinseDlg::Text(int id) const {
    switch (id) {
        case kIdFirstLine: return m_firstLine->text();
        case kIdLaterSteps: return m_later->text();
        case kIdCurrentStep: return m_current->text();
        case kIdWarning: return m_warning->text();
        default: return {};
    }
}

void CAirRinseDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A dialog can be hidden and shown again; the flag keeps a second show from starting the
    // routine twice.
    if (!m_started) Start();
}

void CAirRinseDlg::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    QPainter painter(this);
    platform::PaintBoxFrame(painter, *this);
}

void CAirRinseDlg::Start() {
    m_started = true;
    m_totalAtStart = m_routine.TotalSeconds();
    // The bar counts whole seconds, so a routine of 12.5 s gets the range 0 to 12.
    m_bar->setRange(0, static_cast<int>(m_totalAtStart));
    m_bar->setValue(0);
    const KindTexts texts = TextsOf(m_kind);
    m_later->setText(texts.starting);
    setWindowTitle(texts.caption);
    m_stop->setVisible(m_kind == kRoutineDry || m_kind == kRoutineBeforeRun);
    if (!m_showDialog) setGeometry(0, 0, 0, 0);
    m_current->clear();

    // The runner and the session pointer are copied into the job, so the worker does not read this
    // dialog's members while it walks the steps.
    const AirRinseRunner runner(m_routine, m_kind);
    const std::shared_ptr<instrument::AcquisitionSession> session = m_context.devices.Session();
    const platform::GuiPoster poster = m_post.Poster();
    CAirRinseDlg* self = this;  // reached only through the guarded poster
    // A minute is added to the routine's own time to allow for delays such as waiting for the
    // session lock: 30 s gives 30000 + 60000 = 90000 ms. The pressure test repeats, so its length
    // cannot set a limit and a fixed one is used.
    const uint32_t limitMs = m_kind == kRoutinePressureTest
                                 ? kPressureTestLimitMs
                                 : static_cast<uint32_t>(m_totalAtStart * 1000.0f) + 60000u;
    m_running = m_jobs.Start(
        [runner, session, poster, self](std::stop_token stop) {
            SessionValves valves(session);
            return runner.Run(stop, valves, [&](const AirRinseProgress& progress) {
                poster.Post([self, progress] { self->OnProgress(progress); });
            });
        },
        [this](shell::JobOutcome<AirRinseResult> outcome) { OnEnded(outcome); }, limitMs);
    if (!m_running) {
        // Refused (another job, or off the GUI thread): nothing runs; close.
        m_result.end = AirRinseEnd::kStopped;
        // Left to the event loop because Start runs inside showEvent: finishing here would close
        // the dialog while it is still being shown.
        QTimer::singleShot(0, this, [this] { Finish(); });
    }
}

void CAirRinseDlg::OnProgress(const AirRinseProgress& progress) {
    // Drops a report that is delivered after OnEnded, which would otherwise overwrite the final
    // state.
    if (!m_running) return;
    m_progress = progress;
    if (m_showDialog) {
        m_current->setText(QString::fromStdString(m_routine.FormatStep(progress.step, Rounded(progress.stepLeft))));
        std::string later;
        for (int i = progress.step + 1; i < m_routine.GetStepCount(); ++i)
            later += m_routine.FormatStep(i, static_cast<int>(m_routine.GetStepSeconds(i))) + " ";
        m_later->setText(QString::fromStdString(later));
        // Looks for a capital R in the two texts just set, so the warning depends on how
        // FormatStep writes a step. A change to that format also changes when the warning shows.
        const bool rinse = m_current->text().contains('R') || m_later->text().contains('R');
        m_warning->setText(rinse ? kReservoirWarning : "");
    }
    // The bar shows time used: with 30 s in total and 12.4 s left, 12.4 rounds to 12 and the bar
    // stands at 18.
    m_bar->setValue(static_cast<int>(m_totalAtStart - static_cast<float>(Rounded(progress.routineLeft))));
}

void CAirRinseDlg::OnEnded(const shell::JobOutcome<AirRinseResult>& outcome) {
    // Cleared before anything else because StopAndWait pumps events until it sees this flag go
    // down. A job that ends without a value counts as stopped.
    m_running = false;
    m_result = outcome.value.value_or(AirRinseResult{AirRinseEnd::kStopped, -1, 0, {}});
    if (!m_result.message.empty()) m_context.messages.ShowMessage("Error", m_result.message, MB_ICONSTOP);
    // A test that found no controller stays up until the space bar or its
    // owner ends it.
    const bool nothingRan = m_result.end == AirRinseEnd::kNoController || m_result.end == AirRinseEnd::kEmpty;
    if (m_kind == kRoutinePressureTest && nothingRan && !m_stopRequested) return;
    Finish();
}

void CAirRinseDlg::Finish() {
    // Stopping can lead here twice: OnEnded calls this while StopAndWait is still pumping events,
    // then reject calls it again. The flag makes the second call do nothing.
    if (m_finished) return;
    m_finished = true;
    if (!IsModeless()) {
        // Calls the base class's done directly, since reject is overridden here and would go back
        // into StopAndWait.
        QDialog::done(QDialog::Rejected);
        return;
    }
    hide();
    // Queued: the owner deletes this dialog in it.
    QObject* context = parentWidget() ? static_cast<QObject*>(parentWidget()) : static_cast<QObject*>(this);
    // Qt drops a queued call when its context object is destroyed. With the parent as context the
    // call still runs if this dialog is deleted first.
    QMetaObject::invokeMethod(context, m_onFinished, Qt::QueuedConnection);
}

void CAirRinseDlg::StopAndWait() {
    if (!m_running) return;
    // Stays set after the wait, so that OnEnded closes even a pressure test that found nothing to
    // run.
    m_stopRequested = true;
    setWindowTitle("Please wait for step to complete...");
    m_firstLine->setText("Finishing current step, please wait...");
    m_jobs.RequestStop();
    platform::WaitCursor wait;
    // The owner's finished call may delete this dialog while events pump.
    QPointer<CAirRinseDlg> self(this);
    platform::PumpEvents(shell::DeviceJobRunner::kStopWaitMs, [self] { return !self || !self->m_running; });
}

void CAirRinseDlg::keyPressEvent(QKeyEvent* event) {
    // For the pressure test the key is consumed even when there is nothing to stop, so it does not
    // reach the base class.
    if (event->key() == Qt::Key_Space && m_kind == kRoutinePressureTest) {
        if (IsRunningWithTimeLeft()) {
            m_stopRequested = true;
            m_jobs.RequestStop();  // the end finishes the dialog
        }
        return;
    }
    QDialog::keyPressEvent(event);
}

void CAirRinseDlg::reject() {
    QPointer<CAirRinseDlg> self(this);
    StopAndWait();
    // The wait can run out with the worker still busy. The dialog then stays open and OnEnded
    // finishes it later; it may also be gone by now, hence the test of self first.
    if (self && !m_running) Finish();
}

std::unique_ptr<CAirRinseDlg> MakeAirRinseDialog(PageContext& context, int kind, QWidget* parent,
                                                 bool onlyWhenRunnable) {
    if (!context.routines) return nullptr;
    if (onlyWhenRunnable && (!context.devices.Session() || context.routines->IsTimeBasedRun())) return nullptr;
    std::optional<AirRinseRoutine> routine = context.routines->Auto().GetRoutine(kind);
    if (!routine || (onlyWhenRunnable && routine->IsDisabled())) return nullptr;
    return std::make_unique<CAirRinseDlg>(kind, std::move(*routine), context, context.routines->Auto().showDialog,
                                          parent);
}

void RunAirRinseRoutine(PageContext& context, int kind) {
    // Null means the routine cannot run now, for instance without a session or when it is switched
    // off; the call then returns without showing anything.
    std::unique_ptr<CAirRinseDlg> dialog = MakeAirRinseDialog(context, kind, context.window);
    if (dialog) platform::RunModal(*dialog);
}
