/*
 * Shows the scan settings, keeps them in the preferences and sends them to the UV unit. The first
 * showing fills the fields from the preferences and sends them straight away; OK and Apply take
 * the same path through SendScanSetupToUvUnit, which checks, encodes, stores and then sends.
 * Device work runs as jobs through m_jobs, and messages and labels are handled after the job has
 * returned its outcome. Two flags tie the handlers together: m_changed marks edits not yet taken
 * over, and m_ignoreDutyChange keeps the duty-cycle field from reacting to its own completion.
 */
#include "workflow/older_scan_setup_dlg.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include "instrument/acquisition_session.h"
#include "instrument/vek_device.h"
#include "instrument/vek_menus.h"
#include "platform/c_locale.h"
#include "platform/clock.h"
#include "shell/big_message_box.h"
#include "shell/prefs_file.h"

namespace {
constexpr uint32_t kDeviceLimitMs = 30000;
// Together with the pause below this gives the piston about 12 seconds (60 x 200 ms) plus the time
// of the queries, well inside the 30-second limit of the job.
constexpr uint32_t kUpperLimitPolls = 60;
constexpr uint32_t kUpperLimitPollMs = 200;
}  // namespace

CScanSetupDlg::CScanSetupDlg(PageContext& context, QWidget* parent) : QDialog(parent), m_context(context) {
    setWindowTitle("Scan Setup");
    auto* grid = new QGridLayout(this);
    int row = 0;
    // Adds one grid line and moves row on, which is why the AddSpin calls that follow pass row - 1
    // to land beside the field just made.
    auto field = [&](const char* label, const char* unit) {
        auto* text = new QLabel(label, this);
        auto* edit = new QLineEdit(this);
        grid->addWidget(text, row, 0);
        grid->addWidget(edit, row, 1);
        if (*unit) grid->addWidget(new QLabel(unit, this), row, 2);
        ++row;
        return std::make_pair(text, edit);
    };
    m_distance = field("Scan Distance (meniscus to bottom of tube):", "mm").second;
    // No lower bound on the buttons here; a distance stepped below zero is refused later by Check.
    AddSpin(kSpinDistance, m_distance, 1.0, std::nullopt, std::nullopt, "%.1f", row - 1);
    m_speed = field("Scan Speed", "mm/sec").second;
    AddSpin(kSpinSpeed, m_speed, 0.01, 0.0, older_scan_setup::kMaxSpeed, "%.2f", row - 1);
    m_duty = field("Duty Cycle", "(express as A:B ratio, ex: 65:35) ").second;
    m_rate = field("A/D Sampling Rate", "samples/sec").second;
    AddSpin(kSpinRate, m_rate, 1.0, older_scan_setup::kMinRate, older_scan_setup::kMaxRate, "%.0f", row - 1);
    grid->addWidget(new QLabel("pot pC Value", this), row, 0);
    m_pc = new QComboBox(this);
    grid->addWidget(m_pc, row++, 1);
    std::tie(m_topLabel, m_top) = field("Distance From Upper Limit to Top of Tube:", "mm");
    AddSpin(kSpinTop, m_top, 0.01, 0.0, std::nullopt, "%.2f", row - 1);
    std::tie(m_bottomLabel, m_bottom) = field("Distance From Top to Bottom of Tube:", "mm");
    AddSpin(kSpinBottom, m_bottom, 0.01, 0.0, std::nullopt, "%.2f", row - 1);
    m_position = new QLabel("Motor Position:", this);
    grid->addWidget(m_position, row++, 0, 1, 3);
    auto* buttons = new QHBoxLayout;
    auto add = [&](const char* text, auto handler) {
        auto* button = new QPushButton(text, this);
        buttons->addWidget(button);
        connect(button, &QPushButton::clicked, this, handler);
    };
    add("Zero Vek Position", [this] { OnZeroPosition(); });
    add("Return Piston to Upper Limit Switch", [this] { OnReturnToUpperLimit(); });
    add("Start/Stop Scan", [this] { OnStartStopScan(); });
    // Picks up the button added last, so this has to follow the add call of Start/Stop Scan
    // directly.
    m_startStop = qobject_cast<QPushButton*>(buttons->itemAt(buttons->count() - 1)->widget());
    m_startStop->hide();  // kept off the dialog, as its template has it
    add("OK", [this] { OnOK(); });
    add("Apply", [this] { OnApply(); });
    add("Cancel", [this] { reject(); });
    grid->addLayout(buttons, row, 0, 1, 3);
    // The duty cycle has its own handler, which sets m_changed itself but skips changes made by
    // the program.
    connect(m_duty, &QLineEdit::textChanged, this, [this] { OnDutyCycleChange(); });
    for (QLineEdit* edit : {m_distance, m_speed, m_rate})
        connect(edit, &QLineEdit::textChanged, this, [this] { m_changed = true; });
    connect(m_pc, &QComboBox::currentIndexChanged, this, [this] { m_changed = true; });
}

