#include "graphpage/run/scan_control.h"

#include <QTimer>
#include <utility>
#include <cerrno>
#include <cmath>
#include <algorithm>
#include <initializer_list>

#include "data/recording.h"
#include "data/rotor_table.h"
#include "data/run_header.h"
#include "graph/graph.h"
#include "graphpage/live_samples.h"
#include "graphpage/run_state.h"
#include "graphpage/run/live_intake.h"
#include "pages/page_code.h"
#include "graphpage/run/scan_host.h"
#include "instrument/acquisition_session.h"
#include "instrument/controller_sequences.h"
#include "instrument/event_marker.h"
#include "instrument/fraction_tracker.h"
#include "instrument/pelko_device.h"
#include "instrument/vek_device.h"
#include "instrument/vek_menus.h"
#include "platform/try_lock_for.h"
#include "platform/c_locale.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/ftdi_link.h"
#include "platform/gui_post.h"
#include "platform/modal.h"
#include "platform/wait_cursor.h"
#include "shell/big_message_box.h"
#include "shell/filedata.h"
#include "shell/log_key_press.h"
#include "shell/temp_data_files.h"
#include "shell/units.h"
#include "shell/user_settings_file.h"

using instrument::AcquisitionSession;
using instrument::Cmd0SettingsPacket;
using instrument::Cmd2DataPacket;
using instrument::EventMarker;
using instrument::FractionTracker;
using instrument::PelkoDevice;
using instrument::VekDevice;
using platform::PumpFor;

namespace {

// REFRESH tries the detector's and the session's locks this long, then
// clears without them.
constexpr uint32_t kRefreshLockTryMs = 100;
// A wait loop on the controller gives the GUI a turn between its reads.
constexpr uint32_t kLoopTurnMs = 1;
// A firmware version is rounded to hundredths before it is checked.
constexpr float kVersionSteps = 100.0f;
// Indexes of RotorVolumes (kRotorVolumeKeys).
constexpr size_t kVolumeBeamToOutlet = 1;
constexpr size_t kVolumePerMmOfTubing = 2;

// The window-size radio choices: a window in mm, or in samples.
constexpr int kWindowByPosition = 0;
constexpr int kWindowByCount = 1;

constexpr const char* kStartCaption = "START SCAN (F1)";
constexpr const char* kStopCaption = "STOP SCAN, GO TO UPPER LIMIT";
constexpr const char* kPositionUnknownText = "Position unknown: the ZUR is not connected";

constexpr const char* kPauseCaption = "PAUSE (F3)";
constexpr const char* kResumeCaption = "RESUME (F3)";

constexpr const char* kLostController =
    "Error, lost the connection to the Zurizidodozi ZUR. The run was ended and its data so far are kept. Check "
    "the USB cable.";
constexpr const char* kSendFailed = "Error sending command to Zurizidodozi ZUR. Please restart scan.";

using instrument::DecodeScanDistance;
using instrument::DecodeSpeed;

// One of the intake's reader flags, set for a scope.
template <void (LiveIntake::*Set)(bool)>
class IntakeFlagScope {
public:
    explicit IntakeFlagScope(LiveIntake& intake) : m_intake(intake) { (m_intake.*Set)(true); }
    ~IntakeFlagScope() { (m_intake.*Set)(false); }
    IntakeFlagScope(const IntakeFlagScope&) = delete;
    IntakeFlagScope& operator=(const IntakeFlagScope&) = delete;

private:
    LiveIntake& m_intake;
};
// Holds the reader threads idle while the page talks to the devices itself.
using ReadersIdle = IntakeFlagScope<&LiveIntake::SetReadersPaused>;
// Holds the device reader off the controller while the page drives it; the
// detector's samples go on to the live view.
using ControllerHeld = IntakeFlagScope<&LiveIntake::SetControllerHeld>;

// The session's controller, sharing the session's ownership: the driver
// lives as long as the pointer.
std::shared_ptr<VekDevice> HoldController(const std::shared_ptr<AcquisitionSession>& session) {
    VekDevice* vek = session ? session->GetVekDevice() : nullptr;
    return vek ? std::shared_ptr<VekDevice>(session, vek) : nullptr;
}

bool PurgeVek(VekDevice& v) {
    v.Purge();
    return true;
}
bool GoToSetup(VekDevice& v) { return v.GoToSetupMenu(); }
bool AtUpperLimit(VekDevice& v) { return v.IsAtUpperLimit(); }

// Manual mode and its reset key: the controller counts from where the piston stands.
bool ResetPositionCount(VekDevice& v) {
    return instrument::ZeroAtTopOfTube(v) == instrument::ApproachStep::kDone;
}

// A pause in a device job that a STOP cuts short.
void SleepUnlessStopped(uint32_t ms, const std::stop_token& stop) {
    const uint32_t start = platform::TimeMs();
    while (!stop.stop_requested() && platform::TimeMs() - start < ms) platform::SleepMs(10);
}

}  // namespace

// A run action in progress; when the outermost one ends, a run end that
// arrived meanwhile is taken.
class ScanControl::BusyScope {
public:
    explicit BusyScope(ScanControl& scan) : m_scan(scan) { m_scan.BeginAction(); }
    ~BusyScope() { m_scan.EndAction(); }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    ScanControl& m_scan;
};

// Watches a recording for a device that went away: the readers do not end
// a run when only the detector is lost (the controller still reports).
struct ScanControl::Watch {
    QTimer timer;
    uint64_t lastSample = 0;  // the intake's sample number last seen
    uint32_t lastChange = 0;  // when it last changed
    int lastRows = 0;         // the recording's rows last seen
    uint32_t lastRowChange = 0;
};

ScanControl::ScanControl(ScanHost& host, const ScanParts& parts, RunButtons* buttons)
    : m_host(host),
      m_parts(parts),
      m_ownButtons(buttons ? nullptr : std::make_unique<PageRunButtons>(host, parts.window)),
      m_buttons(buttons ? *buttons : *m_ownButtons) {
    // While START walks the controller no sample refreshes the page: the
    // position line follows the controller by itself then. Only then: an
    // idle page is not woken for it, and a recording's refresh shows the
    // position once a second.
    m_positionTimer = std::make_unique<QTimer>();
    m_positionTimer->setInterval(kPositionRefreshMs);
    QObject::connect(m_positionTimer.get(), &QTimer::timeout, [this] {
        const ScanPhase phase = m_run.Phase();
        if (phase == ScanPhase::kStarting || phase == ScanPhase::kApproaching)
            UpdatePositionDisplay();
        else
            m_positionTimer->stop();
    });
}

ScanControl::~ScanControl() { StopWatch(); }

void ScanControl::BeginAction() { ++m_busy; }

void ScanControl::EndAction() {
    if (--m_busy == 0) {
        m_stopWait = false;
        if (m_runEndPending) {
            m_runEndPending = false;
            OnRunEnd(m_runEndPendingOf);
        }
    }
}

// ---------------------------------------------------------------- helpers

std::shared_ptr<AcquisitionSession> ScanControl::Session() const { return m_parts.intake.Session(); }

VekDevice* ScanControl::Controller() const {
    auto session = Session();
    return session ? session->GetVekDevice() : nullptr;
}

PelkoDevice* ScanControl::Detector() const {
    const auto held = Session();  // the driver lives as long as this
    return held ? held->GetDetector() : nullptr;
}

ScanControl::HeldVek ScanControl::HeldController() const { return HoldController(Session()); }

template <class T>
std::optional<T> ScanControl::AwaitValue(const HeldVek& vek,
                                         std::function<std::optional<T>(VekDevice&, std::stop_token)> call) {
    if (!vek) return std::nullopt;
    shell::JobOptions options;
    options.limitMs = kDeviceCallLimitMs;
    // The job holds the session; the GUI keeps painting meanwhile.
    auto outcome = m_jobs.Run([vek, call](std::stop_token stop) { return call(*vek, std::move(stop)); }, options);
    if (outcome.end == shell::JobEnd::kAbandoned || outcome.end == shell::JobEnd::kFailed)
        Log("Error, a command to the Zurizidodozi ZUR " + shell::JobEndText(outcome.end) + ".\n");
    if (!outcome.value) return std::nullopt;
    return *outcome.value;
}

