#pragma once
// Watches the GRAPH page's link to the station and brings it back.
//
// A controller whose port hangs up (or that a run step found gone) and a
// detector whose driver dropped its link make the page "not connected": the
// user is told once per loss, however many readers and steps fail after it;
// the pages' status lamps go off, the status line says what is missing, and START
// and GO TO UPPER LIMIT refuse with the reason. A run in progress ends by
// the page's own run end; its recording stays with the old session (the
// temp file stays on disk).
//
// A GUI timer then waits until the page is idle (shown, no dialog up, no
// run action), lets the old session go and waits for the same COM numbers
// to be listed again. A device job opens them and asks the controller for
// an answer (abandoned after kProbeLimitMs; the next check tries again);
// when both answer, the page builds a new session on those ports, gives it
// the run's settings and the user's calibration and starts the readers.
// Nothing is asked of the user.
//
// A controller lost alone (the detector still streams, or there is none)
// is not rebuilt: once its port is listed and answers, its link is opened
// again on the page's session, whatever page is up, so an ended run's
// recording and the run's settings stay. A session holding an ended run's
// recording is let go only once POST-RUN has saved or kept it. A run ended
// while the controller was lost gets its piston return and air/rinse steps
// once the controller is back and the page is idle.
//
// A controller that the repower dialog reopened on the same session counts
// as back at once.
//
// A controller lost during a run, its START or a drive may still be moving
// its piston: as soon as its port is listed again and answers, the watch
// walks it to its SETUP menu, which halts any travel, and tells the user
// (after the loss box, when that is still up).
//
// Threads: TakeLossReport may be called on any thread; everything else on
// the GUI thread.
#include <QTimer>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "data/em1_settings.h"

#include "graphpage/run/connection_watch_host.h"
#include "platform/gui_post.h"
#include "shell/device_job_runner.h"

class LiveIntake;
class PrefsStore;
class QWidget;
class RunState;
class ScanControl;

namespace instrument {
class AcquisitionSession;
}

class ConnectionWatch {
public:
    static constexpr int kCheckMs = 500;
    // While a piston left moving waits for its controller to answer.
    static constexpr int kHaltCheckMs = 50;
    // Above the probe's own worst case (three status queries of two 3 s reads).
    static constexpr uint32_t kProbeLimitMs = 30000;

    // The page's parts the watch uses; built before it, they outlive it.
    struct Parts {
        // The run's user; the port speed.
        RunState& run;
        PrefsStore& prefs;
        // The page's session (null when there is none) and its readers.
        LiveIntake& intake;
        // The run, its START and the drives.
        ScanControl& scan;
        // The page's window (the messages' parent, its status line); null
        // without one.
        QWidget* window = nullptr;
    };

    ConnectionWatch(ConnectionWatchHost& page, const Parts& parts);
    ~ConnectionWatch();
    ConnectionWatch(const ConnectionWatch&) = delete;
    ConnectionWatch& operator=(const ConnectionWatch&) = delete;

    // Any thread: a driver's error text. True when it reports a lost link:
    // the watch then tells the user itself (once) and the text is dropped.
    bool TakeLossReport(const std::string& text);
    // A run step found the controller gone.
    void ReportControllerLost();
    // START and GO TO UPPER LIMIT while not connected: shows why ("Error,
    // cannot <action>: ...") and answers true. False when connected.
    bool RefuseRunAction(const std::string& action);

    bool IsConnected() const { return !m_controllerLost && !m_detectorLost; }
    int Reconnections() const { return m_reconnections; }
    // What is missing, e.g. "the Zurizidodozi ZUR and the Pelko detector".
    std::string LostDevices() const;
    // What the timer does every kCheckMs: notices a loss, and while lost
    // and idle lets the old session go and looks for the ports.
    void Check();
    // The page is going: no more checks, nothing posted runs.
    void Stop();
    // While the repower dialog reopens the controller on the same session
    // the watch neither tells of the loss nor lets the session go.
    void Hold(bool held) { m_held = held; }

private:
    // Looks at the page's session for a lost device; never waits.
    void Notice();
    std::shared_ptr<instrument::AcquisitionSession> Session() const;
    void NoteLoss(bool controller, bool detector);
    void ShowLost();
    bool ReadyToReconnect() const;
    bool PortsListed() const;
    void StartProbe();
    void OnProbeDone(bool ok);
    void Release();
    void Reconnect();
    bool ControllerBackOnSession() const;
    // A run ended while the controller was lost: its remaining steps.
    void FinishOwedRunEnd();
    void ReopenController();
    void Restored();
    void CloseLossMessage();
    // A controller lost while its piston was driven is halted as soon as
    // its link answers again (before the page is idle enough to reconnect).
    void StartHalt();
    // The watch's own message, and whether it is the modal window on top.
    void Tell(const std::string& caption, const std::string& text, unsigned icon);
    bool OwnBoxOnTop() const;
    void OnHaltDone(bool ok);
    void TellHalted();
    void ShowPistonSoon();
    // The controller's link was opened again: its position, read afresh.
    void ReadPistonAgain();

    ConnectionWatchHost& m_page;
    const Parts m_parts;
    QTimer m_timer;
    // The session being watched, and whether its controller was connected
    // when first seen (a driver that never opened is not watched).
    std::weak_ptr<instrument::AcquisitionSession> m_watched;
    bool m_controllerWatched = false;

    bool m_controllerLost = false;
    bool m_detectorLost = false;
    bool m_told = false;       // the user was told of this loss
    bool m_telling = false;    // the message is up
    std::string m_lossText;    // the loss message's text while it is up
    bool m_tellPosted = false; // the message is on its way
    std::string m_toldText;
    uint32_t m_lostLinkOpens = 0;  // the controller's opens when it was lost
    int m_controllerCom = 0;   // the ports to come back
    int m_detectorCom = 0;
    int m_reconnections = 0;
    std::string m_shownStatus;
    bool m_probing = false;
    bool m_haltOwed = false;  // the piston may still be moving
    bool m_halting = false;
    bool m_haltToTell = false;  // halted while the loss box was up
    // The loss box said the piston returns home once the controller answers.
    bool m_homeToldAtLoss = false;
    // The run end had the piston home when the link went.
    bool m_homeAtLoss = false;
    bool m_routinesAtLoss = false;  // with air/rinse steps still to run
    bool m_owedRunEndPosted = false;
    bool m_reading = false;  // the controller's position is being read
    std::optional<Em1Settings> m_runSettings;  // of the released session
    bool m_stopped = false;
    bool m_held = false;

    std::unique_ptr<QObject> m_context;
    std::unique_ptr<platform::GuiPostGuard> m_post;
    // Last: gone first, so no probe outcome reaches a watch being torn down.
    shell::DeviceJobRunner m_halt;
    shell::DeviceJobRunner m_probe;
    // Let go at Stop: its read ends before the page lets its session go.
    std::unique_ptr<shell::DeviceJobRunner> m_read = std::make_unique<shell::DeviceJobRunner>();
};