// Puts an up and a down button in column 3 of the given row. A missing low or high means no bound
// on that side. format is kept as a pointer by the click handlers, so it must live as long as the
// dialog; the string literals passed by the constructor do.
void CScanSetupDlg::AddSpin(int spinId, QLineEdit* edit, double step, std::optional<double> low,
                            std::optional<double> high, const char* format, int row) {
    auto* up = new QToolButton(this);
    auto* down = new QToolButton(this);
    up->setArrowType(Qt::UpArrow);
    down->setArrowType(Qt::DownArrow);
    // Relies on the constructor having installed the grid as the dialog's layout before the first
    // call.
    auto* grid = static_cast<QGridLayout*>(layout());
    auto* pair = new QHBoxLayout;
    pair->setSpacing(0);
    pair->addWidget(up);
    pair->addWidget(down);
    grid->addLayout(pair, row, 3);
    m_spins[spinId] = {up, down};
    // Captured by value because the handlers run long after AddSpin has returned.
    auto stepBy = [this, edit, low, high, format](double delta) {
        double value = 0;
        if (platform::CScan(edit->text().toStdString().c_str(), "%lf", &value) != 1) return;  // no number: nothing
        value += delta;
        // Clamping happens after the step, so a speed of 0.00 stepped down stays 0.00. A typed
        // value beyond a bound is pulled back to it by the next click.
        if (low && value < *low) value = *low;
        if (high && value > *high) value = *high;
        edit->setText(QString::fromStdString(platform::CFormat(format, value)));
    };
    connect(up, &QToolButton::clicked, this, [stepBy, step] { stepBy(step); });
    connect(down, &QToolButton::clicked, this, [stepBy, step] { stepBy(-step); });
}

QToolButton* CScanSetupDlg::SpinButton(int spinId, bool up) const {
    auto it = m_spins.find(spinId);
    // An id that AddSpin never registered gives a null pointer.
    if (it == m_spins.end()) return nullptr;
    return up ? it->second.first : it->second.second;
}

// The key under which the tube distances are stored: the model from the run header, or "generic"
// when there is no header or its model is missing or empty.
std::string CScanSetupDlg::RotorKey() const {
    std::optional<RunHeader> header = m_context.run.RunHeaderCopy();
    return header && header->model && !header->model->empty() ? *header->model : std::string("generic");
}

void CScanSetupDlg::Message(const std::string& text) { m_context.messages.ShowMessage("Scan Setup", text, 0); }

