#pragma once
// The preset summary (template 154, "Confirm Preset Settings"): the run's
// settings at a glance; OK asks where the preset goes and the GRAPH page
// writes it there. Cancel writes nothing.
#include <QDialog>
#include <map>

#include "workflow/confirm_presets.h"

class QLabel;

class CConfirmPresetsDlg : public QDialog {
public:
    CConfirmPresetsDlg(PageContext& context, PresetSummarySource source, std::string activePresetPath,
                       QWidget* parent = nullptr);

    // The preset file's path once OK succeeded; empty before.
    const std::string& ChosenPath() const { return m_page.ChosenPath(); }
    QLabel* Line(int id) const;
    void FillSummary();
    void OnOK();
    void SetPathAsker(PresetPathAsker ask) { m_ask = std::move(ask); }

protected:
    void showEvent(QShowEvent* event) override;
    void accept() override { OnOK(); }

private:
    ConfirmPresets m_page;
    PresetSummarySource m_source;
    std::string m_activePreset;
    PresetPathAsker m_ask;
    std::map<int, QLabel*> m_lines;
};
