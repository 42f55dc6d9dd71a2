/*
 * Shows one value of a calibration solution in a small form and hands the typed text back to
 * m_editor, which supplies the caption, label, value and unit and decides whether the text is
 * taken. The constructor builds the form from a single Show() call; OnOkButton passes the text to
 * Commit and closes the dialog on success.
 */
#include "detector_setup/edit_cal2_val_dlg.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "platform/modal.h"
#include "shell/control_id.h"

CEditCal2ValDlg::CEditCal2ValDlg(PageContext& context, const CalSolution* record, int solutionIndex, int kind,
                                 QWidget* parent)
    : QDialog(parent), m_editor(context, record, solutionIndex, kind) {
    const CalValueEditor::Shown shown = m_editor.Show();
    setWindowTitle(QString::fromStdString(shown.caption));
    auto* grid = new QGridLayout(this);
    auto* label = new QLabel(QString::fromStdString(shown.label), this);
    shell::SetControlId(*label, kIdLabel);
    m_edit = new QLineEdit(QString::fromStdString(shown.value), this);
    shell::SetControlId(*m_edit, kIdEdit);
    // Room for 24 wide letters in the edit's own font.
    m_edit->setMinimumWidth(m_edit->fontMetrics().horizontalAdvance(QString(24, 'M')));
    auto* unit = new QLabel(QString::fromStdString(shown.unit), this);
    shell::SetControlId(*unit, kIdUnit);
    grid->addWidget(label, 0, 0, 1, 2);
    grid->addWidget(m_edit, 1, 0);
    grid->addWidget(unit, 1, 1);
    m_ok = new QPushButton("OK", this);
    shell::SetControlId(*m_ok, platform::kIdOk);
    m_ok->setDefault(true);
    auto* cancel = new QPushButton("Cancel", this);
    shell::SetControlId(*cancel, platform::kIdCancel);
    grid->addWidget(m_ok, 2, 0);
    grid->addWidget(cancel, 2, 1);
    connect(m_ok, &QPushButton::clicked, this, [this] { OnOkButton(); });
    connect(cancel, &QPushButton::clicked, this, [this] { done(platform::kIdCancel); });
    m_edit->selectAll();
}

void CEditCal2ValDlg::OnOkButton() {
    // A refused Commit leaves the dialog open with the text as typed, so the user can correct it
    // or cancel.
    if (m_editor.Commit(m_edit->text().toStdString())) done(platform::kIdOk);
}