bool ScanControl::Await(const HeldVek& vek, std::function<bool(VekDevice&)> call) {
    return AwaitValue<bool>(vek, [call](VekDevice& v, std::stop_token) { return std::optional<bool>(call(v)); })
        .value_or(false);
}

void ScanControl::Message(const std::string& caption, const std::string& text, unsigned type) {
    m_host.ScanMessage(caption, text, type);
}

void ScanControl::Log(const std::string& text) { LogKeyPress(m_parts.startDir, text); }

bool ScanControl::ControllerLost() {
    const HeldVek vek = HeldController();
    // A time-based run goes without the controller: nothing to lose.
    if (!vek || m_host.IsTimeBasedRun()) return false;
    platform::FtdiLink* link = vek->GetFtdiHandle();
    if (!link || !link->IsOpen()) return true;
    // An idle key packet: a hung-up link refuses the write at once.
    return !Await(vek, instrument::SendIdleKey);
}

bool ScanControl::DetectorLost() {
    PelkoDevice* detector = Detector();
    return detector && !detector->IsOpen();
}

bool ScanControl::DeviceLost(const char* text) {
    // One message for a lost controller however many steps fail after it.
    if (ControllerLost()) {
        if (!m_lostReported) m_host.ReportControllerLost(kLostController);
        m_lostReported = true;
        return true;
    }
    if (text) Message("Error", text, MB_ICONSTOP);
    return false;
}

void ScanControl::StartPulse() {
    if (PelkoDevice* detector = Detector()) detector->StartCollectorPulse(kCollectorPulseMs);
}

void ScanControl::SettleReaders() {
    // A reader that was inside a read when the readers went idle finishes
    // it and hands its sample on; START goes on once it did, so that no
    // sample of before the piston's start (nor its mark) reaches the run.
    m_parts.intake.WaitForReadsDone(kReaderSettleMs);
}

void ScanControl::Show(RunControl control, bool show) { m_buttons.Show(control, show); }

void ScanControl::Enable(RunControl control, bool enable) { m_buttons.Enable(control, enable); }

void ScanControl::SetText(RunControl control, const std::string& text) { m_buttons.SetText(control, text); }

// ---------------------------------------------------------------- fractionator control

bool ScanControl::SendFractionatorSettings(const Cmd0SettingsPacket& settings, int attempt) {
    return Await(HeldController(),
                 [settings, attempt](VekDevice& v) { return instrument::SendSettingsPacket(settings, &v, attempt); });
}

bool ScanControl::SetScanDistance(Cmd0SettingsPacket& packet, double mm) {
    std::optional<uint16_t> field = instrument::EncodeScanDistance(mm);
    if (!field) {
        Message("Error",
                platform::CFormat("Error, a scan distance of %.2f mm does not fit the Zurizidodozi ZUR's settings.", mm),
                MB_ICONSTOP);
        return false;
    }
    packet.uiScanDist = *field;
    return true;
}

bool ScanControl::SetPistonSpeed(double mmPerSec) {
    const HeldVek vek = HeldController();
    if (!vek) return false;
    std::optional<Cmd0SettingsPacket> last = vek->GetLastCmd0();
    if (!last) {
        Message("Error", "Error trying to get settings from Zurizidodozi ZUR.", MB_ICONSTOP);
        return false;
    }
    std::optional<Cmd0SettingsPacket> packet = instrument::WithPistonSpeed(*last, mmPerSec);
    if (!packet) {
        Message("Error",
                platform::CFormat("Error, invalid piston speed. Must be greater than %.2f mm/sec and less than or "
                                  "equal to %.2f mm/sec.",
                                  0.0, kMaxPistonSpeedMmPerS),
                MB_ICONSTOP);
        return false;
    }
    if (SendFractionatorSettings(*packet, 0)) return true;
    Log("Error sending updated info to Zurizidodozi ZUR. It may be necessary to reset power to the Zurizidodozi "
        "ZUR.");
    // An unplugged controller is the connection watch's to tell; the help
    // to switch it off and on is for one that stays silent on its link.
    if (vek->IsUnplugged())
        DeviceLost(nullptr);
    else
        m_host.ShowRepowerFractionatorDialog();
    return false;
}

bool ScanControl::EnterSetupMode(Cmd0SettingsPacket& out) {
    const HeldVek vek = HeldController();
    if (!vek) return false;
    platform::WaitCursor wait;
    const std::optional<instrument::SetupRead> read = AwaitValue<instrument::SetupRead>(
        vek, [](VekDevice& v, std::stop_token stop) {
            return std::optional(instrument::EnterSetupAndRead(v, kSetupReadMs, stop));
        });
    if (!read || read->step == instrument::SetupStep::kNoSetupMenu) {
        // An unplugged controller is told once, by the connection watch.
        DeviceLost("Error, unable to enter setup mode.");
        return false;
    }
    if (read->step == instrument::SetupStep::kDone) out = read->settings;
    return read->step == instrument::SetupStep::kDone;
}

bool ScanControl::LoadRunSettings(const std::function<bool()>& load) {
    // A time-based run has the detector alone: no SETUP menu to walk to.
    if (!Controller() || m_host.IsTimeBasedRun()) return load();
    // Unplugged: the settings are the run's all the same; the controller
    // gets them at START.
    if (Controller()->IsUnplugged()) return load();
    BusyScope busy(*this);
    ReadersIdle idle(m_parts.intake);
    Cmd0SettingsPacket current;
    if (!EnterSetupMode(current)) return false;
    return load();
}

bool ScanControl::GoToUpperLimit(bool keepPositionText, bool* told) {
    const HeldVek vek = HeldController();
    if (!vek || m_host.IsQuitting()) return false;
    bool reached = false;
    bool said = false;
    platform::WaitCursor wait;
    BusyScope busy(*this);
    const bool suspended = m_host.IsDisplaySuspended();
    m_host.SetDisplaySuspended(true);
    ReadersIdle idle(m_parts.intake);
    const instrument::DriveStep drive =
        AwaitValue<instrument::DriveStep>(vek, [](VekDevice& v, std::stop_token) {
            return std::optional(instrument::StartDriveUp(v));
        }).value_or(instrument::DriveStep::kNoManualMenu);
    if (drive == instrument::DriveStep::kNoManualMenu) {
        Log("Error trying to enter manual mode on Zurizidodozi ZUR.\n");
        DeviceLost("Error, unable to enter manual mode.");
        m_host.SetDisplaySuspended(suspended);
        if (told) *told = true;
        return false;
    }
    if (drive == instrument::DriveStep::kNoKey) {
        DeviceLost("Error, unable to go to upper limit.");
        said = true;
    } else {
        // The controller's next data packet, on the position line.
        auto showNextPacket = [&] {
            if (std::optional<Cmd2DataPacket> packet = AwaitValue<Cmd2DataPacket>(
                    vek, [](VekDevice& v, std::stop_token stop) {
                        return instrument::ReadDataWithin(v, kDataPacketWaitMs, stop);
                    }))
                ShowPositionAndSpeed(instrument::PistonPositionMm(packet->uiPistonPos),
                                     DecodeSpeed(packet->iPistonspeed));
        };
        const uint32_t start = platform::TimeMs();
        while (platform::TimeMs() - start < kUpperLimitWaitMs) {
            if (m_stopWait) {
                // STOP during the drive: the piston halts where it is (SETUP;
                // a key 4 would start one that had just reached the limit).
                Await(vek, instrument::StopTravel);
                break;
            }
            // Data packets come four times a second and the limit query
            // purges the input: wait for one before asking.
            showNextPacket();
            if (Await(vek, AtUpperLimit)) {
                // Between runs the position counts from the upper limit: the
                // controller's count starts from 0 there (its reset key, as
                // START's approach gives it before the descent), so the line
                // reads 0.00 at the switch, never the last run's zero below
                // it. START's own drive leaves the reset to its approach.
                const bool zeroed = !m_start && Await(vek, ResetPositionCount);
                if (!m_start && !zeroed)
                    Log("Error pressing KEY_2 to reset Zurizidodozi ZUR position at the upper limit.\n");
                // The line ends where the piston stands, not on a packet of
                // the drive still going up.
                if (!keepPositionText || zeroed) ShowPositionAndSpeed(0.0, 0.0);
                else showNextPacket();
                PumpFor(kUpperLimitSettleMs);
                SetVekPositionZero(0.0);
                Show(RunControl::kUpperLimit, false);
                // START's own drive: the run keeps its controls as START set them.
                if (!m_start) m_buttons.ShowNavBar(true);
                m_buttons.Repaint();
                reached = true;
                break;
            }
            if (ControllerLost()) {
                DeviceLost(nullptr);
                said = true;
                break;
            }
            PumpFor(kLoopTurnMs);
        }
    }
    m_host.SetDisplaySuspended(suspended);
    if (told) *told = said;
    return reached;
}

