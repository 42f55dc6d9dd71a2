#include "graphpage/scan_control.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTimer>
#include <QWidget>
#include <cerrno>
#include <cmath>
#include <initializer_list>

#include "data/recording.h"
#include "data/rotor_table.h"
#include "data/run_header.h"
#include "graph/graph.h"
#include "graphpage/live_display.h"
#include "graphpage/live_intake.h"
#include "graphpage/page_code.h"
#include "graphpage/scan_host.h"
#include "instrument/acquisition_session.h"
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

using instrument::AcquisitionSession;
using instrument::Cmd0SettingsPacket;
using instrument::Cmd2DataPacket;
using instrument::EventMarker;
using instrument::FractionTracker;
using instrument::PelkoDevice;
using instrument::VekDevice;

namespace {

constexpr int kIdZeroButton = 1014;
constexpr int kIdGoToScanSetup = 1018;
constexpr int kIdGoToLedPage = 1022;
constexpr int kIdGoToUserPage = 1023;
constexpr int kIdCalibrate = 1024;
constexpr int kIdSaveAsPreset = 1025;
constexpr int kIdAddFiles = 1112;
constexpr int kIdRemoveFiles = 1113;
constexpr int kIdOverlayGraph = 1151;
constexpr int kIdUpperLimitSwitchText = 1222;
// The X-range controls a pause shows: labels, edits, spins and RESET.
constexpr int kXRangeControls[] = {1663, 1664, 1665, 1666, 1667, 1668, 1669};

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
bool GoToMscn(VekDevice& v) { return v.GoToMscnMenu(); }
bool GoTo4Scn(VekDevice& v) { return v.GoTo4ScnMenu(); }
bool AtUpperLimit(VekDevice& v) { return v.IsAtUpperLimit(); }
// A key that stops a moving piston (scan and manual menus).
bool HaltPiston(VekDevice& v) { return v.PressKey(instrument::KEY_4); }

// Reads packets of one kind until one comes, ms pass or a stop is requested.
template <class Packet>
std::optional<Packet> ReadWithin(VekDevice& vek, bool (VekDevice::*read)(Packet&), uint32_t ms,
                                 const std::stop_token& stop) {
    const uint32_t start = platform::TimeMs();
    Packet packet;
    while (platform::TimeMs() - start < ms && !stop.stop_requested())
        if ((vek.*read)(packet)) return packet;
    return std::nullopt;
}
std::optional<Cmd0SettingsPacket> ReadSettingsWithin(VekDevice& vek, uint32_t ms, const std::stop_token& stop) {
    return ReadWithin(vek, &VekDevice::ReadCmd0Packet, ms, stop);
}
std::optional<Cmd2DataPacket> ReadDataWithin(VekDevice& vek, uint32_t ms, const std::stop_token& stop) {
    return ReadWithin(vek, &VekDevice::ReadCmd2Packet, ms, stop);
}

// Keeps the GUI alive for ms without blocking it.
void PumpFor(uint32_t ms) {
    if (platform::IsGuiThread())
        platform::PumpEvents(ms);
    else
        platform::SleepMs(ms);
}

}  // namespace

const std::array<int, ScanControl::kControlCount> ScanControl::kSavedControls = {
    kIdAddFiles,         kIdCalibrate,   kIdFracAdvButton, kIdGoToLedPage,   kIdUpperLimitButton, kIdGoToUserPage,
    kIdAnotherRunButton, kIdPauseButton, kIdStartButton,   kIdRefreshButton, kIdRemoveFiles,      kIdSaveAsPreset,
    kIdGoToScanSetup,    kIdZeroButton,  kIdOverlayGraph,  kIdSaveGraphData};

// A run action in progress; when the outermost one ends, a run end that
// arrived meanwhile is taken.
class ScanControl::BusyScope {
public:
    explicit BusyScope(ScanControl& scan) : m_scan(scan) { ++m_scan.m_busy; }
    ~BusyScope() {
        if (--m_scan.m_busy == 0) {
            m_scan.m_stopWait = false;
            if (m_scan.m_runEndPending) {
                m_scan.m_runEndPending = false;
                m_scan.OnRunEnd();
            }
        }
    }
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
};

ScanControl::ScanControl(ScanHost& host) : m_host(host) {
    m_savedControlStates.fill(3);
    m_savedControlStates[kControlCount] = 0;
}

ScanControl::~ScanControl() { StopWatch(); }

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
    return !Await(vek, [](VekDevice& v) {
        return instrument::SendVekKey(v.GetFtdiHandle(), instrument::VEK_MAIN, instrument::NO_KEY, &v.CommandLock());
    });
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

