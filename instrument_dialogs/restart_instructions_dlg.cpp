/*
 * Shows a modal sheet of power-cycling steps with a picture and one OK button. The constructor
 * lays out fixed controls in dialog units, and showEvent fills the picture from the start
 * directory, so the file is read at each showing and not at construction. OK only ends the dialog
 * with its result code; nothing here touches the device.
 */
#include "instrument_dialogs/restart_instructions_dlg.h"

#include <QLabel>
#include <QPixmap>
#include <QPushButton>

#include "platform/dialog_units.h"
#include "platform/file_system.h"
#include "platform/modal.h"

namespace instrument {

CRestartInstructionsDlg::CRestartInstructionsDlg(QWidget* mainWindow, const std::string& startDir)
    : QDialog(mainWindow), m_startDir(startDir) {
    setWindowTitle("Restart Instructions");
    platform::DialogUnits du("MS Shell Dlg", 8);
    du.ApplyToDialog(*this, 317, 270);
    auto* text = new QLabel(
        "Please unplug all Quorvane USB cables from your PC, unplug power from the Vek, wait 10 seconds, then "
        "plug power back in. Plug in all Quorvane USB cables, press the button for the SCAN function on the Vek "
        "and then press 'OK' below.",
        this);
    du.Place(*text, 19, 15, 280, 36);
    text->setWordWrap(true);
    m_picture = new QLabel(this);
    du.Place(*m_picture, 19, 55, 298, 185);
    // The image is stretched to fill the control, whatever its own size or proportions.
    m_picture->setScaledContents(true);
    auto* ok = new QPushButton("OK", this);
    du.Place(*ok, 133, 249, 50, 14);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, [this] { done(platform::kIdOk); });
}

void CRestartInstructionsDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A missing picture leaves the control empty.
    QPixmap picture(QString::fromStdString(platform::JoinPath(m_startDir, "Images/Vek.jpg")));
    // QPixmap reports a failed load as a null pixmap, not as an error.
    if (!picture.isNull()) m_picture->setPixmap(picture);
    m_picture->setVisible(true);
    update();
}

}  // namespace instrument
