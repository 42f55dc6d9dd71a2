/*
 * Shows the preset summary as two columns of labels with OK and Cancel below. The constructor
 * places the labels with template text and indexes them by control id; each showing then applies
 * the computed lines to them. OK closes the dialog only once a path has been chosen.
 */
#include "workflow/confirm_presets_dlg.h"

#include <QLabel>
#include <QPushButton>

#include "platform/dialog_units.h"
#include "platform/modal.h"
#include "shell/control_id.h"

CConfirmPresetsDlg::CConfirmPresetsDlg(PageContext& context, PresetSummarySource source, std::string activePresetPath,
                                       QWidget* parent)
    : QDialog(parent), m_page(context), m_source(std::move(source)), m_activePreset(std::move(activePresetPath)),
      m_ask(PresetFileDialog(this)) {
    setWindowTitle("Confirm Preset Settings");
    platform::DialogUnits du;
    const auto& lines = ConfirmPresets::TemplateLines();
    // Rounds up so that an odd line gets a row: 24 lines make 12 rows, 25 would make 13.
    const int rows = static_cast<int>((lines.size() + 1) / 2);
    // Two columns wide enough for the longest mode title.
    du.ApplyToDialog(*this, 440, 24 + rows * 12 + 30);
    for (size_t i = 0; i < lines.size(); ++i) {
        auto* label = new QLabel(QString::fromStdString(lines[i].text), this);
        shell::SetControlId(*label, lines[i].id);
        // Fills the left column first: with 12 rows, index 11 ends column 0 and index 12 starts
        // column 1 at the top.
        const int column = static_cast<int>(i) / rows;
        du.Place(*label, 10 + column * 215, 10 + (static_cast<int>(i) % rows) * 12, 210, 10);
        m_lines[lines[i].id] = label;
    }
    auto* ok = new QPushButton("OK", this);
    shell::SetControlId(*ok, platform::kIdOk);
    du.Place(*ok, 160, 24 + rows * 12, 55, 16);
    ok->setDefault(true);
    auto* cancel = new QPushButton("Cancel", this);
    shell::SetControlId(*cancel, platform::kIdCancel);
    du.Place(*cancel, 225, 24 + rows * 12, 55, 16);
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
}

QLabel* CConfirmPresetsDlg::Line(int id) const {
    auto it = m_lines.find(id);
    return it == m_lines.end() ? nullptr : it->second;
}

void CConfirmPresetsDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FillSummary();
}

// Labels are hidden here but never shown again, so repeated calls suit a source whose detection
// mode stays the same, as m_source does after construction.
void CConfirmPresetsDlg::FillSummary() {
    for (const SummaryLine& line : ConfirmPresets::Summary(m_source)) {
        QLabel* label = Line(line.id);
        if (!label) continue;
        if (line.hidden) label->hide();
        else label->setText(QString::fromStdString(line.text));
    }
}

void CConfirmPresetsDlg::OnOK() {
    // On cancel nothing happens and the dialog stays open for another try.
    if (m_page.OnOK(m_ask, m_activePreset)) done(platform::kIdOk);
}