void ScanControl::CheckKnobPosition() {
    const HeldVek vek = HeldController();
    if (!vek || !vek->GetFtdiHandle() || !vek->GetFtdiHandle()->IsOpen()) return;
    platform::WaitCursor wait;
    BusyScope busy(*this);
    const bool suspended = m_host.IsDisplaySuspended();
    m_host.SetDisplaySuspended(true);
    ReadersIdle idle(m_parts.intake);
    if (!Await(vek, GoToSetup)) {
        // A lost controller is told once by the caller's next step; a live
        // one that does not answer may need its power cycled.
        if (ControllerLost()) {
            m_host.SetDisplaySuspended(suspended);
            return;
        }
        m_host.ShowRepowerFractionatorDialog();
        if (!vek->GetFtdiHandle() || !vek->GetFtdiHandle()->IsOpen()) {
            m_host.SetDisplaySuspended(suspended);
            return;
        }
    }
    const std::optional<instrument::KnobReading> knob =
        AwaitValue<instrument::KnobReading>(vek, [](VekDevice& v, std::stop_token stop) {
            return std::optional(instrument::ReadKnob(v, kKnobWaitMs, stop));
        });
    if (knob == instrument::KnobReading::kTurned)
        Message("Warning", "Please ensure that the knob is turned fully counterclockwise.", MB_ICONWARNING);
    m_host.SetDisplaySuspended(suspended);
}

void ScanControl::CheckDetectorFirmware(bool newFamily, float version) {
    // Versions are told in hundredths.
    const float v = static_cast<float>(std::trunc(version * kVersionSteps + 0.5f)) / kVersionSteps;
    const DetectorFirmwareFamily& family = newFamily ? kNewDetectorFirmware : kOldDetectorFirmware;
    const float oldest = family.oldest;
    const float newest = family.newest;
    const double expected = family.expected;
    if (v < oldest) {
        Message("Warning",
                platform::CFormat("The current Pelko firmware version of %.2f is out of date. It should be upgraded "
                                  "to version %.2f.",
                                  static_cast<double>(v), expected),
                MB_ICONWARNING);
    } else if (v > newest) {
        Message("Warning",
                platform::CFormat("The current Pelko firmware version is %.2f. This program (Nivora) should be "
                                  "updated in order to use this Pelko firmware.",
                                  static_cast<double>(v)),
                MB_ICONWARNING);
    }
}

void ScanControl::ShowPositionAndSpeed(double position, double speed) {
    Show(RunControl::kPositionText, true);
    SetText(RunControl::kPositionText, platform::CFormat("Position %.2f mm  Speed %.2f mm/sec", position, speed));
}

void ScanControl::ShowPositionUnknown() {
    Show(RunControl::kPositionText, true);
    SetText(RunControl::kPositionText, kPositionUnknownText);
}

void ScanControl::UpdatePositionDisplay() {
    const auto session = Session();  // the driver lives as long as this
    VekDevice* vek = session ? session->GetVekDevice() : nullptr;
    if (!vek) return;
    if (vek->IsUnplugged()) {
        ShowPositionUnknown();
        return;
    }
    Show(RunControl::kPositionText, true);
    const std::optional<VekDevice::PistonReading> reading = vek->GetLastPistonReading();
    if (!reading) return;
    const double position = reading->position * kPositionStepMm;
    const double speed = DecodeSpeed(reading->speed);
    // From START on only what the controller said last counts, from the
    // run's zero: an earlier packet (an earlier run's end) is no position
    // of this run.
    if (session->IsRecording() || m_run.IsStarted()) {
        SetText(RunControl::kPositionText, platform::CFormat("Position %.2f mm  Speed %.2f mm/sec",
                                                             position - vek->GetPositionZero(), speed));
        return;
    }
    // Between runs the line follows the settings packets; a drive shows its
    // own readings, and a settings packet older than them is out of date.
    if (reading->source == VekDevice::ReadingSource::kSettings) ShowPositionAndSpeed(position, speed);
}

void ScanControl::SetVekPositionZero(double mm) {
    if (VekDevice* vek = Controller()) vek->SetPositionZero(mm);
}

// ---------------------------------------------------------------- scan start

void ScanControl::ResetStartButton() {
    m_buttons.SetStartButtonTall(false);
    m_buttons.SetText(RunControl::kStart, kStartCaption);
    m_buttons.Repaint();
}

void ScanControl::SetScanXRange() {
    auto session = Session();
    if (!session) return;
    if (EventMarker* marker = session->GetEventMarker()) {
        m_host.SetScanXRange(0.0, marker->Settings().total_distance);
    } else if (VekDevice* vek = session->GetVekDevice()) {
        if (auto last = vek->GetLastCmd0()) m_host.SetScanXRange(0.0, DecodeScanDistance(last->uiScanDist));
    }
}

void ScanControl::RestartRunAtCurrentPosition() {
    Refresh();
    auto session = Session();
    // The detector's travel estimate starts again at 0 with the next
    // recorded frame (an earlier run's clock must not carry over).
    if (session) session->SetPositionBase(0.0, 0);
    std::optional<SampleRecord> last = m_parts.intake.GetLastRunSample();
    if (!session || !last) return;
    if (EventMarker* marker = session->GetEventMarker())
        marker->SetLastMarkPosition(marker->GetDeadVolumeDistance() + kPositionStepMm);
    session->SetPositionBase(0.0, platform::TimeMs());
}

std::optional<MeniscusSearchSetup> ScanControl::MeniscusSetup() {
    auto session = Session();
    EventMarker* marker = session ? session->GetEventMarker() : nullptr;
    const RunHeader* header = m_parts.run.LiveRunHeader();
    if (!marker || !header) return std::nullopt;
    const Em1Settings run = marker->Settings();
    const RotorVolumes volumes = m_host.ScanRotorVolumes();
    MeniscusSearchSetup setup;
    setup.limit = GetRotorThirdValue(m_parts.run.GetRotorTable(), header->model.value_or(""),
                                     header->manufacturer.value_or(""));
    const double beyond = volumes[kVolumePerMmOfTubing] * run.length_of_tubing + volumes[kVolumeBeamToOutlet];
    if (m_host.IsTimeBasedRun()) {
        // A time-based run's positions count the pump's flow, not the
        // piston's travel: the search gives up once the same volume has
        // flowed, and at the latest at the run's end, where its positions
        // stop. A search that never ended would keep the run from its run
        // time: the run's clock waits for the search.
        setup.limit = VolumeToDistance(setup.limit * header->volume_per_mm + beyond, run.speed, run.flow_rate);
        if (run.total_distance > 0.0) setup.limit = std::min(setup.limit, run.total_distance);
    } else if (header->volume_per_mm > 0.0) {
        setup.limit += beyond / header->volume_per_mm;
    }
    // Without the rotor's numbers the search still ends: at the run's end.
    if (!(setup.limit > 0.0)) setup.limit = run.total_distance;
    setup.loss = m_host.MeniscusLoss();
    setup.detectionMode = m_host.ScanDetectionMode();
    return setup;
}

// What START's steps share while they run.
struct ScanControl::Start {
    std::shared_ptr<AcquisitionSession> session;
    HeldVek vek;
    PelkoDevice* detector = nullptr;  // kept alive by session
    RunHeader* header = nullptr;
    bool timeBased = false;
    double startDistance = 0.0;
    std::optional<MeniscusSearchSetup> meniscus;
    std::string tempPath;
    // From the travel on, the readers stay idle until the recording runs.
    std::optional<ReadersIdle> idle;
    // The approach's position as its worker reads it, shown by the GUI.
    std::shared_ptr<std::atomic<double>> position = std::make_shared<std::atomic<double>>(-1.0);
    QTimer positionTimer;
};

