#include "graphpage/run/scan_control.h"

#include <QTimer>
#include <cerrno>
#include <cmath>
#include <initializer_list>

#include "data/recording.h"
#include "data/rotor_table.h"
#include "data/run_header.h"
#include "graph/graph.h"
#include "graphpage/plot/live_display.h"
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
constexpr const char* kPauseCaption = "PAUSE (F3)";
constexpr const char* kResumeCaption = "RESUME (F3)";

constexpr const char* kLostController =
    "Error, lost the connection to the Zurizidodozi ZUR. The run was ended and its data so far are kept. Check "
    "the USB cable.";
constexpr const char* kSendFailed = "Error sending command to Zurizidodozi ZUR. Please restart scan.";

using instrument::DecodeScanDistance;
using instrument::DecodeSpeed;

// Holds the reader threads idle while the page talks to the devices itself.
class ReadersIdle {
public:
    explicit ReadersIdle(LiveIntake& intake) : m_intake(intake) { m_intake.SetReadersPaused(true); }
    ~ReadersIdle() { m_intake.SetReadersPaused(false); }
    ReadersIdle(const ReadersIdle&) = delete;
    ReadersIdle& operator=(const ReadersIdle&) = delete;

private:
    LiveIntake& m_intake;
};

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

ScanControl::ScanControl(ScanHost& host, RunButtons* buttons)
    : m_host(host),
      m_ownButtons(buttons ? nullptr : std::make_unique<PageRunButtons>(host)),
      m_buttons(buttons ? *buttons : *m_ownButtons) {
    // While START walks the controller no sample refreshes the page: the
    // position line follows the controller by itself then.
    m_positionTimer = std::make_unique<QTimer>();
    m_positionTimer->setInterval(kPositionRefreshMs);
    QObject::connect(m_positionTimer.get(), &QTimer::timeout, [this] {
        if (m_run.IsStarted()) UpdatePositionDisplay();
    });
    m_positionTimer->start();
}

ScanControl::~ScanControl() { StopWatch(); }

void ScanControl::BeginAction() { ++m_busy; }

void ScanControl::EndAction() {
    if (--m_busy == 0) {
        m_stopWait = false;
        if (m_runEndPending) {
            m_runEndPending = false;
            OnRunEnd();
        }
    }
}

// ---------------------------------------------------------------- helpers

std::shared_ptr<AcquisitionSession> ScanControl::Session() const { return m_host.Intake().Session(); }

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

void ScanControl::Log(const std::string& text) { LogKeyPress(m_host.StartDir(), text); }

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
    m_host.Intake().WaitForReadsDone(kReaderSettleMs);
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
        Message("Error", "Error, unable to enter setup mode.", MB_ICONSTOP);
        return false;
    }
    if (read->step == instrument::SetupStep::kDone) out = read->settings;
    return read->step == instrument::SetupStep::kDone;
}

bool ScanControl::LoadRunSettings(const std::function<bool()>& load) {
    // A time-based run has the detector alone: no SETUP menu to walk to.
    if (!Controller() || m_host.IsTimeBasedRun()) return load();
    BusyScope busy(*this);
    ReadersIdle idle(m_host.Intake());
    Cmd0SettingsPacket current;
    if (!EnterSetupMode(current)) return false;
    return load();
}