void ScanControl::Show(int id, bool show) {
    if (QWidget* w = m_host.PageControl(id)) w->setVisible(show);
}

void ScanControl::Enable(int id, bool enable) {
    if (QWidget* w = m_host.PageControl(id)) w->setEnabled(enable);
}

void ScanControl::SetText(int id, const std::string& text) {
    QWidget* w = m_host.PageControl(id);
    if (auto* button = qobject_cast<QAbstractButton*>(w))
        button->setText(QString::fromStdString(text));
    else if (auto* label = qobject_cast<QLabel*>(w))
        label->setText(QString::fromStdString(text));
}

void ScanControl::Repaint() {
    if (QWidget* page = m_host.PageWindow()) page->update();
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

bool ScanControl::PressKeyOnce(uint8_t key) {
    return Await(HeldController(), [key](VekDevice& v) { return v.PressKey(key); });
}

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
    if (!(mmPerSec > 0.0) || mmPerSec > kMaxPistonSpeed) {
        Message("Error",
                platform::CFormat("Error, invalid piston speed. Must be greater than %.2f mm/sec and less than or "
                                  "equal to %.2f mm/sec.",
                                  0.0, kMaxPistonSpeed),
                MB_ICONSTOP);
        return false;
    }
    Cmd0SettingsPacket packet = *last;
    packet.iScanSpeed = *instrument::EncodeScanSpeed(mmPerSec);  // checked above
    packet.uiIntegrationTime = 60;
    if (SendFractionatorSettings(packet, 0)) return true;
    Log("Error sending updated info to Zurizidodozi ZUR. It may be necessary to reset power to the Zurizidodozi "
        "ZUR.");
    m_host.ShowRepowerFractionatorDialog();
    return false;
}

