// SampleRecord's member named "slots" must come before any Qt header.
#include "instrument/acquisition_session.h"
#include "graphpage/run/connection_watch.h"

#include <QApplication>
#include <QLabel>
#include <QWidget>

#include "graphpage/graph_page_ids.h"
#include "graphpage/prefs_store.h"
#include "graphpage/run/live_intake.h"
#include "graphpage/run/run_buttons.h"
#include "graphpage/run/scan_control.h"
#include "graphpage/run_state.h"
#include "instrument/controller_sequences.h"
#include "instrument/pelko_device.h"
#include "instrument/vek_device.h"
#include "instrument/vek_menus.h"
#include "platform/ftdi_link.h"
#include "shell/big_message_box.h"
#include "shell/big_msg_box_dlg.h"
#include "shell/control_id.h"

using instrument::AcquisitionSession;
using instrument::PelkoDevice;
using instrument::VekDevice;

namespace {

// The controller's packets come again within three checks of a reconnection.
constexpr int kPistonReadAgainMs = 3 * ConnectionWatch::kCheckMs;

constexpr const char* kControllerName = "the Zurizidodozi ZUR";
constexpr const char* kDetectorName = "the Pelko detector";

bool IsListed(const std::vector<platform::FtdiDeviceInfo>& devices, int comNumber) {
    for (const auto& device : devices)
        if (device.comNumber == comNumber) return true;
    return false;
}

// Opens the listed device with this COM number and lets it go again.
bool CanOpen(int comNumber) {
    for (const auto& device : platform::ListFtdiDevices()) {
        if (device.comNumber != comNumber) continue;
        return platform::FtdiLink::OpenBySerialNumber(device.serialNumber) != nullptr;
    }
    return false;
}

}  // namespace

ConnectionWatch::ConnectionWatch(ConnectionWatchHost& page, const Parts& parts)
    : m_page(page), m_parts(parts), m_context(std::make_unique<QObject>()) {
    m_post = std::make_unique<platform::GuiPostGuard>(m_context.get());
    m_timer.setInterval(kCheckMs);
    QObject::connect(&m_timer, &QTimer::timeout, m_context.get(), [this] { Check(); });
    m_timer.start();
}

ConnectionWatch::~ConnectionWatch() { Stop(); }

std::shared_ptr<AcquisitionSession> ConnectionWatch::Session() const { return m_parts.intake.Session(); }

void ConnectionWatch::Stop() {
    // A probe still running ends unheard.
    m_stopped = true;
    m_probe.RequestStop();
    m_halt.RequestStop();
    // A position read still running ends here (bounded), while the page
    // still holds its session: the session never goes on the read's worker.
    m_read.reset();
    m_post->Revoke();
    m_timer.stop();
}

bool ConnectionWatch::TakeLossReport(const std::string& text) {
    if (text != PelkoDevice::kLinkLostText) return false;
    // The driver marked its link lost before it said so: the check finds it
    // on the page's session. A session the page has let go is no concern.
    m_post->Poster().Post([this] { Notice(); });
    return true;
}

void ConnectionWatch::ReportControllerLost() {
    if (m_stopped) return;
    Notice();
    if (!m_controllerLost) NoteLoss(true, false);
}

std::string ConnectionWatch::LostDevices() const {
    if (m_controllerLost && m_detectorLost) return std::string(kControllerName) + " and " + kDetectorName;
    return m_controllerLost ? kControllerName : m_detectorLost ? kDetectorName : "";
}

bool ConnectionWatch::RefuseRunAction(const std::string& action) {
    // A click during a run or a wait on the devices stops it: never refused.
    if (m_parts.scan.IsScanStarted() || m_parts.scan.IsBusy()) return false;
    Notice();
    if (IsConnected()) return false;
    BigMessageBox("Error",
                  "Error, cannot " + action + ": " + LostDevices() +
                      " is not connected. Check the USB cable; the program reconnects when it is back.",
                  MB_ICONSTOP, m_parts.window, 0);
    return true;
}