void ScanControl::GoToUpperLimit(bool keepPositionText) {
    const HeldVek vek = HeldController();
    if (!vek || m_host.IsQuitting()) return;
    platform::WaitCursor wait;
    BusyScope busy(*this);
    const bool suspended = m_host.IsDisplaySuspended();
    m_host.SetDisplaySuspended(true);
    ReadersIdle idle(m_host.Intake());
    const instrument::DriveStep drive =
        AwaitValue<instrument::DriveStep>(vek, [](VekDevice& v, std::stop_token) {
            return std::optional(instrument::StartDriveUp(v));
        }).value_or(instrument::DriveStep::kNoManualMenu);
    if (drive == instrument::DriveStep::kNoManualMenu) {
        Log("Error trying to enter manual mode on Zurizidodozi ZUR.\n");
        DeviceLost("Error, unable to enter manual mode.");
        m_host.SetDisplaySuspended(suspended);
        return;
    }
    if (drive == instrument::DriveStep::kNoKey) {
        DeviceLost("Error, unable to go to upper limit.");
    } else {
        const uint32_t start = platform::TimeMs();
        while (platform::TimeMs() - start < kUpperLimitWaitMs) {
            if (m_stopWait) {
                // STOP during the drive: the piston halts where it is.
                Await(vek, instrument::HaltPiston);
                break;
            }
            // Data packets come four times a second and the limit query
            // purges the input: wait for one before asking.
            if (std::optional<Cmd2DataPacket> packet = AwaitValue<Cmd2DataPacket>(
                    vek, [](VekDevice& v, std::stop_token stop) {
                        return instrument::ReadDataWithin(v, kDataPacketWaitMs, stop);
                    }))
                ShowPositionAndSpeed(instrument::PistonPositionMm(packet->uiPistonPos),
                                     DecodeSpeed(packet->iPistonspeed));
            if (Await(vek, AtUpperLimit)) {
                if (!keepPositionText) ShowPositionAndSpeed(0.0, 0.0);
                PumpFor(kUpperLimitSettleMs);
                SetVekPositionZero(0.0);
                Show(RunControl::kUpperLimit, false);
                m_buttons.ShowNavBar(true);
                m_buttons.Repaint();
                break;
            }
            if (ControllerLost()) {
                DeviceLost(nullptr);
                break;
            }
            PumpFor(kLoopTurnMs);
        }
    }
    m_host.SetDisplaySuspended(suspended);
}