bool ScanControl::EnterSetupMode(Cmd0SettingsPacket& out) {
    const HeldVek vek = HeldController();
    if (!vek) return false;
    platform::WaitCursor wait;
    Await(vek, PurgeVek);
    if (!Await(vek, GoToSetup)) {
        Message("Error", "Error, unable to enter setup mode.", MB_ICONSTOP);
        return false;
    }
    std::optional<Cmd0SettingsPacket> read = AwaitValue<Cmd0SettingsPacket>(
        vek, [](VekDevice& v, std::stop_token stop) { return ReadSettingsWithin(v, kSetupReadMs, stop); });
    if (read) out = *read;
    return read.has_value();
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
    // From here a STOP click ends the drive.
    m_upperLimitDriving = true;
    const bool suspended = m_host.IsDisplaySuspended();
    m_host.SetDisplaySuspended(true);
    ReadersIdle idle(m_host.Intake());
    Await(vek, PurgeVek);
    if (!Await(vek, GoToMscn)) {
        Log("Error trying to enter manual mode on Zurizidodozi ZUR.\n");
        DeviceLost("Error, unable to enter manual mode.");
        m_upperLimitDriving = false;
        m_host.SetDisplaySuspended(suspended);
        return;
    }
    if (!Await(vek, [](VekDevice& v) { return v.PressKey(instrument::KEY_3); })) {
        DeviceLost("Error, unable to go to upper limit.");
    } else {
        const uint32_t start = platform::TimeMs();
        while (platform::TimeMs() - start < kUpperLimitWaitMs) {
            if (m_stopWait) {
                // STOP during the drive: the piston halts where it is.
                Await(vek, HaltPiston);
                break;
            }
            // Data packets come four times a second and the limit query
            // purges the input: wait for one before asking.
            if (std::optional<Cmd2DataPacket> packet = AwaitValue<Cmd2DataPacket>(
                    vek, [](VekDevice& v, std::stop_token stop) { return ReadDataWithin(v, kDataPacketWaitMs, stop); }))
                ShowPositionAndSpeed(instrument::PistonPositionMm(packet->uiPistonPos),
                                     DecodeSpeed(packet->iPistonspeed));
            if (Await(vek, AtUpperLimit)) {
                if (!keepPositionText) ShowPositionAndSpeed(0.0, 0.0);
                PumpFor(500);
                SetVekPositionZero(0.0);
                Show(kIdUpperLimitButton, false);
                m_host.ShowNavBar(true);
                Repaint();
                break;
            }
            if (ControllerLost()) {
                DeviceLost(nullptr);
                break;
            }
            PumpFor(1);
        }
    }
    m_upperLimitDriving = false;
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
    Await(vek, PurgeVek);
    if (!Await(vek, [](VekDevice& v) { return instrument::GoToVekSetup(v.GetFtdiHandle(), &v.CommandLock()); })) {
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
    const bool warn = AwaitValue<bool>(vek, [](VekDevice& v, std::stop_token stop) {
                          const uint32_t start = platform::TimeMs();
                          Cmd0SettingsPacket packet;
                          while (platform::TimeMs() - start < kKnobWaitMs && !stop.stop_requested()) {
                              if (!v.ReadCmd0Packet(packet)) continue;
                              const uint8_t knob = packet.ucPotPosition;
                              if (knob == 128) return std::optional<bool>(false);
                              if (knob != 0) return std::optional<bool>(true);
                          }
                          return std::optional<bool>(false);
                      }).value_or(false);
    if (warn) Message("Warning", "Please ensure that the knob is turned fully counterclockwise.", MB_ICONWARNING);
    m_host.SetDisplaySuspended(suspended);
}

void ScanControl::CheckDetectorFirmware(bool newFamily, float version) {
    const float v = static_cast<float>(std::trunc(version * 100.0f + 0.5f)) / 100.0f;
    const float oldest = newFamily ? 0.619f : 0.419f;
    const float newest = newFamily ? 0.631f : 0.431f;
    const double expected = newFamily ? 0.63 : 0.43;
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
    Show(kIdPositionText, true);
    SetText(kIdPositionText, platform::CFormat("Position %.2f mm  Speed %.2f mm/sec", position, speed));
}

void ScanControl::UpdatePositionDisplay() {
    const auto held = Session();  // the driver lives as long as this
    VekDevice* vek = held ? held->GetVekDevice() : nullptr;
    if (!vek) return;
    auto session = Session();
    Show(kIdPositionText, true);
    if (session && session->IsRecording()) {
        if (auto cmd3 = vek->GetLastCmd3()) {
            const double position = cmd3->iPistonPos * 0.01 - vek->GetPositionZero();
            SetText(kIdPositionText, platform::CFormat("Position %.2f mm  Speed %.2f mm/sec", position,
                                                       DecodeSpeed(cmd3->iPistonSpeed)));
            return;
        }
    }
    if (auto cmd0 = vek->GetLastCmd0())
        ShowPositionAndSpeed(instrument::PistonPositionMm(cmd0->uiPistonPos), DecodeSpeed(cmd0->iPistonSpeed));
}

void ScanControl::SetVekPositionZero(double mm) {
    if (VekDevice* vek = Controller()) vek->SetPositionZero(mm);
}

// ---------------------------------------------------------------- scan start

void ScanControl::SaveControlStates() {
    for (int i = 0; i < kControlCount; ++i) {
        QWidget* w = m_host.PageControl(kSavedControls[static_cast<size_t>(i)]);
        m_savedControlStates[static_cast<size_t>(i)] = w ? (w->isHidden() ? 0 : 1) + (w->isEnabled() ? 2 : 0) : 0;
    }
    m_savedControlStates[kControlCount] = m_host.IsNavBarVisible() ? 1 : 0;
}

void ScanControl::RestoreControlStates() {
    for (int i = 0; i < kControlCount; ++i) {
        const int id = kSavedControls[static_cast<size_t>(i)];
        const int state = m_savedControlStates[static_cast<size_t>(i)];
        Show(id, (state & 1) != 0);
        Enable(id, (state & 2) != 0);
    }
    m_host.ShowNavBar(m_savedControlStates[kControlCount] != 0);
    Repaint();
}

void ScanControl::ResetStartButton() {
    QWidget* start = m_host.PageControl(kIdStartButton);
    QWidget* upper = m_host.PageControl(kIdUpperLimitButton);
    if (start && upper) start->setGeometry(start->x(), start->y(), start->width(), upper->height());
    SetText(kIdStartButton, "START SCAN (F1)");
    Repaint();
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
        marker->SetLastMarkPosition(marker->GetDeadVolumeDistance() + 0.01);
    session->SetPositionBase(0.0, platform::TimeMs());
}

bool ScanControl::StartScan() {
    auto session = Session();
    EventMarker* marker = session ? session->GetEventMarker() : nullptr;
    const RunHeader* header = m_host.ScanRunHeader();
    if (!marker || !header) return false;
    const Em1Settings run = marker->Settings();
    const std::array<double, 4> volumes = m_host.ScanRotorVolumes();
    MeniscusSearchSetup setup;
    setup.limit = GetRotorThirdValue(m_host.ScanRotorTable(), header->model.value_or(""),
                                     header->manufacturer.value_or(""));
    if (header->volume_per_mm > 0.0)
        setup.limit += (volumes[2] * run.length_of_tubing + volumes[1]) / header->volume_per_mm;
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
    if (autoChoices.airDuringDescent)
        Await(vek, [](VekDevice& v) { return v.SendValveCommand(instrument::KEY_6, 10.0f); });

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
    packet.iScanSpeed = 255;
    if (!SendFractionatorSettings(packet, 0)) {
        DeviceLost("Error, could not send settings to Zurizidodozi ZUR.");
        return false;
    }

    bool failed = false;
    if (!Await(vek, GoToMscn)) {
        failed = true;
        DeviceLost("Error trying to enter manual mode.");
    } else if (!PressKeyOnce(instrument::KEY_2)) {
        failed = true;
        DeviceLost("Error pressing KEY_2 to reset Zurizidodozi ZUR position before going to top of tube.");
    } else {
        PumpFor(100);
        if (!PressKeyOnce(instrument::KEY_4)) {
            failed = true;
            DeviceLost("Error pressing KEY_4 to move piston down to top of tube.");
        }
    }
    PumpFor(1000);
    Await(vek, PurgeVek);
    Enable(kIdStartButton, true);  // a click now stops the approach

    if (!failed) {
        m_topOfTubeApproach = !m_stopWait;
        uint32_t missSince = 0;
        bool arrived = false;
        while (m_topOfTubeApproach && !m_stopWait) {
            if (!Session()) {
                m_topOfTubeApproach = false;
                return false;
            }
            std::optional<Cmd2DataPacket> data =
                AwaitValue<Cmd2DataPacket>(vek, [](VekDevice& v, std::stop_token) -> std::optional<Cmd2DataPacket> {
                    Cmd2DataPacket packet;
                    if (v.ReadCmd2Packet(packet)) return packet;
                    return std::nullopt;
                });
            if (data) {
                const double p = instrument::PistonPositionMm(data->uiPistonPos);
                if (autoChoices.airDuringDescent) {
                    const auto seconds = static_cast<float>(
                        std::min(25.0, autoChoices.airDescentSeconds + (top - p) / 2.55));
                    Await(vek, [seconds](VekDevice& v) { return v.SendValveCommand(instrument::KEY_6, seconds); });
                }
                missSince = 0;
                if (p >= top - 1.0) {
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
            PumpFor(1);
        }
        if (!arrived) {
            // Stopped by a START click (or GO TO UPPER LIMIT) during the approach.
            m_topOfTubeApproach = false;
            if (!PressKeyOnce(instrument::KEY_4)) DeviceLost("Error pressing KEY_4 to stop moving piston.");
            return false;
        }
        m_topOfTubeApproach = false;
        PumpFor(1000);
        // The controller ends the move at the scan distance it was given;
        // a piston still moving is stopped here so it cannot overrun.
        std::optional<Cmd2DataPacket> moving = AwaitValue<Cmd2DataPacket>(
            vek, [](VekDevice& v, std::stop_token stop) { return ReadDataWithin(v, 500, stop); });
        if (moving && moving->iPistonspeed != 0) PressKeyOnce(instrument::KEY_4);
        Await(vek, PurgeVek);
        if (!Await(vek, GoToMscn)) {
            failed = true;
            DeviceLost("Error trying to enter manual mode.");
        } else if (!PressKeyOnce(instrument::KEY_2)) {
            failed = true;
            DeviceLost("Error pressing KEY_2 to reset Zurizidodozi ZUR position.");
        }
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
    if (!Await(vek, GoToSetup)) Log("Error trying to stop the piston on Zurizidodozi ZUR.\n");
}

void ScanControl::AbortStart(bool backToUpperLimit) {
    // The stop that ended the START must not also stop the drive home.
    m_stopWait = false;
    m_scanStarted = false;
    Enable(kIdStartButton, true);
    if (backToUpperLimit && !m_lostReported) GoToUpperLimit(true);
    ResetStartButton();
    RestoreControlStates();
}

void ScanControl::OnStartStopScan() {
    if (m_swallowNextStart) {
        m_swallowNextStart = false;
        return;
    }
    if (m_busy > 0) {
        // A wait on the controller is in progress: this click stops it.
        Log("START/STOP SCAN button clicked on GRAPH page.\n");
        m_topOfTubeApproach = false;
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
    const bool recording = session && session->IsRecording() && m_scanStarted;
    if (!recording && !timeBased) CheckKnobPosition();
    m_host.SetStatusText("");
    if (m_stopWait) {
        m_stopWait = false;
        return;
    }

    if (recording) {
        m_scanStarted = false;
        Enable(kIdStartButton, true);
        // The piston stops at the click, not once the readers have ended.
        m_userStopped = true;
        HaltPistonNow();
        StopRecording();
        return;
    }

    // A scan is measured along the tube with the rotor table: without it the
    // START goes no further, and says which file kept it from loading.
    if (!timeBased && !m_host.ScanRotorTable()) {
        const std::string why = m_host.RotorTableFailure();
        Message("Error", "Error, the scan cannot start without the rotor table. " + (why.empty() ? std::string() : why),
                MB_ICONSTOP);
        return;
    }

    m_scanStarted = true;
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

    SaveControlStates();
    Enable(kIdStartButton, false);
    m_host.ShowNavBar(false);
    for (int id : std::initializer_list<int>{kIdOverlayGraph, kIdCalibrate, kIdGoToLedPage, kIdUpperLimitButton,
                                             kIdGoToUserPage, kIdAnotherRunButton, kIdPauseButton, kIdRefreshButton,
                                             kIdGoToScanSetup, kIdZeroButton, kIdSaveAsPreset, kIdUpperLimitSwitchText})
        Show(id, false);
    QWidget* start = m_host.PageControl(kIdStartButton);
    QWidget* upper = m_host.PageControl(kIdUpperLimitButton);
    if (start && upper) start->setGeometry(start->x(), start->y(), start->width(), 2 * upper->height());
    SetText(kIdStartButton, "STOP SCAN, GO TO UPPER LIMIT");
    Repaint();

    EventMarker* marker = session ? session->GetEventMarker() : nullptr;
    const double startDistance = marker ? marker->Settings().start_dist : 0.0;
    intake.SetStartMarkWithoutPulse(header->start_recording_when != 2 && !(detector && startDistance != 0.0));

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
            Await(vek, [detector](VekDevice&) { return detector->WaitForCollectorPulse(1000); });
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
    m_host.SelectWindowRadio(0);
    if (m_host.IsPaused()) PauseResume();

    bool meniscus = header->start_recording_when == 2;
    vek = HoldController(session);
    if (!vek) return;  // the UI changes and the name, no recording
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
            Await(vek, PurgeVek);
            bool ok = Await(vek, GoTo4Scn) || Await(vek, GoTo4Scn);
            ok = ok && (PressKeyOnce(instrument::KEY_4) || PressKeyOnce(instrument::KEY_4));
            if (!ok) {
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
        if (!session->StartRecording(tempPath, header)) {
            Message("Error", "Error, could not start recording.", MB_ICONSTOP);
            AbortStart(false);
            return;
        }
        // The first fraction begins here (the recording made a new tracker),
        // counted before the readers run: the start mark they take at the
        // first sample must find it counted, or the run's marks are
        // numbered one short.
        // From a slow start point the first boundary's own mark is the run's
        // "0" mark, as the live marks number it; it is not counted ahead.
        const int startMode = header->start_recording_when;
        if (!meniscus && startMode != 1 && startMode != 3)
            if (FractionTracker* tracker = session->GetFractionTracker()) tracker->CountFraction();
    }
    m_tempFilePath = session->GetTempFilePath();
    m_runEnded = false;
    intake.ResetRunEnd();
    // The readers may have been stopped while START waited on the devices
    // (a page switch, a reconnect): the run needs them.
    if (!intake.IsDeviceReaderRunning()) intake.StartDeviceReaderThread();
    // STOP from here on; a time-based run had no approach to enable it.
    Enable(kIdStartButton, true);
    if (CGraph* graph = m_host.ScanGraph()) graph->RedrawAll();
    m_host.ShowEventMarks();
    WatchRun();
}

// ---------------------------------------------------------------- run end

void ScanControl::WatchRun() {
    if (!platform::IsGuiThread()) return;
    if (!m_watch) {
        m_watch = std::make_unique<Watch>();
        m_watch->timer.setInterval(250);
        QObject::connect(&m_watch->timer, &QTimer::timeout, [this] {
            auto session = Session();
            if (!session || !session->IsRecording() || !m_scanStarted) {
                StopWatch();
                return;
            }
            // The detector reported its loss itself: the run just ends.
            if (DetectorLost()) {
                OnRunEnd();
                return;
            }
            CheckSamplesCome();
        });
    }
    m_host.Intake().LatestSample(&m_watch->lastSample);
    m_watch->lastChange = platform::TimeMs();
    m_watch->timer.start();
}

void ScanControl::CheckSamplesCome() {
    // A run whose samples stop (a detector that no longer sends, readers
    // that were stopped) would drive the piston to the end of its scan
    // with nothing recorded and nothing said.
    uint64_t number = 0;
    m_host.Intake().LatestSample(&number);
    const uint32_t now = platform::TimeMs();
    if (number != m_watch->lastSample || m_busy > 0 || m_host.IsPaused()) {
        m_watch->lastSample = number;
        m_watch->lastChange = now;
        return;
    }
    if (now - m_watch->lastChange < kNoSamplesLimitMs) return;
    StopWatch();
    Log("Error, no samples came while recording: the run was stopped.\n");
    m_userStopped = true;  // no search result to tell: the run was cut short
    HaltPistonNow();
    Message("Error", kNoSamplesText, MB_ICONSTOP);
    OnRunEnd();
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
    if (!session || !session->IsRecording() || m_runEnded || m_stopping) return 0;
    m_scanStarted = false;
    StopRecording();
    return 0;
}

void ScanControl::StopRecording() {
    RunHeader* header = m_host.ScanRunHeader();
    if (!header || m_stopping) return;
    auto session = Session();
    if (!session) {
        Message("Error", "No data is being recorded!", MB_ICONSTOP);
        Show(kIdFocusButton, true);
        Show(kIdResetButton, true);
        m_host.UpdateSettingsSummary();
        return;
    }
    m_stopping = true;
    BusyScope busy(*this);
    StopWatch();
    LiveIntake& intake = m_host.Intake();
    Show(kIdOverlayGraph, false);
    platform::WaitCursor wait;
    SetText(kIdPauseButton, "RESUME TRACE");
    m_scanStarted = false;
    const bool timeBased = m_host.IsTimeBasedRun();
    EventMarker* marker = session->GetEventMarker();
    if (marker) marker->Stop();
    intake.SetKeepSession(true);
    m_host.SetDisplaySuspended(true);

    const bool stopped = intake.StopReaderThreads();
    // A search the run outlived ends with it; the run was an ordinary one.
    // Told once the piston is home (a box now would hold the piston's stop),
    // and not when the user's STOP ended the search.
    const bool searchCut = m_meniscus.Disarm() && !m_userStopped;
    const bool searchGaveUp = m_meniscus.TakeGaveUpNotice();
    // Paused only now: a reader still in its last step would otherwise
    // write a row to the temp file that the run list never gets.
    m_host.SetPaused(true);

    const bool detectorLost = DetectorLost();
    const bool controllerLost = Controller() && DeviceLost(nullptr);
    if (!timeBased && Controller() && !controllerLost) {
        CheckKnobPosition();
        GoToUpperLimit(true);
    }
    if (searchCut || searchGaveUp) Message("Error", MeniscusSearch::kNotFoundText, MB_ICONSTOP);
    if (marker) marker->Stop();
    FractionTracker* tracker = session->GetFractionTracker();
    if (tracker) tracker->CloseFraction();

    const ScanAutoChoices autoChoices = m_host.GetAutoChoices();
    std::optional<SampleRecord> last = intake.GetLastRunSample();
    // A run-end row the recording marks (STOP's closing mark, the dead
    // volume's fraction) is marked in the live list too, on the same sample
    // (the list's tail), so the graph draws what the file holds.
    auto markClosing = [&](const SampleRecord& row) {
        if (session->AddSample(row)) intake.RunList().MarkLast(1);
    };
    if (autoChoices.recoverDeadVolume) {
        if (!detectorLost) StartPulse();
        if (!controllerLost) m_host.RunAirRinseRoutine(kRoutineDry);
        PumpFor(500);
        if (last) {
            markClosing(*last);
            const double d = marker ? marker->GetTotalDeadVolumeDistance() : 0.0;
            SampleRecord copy = *last;
            copy[kSlotPosition] += d;
            copy[kSlotPosition2] += d;
            copy.mark = 0;  // marked below when its row is
            intake.StoreRunSample(copy);
            if (tracker) tracker->AddFinalFraction(d);
            markClosing(copy);
            m_host.SetScanXRange(0.0, copy[kSlotPosition]);
        }
    } else if (last) {
        markClosing(*last);
    }
    if (tracker) tracker->SetFinished();
    if (LiveDisplay* display = m_host.ScanDisplay()) display->RedrawGraph();

    PelkoDevice* detector = Detector();
    if (!timeBased && autoChoices.collectorEndPulse && detector && !detectorLost) {
        const bool signal = detector->FirmwareContains("0.43") || detector->FirmwareContains("0.63");
        if (signal)
            detector->SetGutterSignal(true);
        else
            detector->SetGutterLine(true);
        PumpFor(kCollectorPulseMs);
        if (signal)
            detector->SetGutterSignal(false);
        else
            detector->SetGutterLine(false);
    }

    if (autoChoices.cleaning) PumpFor(1000);
    if (m_host.SaveAutoPageIfOpen() && autoChoices.cleaning && autoChoices.hasBeforeRunRoutine && !controllerLost)
        m_host.RunAirRinseRoutine(kRoutineBeforeRun);

    if (tracker) tracker->SetFinished();
    m_host.SetDisplaySuspended(false);
    if (stopped) intake.SetKeepSession(false);
    if (!controllerLost) Await(HeldController(), PurgeVek);
    if (detector && !detectorLost) detector->PurgeReceive();

    m_runEnded = true;
    Show(kIdPauseButton, true);
    Enable(kIdPauseButton, true);
    QWidget* pause = m_host.PageControl(kIdPauseButton);
    QWidget* another = m_host.PageControl(kIdAnotherRunButton);
    QWidget* refresh = m_host.PageControl(kIdRefreshButton);
    QWidget* start = m_host.PageControl(kIdStartButton);
    if (pause && another && refresh && start) pause->move(another->x(), another->y() + (refresh->y() - start->y()));
    Enable(kIdCalibrate, true);
    Show(kIdRefreshButton, true);
    // Hidden for the run: shown again, or a finished run takes it away for
    // the rest of the session.
    Show(kIdOverlayGraph, true);
    Enable(kIdOverlayGraph, true);
    ResetStartButton();
    // The next run's START, however this one ended.
    Enable(kIdStartButton, true);
    m_host.ShowNavBar(true);
    Show(kIdFocusButton, true);
    Show(kIdResetButton, true);
    m_host.UpdateSettingsSummary();
    m_host.RefillDisplayRings();
    m_stopping = false;
    m_userStopped = false;
    // Last: the POST-RUN page asks whether to save (modeless).
    if (!m_host.IsQuitting()) m_host.ShowPage(PAGE_POST_RUN);
}

void ScanControl::OnGoToUpperLimit() {
    Log("GO TO UPPER LIMIT button clicked on GRAPH page.\n");
    if (m_busy > 0) {
        // Like STOP: the wait in progress ends; a START goes home.
        m_topOfTubeApproach = false;
        m_stopWait = true;
        m_jobs.RequestStop();
        return;
    }
    platform::WaitCursor wait;
    m_scanStarted = false;
    auto session = Session();
    if (session && session->IsRecording() && !m_runEnded) {
        SetText(kIdPauseButton, "PAUSE (F3)");
        m_host.SetPaused(false);
        m_userStopped = true;
        m_host.Intake().HoldRows();
        PressKeyOnce(instrument::KEY_4);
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
    m_lastPauseTime = platform::TimeMs();
    const bool pausing = !m_host.IsPaused();
    if (pausing) {
        for (int id : kXRangeControls) Show(id, true);
        m_host.ShowXRangeControls();
        Show(kIdSaveGraphData, true);
        SetText(kIdPauseButton, "RESUME (F3)");
    } else {
        for (int id : kXRangeControls) Show(id, false);
        Show(kIdSaveGraphData, false);
        SetText(kIdPauseButton, "PAUSE (F3)");
        if (m_runEnded) {
            if (Controller()) m_host.Intake().SetSetupMenuRequest();
            Show(kIdZeroButton, true);
            Show(kIdRefreshButton, true);
            Show(kIdCalibrate, false);
            Show(kIdUpperLimitButton, true);
            m_host.ShowNavBar(true);
            m_host.RemoveOverlay();
            Repaint();
            m_host.SelectWindowRadio(1);
            // The live view needs its readers back.
            if (!m_host.Intake().IsDeviceReaderRunning()) m_host.Intake().StartDeviceReaderThread();
        }
    }
    Enable(kIdOverlayGraph, true);
    m_host.SetPaused(pausing);

    auto session = Session();
    const HeldVek vek = HoldController(session);
    if (session && vek) {
        const bool recording = session->IsRecording() && m_scanStarted;
        if (recording && pausing) {
            BusyScope busy(*this);
            ReadersIdle idle(m_host.Intake());
            Await(vek, GoToSetup);
            std::optional<Cmd0SettingsPacket> got =
                AwaitValue<Cmd0SettingsPacket>(vek, [](VekDevice& v, std::stop_token stop) {
                    return ReadSettingsWithin(v, kPauseSettingsWaitMs, stop);
                });
            if (got) {
                Cmd0SettingsPacket& packet = *got;
                // The distance left to the end of the scan as it was set
                // before the first pause.
                if (m_savedScanDistance == 0.0) m_savedScanDistance = DecodeScanDistance(packet.uiScanDist);
                if (SetScanDistance(packet, std::max(0.0, m_savedScanDistance -
                                                             instrument::PistonPositionMm(packet.uiPistonPos))))
                    SendFractionatorSettings(packet, 0);
            }
        } else if (recording) {
            BusyScope busy(*this);
            ReadersIdle idle(m_host.Intake());
            Await(vek, GoTo4Scn);
            PressKeyOnce(instrument::KEY_4);
        } else if (!pausing) {
            m_host.Intake().SetSetupMenuRequest();
            m_host.SelectWindowRadio(1);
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
    (void)platform::TryLockForMs(detectorLock, 100);
    std::unique_lock<platform::TimedMutex> sessionLock(session->SessionMutex(), std::defer_lock);
    (void)platform::TryLockForMs(sessionLock, 100);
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
            SetText(kIdPauseButton, "PAUSE (F3)");
            Show(kIdPauseButton, true);
            m_host.Intake().StartDeviceReaderThread();
        }
        m_host.SetDisplaySuspended(false);
        Refresh();
        m_host.SelectWindowRadio(1);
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
    settings.SetInt("[user_settings]", "auto_select_recover_void_volume", checked ? 1 : 0);
}

void ScanControl::OnBnClickedAnotherRun() {
    if (m_busy > 0) return;
    Log("NEW RUN button clicked on GRAPH page.\n");
    AskAnotherRun();
    platform::WaitCursor wait;
    Await(HeldController(), PurgeVek);
    if (PelkoDevice* detector = Detector()) detector->PurgeReceive();
    Show(kIdFocusButton, false);
    Show(kIdResetButton, false);
    Repaint();
    m_host.UpdateSettingsSummary();
}

void ScanControl::AskAnotherRun() {
    m_host.Intake().ClearRunSampleList();
    if (!m_host.IsTimeBasedRun()) GoToUpperLimit(true);
    m_host.SetPaused(false);
    QWidget* pause = m_host.PageControl(kIdPauseButton);
    QWidget* refresh = m_host.PageControl(kIdRefreshButton);
    QWidget* start = m_host.PageControl(kIdStartButton);
    if (pause && refresh && start)
        pause->move(refresh->x() + refresh->width() - pause->width(), refresh->y() + (refresh->y() - start->y()));

    const bool same = m_scanSinceRunPrompt;
    const int answer = m_host.ScanMessage(
        same ? "Identical run" : "Same run settings?",
        same ? "Do you want to do another identical run?" : "Do you wish to use the same run settings?", MB_YESNO);
    auto session = Session();
    if (answer == platform::kIdYes) {
        if (!session) return;
        ShowScanButtons();
        Show(kIdAnotherRunButton, false);
        if (!session->GetEventMarker()) {
            for (int id : std::initializer_list<int>{kIdZeroButton, kIdPauseButton, kIdGoToUserPage}) Show(id, false);
            m_host.ShowNavBar(false);
        }
        Show(kIdUpperLimitButton, false);
        Show(kIdStartButton, true);
        Repaint();
    } else {
        if (m_host.ScanRunHeader()) m_host.SetNextPage(PAGE_SHUTDOWN);
        m_scanSinceRunPrompt = false;
        Show(kIdAnotherRunButton, false);
        Show(kIdStartButton, true);
        Show(kIdPauseButton, true);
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
        Show(kIdAnotherRunButton, false);
        Show(kIdStartButton, true);
        Show(kIdPauseButton, true);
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
    for (int id : std::initializer_list<int>{kIdZeroButton, kIdPauseButton, kIdRefreshButton, kIdUpperLimitButton})
        Show(id, true);
    m_host.ShowNavBar(true);
}

void ScanControl::ResetRunButtons(bool hasRunParameters) {
    Show(kIdAnotherRunButton, false);
    Show(kIdStartButton, true);
    if (!hasRunParameters) {
        for (int id : std::initializer_list<int>{kIdZeroButton, kIdPauseButton, kIdGoToUserPage}) Show(id, false);
        m_host.ShowNavBar(false);
    }
    Show(kIdUpperLimitButton, false);
    Repaint();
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
    if (m_busy > 0 || m_topOfTubeApproach) return true;
    auto session = Session();
    return session && session->IsRecording() && m_scanStarted;
}

void ScanControl::EndRunForExit() {
    const bool moving = IsRunInProgress();
    m_topOfTubeApproach = false;
    m_stopWait = true;
    StopWatch();
    m_scanStarted = false;
    auto session = Session();
    if (!session) return;
    if (EventMarker* marker = session->GetEventMarker()) marker->Stop();
    const HeldVek vek = HoldController(session);
    // Key 4 halts the piston in the scan and manual menus; a wait in
    // progress is stopped first (this press waits for it to end).
    m_jobs.RequestStop();
    if (moving) m_host.Intake().HoldRows();
    if (moving && vek && !Await(vek, HaltPiston))
        Log("Error pressing KEY_4 to stop moving piston.\n");
    if (PelkoDevice* detector = Detector()) detector->CollectorPulseOff(false);
}

bool ScanControl::SaveRecordedRun(const std::string& path) {
    auto session = Session();
    if (!session || !session->IsRecording()) return false;
    platform::WaitCursor wait;
    return session->SaveDataFile(path);
}
