// SampleRecord's member named "slots" must come before any Qt header.
#include "instrument/acquisition_session.h"
#include "instrument_dialogs/connect_dlg.h"

#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>

#include "instrument/vek_device.h"
#include "instrument/vek_menus.h"
#include "instrument_dialogs/connect_host.h"
#include "instrument_dialogs/restart_instructions_dlg.h"
#include "instrument_dialogs/user_page_registry.h"
#include "platform/c_locale.h"
#include "platform/dialog_units.h"
#include "platform/file_system.h"
#include "platform/ftdi_link.h"
#include "platform/modal.h"
#include "shell/big_message_box.h"
#include "shell/prefs_file.h"

namespace instrument {

namespace {

// The wait cursor for the life of a scope.
class WaitCursor {
public:
    // Qt keeps override cursors on a stack, so each set needs exactly one restore. The destructor
    // supplies it on every return path of OpenController, including the early ones.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

// Builds the controls at fixed dialog-unit positions and starts no device work; that waits for
// showEvent. Continue is the default button, so Enter triggers it.
CConnectDlg::CConnectDlg(const std::string& startDir, int controllerPort, int baudRate, int /*interByteDelay*/,
                         int detectorPort, ConnectHost& host)
    : QDialog(host.MainWindowWidget()),
      m_startDir(startDir),
      m_host(host),
      m_controllerPort(controllerPort),
      m_detectorPort(detectorPort),
      m_baudRate(baudRate) {
    setWindowTitle("Connect to Fractionator");
    platform::DialogUnits du("MS Shell Dlg", 8);
    du.ApplyToDialog(*this, 264, 100);
    m_continue = new QPushButton("Continue", this);
    du.Place(*m_continue, 28, 73, 85, 20);
    m_continue->setDefault(true);
    m_message = new QLabel("Connection Message", this);
    du.Place(*m_message, 10, 10, 246, 50);
    m_message->setWordWrap(true);
    m_skip = new QPushButton("Skip Hardware Check", this);
    du.Place(*m_skip, 135, 73, 106, 20);
    m_skip->hide();
    connect(m_continue, &QPushButton::clicked, this, [this] { OnContinue(); });
    connect(m_skip, &QPushButton::clicked, this, [this] { OnCloseRequest(); });
}

// Posted handlers capture this, so the guard is revoked before the members they use are destroyed.
CConnectDlg::~CConnectDlg() { m_post.Revoke(); }

// Moves ownership to the caller. Afterwards m_handle is null and HoldsHandle reports false.
std::unique_ptr<platform::FtdiLink> CConnectDlg::TakeConverterHandle() { return std::move(m_handle); }

QString CConnectDlg::MessageText() const { return m_message->text(); }

void CConnectDlg::SetMessage(const char* text) { m_message->setText(QString::fromUtf8(text)); }

void CConnectDlg::SetTitle() {
    // The temporary string from VersionText lives until the end of the full expression, so its
    // c_str stays valid while CFormat reads it.
    setWindowTitle(QString::fromStdString(platform::CFormat("Nivora v%s", m_host.VersionText().c_str())));
}

void CConnectDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (m_started) return;  // shown again after the USER page
    m_started = true;
    // Connect once the dialog is up, not inside its show.
    m_post.Poster().Post([this] { OnShowWindow(); });
}

void CConnectDlg::OnShowWindow() {
    QFont bold("MS Shell Dlg");
    bold.setPixelSize(24);
    bold.setWeight(QFont::Bold);
    m_message->setFont(bold);
    m_continue->setFont(bold);
    // Without a controller port nothing is opened here. If a detector port is set, the button
    // keeps its Continue caption and the session is built when OnContinue runs.
    if (m_controllerPort <= 0) {
        if (m_detectorPort > 0) {
            SetMessage("Connection to Pelko USB established.");
        } else {
            SetMessage("Connection failed:");
            m_continue->setText("Retry");
        }
        return;
    }
    SetMessage("Connecting to Zurizidodozi ZUR...");
    m_connected = false;
    SetTitle();
    // OnConnected runs the USER page inside this call, so the text below is set after that page
    // has ended. The close or continue request it posted runs later still, once this handler has
    // returned.
    if (OpenController()) {
        SetMessage("Connection established.");
    } else {
        SetMessage("Connection failed:");
        m_continue->setText("Retry");
    }
}

// Opens the link if none is held, clears it, pings the controller and hands over to OnConnected or
// OnConnectFailed. Those two set m_connected, which is the result. A port of 0 or less without a
// held link gives false with no message box.
bool CConnectDlg::OpenController() {
    WaitCursor wait;
    if (!m_handle && m_controllerPort > 0) {
        m_handle = OpenFtdiByComPort(m_controllerPort, m_startDir);
        if (!m_handle) {
            BigMessageBox("Error", "Could not get serial port handle.", MB_ICONSTOP, this, 0);
            return false;
        }
    }
    if (!m_handle) return false;
    // Bytes left in either direction from before this attempt are dropped, so that they cannot be
    // mistaken for the answer to the ping.
    m_handle->Purge(platform::kFtdiPurgeRx | platform::kFtdiPurgeTx);
    if (PingController()) {
        OnConnected();
        // The port is stored in the page, the preferences and the list after the ping has
        // succeeded, so a number that gave no answer is not remembered.
        m_host.SetControllerComPort(m_controllerPort);
        {
            PrefsFile prefs(m_startDir);
            prefs.SetInt(prefs_keys::kComPort, m_controllerPort);
        }
        m_host.SelectComPort(m_controllerPort);
    } else {
        OnConnectFailed();
    }
    return m_connected;
}

// Turns a successful ping, or a detector alone, into a session and then runs the USER page. That
// page's result decides which request is posted: continue when it is ok, close otherwise.
void CConnectDlg::OnConnected() {
    m_connected = true;
    SetMessage("Connection established.");
    m_continue->setEnabled(true);
    m_continue->setText("Continue");
    setWindowOpacity(0.0);
    if (m_host.GetSession()) return;
    m_handle.reset();  // the session opens the device itself
    m_host.BuildSession(m_controllerPort, m_baudRate, true, nullptr, m_detectorPort);
    // With a detector alone the port is 0 or less and there is no knob to check.
    if (m_controllerPort > 0) m_host.CheckKnobPosition();
    const UserPageOutcome outcome = RunUserPage(m_host.MainWindowWidget(), m_startDir);
    if (outcome.ok) {
        // The dialog becomes visible again just for the ok case, because the piston move may still
        // need its message. In the other case it stays transparent until the posted close ends it.
        setWindowOpacity(1.0);
        m_userName = outcome.userName;
        m_userPageValue = outcome.value;
        m_userNextPage = outcome.nextPage;
        // Posted rather than called, so that OpenController can still save the port and its
        // callers can set their texts before done() ends the modal run.
        m_post.Poster().Post([this] { OnContinueRequest(); });
    } else {
        m_post.Poster().Post([this] { OnCloseRequest(); });
    }
}

void CConnectDlg::OnConnectFailed() {
    m_connected = false;
    SetMessage("Connection failed:");
    // This caption is also state: OnContinue compares it with "Retry" to choose the restart path,
    // so the two strings must change together.
    m_continue->setText("Retry");
    m_continue->setEnabled(true);
    m_controllerPort = m_host.SelectNextComPort();
}

void CConnectDlg::OnRecheck() {
    if (OpenController()) {
        SetMessage("Connection established.");
    } else {
        SetMessage("Connection failed:");
        m_continue->setText("Retry");
    }
    m_continue->setFocus();
}

void CConnectDlg::OnCloseRequest() { done(platform::kIdCancel); }

void CConnectDlg::reject() {
    // Not while a device job runs: the handler that started it goes on after it.
    if (m_jobs.Busy()) return;
    done(platform::kIdCancel);
}

void CConnectDlg::OnContinueRequest() {
    // Keeps the user from clicking while OnContinue works. If the piston has to be moved,
    // OnContinue enables the button again afterwards.
    m_continue->setEnabled(false);
    OnContinue();
}

// Checks the knob first, then asks the driver in a device job. No session, no driver or a job
// without a result all count as not at the limit, so the caller goes on to move the piston or
// reports failure.
bool CConnectDlg::PistonAtUpperLimit() {
    m_host.CheckKnobPosition();
    std::shared_ptr<AcquisitionSession> session = m_host.GetSession();
    if (!session || !session->GetVekDevice()) return false;
    // The job holds the session, so the driver outlives it.
    return m_jobs
        .Run([session](std::stop_token) {
            VekDevice* vek = session->GetVekDevice();
            return vek && vek->IsAtUpperLimit();
        })
        .value.value_or(false);
}

bool CConnectDlg::PingController() {
    if (!m_handle) return false;
    shell::JobOptions options;
    // Six reads of 3 s make 18 s, so a silent port normally ends the ping well inside the 60000 ms
    // allowed.
    options.limitMs = kPingLimitMs;
    auto outcome = m_jobs.Run(
        [link = std::move(m_handle)](std::stop_token) mutable {
            // The ping must finish before the link is moved into the result, because the move
            // leaves link null.
            const bool ok = PingVek(link.get());
            return std::make_pair(ok, std::move(link));
        },
        options);
    if (!outcome.value) return false;
    m_handle = std::move(outcome.value->second);
    return outcome.value->first;
}

// One click handler for several states, tested in order: a job is running, the caption is Retry,
// already connected, not yet connected. The connected case can take two clicks: the first moves
// the piston, the next finds it at the limit and closes with kIdOk. If the move failed, the next
// click tries it again.
void CConnectDlg::OnContinue() {
    if (m_jobs.Busy()) return;  // a click while the controller is asked
    if (m_continue->text() == "Retry") {
        CRestartInstructionsDlg restart(m_host.MainWindowWidget(), m_startDir);
        if (platform::RunModal(restart) == platform::kIdOk) {
            // The dialog still ends as cancelled; the page learns of the restart through
            // RestartRequest.
            m_restartRequest = 1;
            done(platform::kIdCancel);
        }
        return;
    }
    if (m_connected) {
        // The order matters: with no controller the first test settles it, and PistonAtUpperLimit
        // does not run its knob check or device job.
        if (m_controllerPort <= 0 || PistonAtUpperLimit() || m_handle) {
            done(platform::kIdOk);
            return;
        }
        std::shared_ptr<AcquisitionSession> session = m_host.GetSession();
        if (!session || !session->GetVekDevice()) return;
        m_continue->setEnabled(false);
        SetTitle();
        SetMessage("Moving piston to upper limit switch...");
        m_host.GoToUpperLimit(true);
        m_continue->setEnabled(true);
        // GoToUpperLimit returns nothing, so the limit switch is asked again to learn whether the
        // move succeeded.
        if (PistonAtUpperLimit()) {
            SetMessage("Piston positioned to upper limit.");
        } else {
            BigMessageBox("Error", "Error, could not get piston to upper limit switch.", MB_ICONSTOP, this, 0);
            SetMessage("Could not get piston to upper limit switch.");
        }
        return;
    }
    if (m_controllerPort > 0) SetMessage("Connecting to Nivora...");
    m_continue->setEnabled(false);
    if (m_host.GetSession()) {
        // The reader threads are stopped before the session they work with is deleted.
        m_host.StopReaderThreads();
        m_host.DeleteSession();
    }
    if (m_controllerPort <= 0) {
        if (m_detectorPort > 0) {
            m_handle.reset();
            // OnConnected builds the session with the detector port. When the USER page ends ok,
            // the posted request comes back to OnContinue, where m_connected is true and the port
            // is not above 0, so the dialog closes with kIdOk.
            OnConnected();
            m_continue->setText("Continue");
        }
        return;
    }
    if (!m_handle) {
        m_handle = OpenFtdiByComPort(m_controllerPort, m_startDir);
        if (!m_handle) {
            BigMessageBox("Error", "Could not get serial port handle.", MB_ICONSTOP, this, 0);
            return;
        }
    }
    if (PingController()) {
        OnConnected();
        m_continue->setText("Continue");
        return;
    }
    OnConnectFailed();
    // Something answered on the port that is not a controller: it may be a
    // ZA-1 converter, which the session reads through this handle.
    m_host.DeleteSession();
    m_host.BuildSession(m_controllerPort, m_baudRate, false, std::move(m_handle), m_detectorPort);
}

}  // namespace instrument
