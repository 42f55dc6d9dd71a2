#pragma once
// After a data file was opened "For Use as Preset" (template 174): SELECT
// THIS RUN writes a preset from it, SELECT ANOTHER RUN has the GRAPH page
// open another data file, CANCEL writes nothing. The dialog sits just above
// the GRAPH page's visible-window-width box.
#include <QDialog>

#include "workflow/preset_run_select.h"

class QPushButton;

class CPresetRunSelectDlg : public QDialog {
public:
    enum ControlId : int { kIdSelectAnother = 1426, kIdGraphWindowWidth = 1216 };

    // data: the opened data file; settings: the GRAPH page's.
    CPresetRunSelectDlg(PageContext& context, SettingsHost& settings, const DataSet& data, QWidget* graphPage);

    bool AnotherRun() const { return m_page.AnotherRun(); }
    void SetPathAsker(PresetPathAsker ask) { m_ask = std::move(ask); }
    void OnSelectThisRun();
    void OnSelectAnotherRun();
    QPushButton* Button(int id) const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    PresetRunSelect m_page;
    const DataSet& m_data;
    QWidget* m_graphPage;
    PresetPathAsker m_ask;
};
