#pragma once
// "Solution": the first step of a USER CALIBRATION. Shows the user's
// standard, takes its concentration and O.D. values and which channels to
// calibrate; OK saves the standard and closes.
#include <QDialog>

#include "detector_setup/solution_editors.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class CSolutionEditDlg : public QDialog {
public:
    static constexpr int kTemplateId = 160;
    enum ControlId : int {
        kIdName = 1382,
        kIdConcentration = 1383,
        kIdOd1 = 1384,
        kIdOd2 = 1385,
        kIdInstruction = 1386,
        kIdNameLabel = 1387,
        kIdChoices = 1694,
        kIdOd2Label = 1547,
        kIdOd1Label = 1548,
    };

    CSolutionEditDlg(PageContext& context, int solutionIndex, const CalSolution& record, QWidget* parent = nullptr);

    SolutionEditor& Editor() { return m_editor; }
    QLineEdit* Field(int id) const;
    QComboBox* Choices() const { return m_choices; }
    QPushButton* OkButton() const { return m_ok; }
    void OnCalibrationChoiceChange(int position);
    void OnOkButton();

private:
    void ShowFields();

    SolutionEditor m_editor;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_concentration = nullptr;
    QLineEdit* m_od1 = nullptr;
    QLineEdit* m_od2 = nullptr;
    QLabel* m_od1Label = nullptr;
    QLabel* m_od2Label = nullptr;
    QComboBox* m_choices = nullptr;
    QPushButton* m_ok = nullptr;
};