void ConnectionWatch::Check() {
    if (m_stopped || m_held) return;
    // A piston left moving is halted as soon as its controller answers:
    // first, whatever the page is doing, and before any box is answered.
    const bool haltOwed = m_haltOwed && m_controllerLost;
    m_timer.setInterval(haltOwed ? kHaltCheckMs : kCheckMs);
    if (haltOwed && !m_halting) StartHalt();
    if (m_telling && !OwnBoxOnTop()) return;
    Notice();
    if (IsConnected()) {
        CloseLossMessage();
        FinishOwedRunEnd();
        return;
    }
    ShowLost();
    // The loss message first: letting the session go pumps events, and a
    // message opened in that pump would hold this check (and with it every
    // check) until its OK.
    if (haltOwed || m_tellPosted) return;
    if (m_probing) return;
    // A controller lost alone comes back on the page's session, whatever
    // page is up: its recording and run settings stay where they are.
    if (ControllerBackOnSession()) {
        if (PortsListed()) StartProbe();
        return;
    }
    if (!ReadyToReconnect()) return;
    // An ended run's recording lives in the session until POST-RUN saves or
    // keeps it: the session goes only after that.
    if (std::shared_ptr<AcquisitionSession> session = Session()) {
        if (session->IsRecording()) return;
        session.reset();
        Release();
    }
    if (PortsListed()) StartProbe();
}

void ConnectionWatch::FinishOwedRunEnd() {
    // The run end's piston return, once the page is idle: no box up, no run
    // action. Its air/rinse steps wait, besides, until no page stands over
    // the GRAPH page: their window would take the clicks and keys of the
    // POST-RUN questions (or of whatever page the user answers).
    const bool routines = !m_page.IsPageOverGraphShown();
    if (!m_parts.scan.HasOwedRunEndSteps(routines) || m_owedRunEndPosted || m_reading || m_page.IsQuitting() ||
        QApplication::activeModalWidget() || m_parts.scan.IsBusy() || m_parts.scan.IsScanStarted())
        return;
    m_owedRunEndPosted = true;
    // From the event loop: the steps wait on the controller and may show
    // a routine's window.
    m_post->Poster().Post([this] {
        m_owedRunEndPosted = false;
        if (m_stopped || !IsConnected() || QApplication::activeModalWidget()) return;
        m_parts.scan.FinishOwedRunEndSteps(!m_page.IsPageOverGraphShown());
    });
}

void ConnectionWatch::Notice() {
    if ((m_telling && !OwnBoxOnTop()) || m_stopped || m_held) return;
    std::shared_ptr<AcquisitionSession> session = Session();
    // Connected again by other means (the connection dialog): that session
    // is watched from now on.
    if (session && !IsConnected() && m_watched.lock() != session) Restored();
    if (session && m_watched.lock() != session && IsConnected()) {
        // A new session: its controller is watched when it came up connected.
        m_watched = session;
        VekDevice* vek = session->GetVekDevice();
        m_controllerWatched = vek && !vek->IsUnplugged();
    }
    if (session && m_watched.lock() == session) {
        VekDevice* vek = session->GetVekDevice();
        PelkoDevice* detector = session->GetDetector();
        const bool controller = m_controllerWatched && vek && vek->IsUnplugged();
        const bool detectorGone = detector && detector->IsLinkLost();
        if ((controller && !m_controllerLost) || (detectorGone && !m_detectorLost)) NoteLoss(controller, detectorGone);
        // The repower dialog reopened the controller on this session.
        if (m_controllerLost && !m_detectorLost && vek && vek->LinkOpens() != m_lostLinkOpens &&
            !vek->IsUnplugged())
            Restored();
    }
}

