/*
 * Finds which serial ports the detector and the fractionator controller are on, with little or no
 * input from the user. Each showing refills the port lists from the system and the preferences,
 * then starts a search on a worker thread whose progress is posted back to the GUI thread. When
 * both devices are found, the handler selects their ports and runs the OK path itself, which
 * stores them and closes. When one is missing, the OK button becomes RETRY, and its text then
 * decides what the next press does.
 */
#include "instrument_dialogs/select_com_port_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QThread>
#include <QFontInfo>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QShowEvent>

#include "instrument/detector_services.h"
#include "instrument/vek_menus.h"
#include "platform/c_locale.h"
#include "platform/dialog_units.h"
#include "platform/file_system.h"
#include "platform/modal.h"
#include "shell/big_message_box.h"
#include "shell/prefs_file.h"

namespace instrument {

namespace {

QString ComText(int com) { return QString::fromStdString(platform::CFormat("COM%d", com)); }

}  // namespace

// The status text lies over the area of the check box and the detector controls, so these start
// hidden together with the controller's list. Hidden lists still matter: their selections are the
// search's starting choice and what OnOK compares and saves.
CSelectCOMPortDlg::CSelectCOMPortDlg(const std::string& startDir, QWidget* mainWindow, DetectorServices* services)
    : QDialog(mainWindow), m_startDir(startDir), m_mainWindow(mainWindow), m_services(services) {
    setWindowTitle("Nivora Serial COM Port");
    platform::DialogUnits du("MS Shell Dlg", 8);
    du.ApplyToDialog(*this, 257, 119);

    m_ok = new QPushButton("OK", this);
    du.Place(*m_ok, 67, 98, 50, 14);
    m_ok->setDefault(true);
    m_controllerList = new QComboBox(this);
    du.Place(*m_controllerList, 102, 21, 48, 60);
    m_controllerLabel = new QLabel("Vek COM Port", this);
    du.Place(*m_controllerLabel, 107, 10, 50, 8);
    m_useBoard = new QCheckBox("Use Tamsel Board", this);
    du.Place(*m_useBoard, 10, 42, 80, 10);
    m_detectorList = new QComboBox(this);
    du.Place(*m_detectorList, 65, 68, 48, 60);
    m_detectorLabel = new QLabel("Tamsel COM Port", this);
    du.Place(*m_detectorLabel, 63, 57, 60, 8);
    m_status = new QLabel("Status Text", this);
    du.Place(*m_status, 10, 36, 240, 44);
    m_status->setWordWrap(true);
    m_status->setAlignment(Qt::AlignCenter);
    m_okWithoutController = new QPushButton("OK", this);
    du.Place(*m_okWithoutController, 140, 98, 50, 14);
    for (QWidget* hidden : std::initializer_list<QWidget*>{m_controllerList, m_controllerLabel, m_useBoard,
                                                          m_detectorList, m_detectorLabel, m_okWithoutController})
        hidden->hide();

    connect(m_ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(m_okWithoutController, &QPushButton::clicked, this, [this] { OnOkWithoutController(); });
    // The user's click only: the dialog checks the box itself at every
    // showing, and the detector list it would show covers RETRY.
    connect(m_useBoard, &QCheckBox::clicked, this, [this](bool on) {
        m_detectorList->setVisible(on);
        m_detectorLabel->setVisible(on);
        update();
    });
}

CSelectCOMPortDlg::~CSelectCOMPortDlg() {
    // Revoked before the search is stopped, because StopSearch can pump events and a status still
    // queued would otherwise reach a dialog that is being destroyed.
    m_post.Revoke();
    StopSearch(ComPortSearchThread::kStopWaitMs);
}

void CSelectCOMPortDlg::SetProbes(ComPortSearchThread::Probe detector, ComPortSearchThread::Probe controller) {
    m_search.SetProbes(std::move(detector), std::move(controller));
}

QString CSelectCOMPortDlg::StatusText() const { return m_status->text(); }

// Reads the port number back from the entry's text, so "COM7" gives 7. No selection or unreadable
// text gives 0, which callers treat as no port.
int CSelectCOMPortDlg::SelectedCom(const QComboBox* list) {
    if (list->currentIndex() < 0) return 0;
    return platform::CParseInt(list->currentText().toStdString(), "COM").value_or(0);
}

// Leaves the current selection alone when com is 0 or less or is not listed.
void CSelectCOMPortDlg::SelectCom(QComboBox* list, int com) {
    if (com <= 0) return;
    const int index = list->findText(ComText(com));
    if (index >= 0) list->setCurrentIndex(index);
}

// Rebuilds all that a search starts from: the attached ports, both lists and the baud rate. It
// runs at each showing and again at RETRY, so it must clear what the last round left behind.
void CSelectCOMPortDlg::Prepare() {
    m_ftdiPorts.clear();
    m_okWithoutController->hide();
    EnumerateFtdiComPorts(m_ftdiPorts);
    if (m_ftdiPorts.empty()) {
        // Nothing to search: close at once with both ports 0.
        m_post.Poster().Post([this] { done(platform::kIdCancel); });
    }
    PrefsFile prefs(m_startDir);
    const int comport = prefs.GetInt(prefs_keys::kComPort);
    m_controllerList->clear();
    for (int port : m_ftdiPorts) m_controllerList->addItem(ComText(port));
    const int controllerIndex = m_controllerList->findText(ComText(comport));
    // A saved port counts only if it is attached now. With ports 3, 5 and 8 and a saved 5, the
    // controller list selects COM5; with a saved 4 it falls back to the first entry, COM3. An
    // empty list gets -1, no selection.
    const bool comportListed = comport > 0 && controllerIndex >= 0;
    m_controllerList->setCurrentIndex(comportListed ? controllerIndex : (m_ftdiPorts.empty() ? -1 : 0));

    const int tamselPort = prefs.GetInt(prefs_keys::kTamselPort);
    m_detectorList->clear();
    for (int port : m_ftdiPorts) m_detectorList->addItem(ComText(port));
    // findText gives -1 for a saved port that is no longer attached, which leaves the list without
    // a selection.
    m_detectorList->setCurrentIndex(tamselPort > 0 ? m_detectorList->findText(ComText(tamselPort)) : -1);
    // Without a usable controller port the saved detector port is dropped too, and the first port
    // that differs from the controller's guess is taken. In the example with a saved 4, the
    // controller has COM3, so the detector gets COM5. With a single port the detector stays
    // unselected.
    if (!comportListed) {
        m_detectorList->setCurrentIndex(-1);
        for (size_t i = 0; i < m_ftdiPorts.size(); ++i) {
            if (m_ftdiPorts[i] != SelectedCom(m_controllerList)) {
                m_detectorList->setCurrentIndex(static_cast<int>(i));
                break;
            }
        }
    }
    m_useBoard->setChecked(true);
    m_baudRate = prefs.GetInt(prefs_keys::kBaudRate);
    m_interByteDelay = 2;
    if (!m_fontMade) {
        QFont font = this->font();
        // QFontInfo gives the real pixel size even when the font was set in points, where QFont
        // itself would return -1. A size of 11 gives 13.2, cut to 13.
        font.setPixelSize(static_cast<int>(QFontInfo(font).pixelSize() * 1.2));
        font.setWeight(QFont::ExtraBold);
        m_status->setFont(font);
        m_fontMade = true;
    }
    update();
}

// Does nothing while a search is running, so a caller that wants a fresh one must stop the old one
// first. The setup takes copies of the list selections, as the worker must not read the widgets.
void CSelectCOMPortDlg::StartSearch() {
    if (m_search.IsRunning()) return;
    ComPortSearchSetup setup;
    setup.detectorSelection = SelectedCom(m_detectorList);
    setup.controllerSelection = SelectedCom(m_controllerList);
    setup.ftdiPorts = m_ftdiPorts;
    setup.startDir = m_startDir;
    setup.baud = m_baudRate;
    setup.interByteDelayMs = m_interByteDelay;
    setup.services = m_services;
    platform::GuiPoster poster = m_post.Poster();
    // The callback only posts, so OnSearchStatus touches the widgets on the GUI thread. Going
    // through the poster also lets the destructor cut off late statuses.
    m_search.Start(setup, [poster, this](int status, int com) {
        poster.Post([this, status, com] { OnSearchStatus(status, com); });
    });
}

// Asks the search to end, then waits for it. On the GUI thread it pumps events first, which keeps
// the window alive and lets posted work run, so handlers can be entered during this call. On
// another thread, or without an application object, it only waits.
void CSelectCOMPortDlg::StopSearch(uint32_t maxMs) {
    m_search.RequestStop();
    if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread())
        platform::PumpEvents(maxMs, [this] { return !m_search.IsRunning(); });
    m_search.Wait(maxMs);
}

void CSelectCOMPortDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, such as restoring a minimised window, and
    // must not reset the lists or start another search.
    if (event->spontaneous()) return;
    Prepare();
    // OK stays disabled while searching; a missing device enables it again as RETRY.
    m_ok->setEnabled(false);
    if (!m_ftdiPorts.empty()) StartSearch();
}

