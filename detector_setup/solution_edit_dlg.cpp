/*
 * Puts a form over SolutionEditor, which holds the standard, the checks and the saving. The
 * constructor fills the widgets once from the editor's Shown state. Choosing a calibration goes to
 * SelectEntry and then to ShowFields, which asks the editor which O.D. fields to display. OK hands
 * the raw texts to Commit and closes the dialog only when that succeeds; Cancel closes it without
 * saving.
 */
#include "detector_setup/solution_edit_dlg.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "platform/modal.h"
#include "shell/control_id.h"

namespace {

// Fits widgets that are built from a text and a parent, such as QLabel and QLineEdit. The parent
// owns the result, so callers do not delete it.
template <class W>
W* Make(QWidget* parent, int id, const std::string& text) {
    auto* w = new W(QString::fromStdString(text), parent);
    shell::SetControlId(*w, id);
    return w;
}

}  // namespace

CSolutionEditDlg::CSolutionEditDlg(PageContext& context, int solutionIndex, const CalSolution& record,
                                   QWidget* parent)
    : QDialog(parent), m_editor(context, solutionIndex, record) {
    setWindowTitle("Solution");
    const SolutionEditor::Shown& shown = m_editor.Show();
    auto* grid = new QGridLayout(this);
    auto* instruction = Make<QLabel>(this, kIdInstruction, shown.instruction);
    instruction->setWordWrap(true);
    grid->addWidget(instruction, 0, 0, 1, 2);
    auto* nameLabel = Make<QLabel>(this, kIdNameLabel, "Solution Name:");
    m_name = Make<QLineEdit>(this, kIdName, shown.name);
    m_name->setReadOnly(true);
    // Set once, here: it depends on the solution index, which stays the same while the dialog
    // lives, so ShowFields leaves the name alone.
    nameLabel->setVisible(shown.nameShown);
    m_name->setVisible(shown.nameShown);
    grid->addWidget(nameLabel, 1, 0);
    grid->addWidget(m_name, 1, 1);
    grid->addWidget(new QLabel("Concentration (mM):", this), 2, 0);
    m_concentration = Make<QLineEdit>(this, kIdConcentration, shown.concentration);
    grid->addWidget(m_concentration, 2, 1);
    m_od1Label = Make<QLabel>(this, kIdOd1Label, shown.label1);
    m_od1 = Make<QLineEdit>(this, kIdOd1, shown.od1);
    grid->addWidget(m_od1Label, 3, 0);
    grid->addWidget(m_od1, 3, 1);
    m_od2Label = Make<QLabel>(this, kIdOd2Label, shown.label2);
    m_od2 = Make<QLineEdit>(this, kIdOd2, shown.od2);
    grid->addWidget(m_od2Label, 4, 0);
    grid->addWidget(m_od2, 4, 1);
    m_choices = new QComboBox(this);
    shell::SetControlId(*m_choices, kIdChoices);
    for (const SolutionEditor::Entry& entry : shown.entries) m_choices->addItem(QString::fromStdString(entry.text));
    // With no entries the box stays at index -1, and the editor's choice of -1 makes Commit
    // refuse.
    m_choices->setCurrentIndex(shown.selected);
    m_choices->setEnabled(shown.listEnabled);
    grid->addWidget(m_choices, 5, 0, 1, 2);
    m_ok = new QPushButton("OK", this);
    shell::SetControlId(*m_ok, platform::kIdOk);
    m_ok->setDefault(true);
    auto* cancel = new QPushButton("Cancel", this);
    shell::SetControlId(*cancel, platform::kIdCancel);
    grid->addWidget(m_ok, 6, 0);
    grid->addWidget(cancel, 6, 1);
    ShowFields();
    // activated fires for a choice made by the user, not for the setCurrentIndex above.
    connect(m_choices, &QComboBox::activated, this, [this](int position) { OnCalibrationChoiceChange(position); });
    connect(m_ok, &QPushButton::clicked, this, [this] { OnOkButton(); });
    connect(cancel, &QPushButton::clicked, this, [this] { done(platform::kIdCancel); });
}

// Knows the edits only: a label's id or kIdChoices gives null, so callers must check.
QLineEdit* CSolutionEditDlg::Field(int id) const {
    switch (id) {
        case kIdName: return m_name;
        case kIdConcentration: return m_concentration;
        case kIdOd1: return m_od1;
        case kIdOd2: return m_od2;
        default: return nullptr;
    }
}

void CSolutionEditDlg::ShowFields() {
    const SolutionEditor::Shown& shown = m_editor.Show();
    m_od1->setVisible(shown.od1Shown);
    m_od1Label->setVisible(shown.od1Shown);
    m_od2->setVisible(shown.od2Shown);
    m_od2Label->setVisible(shown.od2Shown);
}

void CSolutionEditDlg::OnCalibrationChoiceChange(int position) {
    m_editor.SelectEntry(position);
    ShowFields();
}

// Texts of hidden fields go along too; Commit disregards the O.D. of a channel that is not being
// calibrated. When it returns false the dialog stays open with what was typed.
void CSolutionEditDlg::OnOkButton() {
    if (m_editor.Commit(m_name->text().toStdString(), m_concentration->text().toStdString(),
                        m_od1->text().toStdString(), m_od2->text().toStdString()))
        done(platform::kIdOk);
}