bool ScanControl::StartStopAsked() const { return m_startStopAsked || m_host.IsQuitting(); }

StepEnd ScanControl::CheckRotorTable() {
    if (m_start->timeBased) return StepEnd::GoOn();
    // A scan is measured along the tube with the rotor table: without it the
    // START goes no further, and says which file kept it from loading.
    const RotorTable* table = m_parts.run.GetRotorTable();
    if (!table) return StepEnd::Stop(NoRotorTableText(m_parts.run.RotorTableFailure()), MB_ICONSTOP);
    const std::string problem = MissingRotorRowText(table, m_parts.startDir, m_start->header->manufacturer.value_or(""),
                                                    m_start->header->model.value_or(""));
    if (!problem.empty()) return StepEnd::Stop(problem, MB_ICONSTOP);
    return StepEnd::GoOn();
}

StepEnd ScanControl::ReachUpperLimit() {
    Start& s = *m_start;
    if (!s.timeBased) CheckKnobPosition();
    if (m_lostReported) return StepEnd::Stop();
    if (StartStopAsked()) return StepEnd::Stop();
    m_host.SetDisplaySuspended(true);
    bool reached = true;
    bool told = false;
    {
        ReadersIdle idle(m_parts.intake);
        if (s.detector) s.detector->CollectorPulseOff(false);
        if (!s.timeBased && s.vek && !Await(s.vek, AtUpperLimit)) reached = GoToUpperLimit(true, &told);
    }
    m_host.SetDisplaySuspended(false);
    if (m_lostReported || told || StartStopAsked()) return StepEnd::Stop();
    if (!reached)
        return StepEnd::Stop("Error, the piston did not reach the upper limit. Check the Zurizidodozi ZUR, then "
                             "start the scan again.",
                             MB_ICONSTOP);
    return StepEnd::GoOn();
}

StepEnd ScanControl::GoToTopOfTube() {
    Start& s = *m_start;
    if (s.timeBased) return StepEnd::GoOn();
    platform::WaitCursor wait;
    const HeldVek& vek = s.vek;
    if (!vek) return StepEnd::Stop("Error, no data parser object available!", MB_ICONSTOP);
    const char* told = nullptr;  // a failure DeviceLost has shown
    auto failed = [&](const char* text) {
        DeviceLost(text);
        return StepEnd::Stop();
    };
    // The live view goes on showing the detector's readings as the piston
    // comes down, as before START; nothing of it is kept for the run.
    ControllerHeld held(m_parts.intake);
    const ScanAutoChoices autoChoices = m_host.GetAutoChoices();
    if (autoChoices.airDuringDescent) Await(vek, [](VekDevice& v) {
        return v.SendValveCommand(instrument::KEY_6, instrument::kDescentAirFirstSeconds);
    });

    Await(vek, PurgeVek);
    std::optional<Cmd0SettingsPacket> last = vek->GetLastCmd0();
    if (!last) return failed("Error trying to get settings from Zurizidodozi ZUR.");
    const int16_t oldSpeed = last->iScanSpeed;
    const double oldDistance = DecodeScanDistance(last->uiScanDist);

    const double top = GetRotorTopOfTubeDistance(m_parts.run.GetRotorTable(), s.header->manufacturer.value_or(""),
                                                 s.header->model.value_or(""));
    if (top <= 0.0)
        return StepEnd::Stop(
            platform::CFormat("Error, the rotor table has no top-of-tube distance for rotor %s %s.",
                              s.header->manufacturer.value_or("").c_str(), s.header->model.value_or("").c_str()),
            MB_ICONSTOP);
    m_host.SetTopOfTubeDistance(top);

    Cmd0SettingsPacket packet = *last;
    if (!SetScanDistance(packet, top)) return StepEnd::Stop();
    packet.iScanSpeed = instrument::kApproachSpeedField;
    if (!SendFractionatorSettings(packet, 0)) return failed("Error, could not send settings to Zurizidodozi ZUR.");
    if (StartStopAsked()) return StepEnd::Stop();

    // From the travel key on, until this step ends, the piston may be on its
    // way down.
    struct TowardTube {
        bool& flag;
        explicit TowardTube(bool& f) : flag(f) { flag = true; }
        ~TowardTube() { flag = false; }
        TowardTube(const TowardTube&) = delete;
        TowardTube& operator=(const TowardTube&) = delete;
    } toward(m_towardTube);
    const instrument::ApproachStep approach =
        AwaitValue<instrument::ApproachStep>(vek, [](VekDevice& v, std::stop_token) {
            return std::optional(instrument::StartApproach(v, kApproachKeyPauseMs));
        }).value_or(instrument::ApproachStep::kNoManualMenu);
    if (approach == instrument::ApproachStep::kNoManualMenu)
        told = "Error trying to enter manual mode.";
    else if (approach == instrument::ApproachStep::kNoPositionReset)
        told = "Error pressing KEY_2 to reset Zurizidodozi ZUR position before going to top of tube.";
    else if (approach == instrument::ApproachStep::kNoTravelKey)
        told = "Error pressing KEY_4 to move piston down to top of tube.";

    if (!told) {
        if (StartStopAsked()) return StepEnd::Stop();
        // The approach is one job on the runner: a STOP asks it to end, and
        // the GUI shows the position meanwhile.
        m_run.Apply(ScanEvent::kApproach);
        s.position->store(-1.0);
        s.positionTimer.start();
        const instrument::ApproachAir air{autoChoices.airDuringDescent, autoChoices.airDescentSeconds};
        const std::optional<instrument::ApproachWatch> watched = AwaitValue<instrument::ApproachWatch>(
            vek, [top, air, position = s.position](VekDevice& v, std::stop_token stop) {
                return std::optional(instrument::WatchApproach(
                    v, top, kApproachSilenceMs, air, [position](double p) { position->store(p); }, stop));
            });
        s.positionTimer.stop();
        m_run.Apply(ScanEvent::kApproachEnd);
        if (!watched || *watched == instrument::ApproachWatch::kStopped || StartStopAsked()) return StepEnd::Stop();
        if (ControllerLost()) return failed(nullptr);
        // The piston settles, is stopped if it still moves, and its position
        // there becomes the zero.
        const instrument::ApproachStep zero =
            AwaitValue<instrument::ApproachStep>(vek, [](VekDevice& v, std::stop_token stop) {
                SleepUnlessStopped(kApproachSettleMs, stop);
                return std::optional(instrument::ZeroAtTopOfTube(v));
            }).value_or(instrument::ApproachStep::kNoManualMenu);
        if (StartStopAsked()) return StepEnd::Stop();
        if (zero == instrument::ApproachStep::kNoManualMenu)
            told = "Error trying to enter manual mode.";
        else if (zero == instrument::ApproachStep::kNoPositionReset)
            told = "Error pressing KEY_2 to reset Zurizidodozi ZUR position.";
    }

    // The controller gets its scan settings back, after a failure too.
    double restoreDistance = oldDistance;
    packet.iScanSpeed = oldSpeed;
    if (EventMarker* marker = s.session->GetEventMarker()) {
        restoreDistance = marker->Settings().total_distance;
        if (auto speed = instrument::EncodeScanSpeed(marker->Settings().speed)) packet.iScanSpeed = *speed;
    }
    if (told) {
        DeviceLost(told);
        if (!m_lostReported && SetScanDistance(packet, restoreDistance)) SendFractionatorSettings(packet, 0);
        return StepEnd::Stop();
    }
    if (!SetScanDistance(packet, restoreDistance)) return StepEnd::Stop();
    if (!SendFractionatorSettings(packet, 0))
        return failed("Error trying to restore original scan distance to Zurizidodozi ZUR.");
    return StepEnd::GoOn();
}

StepEnd ScanControl::PrepareMeniscusSearch() {
    Start& s = *m_start;
    // OD Sensing finds the meniscus as the piston goes down; every other
    // start mode starts the run where the piston is.
    if (s.header->start_recording_when == kStartAtMeniscus) s.meniscus = MeniscusSetup();
    return StepEnd::GoOn();
}