void ConnectionWatch::Release() {
    // The run's settings belong to the user, not to the lost link. The
    // ended run's recording stays in its temp file.
    if (std::shared_ptr<AcquisitionSession> old = Session())
        if (instrument::EventMarker* marker = old->GetEventMarker()) m_runSettings = marker->Settings();
    // Readers on a dead link fail at once: the stop is short. The ports are
    // free for the probe and the new session afterwards.
    m_page.StopReaderThreads();
    m_page.DeleteSession();
}

void ConnectionWatch::NoteLoss(bool controller, bool detector) {
    // A run, its START or a drive was under way: the piston may go on
    // moving. A time-based run's never moved.
    const bool movesPiston = m_parts.scan.MovesPiston();
    if (controller && !m_controllerLost && m_controllerWatched && movesPiston &&
        (m_parts.scan.IsRunInProgress() || m_parts.scan.IsScanStarted()))
        m_haltOwed = true;
    if (IsConnected()) {
        // The first loss: which ports must come back.
        std::shared_ptr<AcquisitionSession> session = m_watched.lock();
        if (!session) session = Session();
        VekDevice* vek = session ? session->GetVekDevice() : nullptr;
        PelkoDevice* found = session ? session->GetDetector() : nullptr;
        m_controllerCom = vek ? vek->ComNumber() : 0;
        m_lostLinkOpens = vek ? vek->LinkOpens() : 0;
        m_detectorCom = found ? found->ComNumber() : 0;
        m_told = false;
        // The pages' lamps go off; a detector turns them on again when it streams.
        m_page.SetStatusLamps(false);
    }
    m_controllerLost = m_controllerLost || controller;
    m_detectorLost = m_detectorLost || detector;
    ShowLost();
    if (m_told) return;
    m_told = true;
    // During the run end too (the message may come while it runs).
    std::shared_ptr<AcquisitionSession> session = Session();
    const bool recording = session && session->IsRecording();
    // A run cut before its first row was recorded has nothing to keep.
    const bool rowsKept = recording && session->GetRecording().GetRowCount() > 0;
    session.reset();
    // What the piston does now, as far as the page knows: a run end past
    // its drive home left it at the upper limit; START's drives left it
    // moving before anything was recorded.
    const bool afterHome = recording && m_parts.scan.IsRunEndPastPistonHome();
    const bool running = recording && (m_parts.scan.IsScanStarted() || m_parts.scan.IsBusy()) && !afterHome;
    const bool starting = !recording && (m_parts.scan.IsScanStarted() || m_parts.scan.IsApproaching());
    const bool both = m_controllerLost && m_detectorLost;
    const bool pistonOwed = running && m_controllerLost && movesPiston;
    // A START stopped by the loss takes its piston home too, once halted.
    const bool startOwed = starting && m_controllerLost && movesPiston;
    // A time-based run (or its START) leaves the piston where it stood
    // before: nothing to halt, nothing goes home.
    const bool pistonStill = (running || starting) && m_controllerLost && !movesPiston;
    m_homeToldAtLoss = pistonOwed || startOwed;
    m_homeAtLoss = afterHome && m_controllerLost;
    m_routinesAtLoss = m_homeAtLoss && m_parts.scan.HasRunEndRoutinesAhead();
    // A run just ended by the loss (its recording still waits for the save).
    const bool justEnded = recording && !running && !afterHome && m_parts.scan.IsRunEnded();
    const char* runCut = rowsKept ? " The run was ended and its data so far are kept." : " The run did not start.";
    std::string what;
    if (pistonStill)
        what = std::string(running ? runCut : " The run did not start.") +
               " The piston stays where it is: a time-based run does not move it.";
    else if (running)
        what = runCut;
    else if (afterHome)
        what = rowsKept ? " The run had ended and its data are kept; the piston stands at its upper limit."
                        : " The run did not start; the piston stands at its upper limit.";
    else if ((justEnded && !rowsKept) || (starting && !startOwed))
        what = " The run did not start.";
    else if (startOwed)
        what = std::string(" The run did not start. Error pressing KEY_4 to stop moving piston: the piston goes on ") +
               (m_parts.scan.IsApproaching() || m_parts.scan.IsHeadingForTube() ? "down toward the top of the tube"
                                                                                 : "as START drove it") +
               " until the Zurizidodozi ZUR answers again; it is then stopped and returns to its upper limit.";
    std::string then = ".";
    if (pistonOwed)
        then = ", and the piston then returns to its upper limit.";
    else if (m_homeAtLoss && m_routinesAtLoss)
        then = ", and the air/rinse steps the loss cut short then follow.";
    const std::string text = "Error, lost the connection to " + LostDevices() + "." + what + " Check the USB " +
                             (both ? "cables" : "cable") + "; the program reconnects when the station is back" + then;
    // From the event loop, not from the check's timer: a timer does not
    // fire again while its own handler runs the box, and the watch must go on
    // checking (and halting) behind it.
    m_tellPosted = true;
    m_post->Poster().Post([this, text] {
        m_tellPosted = false;
        m_lossText = text;
        Tell("Error", text, MB_ICONSTOP);
        m_lossText.clear();
        if (m_haltToTell && !m_stopped) TellHalted();
        // The readers' silence or the detector watch normally ended it already.
        if (m_parts.scan.IsScanStarted()) m_page.PostRunEnd();
    });
}

