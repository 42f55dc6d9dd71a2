/*
 * Lists the COM ports of the attached FTDI devices and returns the number of the one chosen. Each
 * showing scans the device indexes again, opening each device it finds to ask for its COM number.
 * The list shows only text, and OnOK parses the number back out of it.
 */
#include "instrument_dialogs/select_ftdi_dlg.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <string>

#include "platform/c_locale.h"
#include "platform/dialog_units.h"
#include "platform/ftdi_link.h"
#include "platform/modal.h"

namespace instrument {

CSelectFTDIDlg::CSelectFTDIDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Select an Available Serial Port");
    platform::DialogUnits du("MS Shell Dlg", 8);
    du.ApplyToDialog(*this, 186, 93);
    m_prompt = new QLabel("Select an available serial port:", this);
    du.Place(*m_prompt, 10, 11, 166, 10);
    m_list = new QComboBox(this);
    m_list->setEditable(true);
    du.Place(*m_list, 65, 33, 56, 60);
    auto* ok = new QPushButton("OK", this);
    du.Place(*ok, 65, 72, 50, 14);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
}

QString CSelectFTDIDlg::PromptText() const { return m_prompt->text(); }

void CSelectFTDIDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FillList();
}

void CSelectFTDIDlg::FillList() {
    m_list->clear();
    for (int index = 0; index <= kMaxDeviceIndex; ++index) {
        std::string serial;
        // An index without a serial number is skipped and the scan goes on to the next.
        if (!platform::FtdiListSerialByIndex(index, serial)) continue;
        // The link is held only for this pass of the loop, so the device is closed again before
        // the next one is opened.
        std::unique_ptr<platform::FtdiLink> link = platform::FtdiLink::OpenBySerialNumber(serial);
        if (!link) break;
        link->Purge(platform::kFtdiPurgeRx | platform::kFtdiPurgeTx);
        int com = 0;
        if (!link->GetComPortNumber(com)) break;
        m_list->addItem(QString::fromStdString(platform::CFormat("COM%d", com)));
    }
    if (m_list->count() > 0) {
        m_list->setCurrentIndex(0);
    } else {
        m_prompt->setText("No FTDI serial ports available.");
    }
}

// The list is editable, so the text may be typed and not picked. Text that does not parse gives 0,
// yet the dialog still ends with OK.
void CSelectFTDIDlg::OnOK() {
    m_comPort = platform::CParseInt(m_list->currentText().toStdString(), "COM").value_or(0);
    done(platform::kIdOk);
}

}  // namespace instrument