StepEnd ScanControl::PulseCollector() {
    Start& s = *m_start;
    if (s.timeBased || s.startDistance != 0.0 || !s.detector) return StepEnd::GoOn();
    // With the readers idle the pulse thread gets the detector at once, so
    // the pulse lasts its 260 ms.
    ReadersIdle idle(m_parts.intake);
    StartPulse();
    PelkoDevice* detector = s.detector;
    // The held controller keeps the session, and so the detector.
    Await(s.vek, [detector](VekDevice&) { return detector->WaitForCollectorPulse(kCollectorPulseWaitMs); });
    return StepEnd::GoOn();
}

StepEnd ScanControl::MakeTempFile() {
    Start& s = *m_start;
    platform::WaitCursor wait;
    SetScanXRange();
    m_scanSinceRunPrompt = true;
    Refresh();
    const std::string folder = GetTempFolder(m_parts.startDir);
    if (!platform::FolderExists(folder) && !platform::MakeFolders(folder)) {
        const unsigned error = static_cast<unsigned>(errno);
        return StepEnd::Stop(platform::CFormat("Error %u trying to create folder: %s", error, folder.c_str()), MB_OK);
    }
    s.tempPath = Recording::TempFilePath(m_parts.startDir, platform::Now());
    // The session may have gone while START waited on the devices.
    if (!s.session || Session() != s.session || (!s.timeBased && !HoldController(s.session)))
        return StepEnd::Stop("Error, no data parser object available!", MB_ICONSTOP);
    m_parts.intake.ResetRunEnd();
    m_host.SelectWindowRadio(kWindowByPosition);
    if (m_host.IsPaused()) PauseResume();
    return StepEnd::GoOn();
}

StepEnd ScanControl::StartTravel() {
    Start& s = *m_start;
    LiveIntake& intake = m_parts.intake;
    // The readers stay idle until the recording runs: a sample read before
    // it (the last settings-packet reading, taken where the piston was
    // before START) would sit at the top of the fresh run list.
    s.idle.emplace(intake);
    SettleReaders();
    // REFRESH clears only with a detector; a run on the controller alone
    // must not keep the samples taken before START either.
    intake.ClearRunSampleList();
    if (!s.timeBased) {
        m_host.SetDisplaySuspended(true);
        // A STOP that comes while the scan menu is walked to keeps the
        // piston from being set going at all.
        const bool going = AwaitValue<bool>(s.vek, [](VekDevice& v, std::stop_token stop) {
                               return std::optional(!stop.stop_requested() && instrument::StartScanTravel(v, stop));
                           }).value_or(false);
        m_host.SetDisplaySuspended(false);
        if (StartStopAsked()) return StepEnd::Stop();
        if (!going) {
            DeviceLost(kSendFailed);
            return StepEnd::Stop();
        }
    }
    if (s.detector) s.detector->PurgeReceive();
    return StepEnd::GoOn();
}

StepEnd ScanControl::StartRecordingStep() {
    Start& s = *m_start;
    const bool meniscus = s.meniscus.has_value();
    if (meniscus) {
        // The detector's travel estimate starts with the recording's first frame.
        s.session->SetPositionBase(0.0, 0);
        m_meniscus.Arm(*s.meniscus);
    } else {
        RestartRunAtCurrentPosition();
    }
    if (EventMarker* marker = s.session->GetEventMarker()) marker->Start();
    // An ended run that was never saved stays in its temp file for rescue.
    if (s.session->IsRecording()) s.session->EndRecording();
    if (!s.session->StartRecording(s.tempPath, s.header))
        return StepEnd::Stop("Error, could not start recording.", MB_ICONSTOP);
    m_host.OnRecordingStarted();
    // The recording stamped the header with the run's time: the summary
    // shows it from the first row on.
    m_host.UpdateSettingsSummary();
    // The first fraction begins here (the recording made a new tracker),
    // counted before the readers run: the start mark they take at the first
    // sample must find it counted, or the run's marks are numbered one
    // short. From a slow start point the first boundary's own mark is the
    // run's "0" mark, as the live marks number it; it is not counted ahead.
    const int startMode = s.header->start_recording_when;
    if (!meniscus && startMode != kStartAtSlowDown && startMode != kStartAtSlowDownWithRinse)
        if (FractionTracker* tracker = s.session->GetFractionTracker()) tracker->CountFraction();
    return StepEnd::GoOn();
}

void ScanControl::HaltPistonNow() {
    // The rows end where the piston stops.
    m_parts.intake.HoldRows();
    if (m_host.IsTimeBasedRun()) return;
    const HeldVek vek = HeldController();
    if (!vek || !vek->IsOpen()) return;
    // The SETUP menu ends any travel; a key 4 would start a piston that
    // had already stopped at the scan's end.
    if (!Await(vek, instrument::StopTravel)) Log("Error trying to stop the piston on Zurizidodozi ZUR.\n");
}

void ScanControl::AbortStart(bool backToUpperLimit) {
    // The stop that ended the START must not also stop the drive home.
    m_stopWait = false;
    m_startStopAsked = false;
    m_run.Apply(ScanEvent::kHalt);
    Enable(RunControl::kStart, true);
    // No run counts the piston's travel now: at the upper limit the
    // controller's count starts from 0 again (its reset key, as the approach
    // gives it), so the line reads 0.00 there, not the distance from the
    // last run's zero.
    if (backToUpperLimit && !m_lostReported && GoToUpperLimit(false)) {
        const HeldVek vek = HeldController();
        if (vek && !Await(vek, ResetPositionCount))
            Log("Error pressing KEY_2 to reset Zurizidodozi ZUR position at the upper limit.\n");
        ShowPositionAndSpeed(0.0, 0.0);
    }
    // A lost controller: the piston goes home once it answers again (the
    // connection watch halts it first), as it would have gone now.
    if (backToUpperLimit && m_lostReported) {
        m_owedRunEnd = {};
        m_owedRunEnd.home = true;
        m_owedRunEnd.homeAfterStart = true;
    }
    ResetStartButton();
    m_buttons.RestoreStates();
    // Nothing was recorded: what the approach drew goes with it.
    ClearLiveTraces(false);
}

void ScanControl::OnStartStopScan() {
    if (m_start) {
        // START's steps run: this click stops them, and with them the piston.
        Log("START/STOP SCAN button clicked on GRAPH page.\n");
        m_startStopAsked = true;
        m_stopWait = true;
        m_jobs.RequestStop();
        return;
    }
    if (m_busy > 0) {
        // A wait on the controller is in progress: this click stops it.
        Log("START/STOP SCAN button clicked on GRAPH page.\n");
        m_run.Apply(ScanEvent::kApproachEnd);
        m_stopWait = true;
        m_jobs.RequestStop();
        return;
    }
    if (m_host.TakeResetBeforeNextStart()) ResetAfterRun();
    RunHeader* header = m_parts.run.LiveRunHeader();
    if (!header) return;
    Log("START/STOP SCAN button clicked on GRAPH page.\n");
    m_manualFractionCount = 0;
    m_lostReported = false;
    auto session = Session();
    if (m_run.OnStartStop(false, session && session->IsRecording()) == StartStopStep::kStopRun) {
        BusyScope busy(*this);
        m_host.SetStatusText("");
        m_run.Apply(ScanEvent::kHalt);
        Enable(RunControl::kStart, true);
        // The piston stops at the click, not once the readers have ended.
        m_runEnd.SetStoppedByUser();
        HaltPistonNow();
        StopRecording();
        return;
    }
    StartRun(*header);
}