void ConnectionWatch::ShowLost() {
    // No piston position comes from a controller that is not connected.
    if (m_controllerLost) m_parts.scan.ShowPositionUnknown();
    // One line of the status text; the message box and START's refusal say
    // that the program reconnects.
    const std::string status = "Not connected: lost " + LostDevices() + ".";
    // Again whenever something else wrote the line (the page entry clears it).
    auto* line = qobject_cast<QLabel*>(shell::FindControl(m_parts.window, kIdStatusText));
    if (status != m_shownStatus || (line && line->text().toStdString() != status)) {
        m_shownStatus = status;
        m_page.SetStatusText(status);
    }
}

bool ConnectionWatch::ReadyToReconnect() const {
    QWidget* window = m_parts.window;
    return !m_page.IsQuitting() && window && window->isVisible() &&
           (!QApplication::activeModalWidget() || OwnBoxOnTop()) &&
           !m_parts.scan.IsBusy() && !m_parts.scan.IsScanStarted();
}

bool ConnectionWatch::PortsListed() const {
    if (m_controllerCom <= 0 && m_detectorCom <= 0) return false;
    const std::vector<platform::FtdiDeviceInfo> devices = platform::ListFtdiDevices();
    return (m_controllerCom <= 0 || IsListed(devices, m_controllerCom)) &&
           (m_detectorCom <= 0 || IsListed(devices, m_detectorCom));
}

void ConnectionWatch::StartProbe() {
    // The opens and the controller's answer take up to seconds: not on the
    // GUI thread. The job owns what it uses.
    // A detector still held by the page's session is not opened a second time.
    const int detectorCom = m_detectorLost ? m_detectorCom : 0;
    m_probing = m_probe.Start(
        [controllerCom = m_controllerCom, detectorCom,
         baud = m_parts.prefs.BaudRate()](std::stop_token stop) {
            bool ok = true;
            if (controllerCom > 0) {
                std::unique_ptr<platform::FtdiLink> link = instrument::OpenControllerLink(controllerCom, baud);
                ok = link && instrument::PingVek(link.get());
            }
            if (ok && detectorCom > 0 && !stop.stop_requested()) ok = CanOpen(detectorCom);
            return ok && !stop.stop_requested();
        },
        [this](shell::JobOutcome<bool> outcome) { OnProbeDone(outcome.Done() && *outcome.value); }, kProbeLimitMs);
}

void ConnectionWatch::OnProbeDone(bool ok) {
    m_probing = false;
    if (m_stopped || !ok || IsConnected()) return;
    if (ControllerBackOnSession()) {
        ReopenController();
        return;
    }
    if (!ReadyToReconnect() || Session()) return;
    Reconnect();
}

