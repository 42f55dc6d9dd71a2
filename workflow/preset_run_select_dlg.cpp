/*
 * Shows three buttons over the GRAPH page and passes the choice to m_page, which writes the preset
 * or notes that another run is wanted. The data file is held by reference and must stay alive
 * while the dialog is open. After the dialog closes, AnotherRun tells SELECT ANOTHER RUN from
 * CANCEL, as both end with the cancel code.
 */
#include "workflow/preset_run_select_dlg.h"

#include <QPushButton>

#include "platform/dialog_units.h"
#include "platform/modal.h"
#include "shell/control_id.h"

CPresetRunSelectDlg::CPresetRunSelectDlg(PageContext& context, SettingsHost& settings, const DataSet& data,
                                         QWidget* graphPage)
    : QDialog(graphPage), m_page(context, settings), m_data(data), m_graphPage(graphPage),
      m_ask(PresetFileDialog(this)) {
    platform::DialogUnits du;
    du.ApplyToDialog(*this, 290, 28);
    struct ButtonText {
        int id;
        const char* text;
        const char* tip;
    };
    const ButtonText buttons[] = {
        {platform::kIdOk, "SELECT THIS RUN", "Store the settings used for the run shown above in a \"preset\" file."},
        {kIdSelectAnother, "SELECT ANOTHER RUN", "Select a different run to be used for preset settings."},
        {platform::kIdCancel, "CANCEL", "Do not use the run shown above as the basis for a \"preset\" run."},
    };
    // Each button is 88 units wide with a gap of 6, so they start at 6, 100 and 194.
    int x = 6;
    for (const ButtonText& b : buttons) {
        auto* button = new QPushButton(b.text, this);
        shell::SetControlId(*button, b.id);
        du.Place(*button, x, 6, 88, 16);
        button->setToolTip(b.tip);
        x += 94;
    }
    Button(platform::kIdOk)->setDefault(true);
    connect(Button(platform::kIdOk), &QPushButton::clicked, this, [this] { OnSelectThisRun(); });
    connect(Button(kIdSelectAnother), &QPushButton::clicked, this, [this] { OnSelectAnotherRun(); });
    connect(Button(platform::kIdCancel), &QPushButton::clicked, this, [this] { reject(); });
}

// Looks among the push buttons by control id; null when none has it.
QPushButton* CPresetRunSelectDlg::Button(int id) const {
    for (QPushButton* button : findChildren<QPushButton*>())
        if (shell::ControlId(*button) == id) return button;
    return nullptr;
}

void CPresetRunSelectDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Just above the GRAPH page's visible-window-width box, centred on it.
    if (!m_graphPage) return;
    for (QWidget* box : m_graphPage->findChildren<QWidget*>()) {
        if (shell::ControlId(*box) != kIdGraphWindowWidth) continue;
        const QPoint top = box->mapToGlobal(QPoint(box->width() / 2, 0));
        // The dialog is a window of its own, so it is placed in screen coordinates: with the box's
        // centre at 700 and a width of 580 its left edge goes to 410.
        move(top.x() - width() / 2, top.y() + 20 - height());
        break;
    }
    raise();
}

void CPresetRunSelectDlg::OnSelectThisRun() {
    m_page.OnSelectThisRun(m_data, m_ask);
    // Closes with the OK code whether or not a preset was written, for instance when no file was
    // chosen.
    done(platform::kIdOk);
}

void CPresetRunSelectDlg::OnSelectAnotherRun() {
    m_page.OnSelectAnotherRun();
    done(platform::kIdCancel);
}
