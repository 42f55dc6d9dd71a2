#pragma once
// "Edit Fluorescence Settings": the MODE page's fluor buttons open it on list
// 0 (LED2) or 1 (LED3) of the fluorescence LED table. The fluor picked
// becomes the list's selected row; OK stores the corrected values of the
// shown fluor and rewrites the table file; Cancel stores nothing and goes
// back to the fluor selected at opening.
#include <QDialog>
#include <array>

#include "detector_setup/fluorescence_settings.h"

class QComboBox;
class QLabel;
class QLineEdit;

class CEditFluorSettingsDlg : public QDialog {
public:
    // The table (the run state's; may be null) outlives the dialog.
    CEditFluorSettingsDlg(FluorLEDSettings* table, int listIndex, bool hasDetector, QWidget* parent = nullptr);

    FluorSettingsEditor& Editor() { return m_editor; }
    QComboBox* FluorList() const { return m_list; }
    QLineEdit* Edit(FluorSettingsEditor::Field field) const { return m_edits[field]; }
    QLabel* FluorLabel() const { return m_fluorLabel; }
    QLabel* WavelengthLabel() const { return m_wavelengthLabel; }

    void accept() override;
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ShowFluorEntry();
    void OnFluorSelChange(int row);
    bool SaveFluorEntry();
    FluorFieldTexts Texts() const;

    FluorSettingsEditor m_editor;
    QComboBox* m_list = nullptr;
    std::array<QLineEdit*, 5> m_edits = {};
    QLabel* m_fluorLabel = nullptr;
    QLabel* m_wavelengthLabel = nullptr;
};
