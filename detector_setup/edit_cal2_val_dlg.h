#pragma once
// "Edit Solution Value": one value of the user's standard (its name,
// concentration, an O.D. or its mass), saved at once on OK.
#include <QDialog>

#include "detector_setup/solution_editors.h"

class QLabel;
class QLineEdit;
class QPushButton;

class CEditCal2ValDlg : public QDialog {
public:
    static constexpr int kTemplateId = 150;
    enum ControlId : int { kIdEdit = 1323, kIdLabel = 1324, kIdUnit = 1325 };

    // record may be null; kind is a CalValueEditor::Kind.
    CEditCal2ValDlg(PageContext& context, const CalSolution* record, int solutionIndex, int kind,
                    QWidget* parent = nullptr);

    // The saved standard (after OK).
    const CalSolution& Result() const { return m_editor.Result(); }
    QLineEdit* Edit() const { return m_edit; }
    QPushButton* OkButton() const { return m_ok; }
    void OnOkButton();

private:
    CalValueEditor m_editor;
    QLineEdit* m_edit = nullptr;
    QPushButton* m_ok = nullptr;
};