void ScanControl::StartRun(RunHeader& header) {
    BusyScope busy(*this);
    m_startStopAsked = false;
    // START drives the piston from wherever the last run left it.
    m_owedRunEnd = {};
    LiveIntake& intake = m_parts.intake;
    m_start = std::make_unique<Start>();
    Start& s = *m_start;
    s.session = Session();
    s.vek = HoldController(s.session);
    s.detector = s.vek ? s.session->GetDetector() : nullptr;
    s.header = &header;
    s.timeBased = m_host.IsTimeBasedRun();
    EventMarker* marker = s.session ? s.session->GetEventMarker() : nullptr;
    s.startDistance = marker ? marker->Settings().start_dist : 0.0;
    s.positionTimer.setInterval(kApproachPositionShowMs);
    QObject::connect(&s.positionTimer, &QTimer::timeout, [this] {
        if (!m_start) return;
        const double p = m_start->position->load();
        if (p >= 0.0) ShowPositionAndSpeed(p, instrument::kApproachSpeedMmPerSec);
    });

    // The page shows at once that START was taken; the button stays
    // enabled throughout: a click stops START at any step.
    m_host.SetStatusText("");
    m_run.Apply(ScanEvent::kStart);
    m_positionTimer->start();
    intake.ResetRunEnd();
    // Every run needs the readers: an earlier run's end stopped them.
    if (!intake.IsDeviceReaderRunning()) intake.StartDeviceReaderThread();
    if (m_host.IsPaused()) PauseResume();
    m_buttons.SaveStates();
    m_buttons.ShowNavBar(false);
    using C = RunControl;
    for (C id : {C::kOverlay, C::kCalibrate, C::kLedPage, C::kUpperLimit, C::kUserPage, C::kAnotherRun, C::kPause,
                 C::kRefresh, C::kScanSetup, C::kZero, C::kSaveAsPreset, C::kUpperLimitSwitchText})
        Show(id, false);
    m_buttons.SetStartButtonTall(true);
    m_buttons.SetText(RunControl::kStart, kStopCaption);
    Enable(RunControl::kStart, true);
    m_buttons.Repaint();
    intake.SetStartMarkWithoutPulse(header.start_recording_when != kStartAtMeniscus &&
                                    !(s.detector && s.startDistance != 0.0));

    const std::vector<NamedStep> steps = {
        {StartStep::kRotorTable, [this] { return CheckRotorTable(); }},
        {StartStep::kUpperLimit, [this] { return ReachUpperLimit(); }},
        {StartStep::kTopOfTube, [this] { return GoToTopOfTube(); }},
        {StartStep::kMeniscusSearch, [this] { return PrepareMeniscusSearch(); }},
        {StartStep::kCollectorPulse, [this] { return PulseCollector(); }},
        {StartStep::kTempFile, [this] { return MakeTempFile(); }},
        {StartStep::kTravel, [this] { return StartTravel(); }},
        {StartStep::kRecording, [this] { return StartRecordingStep(); }},
    };
    const StartStepsEnd end = RunStartSteps(steps, [this] { return StartStopAsked(); });
    if (!end.done) {
        StopStart(end);
        return;
    }
    const std::shared_ptr<AcquisitionSession> session = s.session;
    m_start.reset();  // the readers go on
    m_tempFilePath = session->GetTempFilePath();
    m_run.Apply(ScanEvent::kRecord);
    intake.ResetRunEnd();
    // A run end posted until now was about the run before (its recording
    // stays open until saved, its marker past the end), however late it is
    // handled: it must not end this one.
    ++m_runNumber;
    // The readers may have been stopped while START waited on the devices
    // (a page switch, a reconnect): the run needs them.
    if (!intake.IsDeviceReaderRunning()) intake.StartDeviceReaderThread();
    Enable(RunControl::kStart, true);
    if (m_parts.graph) m_parts.graph->RedrawAll();
    m_host.ShowEventMarks();
    WatchRun();
}

void ScanControl::StopStart(const StartStepsEnd& end) {
    std::unique_ptr<Start> start = std::move(m_start);
    start->positionTimer.stop();
    m_meniscus.Disarm();
    start->idle.reset();
    const bool quitting = m_host.IsQuitting();
    Log(std::string("START stopped at the step \"") + StartStepName(end.at) +
        "\": " + (end.stopAsked ? (quitting ? "the program closes" : "STOP") : end.end.why.empty() ? "see the message before" : end.end.why) + ".\n");
    // From the upper limit on the piston may move: it stops before anything
    // else is said or done.
    const bool pistonMayMove = !start->timeBased && end.at != StartStep::kRotorTable;
    if (pistonMayMove && !m_lostReported && start->vek && start->vek->IsOpen()) {
        // The menu walk reads the controller's answers: no reader may take them.
        ReadersIdle idle(m_parts.intake);
        if (!Await(start->vek, instrument::StopTravel))
            DeviceLost("Error trying to stop the piston on Zurizidodozi ZUR.");
    }
    m_parts.intake.ResetRunEnd();
    if (!end.end.why.empty() && !quitting) Message("Error", end.end.why, end.end.icon);
    // The temp folder's failure keeps the piston where it is; every other
    // stop takes it home for the next START.
    AbortStart(pistonMayMove && !quitting && end.at != StartStep::kTempFile);
}

// ---------------------------------------------------------------- run end

void ScanControl::WatchRun() {
    if (!platform::IsGuiThread()) return;
    if (!m_watch) {
        m_watch = std::make_unique<Watch>();
        m_watch->timer.setInterval(kRunWatchIntervalMs);
        QObject::connect(&m_watch->timer, &QTimer::timeout, [this] {
            auto session = Session();
            // A recording that ended while the piston still runs is not a
            // run's end: the row count below stands still and tells it.
            if (!session || !m_run.IsStarted()) {
                StopWatch();
                return;
            }
            // The detector reported its loss itself: the run just ends.
            if (DetectorLost()) {
                OnRunEnd();
                return;
            }
            CheckSamplesCome(*session);
        });
    }
    m_parts.intake.LatestSample(&m_watch->lastSample);
    m_watch->lastChange = platform::TimeMs();
    if (auto session = Session()) m_watch->lastRows = session->GetRecording().GetRowCount();
    m_watch->lastRowChange = m_watch->lastChange;
    m_watch->timer.start();
}

void ScanControl::CheckSamplesCome(AcquisitionSession& session) {
    // A run whose samples stop (a detector that no longer sends, readers
    // that were stopped), or whose samples come but are not recorded,
    // would drive the piston to the end of its scan with nothing recorded
    // and nothing said.
    uint64_t number = 0;
    const SampleRecord latest = m_parts.intake.LatestSample(&number);
    const int rows = session.GetRecording().GetRowCount();
    const uint32_t now = platform::TimeMs();
    const bool waived = m_busy > 0 || m_host.IsPaused();
    if (number != m_watch->lastSample || waived) {
        m_watch->lastSample = number;
        m_watch->lastChange = now;
    }
    // Rows are due only once the samples are past the start distance.
    if (rows != m_watch->lastRows || waived || !session.IsPastStartDistance(latest[kSlotPosition])) {
        m_watch->lastRows = rows;
        m_watch->lastRowChange = now;
    }
    const char* text = nullptr;
    if (now - m_watch->lastChange >= kNoSamplesLimitMs)
        text = kNoSamplesText;
    else if (now - m_watch->lastRowChange >= kNoSamplesLimitMs)
        text = kNoRowsText;
    if (!text) return;
    StopWatch();
    Log(text == kNoSamplesText ? "Error, no samples came while recording: the run was stopped.\n"
                               : "Error, samples came but no rows were recorded: the run was stopped.\n");
    m_runEnd.SetStoppedByUser();  // no search result to tell: the run was cut short
    HaltPistonNow();
    Message("Error", text, MB_ICONSTOP);
    if (session.IsRecording()) {
        OnRunEnd();
        return;
    }
    // The recording had ended already: the run still ends (controls back,
    // the piston home).
    if (m_host.IsQuitting() || m_run.IsStopping()) return;
    m_run.Apply(ScanEvent::kHalt);
    StopRecording();
}

void ScanControl::StopWatch() {
    if (m_watch) m_watch->timer.stop();
}

int ScanControl::OnRunEnd(std::optional<uint64_t> run) {
    const uint64_t of = run.value_or(m_runNumber);
    if (m_host.IsQuitting() || of != m_runNumber) return 0;
    if (m_busy > 0) {
        m_runEndPending = true;
        m_runEndPendingOf = of;
        return 0;
    }
    auto session = Session();
    if (!session || !session->IsRecording() || m_run.HasEndedRun() || m_run.IsStopping()) return 0;
    m_run.Apply(ScanEvent::kHalt);
    StopRecording();
    return 0;
}

void ScanControl::StopRecording() { m_runEnd.Stop(); }

void ScanControl::BeginRunEnd() {
    BeginAction();
    StopWatch();
}

void ScanControl::FinishRunEnd() { EndAction(); }

