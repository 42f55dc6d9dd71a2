/*
 * Puts up a small message box that does not block its creator. The constructor lays it out and
 * shows it, and the text can be replaced while it is up.
 */
#include "instrument_dialogs/waiting_for_frac_dlg.h"

#include <QLabel>

#include "platform/dialog_units.h"

namespace instrument {

CWaitingForFracDlg::CWaitingForFracDlg(const std::string& message, QWidget* parent) : QDialog(parent) {
    setWindowFlag(Qt::WindowTitleHint, false);
    platform::DialogUnits du("Microsoft Sans Serif", 16);
    du.ApplyToDialog(*this, 130, 50);
    m_message = new QLabel("Waiting for response from Vek, please wait...", this);
    du.Place(*m_message, 10, 8, 105, 24);
    m_message->setWordWrap(true);
    if (!message.empty()) SetMessageText(message);
    // Returns at once; the box is painted only when events are next processed.
    show();
}

void CWaitingForFracDlg::SetMessageText(const std::string& text) { m_message->setText(QString::fromStdString(text)); }

QString CWaitingForFracDlg::MessageText() const { return m_message->text(); }

}  // namespace instrument