void ScanControl::CheckKnobPosition() {
    const HeldVek vek = HeldController();
    if (!vek || !vek->GetFtdiHandle() || !vek->GetFtdiHandle()->IsOpen()) return;
    platform::WaitCursor wait;
    BusyScope busy(*this);
    const bool suspended = m_host.IsDisplaySuspended();
    m_host.SetDisplaySuspended(true);
    ReadersIdle idle(m_host.Intake());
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

void ScanControl::UpdatePositionDisplay() {
    const auto session = Session();  // the driver lives as long as this
    VekDevice* vek = session ? session->GetVekDevice() : nullptr;
    if (!vek) return;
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
    std::optional<SampleRecord> last = m_host.Intake().GetLastRunSample();
    if (!session || !last) return;
    if (EventMarker* marker = session->GetEventMarker())
        marker->SetLastMarkPosition(marker->GetDeadVolumeDistance() + kPositionStepMm);
    session->SetPositionBase(0.0, platform::TimeMs());
}

bool ScanControl::StartScan() {
    auto session = Session();
    EventMarker* marker = session ? session->GetEventMarker() : nullptr;
    const RunHeader* header = m_host.ScanRunHeader();
    if (!marker || !header) return false;
    const Em1Settings run = marker->Settings();
    const RotorVolumes volumes = m_host.ScanRotorVolumes();
    MeniscusSearchSetup setup;
    setup.limit = GetRotorThirdValue(m_host.ScanRotorTable(), header->model.value_or(""),
                                     header->manufacturer.value_or(""));
    if (header->volume_per_mm > 0.0)
        setup.limit += (volumes[kVolumePerMmOfTubing] * run.length_of_tubing + volumes[kVolumeBeamToOutlet]) /
                       header->volume_per_mm;
    // Without the rotor's numbers the search still ends: at the run's end.
    if (!(setup.limit > 0.0)) setup.limit = run.total_distance;
    setup.loss = m_host.MeniscusLoss();
    setup.detectionMode = m_host.ScanDetectionMode();
    setup.timeBased = m_host.IsTimeBasedRun();
    // The detector's travel estimate starts with the recording's first frame.
    session->SetPositionBase(0.0, 0);
    m_meniscus.Arm(setup);
    return true;
}

bool ScanControl::GoToTopOfTube() {
    platform::WaitCursor wait;
    auto session = Session();
    const HeldVek vek = HeldController();
    const RunHeader* header = m_host.ScanRunHeader();
    if (!session || !vek || !header) return false;
    BusyScope busy(*this);
    ReadersIdle idle(m_host.Intake());
    const ScanAutoChoices autoChoices = m_host.GetAutoChoices();
    if (autoChoices.airDuringDescent) Await(vek, [](VekDevice& v) {
        return v.SendValveCommand(instrument::KEY_6, instrument::kDescentAirFirstSeconds);
    });

    Await(vek, PurgeVek);
    std::optional<Cmd0SettingsPacket> last = vek->GetLastCmd0();
    if (!last) {
        DeviceLost("Error trying to get settings from Zurizidodozi ZUR.");
        return false;
    }
    const int16_t oldSpeed = last->iScanSpeed;
    const double oldDistance = DecodeScanDistance(last->uiScanDist);

    const double top = GetRotorTopOfTubeDistance(m_host.ScanRotorTable(), header->manufacturer.value_or(""),
                                                 header->model.value_or(""));
    if (top <= 0.0) {
        // Without the distance the approach cannot be measured; say why the
        // START did not go on.
        Message("Error",
                platform::CFormat("Error, the rotor table has no top-of-tube distance for rotor %s %s.",
                                  header->manufacturer.value_or("").c_str(), header->model.value_or("").c_str()),
                MB_ICONSTOP);
        return false;
    }
    m_host.SetTopOfTubeDistance(top);

    Cmd0SettingsPacket packet = *last;
    if (!SetScanDistance(packet, top)) return false;
    packet.iScanSpeed = instrument::kApproachSpeedField;
    if (!SendFractionatorSettings(packet, 0)) {
        DeviceLost("Error, could not send settings to Zurizidodozi ZUR.");
        return false;
    }

    const instrument::ApproachStep approach =
        AwaitValue<instrument::ApproachStep>(vek, [](VekDevice& v, std::stop_token) {
            return std::optional(instrument::StartApproach(v, kApproachKeyPauseMs));
        }).value_or(instrument::ApproachStep::kNoManualMenu);
    bool failed = approach != instrument::ApproachStep::kDone;
    if (approach == instrument::ApproachStep::kNoManualMenu)
        DeviceLost("Error trying to enter manual mode.");
    else if (approach == instrument::ApproachStep::kNoPositionReset)
        DeviceLost("Error pressing KEY_2 to reset Zurizidodozi ZUR position before going to top of tube.");
    else if (approach == instrument::ApproachStep::kNoTravelKey)
        DeviceLost("Error pressing KEY_4 to move piston down to top of tube.");
    PumpFor(kApproachSettleMs);
    Await(vek, PurgeVek);
    Enable(RunControl::kStart, true);  // a click now stops the approach

    if (!failed) {
        if (!m_stopWait) m_run.Apply(ScanEvent::kApproach);
        uint32_t missSince = 0;
        bool arrived = false;
        while (m_run.IsApproaching() && !m_stopWait) {
            if (!Session()) {
                m_run.Apply(ScanEvent::kApproachEnd);
                return false;
            }
            std::optional<Cmd2DataPacket> data = AwaitValue<Cmd2DataPacket>(
                vek, [](VekDevice& v, std::stop_token) { return instrument::ReadDataOnce(v); });
            if (data) {
                const double p = instrument::PistonPositionMm(data->uiPistonPos);
                if (autoChoices.airDuringDescent) {
                    const auto seconds = static_cast<float>(
                        std::min(instrument::kDescentAirMaxSeconds,
                                 autoChoices.airDescentSeconds + (top - p) / instrument::kApproachSpeedMmPerSec));
                    Await(vek, [seconds](VekDevice& v) { return v.SendValveCommand(instrument::KEY_6, seconds); });
                }
                missSince = 0;
                if (p >= top - instrument::kApproachArrivalMarginMm) {
                    arrived = true;
                    break;
                }
            } else {
                const uint32_t now = platform::TimeMs();
                if (missSince == 0) missSince = now == 0 ? 1 : now;
                if (now - missSince >= kApproachSilenceMs) {
                    arrived = true;
                    break;
                }
            }
            PumpFor(kLoopTurnMs);
        }
        if (!arrived) {
            // Stopped by a START click (or GO TO UPPER LIMIT) during the approach.
            m_run.Apply(ScanEvent::kApproachEnd);
            if (!Await(vek, instrument::HaltPiston)) DeviceLost("Error pressing KEY_4 to stop moving piston.");
            return false;
        }
        m_run.Apply(ScanEvent::kApproachEnd);
        PumpFor(kApproachSettleMs);
        const instrument::ApproachStep zero =
            AwaitValue<instrument::ApproachStep>(vek, [](VekDevice& v, std::stop_token stop) {
                return std::optional(instrument::ZeroAtTopOfTube(v, kStillMovingReadMs, stop));
            }).value_or(instrument::ApproachStep::kNoManualMenu);
        if (zero != instrument::ApproachStep::kDone) failed = true;
        if (zero == instrument::ApproachStep::kNoManualMenu)
            DeviceLost("Error trying to enter manual mode.");
        else if (zero == instrument::ApproachStep::kNoPositionReset)
            DeviceLost("Error pressing KEY_2 to reset Zurizidodozi ZUR position.");
    }

    double restoreDistance = oldDistance;
    packet.iScanSpeed = oldSpeed;
    if (EventMarker* marker = session->GetEventMarker()) {
        restoreDistance = marker->Settings().total_distance;
        if (auto speed = instrument::EncodeScanSpeed(marker->Settings().speed)) packet.iScanSpeed = *speed;
    }
    const bool distanceFits = SetScanDistance(packet, restoreDistance);
    if (!distanceFits) failed = true;
    if (distanceFits && !m_lostReported && !SendFractionatorSettings(packet, 0)) {
        failed = true;
        DeviceLost("Error trying to restore original scan distance to Zurizidodozi ZUR.");
    }
    return !failed;
}

void ScanControl::HaltPistonNow() {
    // The rows end where the piston stops.
    m_host.Intake().HoldRows();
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
    m_run.Apply(ScanEvent::kHalt);
    Enable(RunControl::kStart, true);
    if (backToUpperLimit && !m_lostReported) GoToUpperLimit(true);
    ResetStartButton();
    m_buttons.RestoreStates();
}

void ScanControl::OnStartStopScan() {
    if (m_busy > 0) {
        // A wait on the controller is in progress: this click stops it.
        Log("START/STOP SCAN button clicked on GRAPH page.\n");
        m_run.Apply(ScanEvent::kApproachEnd);
        m_stopWait = true;
        m_jobs.RequestStop();
        return;
    }
    if (m_host.TakeResetBeforeNextStart()) ResetAfterRun();
    const bool timeBased = m_host.IsTimeBasedRun();
    RunHeader* header = m_host.ScanRunHeader();
    if (!header) return;
    Log("START/STOP SCAN button clicked on GRAPH page.\n");
    BusyScope busy(*this);
    m_lostReported = false;
    m_manualFractionCount = 0;
    LiveIntake& intake = m_host.Intake();
    auto session = Session();
    const bool recording =
        m_run.OnStartStop(false, session && session->IsRecording()) == StartStopStep::kStopRun;
    if (!recording && !timeBased) CheckKnobPosition();
    m_host.SetStatusText("");
    if (m_stopWait) {
        m_stopWait = false;
        return;
    }

    if (recording) {
        m_run.Apply(ScanEvent::kHalt);
        Enable(RunControl::kStart, true);
        // The piston stops at the click, not once the readers have ended.
        m_runEnd.SetStoppedByUser();
        HaltPistonNow();
        StopRecording();
        return;
    }

    // A scan is measured along the tube with the rotor table: without it the
    // START goes no further, and says which file kept it from loading.
    if (!timeBased && !m_host.ScanRotorTable()) {
        Message("Error", NoRotorTableText(m_host.RotorTableFailure()), MB_ICONSTOP);
        return;
    }

    m_run.Apply(ScanEvent::kStart);
    intake.ResetRunEnd();
    // Every run needs the readers: an earlier run's end stopped them.
    if (!intake.IsDeviceReaderRunning()) intake.StartDeviceReaderThread();
    m_host.SetDisplaySuspended(true);
    HeldVek vek = HoldController(session);
    PelkoDevice* detector = vek ? session->GetDetector() : nullptr;
    {
        ReadersIdle idle(intake);
        if (detector) detector->CollectorPulseOff(false);
        if (!timeBased && vek && !Await(vek, AtUpperLimit)) GoToUpperLimit(true);
    }
    m_host.SetDisplaySuspended(false);
    if (m_stopWait || m_lostReported) {
        AbortStart(false);
        return;
    }
    if (m_host.IsPaused()) PauseResume();

    m_buttons.SaveStates();
    Enable(RunControl::kStart, false);
    m_buttons.ShowNavBar(false);
    using C = RunControl;
    for (C id : {C::kOverlay, C::kCalibrate, C::kLedPage, C::kUpperLimit, C::kUserPage, C::kAnotherRun, C::kPause,
                 C::kRefresh, C::kScanSetup, C::kZero, C::kSaveAsPreset, C::kUpperLimitSwitchText})
        Show(id, false);
    m_buttons.SetStartButtonTall(true);
    m_buttons.SetText(RunControl::kStart, kStopCaption);
    m_buttons.Repaint();

    EventMarker* marker = session ? session->GetEventMarker() : nullptr;
    const double startDistance = marker ? marker->Settings().start_dist : 0.0;
    intake.SetStartMarkWithoutPulse(header->start_recording_when != kStartAtMeniscus &&
                                    !(detector && startDistance != 0.0));

    if (!timeBased) {
        if (!GoToTopOfTube()) {
            AbortStart(true);
            return;
        }
        if (startDistance == 0.0 && detector) {
            // With the readers idle the pulse thread gets the detector at
            // once, so the pulse lasts its 260 ms.
            ReadersIdle idle(intake);
            StartPulse();
            // The held controller keeps the session, and so the detector.
            Await(vek, [detector](VekDevice&) { return detector->WaitForCollectorPulse(kCollectorPulseWaitMs); });
        }
    }

    platform::WaitCursor wait;
    SetScanXRange();
    m_scanSinceRunPrompt = true;
    Refresh();

    const std::string folder = GetTempFolder(m_host.StartDir());
    if (!platform::FolderExists(folder) && !platform::MakeFolders(folder)) {
        const unsigned error = static_cast<unsigned>(errno);
        Message("Error", platform::CFormat("Error %u trying to create folder: %s", error, folder.c_str()), MB_OK);
        AbortStart(false);
        return;
    }
    const std::string tempPath = Recording::TempFilePath(m_host.StartDir(), platform::Now());
    // The session may have gone while START waited on the devices.
    if (!session || Session() != session) {
        Message("Error", "Error, no data parser object available!", MB_ICONSTOP);
        AbortStart(false);
        return;
    }
    intake.ResetRunEnd();
    m_host.SelectWindowRadio(kWindowByPosition);
    if (m_host.IsPaused()) PauseResume();

    bool meniscus = header->start_recording_when == kStartAtMeniscus;
    vek = HoldController(session);
    if (!vek) return;  // the UI changes and the name, no recording
    bool recordingStarted = false;
    {
        // The readers stay idle until the recording runs: a sample read
        // before it (the last settings-packet reading, taken where the piston
        // was before START) would sit at the top of the fresh run list.
        ReadersIdle idle(intake);
        SettleReaders();
        // REFRESH clears only with a detector; a run on the controller
        // alone must not keep the samples taken before START either.
        intake.ClearRunSampleList();
        if (!timeBased) {
            m_host.SetDisplaySuspended(true);
            if (!Await(vek, instrument::StartScanTravel)) {
                m_host.SetDisplaySuspended(false);
                DeviceLost(kSendFailed);
                AbortStart(false);
                return;
            }
        }
        if (detector) detector->PurgeReceive();
        m_host.SetDisplaySuspended(false);

        // OD Sensing finds the meniscus as the piston goes down; every other
        // start mode starts the run where the piston is.
        meniscus = meniscus && StartScan();
        if (!meniscus) RestartRunAtCurrentPosition();
        if (marker) marker->Start();
        // An ended run that was never saved stays in its temp file for rescue.
        if (session->IsRecording()) session->EndRecording();
        recordingStarted = session->StartRecording(tempPath, header);
        // The first fraction begins here (the recording made a new tracker),
        // counted before the readers run: the start mark they take at the
        // first sample must find it counted, or the run's marks are
        // numbered one short.
        // From a slow start point the first boundary's own mark is the run's
        // "0" mark, as the live marks number it; it is not counted ahead.
        const int startMode = header->start_recording_when;
        if (recordingStarted && !meniscus && startMode != kStartAtSlowDown && startMode != kStartAtSlowDownWithRinse)
            if (FractionTracker* tracker = session->GetFractionTracker()) tracker->CountFraction();
    }
    if (!recordingStarted) {
        // Key 4 has set the piston going: a run that records nothing must
        // not drive it down the tube. It halts, then goes home for the next
        // START, and the live view reads on.
        m_meniscus.Disarm();
        HaltPistonNow();
        intake.ResetRunEnd();
        Message("Error", "Error, could not start recording.", MB_ICONSTOP);
        AbortStart(!timeBased);
        return;
    }
    m_tempFilePath = session->GetTempFilePath();
    m_run.Apply(ScanEvent::kRecord);
    intake.ResetRunEnd();
    // The readers may have been stopped while START waited on the devices
    // (a page switch, a reconnect): the run needs them.
    if (!intake.IsDeviceReaderRunning()) intake.StartDeviceReaderThread();
    // STOP from here on; a time-based run had no approach to enable it.
    Enable(RunControl::kStart, true);
    if (CGraph* graph = m_host.ScanGraph()) graph->RedrawAll();
    m_host.ShowEventMarks();
    WatchRun();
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
    m_host.Intake().LatestSample(&m_watch->lastSample);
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
    const SampleRecord latest = m_host.Intake().LatestSample(&number);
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

int ScanControl::OnRunEnd() {
    if (m_host.IsQuitting()) return 0;
    if (m_busy > 0) {
        m_runEndPending = true;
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

void ScanControl::PistonHome() {
    CheckKnobPosition();
    GoToUpperLimit(true);
}

void ScanControl::PurgeController() { Await(HeldController(), PurgeVek); }

void ScanControl::OnGoToUpperLimit() {
    Log("GO TO UPPER LIMIT button clicked on GRAPH page.\n");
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
        m_host.Intake().HoldRows();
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
            if (Controller()) m_host.Intake().SetSetupMenuRequest();
            Show(RunControl::kZero, true);
            Show(RunControl::kRefresh, true);
            Show(RunControl::kCalibrate, false);
            Show(RunControl::kUpperLimit, true);
            m_buttons.ShowNavBar(true);
            m_host.RemoveOverlay();
            m_buttons.Repaint();
            m_host.SelectWindowRadio(kWindowByCount);
            // The live view needs its readers back.
            if (!m_host.Intake().IsDeviceReaderRunning()) m_host.Intake().StartDeviceReaderThread();
        }
    }
    Enable(RunControl::kOverlay, true);
    m_host.SetPaused(pausing);

    const HeldVek vek = HoldController(session);
    if (session && vek) {
        if (step == PauseStep::kHoldPiston) {
            BusyScope busy(*this);
            ReadersIdle idle(m_host.Intake());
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
            ReadersIdle idle(m_host.Intake());
            Await(vek, instrument::ResumeScanTravel);
        } else if (step == PauseStep::kResumeView) {
            m_host.Intake().SetSetupMenuRequest();
            m_host.SelectWindowRadio(kWindowByCount);
        }
    }
    if (session) m_host.Intake().ResetRunEnd();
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
    // Both locks are tried and the work goes on without them after 100 ms.
    std::unique_lock<platform::TimedMutex> detectorLock(detector->DetectorMutex(), std::defer_lock);
    (void)platform::TryLockForMs(detectorLock, kRefreshLockTryMs);
    std::unique_lock<platform::TimedMutex> sessionLock(session->SessionMutex(), std::defer_lock);
    (void)platform::TryLockForMs(sessionLock, kRefreshLockTryMs);
    LiveIntake& intake = m_host.Intake();
    if (LiveDisplay* display = m_host.ScanDisplay()) display->Clear();
    intake.ClearRunSampleList();
    session->ResetLastSamples();
    m_host.SetStatusText("");
    if (VekDevice* vek = session->GetVekDevice()) {
        // The purge takes the session lock itself.
        if (sessionLock.owns_lock()) sessionLock.unlock();
        vek->Purge();
    }
    if (CGraph* graph = m_host.ScanGraph()) graph->ClearAllSeries();
}

void ScanControl::ResetAfterRun() {
    m_host.ResetLiveAxis();
    if (Session()) {
        if (Controller()) {
            m_host.Intake().SetSetupMenuRequest();
            m_host.SetPaused(false);
            SetText(RunControl::kPause, kPauseCaption);
            Show(RunControl::kPause, true);
            m_host.Intake().StartDeviceReaderThread();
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
        m_host.Intake().SetEventMarkPending();
}

void ScanControl::OnBnClickedRecoverDeadVolume(bool checked) {
    m_host.SetRecoverDeadVolume(checked);
    const RunHeader* header = m_host.ScanRunHeader();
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
    m_host.Intake().ClearRunSampleList();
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
        if (m_host.ScanRunHeader()) m_host.SetNextPage(PAGE_SHUTDOWN);
        m_scanSinceRunPrompt = false;
        Show(RunControl::kAnotherRun, false);
        Show(RunControl::kStart, true);
        Show(RunControl::kPause, true);
    }
    RestoreSavedScanDistance();
    if (!m_host.Intake().IsTickerRunning()) m_host.Intake().StartTicker();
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

void ScanControl::ShowScanButtons() {
    for (RunControl id : {RunControl::kZero, RunControl::kPause, RunControl::kRefresh, RunControl::kUpperLimit})
        Show(id, true);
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

bool ScanControl::IsRunInProgress() const {
    if (m_busy > 0 || m_run.IsApproaching()) return true;
    auto session = Session();
    return session && session->IsRecording() && m_run.IsStarted();
}

void ScanControl::EndRunForExit() {
    const bool moving = IsRunInProgress();
    m_run.Apply(ScanEvent::kApproachEnd);
    m_stopWait = true;
    StopWatch();
    m_run.Apply(ScanEvent::kHalt);
    auto session = Session();
    if (!session) return;
    if (EventMarker* marker = session->GetEventMarker()) marker->Stop();
    const HeldVek vek = HoldController(session);
    // Key 4 halts the piston in the scan and manual menus; a wait in
    // progress is stopped first (this press waits for it to end).
    m_jobs.RequestStop();
    if (moving) m_host.Intake().HoldRows();
    if (moving && vek && !Await(vek, instrument::HaltPiston))
        Log("Error pressing KEY_4 to stop moving piston.\n");
    if (PelkoDevice* detector = Detector()) detector->CollectorPulseOff(false);
}