void CScanSetupDlg::FillFromPrefs() {
    PrefsFile prefs(m_context.startDir);
    m_distance->setText(QString::fromStdString(platform::CFormat("%.1f", prefs.GetDouble(prefs_keys::kScanDistance))));
    double a = prefs.GetDouble(prefs_keys::kADutyCycle), b = prefs.GetDouble(prefs_keys::kBDutyCycle);
    // Only a pair of two zeros is replaced by 50:50; a single zero is kept and shown.
    if (a == 0 && b == 0) a = b = 50;
    // setText fires the change handler at once, and the handler would otherwise try to complete
    // the text. The handler clears the flag itself, but no signal comes if the text is unchanged;
    // clearing it again afterwards keeps a left-over flag from swallowing the user's first edit.
    m_ignoreDutyChange = true;
    m_duty->setText(QString::fromStdString(platform::CFormat("%.0f:%.0f", a, b)));
    m_ignoreDutyChange = false;
    double speed = prefs.GetDouble(prefs_keys::kScanSpeed);
    if (speed <= 0) speed = 0.2;
    m_speed->setText(QString::fromStdString(platform::CFormat("%.2f", speed)));
    m_rate->setText("16");
    const int stored = prefs.GetInt(prefs_keys::kPcPotVal);
    const int pc = older_scan_setup::ClampPcIndex(stored);
    // An index outside the list is corrected in the preferences too, not just on the screen.
    if (pc != stored) prefs.SetInt(prefs_keys::kPcPotVal, pc);
    // Emptied first so that a second fill would not list the values twice.
    m_pc->clear();
    for (const char* value : older_scan_setup::kPcValues) m_pc->addItem(value);
    m_pc->setCurrentIndex(pc);

    std::optional<RunHeader> header = m_context.run.RunHeaderCopy();
    const std::string key = RotorKey();
    double tube[2] = {0, 0};
    prefs.GetDoubleArray(prefs_keys::kRotors, key, 2, tube);
    // Any other key was taken from a header with a model, which is what the use of *header->model
    // below depends on.
    if (key != "generic") {
        m_topLabel->setText(QString::fromStdString("Distance From Upper Limit to Top of Tube (" + key + "):"));
        m_bottomLabel->setText(QString::fromStdString("Distance From Top to Bottom of Tube (" + key + "):"));
        // Two zeros stand for a rotor without stored distances. The top then comes from the rotor
        // table and the bottom is what remains of kMaxDist: with 80 in total and a top of 10 it is
        // 70. The pair is stored at once, so the next fill finds it.
        if (tube[0] == 0 && tube[1] == 0 && m_context.scanSetup) {
            tube[0] = GetRotorTopOfTubeDistance(m_context.scanSetup->Rotors(), header->manufacturer.value_or(""),
                                                *header->model);
            tube[1] = prefs.GetDouble(prefs_keys::kMaxDist) - tube[0];
            prefs.SetDoubleArray(prefs_keys::kRotors, key, 2, tube);
        }
    }
    m_top->setText(QString::fromStdString(platform::CFormat("%.2f", tube[0])));
    m_bottom->setText(QString::fromStdString(platform::CFormat("%.2f", tube[1])));
}

void CScanSetupDlg::OnDutyCycleChange() {
    // The flag covers a single change and is used up here.
    if (m_ignoreDutyChange) {
        m_ignoreDutyChange = false;
        return;
    }
    m_changed = true;
    const int caret = m_duty->cursorPosition();
    bool ignoreNext = false;
    std::optional<std::string> completed =
        older_scan_setup::CompleteDutyCycle(m_duty->text().toStdString(), caret, ignoreNext);
    // Without a real difference setText would send no signal, and the flag would stay up for the
    // user's next key.
    if (completed && QString::fromStdString(*completed) != m_duty->text()) {
        m_ignoreDutyChange = true;
        m_duty->setText(QString::fromStdString(*completed));
        // setText moves the caret to the end, so it is put back: after "65" becomes "65:35" it
        // still stands at 2, before the colon. The minimum covers a completed text shorter than
        // the caret position.
        m_duty->setCursorPosition(std::min<int>(caret, static_cast<int>(completed->size())));
    } else {
        // Set only when nothing was completed but the next change is to be left alone, as after
        // typing "65:". A completed text equal to the present one leads to no further change, so
        // the flag stays down.
        m_ignoreDutyChange = ignoreNext && !completed;
    }
}