bool ConnectionWatch::ControllerBackOnSession() const {
    // The detector still streams (or there is none): only the controller's
    // link is opened again, on the session that holds the run. Not while a
    // START is under way (it has ended, or ends, on the loss).
    std::shared_ptr<AcquisitionSession> session = Session();
    return m_controllerLost && !m_detectorLost && session && m_watched.lock() == session &&
           session->GetVekDevice() && !m_page.IsQuitting() && !m_parts.scan.IsScanStarted();
}

void ConnectionWatch::ReopenController() {
    std::shared_ptr<AcquisitionSession> session = Session();
    VekDevice* vek = session ? session->GetVekDevice() : nullptr;
    // It answered the probe: the open is short.
    if (!vek || !vek->Reopen() || vek->IsUnplugged()) return;  // the next check tries again
    ++m_reconnections;
    Notice();
    // The readers went with the link; on the GRAPH page, idle, they read
    // again (an ended run's recording takes no more rows: they wait for
    // the next START). Another page starts them when the GRAPH page is
    // shown again.
    if (IsConnected() && ReadyToReconnect() && !session->IsRecording()) m_page.StartDeviceReaderThread();
    ReadPistonAgain();
}

void ConnectionWatch::Reconnect() {
    m_page.BuildSession(m_controllerCom, m_parts.prefs.BaudRate(), true, nullptr, m_detectorCom);
    std::shared_ptr<AcquisitionSession> made = Session();
    VekDevice* vek = made ? made->GetVekDevice() : nullptr;
    PelkoDevice* detector = made ? made->GetDetector() : nullptr;
    const bool controllerUp = m_controllerCom <= 0 || (vek && vek->IsOpen() && !vek->IsUnplugged());
    const bool detectorUp = m_detectorCom <= 0 || (detector && detector->IsOpen());
    if (!controllerUp || !detectorUp) {
        // Gone again while it was opened: the next check tries once more.
        m_page.DeleteSession();
        return;
    }
    if (m_runSettings) made->EnsureEventMarker().SetSettings(*m_runSettings);
    m_runSettings.reset();
    m_page.LoadUserCalibration(m_parts.run.RunUserName().value_or(std::string()));
    m_watched = made;
    m_controllerWatched = m_controllerCom > 0;
    ++m_reconnections;
    Restored();
    m_page.StartDeviceReaderThread();
    ShowPistonSoon();
}

void ConnectionWatch::ShowPistonSoon() {
    // The position text still tells where the piston was when the link
    // went: read afresh once the controller's packets come again.
    QTimer::singleShot(kPistonReadAgainMs, m_context.get(), [this] {
        if (!m_stopped && IsConnected()) m_parts.scan.UpdatePositionDisplay();
    });
}

void ConnectionWatch::ReadPistonAgain() {
    // Readers at work during a run show the controller's packets themselves.
    if (m_parts.intake.IsDeviceReaderRunning() && m_parts.scan.IsScanStarted()) {
        ShowPistonSoon();
        return;
    }
    // Otherwise (no readers, or idle readers that take the detector's
    // frames and no packet of the controller) the line would keep saying
    // the position is unknown: one packet is read here, unless the readers
    // got one first. The job holds the session only while it reads: a page
    // that closes lets its session go with its services, never after them.
    if (m_stopped || !m_read) return;
    m_reading = m_read->Start(
        [weak = std::weak_ptr<AcquisitionSession>(Session())](std::stop_token stop) {
            const std::shared_ptr<AcquisitionSession> session = weak.lock();
            VekDevice* vek = session ? session->GetVekDevice() : nullptr;
            return vek && instrument::ReadPistonWithin(*vek, kPistonReadAgainMs, stop);
        },
        [this](shell::JobOutcome<bool>) {
            m_reading = false;
            if (!m_stopped && IsConnected()) m_parts.scan.UpdatePositionDisplay();
        },
        kProbeLimitMs);
}

