/*
 * Puts a fluor list and five wavelength and filter fields on screen and passes the user's actions
 * to m_editor, which holds the logic. ShowFluorEntry copies the editor's state into the widgets,
 * on show and after a pick; Texts gathers the fields for SaveFluorEntry, which reports a failed
 * save. Picking another fluor may save the old one first, and OK closes the dialog only after a
 * successful save or when there is no table.
 */
#include "detector_setup/fluorescence_settings_dlg.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

#include "platform/dialog_units.h"
#include "platform/modal.h"
#include "shell/big_message_box.h"

CEditFluorSettingsDlg::CEditFluorSettingsDlg(FluorLEDSettings* table, int listIndex, bool hasDetector,
                                             QWidget* parent)
    : QDialog(parent), m_editor(table, listIndex, hasDetector) {
    setWindowTitle("Edit Fluorescence Settings");
    const platform::DialogUnits du;
    du.ApplyToDialog(*this, 236, 112);
    auto label = [&](const char* text, int x, int y, int w) {
        auto* l = new QLabel(text, this);
        du.Place(*l, x, y, w, 8);
        return l;
    };
    auto edit = [&](int x, int y) {
        auto* e = new QLineEdit(this);
        du.Place(*e, x, y, 32, 12);
        return e;
    };
    using F = FluorSettingsEditor;
    m_fluorLabel = label("Fluor:", 10, 12, 110);
    m_list = new QComboBox(this);
    du.Place(*m_list, 124, 10, 100, 12);
    m_wavelengthLabel = label("Excitation Wavelength:", 10, 32, 110);
    // The Field enum indexes m_edits, so field i matches text i in FluorFieldTexts. ShowFluorEntry
    // and Texts use all five pointers unchecked, so each slot must be filled here.
    m_edits[F::LedWavelength] = edit(124, 30);
    label("nm", 160, 32, 16);
    label("Excitation Filter:", 10, 50, 110);
    m_edits[F::ExCentre] = edit(124, 48);
    label("/", 158, 50, 6);
    m_edits[F::ExWidth] = edit(166, 48);
    label("nm", 202, 50, 16);
    label("Emission Filter:", 10, 68, 110);
    m_edits[F::EmCentre] = edit(124, 66);
    label("/", 158, 68, 6);
    m_edits[F::EmWidth] = edit(166, 66);
    label("nm", 202, 68, 16);
    auto* ok = new QPushButton("OK", this);
    du.Place(*ok, 62, 90, 50, 14);
    ok->setDefault(true);
    auto* cancel = new QPushButton("Cancel", this);
    du.Place(*cancel, 124, 90, 50, 14);
    connect(ok, &QPushButton::clicked, this, &CEditFluorSettingsDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &CEditFluorSettingsDlg::reject);
    // Only the user's edits count as changes: the fill's own writes do not.
    for (QLineEdit* e : m_edits) connect(e, &QLineEdit::textEdited, this, [this] { m_editor.MarkChanged(); });
    // activated fires on a user's choice, not when code changes the current row, so refilling the
    // list does not come back here.
    connect(m_list, &QComboBox::activated, this, &CEditFluorSettingsDlg::OnFluorSelChange);
}

void CEditFluorSettingsDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    ShowFluorEntry();
}

void CEditFluorSettingsDlg::ShowFluorEntry() {
    if (!m_editor.HasTable()) return;
    {
        // clear, addItem and setCurrentIndex would otherwise emit currentIndexChanged for
        // half-filled states. The scope ends the block before the fields are written.
        const QSignalBlocker block(m_list);
        m_list->clear();
        for (const std::string& name : m_editor.Names()) m_list->addItem(QString::fromStdString(name));
        // With no rows ShownRow gives -1, which leaves the box with no selection.
        m_list->setCurrentIndex(m_editor.ShownRow());
    }
    const FluorFieldTexts texts = m_editor.ShownTexts();
    for (size_t i = 0; i < m_edits.size(); ++i) m_edits[i]->setText(QString::fromStdString(texts[i]));
    if (const std::string text = m_editor.FluorLabel(); !text.empty())
        m_fluorLabel->setText(QString::fromStdString(text));
    if (const std::string text = m_editor.WavelengthLabel(); !text.empty())
        m_wavelengthLabel->setText(QString::fromStdString(text));
}

FluorFieldTexts CEditFluorSettingsDlg::Texts() const {
    FluorFieldTexts texts;
    for (size_t i = 0; i < m_edits.size(); ++i) texts[i] = m_edits[i]->text().toStdString();
    return texts;
}

bool CEditFluorSettingsDlg::SaveFluorEntry() {
    std::string error;
    if (m_editor.Save(Texts(), &error)) return true;
    BigMessageBox("Error", error, MB_ICONSTOP, this, 0);
    return false;
}

void CEditFluorSettingsDlg::OnFluorSelChange(int row) {
    if (!m_editor.HasTable()) return;
    // The box already shows the new row, but the editor still stands on the old one until Select
    // runs. Saving must come first, or the typed values would go into the newly picked fluor.
    if (m_editor.Changed() &&
        BigMessageBox("Settings changed", "Settings have changed, do you wish to save these changes?", MB_YESNO,
                      this, 0) == platform::kIdYes)
        SaveFluorEntry();
    if (row < 0) return;
    // Select moves the editor's row and clears the changed flag; ShowFluorEntry then reads that
    // row.
    m_editor.Select(row);
    ShowFluorEntry();
}

void CEditFluorSettingsDlg::accept() {
    // A table file that could not be written keeps the dialog open: the
    // user has been told and may try again or cancel.
    if (m_editor.HasTable() && !SaveFluorEntry()) return;
    QDialog::accept();
}

void CEditFluorSettingsDlg::reject() {
    // The edits go unsaved; a fluor picked in the list stays selected.
    QDialog::reject();
}