void CSelectCOMPortDlg::OnSearchStatus(int status, int com) {
    switch (status) {
        case kPortSearchBothFound: {
            const int detector = m_search.DetectorPortFound();
            const int controller = m_search.ControllerPortFound();
            m_status->setText(QString::fromStdString(
                platform::CFormat("Pelko USB found on COM%d, Vek found on COM%d.", detector, controller)));
            // Both lists must be set before OnOK, which accepts a port only if the selection
            // equals the one the search found.
            SelectCom(m_detectorList, detector);
            SelectCom(m_controllerList, controller);
            OnOK();
            break;
        }
        case kPortSearchDetectorMissing:
            m_status->setText("Make sure the Pelko USB cable is connected to both the PC and Pelko and press \"RETRY\".");
            m_ok->setEnabled(true);
            // This text is more than a label: OnOK looks for it to choose between searching again
            // and saving.
            m_ok->setText("RETRY");
            break;
        case kPortSearchControllerMissing: {
            m_status->setText(QString::fromUtf8(
                "Check to make sure that the Frac USB cable is connected to the PC. Turn the Fractionator ON and "
                "press the SCAN key. Wait 4 sec until the Frac light dims and press \"RETRY\u201D."));
            m_ok->setEnabled(true);
            m_ok->setText("RETRY");
            // Places the two buttons 15 pixels either side of the centre. In a dialog 400 wide,
            // RETRY starts at 215, and a 75 wide OK starts at 110 and ends at 185.
            const int middle = width() / 2;
            m_ok->move(middle + 15, m_ok->y());
            m_okWithoutController->move(middle - 15 - m_okWithoutController->width(), m_okWithoutController->y());
            m_okWithoutController->show();
            break;
        }
        case kPortSearchProbingDetector:
            m_status->setText(QString::fromStdString(platform::CFormat("Searching for Pelko USB on COM%d.", com)));
            break;
        case kPortSearchProbingController:
            m_status->setText(
                QString::fromStdString(platform::CFormat("Searching for Zurizidodozi ZUR on COM%d.", com)));
            break;
        default:
            break;
    }
}