// Returns true only when the unit has accepted the settings. The preferences are written before
// the device is contacted, so they hold the new values even when this returns false for want of a
// controller or after a failed send. Each failure shows its own message here, and callers may add
// a second one.
bool CScanSetupDlg::SendScanSetupToUvUnit() {
    older_scan_setup::Fields fields;
    fields.distance = m_distance->text().toStdString();
    fields.duty = m_duty->text().toStdString();
    fields.rate = m_rate->text().toStdString();
    fields.speed = m_speed->text().toStdString();
    fields.top = m_top->text().toStdString();
    fields.bottom = m_bottom->text().toStdString();
    fields.pcIndex = m_pc->currentIndex();
    std::string error;
    std::optional<older_scan_setup::Values> v = older_scan_setup::Check(fields, error);
    if (!v) {
        Message(error);
        return false;
    }
    std::optional<instrument::Cmd0SettingsPacket> packet;
    {
        PrefsFile prefs(m_context.startDir);
        // Encoded before the first Set call, so values that do not fit the packet are never
        // stored.
        packet = older_scan_setup::BuildPacket(*v, prefs.GetInt(prefs_keys::kWavelengthA),
                                               prefs.GetInt(prefs_keys::kWavelengthB), error);
        if (!packet) {
            Message(error);
            return false;
        }
        m_changed = false;
        prefs.SetDouble(prefs_keys::kScanDistance, v->distance);
        prefs.SetDouble(prefs_keys::kADutyCycle, v->dutyA);
        prefs.SetDouble(prefs_keys::kBDutyCycle, v->dutyB);
        prefs.SetDouble(prefs_keys::kScanSpeed, v->speed);
        prefs.SetInt(prefs_keys::kSampleRate, v->rate);
        prefs.SetInt(prefs_keys::kPcPotVal, v->pcIndex);
        const double tube[2] = {v->top, v->bottom};
        prefs.SetDoubleArray(prefs_keys::kRotors, RotorKey(), 2, tube);
    }
    // The job captures this shared pointer only to keep the session alive while it runs; the
    // controller is a plain pointer and holds nothing. The other device jobs in this dialog do the
    // same.
    std::shared_ptr<instrument::AcquisitionSession> session = m_context.devices.Session();
    instrument::VekDevice* controller = m_context.devices.Controller();
    if (!controller) {
        Message("Error trying to send settings to uv unit.");
        return false;
    }
    shell::JobOptions options;
    options.limitMs = kDeviceLimitMs;
    options.cancellable = true;
    options.parent = this;
    // Up to five sends, each until its echo comes back.
    auto outcome = m_jobs.Run(
        [session, controller, p = *packet](std::stop_token) { return instrument::SendSettingsPacket(p, controller, 0); },
        options);
    // The value is looked at only once Done has confirmed that the job finished; a job that did
    // not finish counts as a failed send.
    if (!outcome.Done() || !*outcome.value) {
        Message("Error trying to send settings to uv unit.");
        return false;
    }
    // Set only after a successful send, so OnOK passes on a distance the unit has really taken.
    m_confirmed = v->distance;
    return true;
}

void CScanSetupDlg::OnOK() {
    if (!SendScanSetupToUvUnit()) {
        Message("Error, unable to send settings to uv unit.");
        // The dialog stays open with its fields untouched, so the user can correct them and try
        // again.
        return;
    }
    if (m_context.scanSetup && m_confirmed) m_context.scanSetup->ApplyXAxisRange(*m_confirmed);
    accept();
}

// Sends and stores as OK does, but leaves the dialog open and the x axis as it is.
void CScanSetupDlg::OnApply() {
    if (!SendScanSetupToUvUnit()) Message("Error, unable to send settings to uv unit.");
}

void CScanSetupDlg::OnZeroPosition() {
    std::shared_ptr<instrument::AcquisitionSession> session = m_context.devices.Session();
    instrument::VekDevice* controller = m_context.devices.Controller();
    enum class Result { kDone, kNoManual, kNoSetup };
    shell::JobOptions options;
    options.limitMs = kDeviceLimitMs;
    options.parent = this;
    auto outcome = m_jobs.Run(
        [session, controller](std::stop_token) {
            // The key press has its effect in the manual scan menu, so a failure to get there ends
            // the job before any key is sent.
            if (!controller || !controller->GoToMscnMenu()) return Result::kNoManual;
            controller->PressKey(instrument::KEY_2);
            return controller->GoToSetupMenu() ? Result::kDone : Result::kNoSetup;
        },
        options);
    // A job that returned no value is reported like a failure to reach the manual menu.
    const Result result = outcome.value.value_or(Result::kNoManual);
    if (result == Result::kNoManual) Message("Error trying to go to manual scan mode.");
    if (result == Result::kNoSetup) Message("Error, could not put UV unit in setup mode.");
    // With kNoSetup the key had already been pressed, so the label is reset in that case as well.
    // The 0.00 is written here and not read back from the unit.
    if (result != Result::kNoManual) m_position->setText("Motor Position: 0.00");
}