bool ScanControl::ReportControllerLost() { return DeviceLost(nullptr); }

bool ScanControl::PistonHome() {
    CheckKnobPosition();
    return GoToUpperLimit(true);
}

void ScanControl::PurgeController() { Await(HeldController(), PurgeVek); }

void ScanControl::FinishOwedRunEndSteps(bool withRoutines) {
    if (!HasOwedRunEndSteps(withRoutines) || m_busy > 0 || m_run.IsStarted() || !Controller()) return;
    BusyScope busy(*this);
    if (std::exchange(m_owedRunEnd.homeAfterStart, false) && std::exchange(m_owedRunEnd.home, false)) {
        Log("Zurizidodozi ZUR answers again: the piston of the stopped START returns to the upper limit.\n");
        // The controls stay as before START, where stopping START put them:
        // the drive's own hiding of GO TO UPPER LIMIT and showing of the bar
        // is undone.
        const bool upperLimitShown = m_buttons.IsShown(RunControl::kUpperLimit);
        const bool barShown = m_host.IsNavBarVisible();
        GoToUpperLimit(false);
        Show(RunControl::kUpperLimit, upperLimitShown);
        m_buttons.ShowNavBar(barShown);
        m_buttons.Repaint();
    }
    if (std::exchange(m_owedRunEnd.home, false)) {
        Log("Zurizidodozi ZUR answers again: the ended run's piston returns to the upper limit.\n");
        PistonHome();
    }
    if (!withRoutines || !m_owedRunEnd.Any()) return;
    const OwedRunEndSteps owed = std::exchange(m_owedRunEnd, {});
    Log("The ended run's air/rinse steps follow.\n");
    if (owed.dry) m_host.RunAirRinseRoutine(kRoutineDry);
    if (owed.beforeRun) m_host.RunAirRinseRoutine(kRoutineBeforeRun);
}

void ScanControl::OnGoToUpperLimit() {
    Log("GO TO UPPER LIMIT button clicked on GRAPH page.\n");
    // During START: its steps stop as at STOP, and the piston goes home.
    if (m_start) m_startStopAsked = true;
    if (m_busy > 0) {
        // Like STOP: the wait in progress ends; a START goes home.
        m_run.Apply(ScanEvent::kApproachEnd);
        m_stopWait = true;
        m_jobs.RequestStop();
        return;
    }
    platform::WaitCursor wait;
    m_run.Apply(ScanEvent::kHalt);
    auto session = Session();
    if (session && session->IsRecording() && !m_run.HasEndedRun()) {
        SetText(RunControl::kPause, kPauseCaption);
        m_host.SetPaused(false);
        m_runEnd.SetStoppedByUser();
        m_parts.intake.HoldRows();
        Await(HeldController(), instrument::HaltPiston);
        StopRecording();
    }
    GoToUpperLimit(false);
}

void ScanControl::OnPauseResume() {
    if (m_busy == 0) PauseResume();
}

void ScanControl::OnRefresh() {
    if (m_busy == 0) Refresh();
}

void ScanControl::PauseResume() {
    platform::WaitCursor wait;
    Log("PAUSE/RESUME button clicked on GRAPH page.\n");
    auto session = Session();
    const PauseStep step = m_run.OnPause(m_host.IsPaused(), session && session->IsRecording());
    const bool pausing = step == PauseStep::kHoldPiston || step == PauseStep::kPauseView;
    if (pausing) {
        Show(RunControl::kXRange, true);
        m_host.ShowXRangeControls();
        Show(RunControl::kSaveGraphData, true);
        SetText(RunControl::kPause, kResumeCaption);
    } else {
        Show(RunControl::kXRange, false);
        Show(RunControl::kSaveGraphData, false);
        SetText(RunControl::kPause, kPauseCaption);
        if (m_run.HasEndedRun()) {
            if (Controller()) m_parts.intake.SetSetupMenuRequest();
            Show(RunControl::kZero, true);
            Show(RunControl::kRefresh, true);
            Show(RunControl::kCalibrate, false);
            // A time-based run's station has no piston to drive home.
            Show(RunControl::kUpperLimit, !m_host.IsTimeBasedRun());
            m_buttons.ShowNavBar(true);
            m_host.RemoveOverlay();
            m_buttons.Repaint();
            m_host.SelectWindowRadio(kWindowByCount);
            // The live view needs its readers back, and the display the
            // pages over the GRAPH page held (POST-RUN's among them).
            m_host.SetDisplaySuspended(false);
            if (!m_parts.intake.IsDeviceReaderRunning()) m_parts.intake.StartDeviceReaderThread();
            // POST-RUN answered for another run: the live view starts empty,
            // as on entering the page, not after the ended run's readings.
            if (m_host.TakeResetBeforeNextStart()) ResetAfterRun();
        }
    }
    Enable(RunControl::kOverlay, true);
    m_host.SetPaused(pausing);

    const HeldVek vek = HoldController(session);
    if (session && vek) {
        if (step == PauseStep::kHoldPiston) {
            BusyScope busy(*this);
            ReadersIdle idle(m_parts.intake);
            Await(vek, GoToSetup);
            std::optional<Cmd0SettingsPacket> got =
                AwaitValue<Cmd0SettingsPacket>(vek, [](VekDevice& v, std::stop_token stop) {
                    return instrument::ReadSettingsWithin(v, kPauseSettingsWaitMs, stop);
                });
            if (got) {
                Cmd0SettingsPacket& packet = *got;
                // The distance left to the end of the scan as it was set
                // before the first pause.
                if (m_savedScanDistance == 0.0) m_savedScanDistance = DecodeScanDistance(packet.uiScanDist);
                if (SetScanDistance(packet, instrument::ScanDistanceLeftMm(packet, m_savedScanDistance)))
                    SendFractionatorSettings(packet, 0);
            }
        } else if (step == PauseStep::kResumePiston) {
            BusyScope busy(*this);
            ReadersIdle idle(m_parts.intake);
            Await(vek, instrument::ResumeScanTravel);
        } else if (step == PauseStep::kResumeView) {
            m_parts.intake.SetSetupMenuRequest();
            m_host.SelectWindowRadio(kWindowByCount);
        }
    }
    if (session) m_parts.intake.ResetRunEnd();
}

void ScanControl::Refresh() {
    Log("REFRESH button clicked on GRAPH page.\n");
    auto session = Session();
    PelkoDevice* detector = session && session->GetVekDevice() ? session->GetDetector() : nullptr;
    if (!detector) return;
    if (m_host.TakeResetBeforeNextStart()) {
        ResetAfterRun();
        return;
    }
    m_host.SetStatusText("");
    ClearLiveTraces(true);
}

void ScanControl::ClearLiveTraces(bool purgeController) {
    auto session = Session();
    LiveIntake& intake = m_parts.intake;
    PelkoDevice* detector = session ? session->GetDetector() : nullptr;
    // Both locks are tried and the work goes on without them after 100 ms.
    std::unique_lock<platform::TimedMutex> detectorLock;
    if (detector) {
        detectorLock = std::unique_lock<platform::TimedMutex>(detector->DetectorMutex(), std::defer_lock);
        (void)platform::TryLockForMs(detectorLock, kRefreshLockTryMs);
    }
    std::unique_lock<platform::TimedMutex> sessionLock;
    if (session) {
        sessionLock = std::unique_lock<platform::TimedMutex>(session->SessionMutex(), std::defer_lock);
        (void)platform::TryLockForMs(sessionLock, kRefreshLockTryMs);
    }
    if (LivePlotFeed* plot = intake.Plot()) plot->Clear();
    intake.ClearRunSampleList();
    if (session) session->ResetLastSamples();
    if (VekDevice* vek = session ? session->GetVekDevice() : nullptr; vek && purgeController) {
        // The purge takes the session lock itself.
        if (sessionLock.owns_lock()) sessionLock.unlock();
        vek->Purge();
    }
    // The plot shows the emptied run: nothing of the last one stays. Drawn
    // without the device locks, which the drawing's own queries take.
    if (sessionLock.owns_lock()) sessionLock.unlock();
    if (detectorLock.owns_lock()) detectorLock.unlock();
    if (LivePlotFeed* plot = intake.Plot()) plot->RedrawGraph();
}