// Has two roles, chosen by the button's text: RETRY starts a new round and leaves the dialog open,
// while OK checks the selections, saves them and closes. The search handler also calls it when
// both devices are found.
void CSelectCOMPortDlg::OnOK() {
    if (m_ok->text().contains("RETRY")) {
        m_ok->setText("OK");
        // The old search has to end before Prepare changes the ports and StartSearch is called,
        // since StartSearch returns at once while one is running.
        StopSearch(kRetryStopWaitMs);
        m_ok->setEnabled(true);
        m_controllerPort = m_detectorPort = 0;
        Prepare();
        m_ok->setEnabled(false);
        StartSearch();
        return;
    }
    PrefsFile prefs(m_startDir);
    const int controller = SelectedCom(m_controllerList);
    // Only a port where the controller answered is saved; the list's first
    // entry is a guess until then.
    if (controller > 0 && controller == m_search.ControllerPortFound()) {
        m_controllerPort = controller;
        prefs.SetInt(prefs_keys::kComPort, controller);
    }
    if (m_useBoard->isChecked()) {
        prefs.SetInt(prefs_keys::kUseTamsel, 1);
        const int detector = SelectedCom(m_detectorList);
        // The selection must be the port where the detector answered. If the list shows COM5 but
        // the search found COM6, the message appears and the dialog stays open; a controller port
        // accepted above is already saved by then.
        if (detector <= 0 || detector != m_search.DetectorPortFound()) {
            BigMessageBox("Select COM Port", "Need to select a valid Pelko USB COM port.", MB_ICONEXCLAMATION, this, 0);
            return;
        }
        m_detectorPort = detector;
        prefs.SetInt(prefs_keys::kTamselPort, detector);
        done(platform::kIdOk);
    } else {
        prefs.SetInt(prefs_keys::kUseTamsel, 0);
        done(platform::kIdOk);
    }
}

// Goes on with the detector alone. The result is cancel and the controller port stays 0, so a
// caller has to read DetectorPort to learn what was found.
void CSelectCOMPortDlg::OnOkWithoutController() {
    m_detectorPort = m_search.DetectorPortFound();
    done(platform::kIdCancel);
}

// Closing by Escape or the title bar comes through here, so the search is stopped before the
// dialog goes away. The done calls elsewhere do not pass through reject.
void CSelectCOMPortDlg::reject() {
    StopSearch(ComPortSearchThread::kStopWaitMs);
    QDialog::reject();
}

}  // namespace instrument
