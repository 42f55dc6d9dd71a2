/*
 * Builds the About box at fixed places in dialog units and fills in the version text each time it
 * is shown. The constructor creates the controls as children of the dialog, which therefore
 * deletes them; OK ends the dialog through done.
 */
#include "shell/about_dlg.h"

#include <QLabel>
#include <QPixmap>
#include <QPushButton>

#include "platform/c_locale.h"
#include "platform/dialog_units.h"
#include "platform/file_system.h"
#include "platform/modal.h"
#include "shell/app_main_window.h"
#include "shell/control_id.h"

std::string ProgramIconPath(const std::string& startDir) {
    return platform::ResolvePath(platform::JoinPath(startDir, "Images/AppIcon.PNG"));
}

CAboutDlg::CAboutDlg(const std::string& versionText, QWidget* parent) : QDialog(parent), m_versionText(versionText) {
    platform::DialogUnits du;
    du.ApplyToDialog(*this, 235, 79);
    setWindowTitle(QStringLiteral("About Nivora"));

    m_icon = new QLabel(this);
    du.Place(*m_icon, 11, 14, 21, 20);
    QPixmap icon(QString::fromStdString(ProgramIconPath(AppStartDir())));
    // A picture that cannot be loaded leaves the label empty and the box still works. Scaling uses
    // the label's size, so the label is placed first.
    if (!icon.isNull()) m_icon->setPixmap(icon.scaled(m_icon->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));

    // This text only stands until showEvent replaces it with the version given to the constructor.
    m_versionLabel = new QLabel(QStringLiteral("Nivora Version 1.04A"), this);
    du.Place(*m_versionLabel, 40, 14, 130, 8);
    shell::SetControlId(*m_versionLabel, kIdVersionText);

    auto* line2 = new QLabel(QStringLiteral("Fractionation station control and data acquisition."), this);
    du.Place(*line2, 40, 28, 185, 8);
    auto* line3 = new QLabel(QStringLiteral("Settings and data are kept in the program's start folder."), this);
    du.Place(*line3, 40, 42, 185, 8);

    m_ok = new QPushButton(QStringLiteral("OK"), this);
    du.Place(*m_ok, 178, 58, 50, 14);
    m_ok->setDefault(true);
    shell::SetControlId(*m_ok, kIdOk);
    // The qualified name picks the modal result; a bare kIdOk here would be the class's own
    // control id.
    connect(m_ok, &QPushButton::clicked, this, [this] { done(platform::kIdOk); });
}

void CAboutDlg::showEvent(QShowEvent* event) {
    m_versionLabel->setText(QString::fromStdString(platform::CFormat("Nivora Version %s", m_versionText.c_str())));
    QDialog::showEvent(event);
}