void ScanControl::ResetAfterRun() {
    m_host.ResetLiveAxis();
    if (Session()) {
        if (Controller()) {
            m_parts.intake.SetSetupMenuRequest();
            m_host.SetPaused(false);
            SetText(RunControl::kPause, kPauseCaption);
            Show(RunControl::kPause, true);
            m_parts.intake.StartDeviceReaderThread();
        }
        m_host.SetDisplaySuspended(false);
        Refresh();
        m_host.SelectWindowRadio(kWindowByCount);
    }
}

void ScanControl::OnBnClickedFracAdv() {
    Log("FRAC ADV button clicked on GRAPH page.\n");
    auto session = Session();
    EventMarker* marker = session ? session->GetEventMarker() : nullptr;
    if (!marker) return;
    marker->AdvanceFraction();
    if (session->IsRecording())
        ++m_manualFractionCount;
    else
        m_parts.intake.SetEventMarkPending();
}

void ScanControl::OnBnClickedRecoverDeadVolume(bool checked) {
    m_host.SetRecoverDeadVolume(checked);
    const RunHeader* header = m_parts.run.LiveRunHeader();
    auto session = Session();
    if (!header || !header->userName || header->userName->empty() || !session) return;
    filedata settings(session->GetUserSettingsPathFor(*header->userName));
    settings.SetInt(user_keys::kRecoverDeadVolume, checked ? 1 : 0);
}

void ScanControl::OnBnClickedAnotherRun() {
    if (m_busy > 0) return;
    Log("NEW RUN button clicked on GRAPH page.\n");
    AskAnotherRun();
    platform::WaitCursor wait;
    Await(HeldController(), PurgeVek);
    if (PelkoDevice* detector = Detector()) detector->PurgeReceive();
    Show(RunControl::kFocus, false);
    Show(RunControl::kReset, false);
    m_buttons.Repaint();
    m_host.UpdateSettingsSummary();
}

void ScanControl::AskAnotherRun() {
    m_parts.intake.ClearRunSampleList();
    if (!m_host.IsTimeBasedRun()) GoToUpperLimit(true);
    m_host.SetPaused(false);
    m_buttons.PlacePauseForNextRun();

    const bool same = m_scanSinceRunPrompt;
    const int answer = m_host.ScanMessage(
        same ? "Identical run" : "Same run settings?",
        same ? "Do you want to do another identical run?" : "Do you wish to use the same run settings?", MB_YESNO);
    auto session = Session();
    if (answer == platform::kIdYes) {
        if (!session) return;
        ShowScanButtons();
        Show(RunControl::kAnotherRun, false);
        if (!session->GetEventMarker()) {
            for (RunControl id : {RunControl::kZero, RunControl::kPause, RunControl::kUserPage}) Show(id, false);
            m_buttons.ShowNavBar(false);
        }
        Show(RunControl::kUpperLimit, false);
        Show(RunControl::kStart, true);
        m_buttons.Repaint();
    } else {
        if (m_parts.run.LiveRunHeader()) m_host.SetNextPage(PAGE_SHUTDOWN);
        m_scanSinceRunPrompt = false;
        Show(RunControl::kAnotherRun, false);
        Show(RunControl::kStart, true);
        Show(RunControl::kPause, true);
    }
    RestoreSavedScanDistance();
    if (!m_parts.intake.IsTickerRunning()) m_parts.intake.StartTicker();
}

void ScanControl::RestoreSavedScanDistance() {
    if (m_savedScanDistance > 0.0) {
        Cmd0SettingsPacket packet;
        if (EnterSetupMode(packet)) {
            if (SetScanDistance(packet, m_savedScanDistance)) SendFractionatorSettings(packet, 0);
        }
    }
    m_savedScanDistance = 0.0;
}

void ScanControl::OnScanSetup(bool straightToSetup) {
    if (m_busy > 0) return;
    Log("File | Scan Setup menu item clicked on GRAPH page.\n");
    if (!m_host.IsTimeBasedRun()) GoToUpperLimit(true);
    m_host.SetPaused(false);
    if (straightToSetup) {
        m_host.ShowPage(PAGE_SCAN_SETUP_FROM_GRAPH);
        return;
    }
    const bool same = m_scanSinceRunPrompt;
    const int answer = m_host.ScanMessage(
        same ? "Same run?" : "Same settings?",
        same ? "Do you want to do another identical run?" : "Do you wish to use the same run settings?", MB_YESNO);
    int next = PAGE_SCAN_SETUP_SAME_RUN;
    if (answer != platform::kIdYes) {
        m_scanSinceRunPrompt = false;
        Show(RunControl::kAnotherRun, false);
        Show(RunControl::kStart, true);
        Show(RunControl::kPause, true);
        next = PAGE_MODE;
    }
    RestoreSavedScanDistance();
    m_host.ShowPage(next);
}

int ScanControl::OnReturnToUpperLimit() {
    const HeldVek vek = HeldController();
    if (!vek) return 1;
    // Posted by a page as it was left: a run started meanwhile keeps its piston.
    if (IsRunInProgress()) return 0;
    if (!Await(vek, AtUpperLimit)) GoToUpperLimit(true);
    return 0;
}

void ScanControl::ResetRunButtons(bool hasRunParameters) {
    Show(RunControl::kAnotherRun, false);
    Show(RunControl::kStart, true);
    if (!hasRunParameters) {
        for (RunControl id : {RunControl::kZero, RunControl::kPause, RunControl::kUserPage}) Show(id, false);
        m_buttons.ShowNavBar(false);
    }
    Show(RunControl::kUpperLimit, false);
    m_buttons.Repaint();
}

void ScanControl::ShowScanButtons() {
    for (RunControl id : {RunControl::kZero, RunControl::kPause, RunControl::kRefresh}) Show(id, true);
    Show(RunControl::kUpperLimit, !m_host.IsTimeBasedRun());
    m_buttons.ShowNavBar(true);
}

bool ScanControl::RunCleaningRoutine(bool showInstruction) {
    const ScanAutoChoices autoChoices = m_host.GetAutoChoices();
    if (!autoChoices.cleaning) return true;
    if (!m_host.SaveAutoPageIfOpen()) return false;
    if (showInstruction) Message("Instructions", "Remove the rinse adaptor.", MB_ICONINFORMATION);
    if (autoChoices.hasBeforeRunRoutine) m_host.RunAirRinseRoutine(kRoutineBeforeRun);
    return true;
}

bool ScanControl::MovesPiston() const { return m_start ? !m_start->timeBased : !m_host.IsTimeBasedRun(); }

bool ScanControl::IsRunInProgress() const {
    if (m_busy > 0 || m_run.IsApproaching()) return true;
    auto session = Session();
    return session && session->IsRecording() && m_run.IsStarted();
}

void ScanControl::EndRunForExit() {
    // A piston its controller last reported moving stops too, whatever
    // left it so.
    const HeldVek reported = HeldController();
    const std::optional<Cmd2DataPacket> lastData = reported ? reported->GetLastCmd2() : std::nullopt;
    const bool moving = IsRunInProgress() || m_start || (lastData && lastData->iPistonspeed != 0);
    m_run.Apply(ScanEvent::kApproachEnd);
    m_stopWait = true;
    m_startStopAsked = true;
    StopWatch();
    m_run.Apply(ScanEvent::kHalt);
    auto session = Session();
    if (!session) return;
    if (EventMarker* marker = session->GetEventMarker()) marker->Stop();
    const HeldVek vek = HoldController(session);
    // A wait in progress is stopped first (this halt waits for it to end).
    // SETUP ends any travel, in whatever phase: a key 4 would start a
    // piston that had already stopped.
    m_jobs.RequestStop();
    if (moving) m_parts.intake.HoldRows();
    if (moving && vek && !m_host.IsTimeBasedRun() && !Await(vek, instrument::StopTravel))
        Log("Error trying to stop the piston on Zurizidodozi ZUR.\n");
    // The valves close with it: air opened for the descent or a routine's
    // step would go on for its whole time after the program has gone.
    if (vek && !Await(vek, [](VekDevice& v) { return v.ShutValvesForExit(); }))
        Log("Error trying to close the valves on Zurizidodozi ZUR.\n");
    if (PelkoDevice* detector = Detector()) detector->CollectorPulseOff(false);
}
