/*
 * Builds the settings dialog in code, fills it from prefs.cfg at its first showing and stores the
 * edited values on OK. OnOK passes both texts through the check, then the save, and only then
 * copies the result into m_settings and accepts. Until that has happened Settings() returns the
 * built-in defaults, not the values on display.
 */
#include "detector_setup/zero_settings_dlg.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "shell/big_message_box.h"

CZeroSettingsDlg::CZeroSettingsDlg(const std::string& startDir, QWidget* parent)
    : QDialog(parent), m_startDir(startDir) {
    setWindowTitle("Zero Settings");
    auto* grid = new QGridLayout(this);
    auto* timeLabel =
        new QLabel("Zero Calibration Time (minimum time required to ensure that calibration is stable)", this);
    timeLabel->setWordWrap(true);
    grid->addWidget(timeLabel, 0, 0, 1, 3);
    m_time = new QComboBox(this);
    // Editable, so a time that is not in the list can be typed; OnOK reads the current text and so
    // handles both cases alike.
    m_time->setEditable(true);
    grid->addWidget(m_time, 1, 0);
    grid->addWidget(new QLabel("seconds", this), 1, 1);
    auto* toleranceLabel = new QLabel(
        "OD Tolerance (amount that 5 second average of OD is permitted to vary without resetting countdown)", this);
    toleranceLabel->setWordWrap(true);
    grid->addWidget(toleranceLabel, 2, 0, 1, 3);
    m_tolerance = new QLineEdit(this);
    grid->addWidget(m_tolerance, 3, 0);
    m_ok = new QPushButton("OK", this);
    m_ok->setDefault(true);
    grid->addWidget(m_ok, 4, 2);
    setMinimumWidth(420);
    connect(m_ok, &QPushButton::clicked, this, [this] { OnOK(); });
}

void CZeroSettingsDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Show events can come more than once. Without this guard a later one would add the list
    // entries again and overwrite what the user has typed.
    if (m_filled) return;
    m_filled = true;
    // The list is filled before a time is selected: an index needs its entry to exist, and the
    // first entry added becomes current, which would replace an edit text set earlier.
    for (const std::string& choice : ZeroTimeChoices()) m_time->addItem(QString::fromStdString(choice));
    ZeroCalSettings stored;
    LoadZeroCalSettings(m_startDir, &stored);
    const ZeroTimeShown shown = ShowZeroTime(stored.verificationTime);
    if (shown.listIndex >= 0)
        m_time->setCurrentIndex(shown.listIndex);
    else
        m_time->setEditText(QString::fromStdString(shown.editText));
    m_tolerance->setText(QString::fromStdString(FormatZeroTolerance(stored.odTolerance)));
}

void CZeroSettingsDlg::OnOK() {
    // Both values are checked before either is stored.
    const ZeroSettingsCheck check =
        CheckZeroSettings(m_time->currentText().toStdString(), m_tolerance->text().toStdString());
    // A refusal leaves the dialog open with its texts intact, so the user can correct them.
    if (!check.ok) {
        BigMessageBox("Error", check.error, MB_ICONSTOP, this, 0);
        return;
    }
    if (!SaveZeroCalSettings(m_startDir, check.settings)) {
        BigMessageBox("Error", "Error, unable to save the zero settings in prefs.cfg.", MB_ICONSTOP, this, 0);
        return;
    }
    m_settings = check.settings;
    accept();
}
