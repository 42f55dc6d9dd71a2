/*
 * Builds a fixed-layout warning dialog that shows the screen size it was given and records whether
 * the user wants to see it again. The constructor places the controls with a placeholder size
 * text, showEvent fills in the real numbers, and OnOK stores the check box state and ends the
 * dialog. Closing it in another way, such as with Escape, leaves the stored setting unchanged.
 */
#include "shell/screen_res_warning_dlg.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

#include "platform/c_locale.h"
#include "platform/dialog_units.h"
#include "platform/file_system.h"
#include "platform/modal.h"
#include "shell/control_id.h"
#include "shell/prefs_file.h"

CScreenResWarningDlg::CScreenResWarningDlg(const std::string& startDir, int width, int height, QWidget* parent)
    : QDialog(parent), m_width(width), m_height(height), m_startDir(startDir) {
    platform::DialogUnits du;
    du.ApplyToDialog(*this, 214, 134);
    setWindowTitle(QStringLiteral("Tarvolin Warning"));

    auto* warning = new QLabel(
        QStringLiteral("Warning: The recommended minimum resolution for the Nivora Software is 1150 x 768 pixels."),
        this);
    warning->setWordWrap(true);
    du.Place(*warning, 7, 7, 200, 18);

    m_resolutionText = new QLabel(QStringLiteral("Current display resolution is: aaaa x bbb"), this);
    du.Place(*m_resolutionText, 7, 32, 200, 8);
    shell::SetControlId(*m_resolutionText, kIdResolutionText);

    auto* advice =
        new QLabel(QStringLiteral("It is recommended that you increase your display resolution now, if possible."), this);
    advice->setWordWrap(true);
    du.Place(*advice, 7, 48, 200, 18);

    m_dontShow = new QCheckBox(QStringLiteral("Don't show this warning again."), this);
    du.Place(*m_dontShow, 7, 80, 150, 10);
    shell::SetControlId(*m_dontShow, kIdDontShow);

    m_ok = new QPushButton(QStringLiteral("OK"), this);
    du.Place(*m_ok, 82, 110, 50, 14);
    // As the default button it also answers Enter, which therefore stores the choice too.
    m_ok->setDefault(true);
    shell::SetControlId(*m_ok, kIdOk);
    connect(m_ok, &QPushButton::clicked, this, &CScreenResWarningDlg::OnOK);
}

void CScreenResWarningDlg::showEvent(QShowEvent* event) {
    // Runs before the base class handles the event, so the placeholder is gone by the time the
    // dialog appears.
    m_resolutionText->setText(
        QString::fromStdString(platform::CFormat("Current display resolution is: %d x %d", m_width, m_height)));
    QDialog::showEvent(event);
}

void CScreenResWarningDlg::OnOK() {
    {
        // filedata never creates a missing prefs.cfg; its write-back replaces
        // the file atomically, so a crash here leaves the old file.
        PrefsFile prefs(m_startDir);
        prefs.SetInt(prefs_keys::kDontShowScreenResWarning, m_dontShow->isChecked() ? 1 : 0);
    }
    // The inner scope has ended, so the PrefsFile is destroyed and its text written back before
    // the dialog closes.
    done(platform::kIdOk);
}