void ConnectionWatch::StartHalt() {
    if (m_controllerCom <= 0 || !IsListed(platform::ListFtdiDevices(), m_controllerCom)) return;
    m_halting = m_halt.Start(
        [controllerCom = m_controllerCom, baud = m_parts.prefs.BaudRate()](std::stop_token stop) {
            std::unique_ptr<platform::FtdiLink> link = instrument::OpenControllerLink(controllerCom, baud);
            if (!link || stop.stop_requested()) return false;
            // KEY_5 first, whatever menu it is in: it ends any travel at
            // once; then the walk to SETUP, as after any halt.
            instrument::SendVekKey(link.get(), instrument::VEK_MAIN, instrument::KEY_5, nullptr);
            return !stop.stop_requested() && instrument::GoToVekSetup(link.get(), nullptr);
        },
        [this](shell::JobOutcome<bool> outcome) { OnHaltDone(outcome.Done() && *outcome.value); }, kProbeLimitMs);
}

void ConnectionWatch::OnHaltDone(bool ok) {
    m_halting = false;
    if (m_stopped || !ok) return;  // the next check tries again
    m_haltOwed = false;
    m_timer.setInterval(kCheckMs);
    ShowPistonSoon();
    // The loss box is still up: this follows once it is answered.
    if (m_telling) {
        m_haltToTell = true;
        return;
    }
    TellHalted();
}

void ConnectionWatch::TellHalted() {
    m_haltToTell = false;
    // The same as the loss box said: a run's piston goes home after the
    // halt; one the run end had home stays there. The drive home is an owed
    // step, and owed steps wait until no box is up: this one included.
    if (m_homeAtLoss) {
        Tell("Warning",
             std::string("The Zurizidodozi ZUR answers again: its piston stays at its upper limit") +
                 (m_routinesAtLoss ? ", and the air/rinse steps the loss cut short follow once the GRAPH page is back."
                                   : "."),
             MB_ICONWARNING);
        return;
    }
    Tell("Warning",
         std::string("The Zurizidodozi ZUR answers again: its piston, left moving when the connection was lost, was "
                     "stopped ") +
             (m_homeToldAtLoss ? "and returns to its upper limit once this box is closed." : "where it is."),
         MB_ICONWARNING);
}

void ConnectionWatch::Tell(const std::string& caption, const std::string& text, unsigned icon) {
    const bool outerTelling = m_telling;
    std::string outerText = std::move(m_toldText);
    m_telling = true;
    m_toldText = text;
    BigMessageBox(caption, text, icon, m_parts.window, 0);
    m_telling = outerTelling;
    m_toldText = std::move(outerText);
}

bool ConnectionWatch::OwnBoxOnTop() const {
    // The user may read the watch's own message as long as he likes: the
    // page behind it is idle, and reconnects as soon as the station answers.
    const auto* box = qobject_cast<const CBigMsgBoxDlg*>(QApplication::activeModalWidget());
    return m_telling && box && box->m_text == m_toldText;
}

void ConnectionWatch::Restored() {
    m_controllerLost = m_detectorLost = false;
    m_told = false;
    m_shownStatus.clear();
    m_page.SetStatusText("");
    // The lamps went off with the loss. A detector that streamed on through
    // it never switches them on again by itself: they show it now, on the
    // page that is up.
    std::shared_ptr<AcquisitionSession> session = Session();
    PelkoDevice* detector = session ? session->GetDetector() : nullptr;
    m_page.SetStatusLamps(detector && detector->IsStreaming());
}

void ConnectionWatch::CloseLossMessage() {
    // The loss message no longer holds: it closes by itself (a halted
    // piston's box follows it and says the controller answers again).
    auto* box = qobject_cast<CBigMsgBoxDlg*>(QApplication::activeModalWidget());
    if (OwnBoxOnTop() && box && box->m_text == m_lossText) box->OnClose();
}
