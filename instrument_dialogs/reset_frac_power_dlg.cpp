// SampleRecord's member named "slots" must come before any Qt header.
#include "instrument/acquisition_session.h"
#include "instrument_dialogs/reset_frac_power_dlg.h"

#include <QFont>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

#include "instrument/vek_device.h"
#include "instrument_dialogs/connect_host.h"
#include "platform/dialog_units.h"
#include "platform/file_system.h"
#include "platform/modal.h"
#include "shell/big_message_box.h"

namespace instrument {

// Lays out the text, an empty picture label and the OK button. The picture is loaded in showEvent
// from the start folder.
CResetFracPowerDlg::CResetFracPowerDlg(ConnectHost& host, const std::string& startDir)
    : QDialog(host.MainWindowWidget()), m_host(host), m_startDir(startDir) {
    setWindowTitle("Repower Fractionator");
    platform::DialogUnits du("Microsoft Sans Serif", 12);
    du.ApplyToDialog(*this, 417, 272);
    auto* text = new QLabel(
        "The fractionator has stopped responding. Please turn off the fractionator power, wait 10 seconds, then "
        "turn it back on and press the SCAN button shown below.",
        this);
    du.Place(*text, 10, 9, 397, 60);
    text->setWordWrap(true);
    m_picture = new QLabel(this);
    du.Place(*m_picture, 81, 82, 255, 160);
    auto* ok = new QPushButton("OK", this);
    du.Place(*ok, 167, 251, 50, 14);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
}

void CResetFracPowerDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    QPixmap picture(QString::fromStdString(platform::JoinPath(m_startDir, "Images/PressScan.png")));
    // A missing or unreadable file gives a null pixmap; the label then stays empty and the dialog
    // still works.
    if (!picture.isNull()) m_picture->setPixmap(picture);
    m_picture->show();
    update();
}

// Reopens the driver's link after the power cycle and closes with kIdOk when that succeeds. With
// no session or no driver there is nothing to reopen and it closes the same way.
void CResetFracPowerDlg::OnOK() {
    std::shared_ptr<AcquisitionSession> session = m_host.GetSession();
    // The local shared_ptr keeps the session, and with it the driver, alive during Reopen.
    if (VekDevice* vek = session ? session->GetVekDevice() : nullptr) {
        if (!vek->Reopen()) {
            BigMessageBox("Error", "Error, unable to reconnect to Fractionator.", MB_ICONSTOP, this, 0);
            // The dialog stays open, so the user can repeat the power cycle and press OK again.
            return;
        }
    }
    done(platform::kIdOk);
}

}  // namespace instrument