void CScanSetupDlg::OnReturnToUpperLimit() {
    std::shared_ptr<instrument::AcquisitionSession> session = m_context.devices.Session();
    instrument::VekDevice* controller = m_context.devices.Controller();
    if (!controller) return;
    struct Result {
        bool manual = false, setup = false;
        std::optional<double> position;
    };
    shell::JobOptions options;
    options.limitMs = kDeviceLimitMs;
    options.cancellable = true;
    options.parent = this;
    auto outcome = m_jobs.Run(
        [session, controller](std::stop_token stop) {
            Result r;
            controller->Purge();
            // Returning with manual still false tells the code after the job that no key was
            // pressed.
            if (!controller->GoToMscnMenu()) return r;
            r.manual = true;
            controller->PressKey(instrument::KEY_3);
            // Ends at the limit switch, on a stop request or after the last poll. The job goes on
            // to the setup menu in all three cases, so r.setup alone does not tell that the switch
            // was reached.
            for (uint32_t i = 0; i < kUpperLimitPolls && !stop.stop_requested(); ++i) {
                if (controller->IsAtUpperLimit()) break;
                platform::SleepMs(kUpperLimitPollMs);
            }
            r.setup = controller->GoToSetupMenu();
            instrument::Cmd0SettingsPacket packet;
            const uint32_t start = platform::TimeMs();
            // Waits up to a second for a packet that carries the position. The unsigned difference
            // stays right even when the millisecond counter wraps past zero.
            while (platform::TimeMs() - start < 1000)
                if (controller->ReadCmd0Packet(packet)) {
                    r.position = instrument::PistonPositionMm(packet.uiPistonPos);
                    break;
                }
            return r;
        },
        options);
    // Without a value from the job an empty Result is used, whose manual is false, so the message
    // below covers that case too.
    const Result r = outcome.value.value_or(Result{});
    if (!r.manual) {
        Message("Error trying to go to manual scan mode.");
        return;
    }
    if (!r.setup) Message("Error, could not put UV unit in setup mode.");
    // If no packet came in time the label keeps its former text.
    if (r.position) m_position->setText(QString::fromStdString(platform::CFormat("Motor Position: %.2f", *r.position)));
}

void CScanSetupDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A dialog can be shown again after being hidden; filling and sending happen only the first
    // time, so later showings keep what the user typed.
    if (m_shown) return;
    m_shown = true;
    FillFromPrefs();
    // Filling the fields has fired their change signals, so the flag is cleared here to count only
    // the user's edits.
    m_changed = false;
    // The controller takes the settings as the dialog comes up (device work
    // waits until the showing is done).
    QTimer::singleShot(0, this, [this] {
        // Without a controller the menu step is skipped, yet the send still runs: it checks and
        // stores the values and then reports the missing device itself. If the menu cannot be
        // reached, ToSetupMenu has already told the user and nothing is sent.
        if (m_context.devices.Controller() && !ToSetupMenu()) return;
        if (!SendScanSetupToUvUnit()) Message("Error, unable to send settings to uv unit.");
    });
}

// Brings the unit to its setup menu. A missing controller gives false without a message; a job
// that fails or does not finish gives false with one.
bool CScanSetupDlg::ToSetupMenu() {
    std::shared_ptr<instrument::AcquisitionSession> session = m_context.devices.Session();
    instrument::VekDevice* controller = m_context.devices.Controller();
    if (!controller) return false;
    shell::JobOptions options;
    options.limitMs = kDeviceLimitMs;
    options.parent = this;
    auto outcome = m_jobs.Run([session, controller](std::stop_token) { return controller->GoToSetupMenu(); }, options);
    if (outcome.Done() && *outcome.value) return true;
    Message("Error, could not put UV unit in setup mode.");
    return false;
}

// Edited settings are sent before the key is pressed, so the scan does not run on older ones; a
// successful send has cleared m_changed, and a second click goes straight to the key. The same key
// serves for start and stop, and the dialog keeps no record of whether a scan is running.
void CScanSetupDlg::OnStartStopScan() {
    if (m_changed) {
        if (!ToSetupMenu()) return;
        if (!SendScanSetupToUvUnit()) {
            Message("Error sending settings to uv unit.");
            return;
        }
    }
    std::shared_ptr<instrument::AcquisitionSession> session = m_context.devices.Session();
    instrument::VekDevice* controller = m_context.devices.Controller();
    shell::JobOptions options;
    options.limitMs = kDeviceLimitMs;
    options.parent = this;
    auto outcome = m_jobs.Run(
        [session, controller](std::stop_token) {
            if (!controller || !controller->GoToMscnMenu()) return false;
            controller->PressKey(instrument::KEY_4);
            return true;
        },
        options);
    // One message covers a missing controller, a menu not reached and a job that did not finish.
    if (!outcome.Done() || !*outcome.value) Message("Error trying to go to manual scan mode.");
}
