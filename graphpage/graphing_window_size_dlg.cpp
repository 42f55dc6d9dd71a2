/*
 * Runs the choice of window size as one modal round trip: the menu handler opens the dialog on the
 * sizer's current index, the dialog keeps that index until OK copies the checked radio over it,
 * and only an OK result goes back to the sizer. Any other way of closing leaves the sizer
 * untouched.
 */
#include "graphpage/graphing_window_size_dlg.h"

#include <QButtonGroup>
#include <QPushButton>
#include <QRadioButton>

#include "platform/dialog_units.h"
#include "platform/modal.h"
#include "shell/log_key_press.h"
#include "shell/window_sizer.h"

CGraphingWindowSizeDlg::CGraphingWindowSizeDlg(int sizeIndex, QWidget* parent)
    : QDialog(parent), m_sizeIndex(sizeIndex) {
    setWindowTitle("Graphing Window Size");
    setObjectName("graphing_window_size");
    const platform::DialogUnits du;
    du.ApplyToDialog(*this, 170, 84);
    const char* captions[3] = {"Standard Size (1089 x  785 pixels)", "Small Size (1024 x  738 pixels)",
                               "Smallest Size (800 x  577 pixels)"};
    auto* group = new QButtonGroup(this);
    for (int i = 0; i < 3; ++i) {
        m_radios[i] = new QRadioButton(captions[i], this);
        m_radios[i]->setProperty("controlId", kIdStandard + i);
        du.Place(*m_radios[i], 14, 10 + 16 * i, 150, 10);
        group->addButton(m_radios[i], i);
    }
    // An index outside 0 to 2 leaves all three radios unchecked; OnOK then finds none checked and
    // GetSizeChoice still returns the index passed in.
    if (m_sizeIndex >= 0 && m_sizeIndex < 3) m_radios[m_sizeIndex]->setChecked(true);
    auto* ok = new QPushButton("OK", this);
    ok->setDefault(true);
    du.Place(*ok, 60, 64, 50, 14);
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
}

QRadioButton* CGraphingWindowSizeDlg::Radio(int index) const {
    return index >= 0 && index < 3 ? m_radios[index] : nullptr;
}

void CGraphingWindowSizeDlg::OnOK() {
    for (int i = 0; i < 3; ++i)
        if (m_radios[i]->isChecked()) m_sizeIndex = i;
    done(platform::kIdOk);
}

void OnGraphingWindowSize(const std::string& startDir, CWindowSizer* sizer, QWidget* parent) {
    LogKeyPress(startDir, "View | Graphing Window Size menu item clicked on GRAPH page.\n");
    // The menu click is logged even when there is no sizer to resize.
    if (!sizer) return;
    CGraphingWindowSizeDlg dialog(int(sizer->GetSizeIndex()), parent);
    if (platform::RunModal(dialog) == platform::kIdOk) sizer->SetSize(WindowSizeIndex(dialog.GetSizeChoice()));
}
