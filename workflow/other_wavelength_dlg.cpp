/*
 * Asks for a wavelength in a small dialog built in code. Showing it proposes the caller's default,
 * and OK parses the text and either keeps the dialog open with an error or stores the number and
 * closes. Cancel leaves the stored value as it was.
 */
#include "workflow/other_wavelength_dlg.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "data/text_fields.h"
#include "platform/c_locale.h"
#include "platform/dialog_units.h"
#include "shell/big_message_box.h"

std::optional<double> ParseOtherWavelength(const std::string& text) {
    // "%lf nm" and "%lf" both take the leading number; "nan" or "inf" would
    // pass them and then reach the detector's wavelength fields.
    return text_fields::LeadingNumber(text);
}

COtherWavelengthDlg::COtherWavelengthDlg(double defaultWavelength, QWidget* parent)
    : QDialog(parent), m_default(defaultWavelength) {
    setWindowTitle("Choose Other Wavelength");
    const platform::DialogUnits du;
    du.ApplyToDialog(*this, 150, 62);
    auto* label = new QLabel("Wavelength:", this);
    du.Place(*label, 10, 14, 48, 8);
    m_edit = new QLineEdit(this);
    du.Place(*m_edit, 60, 12, 40, 12);
    auto* unit = new QLabel("nm", this);
    du.Place(*unit, 104, 14, 20, 8);
    auto* ok = new QPushButton("OK", this);
    du.Place(*ok, 22, 38, 50, 14);
    ok->setDefault(true);
    auto* cancel = new QPushButton("Cancel", this);
    du.Place(*cancel, 80, 38, 50, 14);
    connect(ok, &QPushButton::clicked, this, &COtherWavelengthDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &COtherWavelengthDlg::reject);
}

void COtherWavelengthDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only an empty box is filled, so text already there survives another showing. The proposal
    // has no decimals: a default of 487.6 appears as "488", and OK without typing then returns
    // 488.
    if (m_edit && m_edit->text().isEmpty())
        m_edit->setText(QString::fromStdString(platform::CFormat("%.0f", m_default)));
}

void COtherWavelengthDlg::accept() {
    const std::optional<double> value = ParseOtherWavelength(m_edit->text().toStdString());
    if (!value) {
        BigMessageBox("Error", "Error, invalid wavelength.", MB_ICONSTOP, this, 0);
        return;
    }
    // Stored before the base class closes the dialog, so the value is in place once the caller
    // sees Accepted. Zero is not refused here; the caller has to check for it.
    m_chosen = *value;
    QDialog::accept();
}
