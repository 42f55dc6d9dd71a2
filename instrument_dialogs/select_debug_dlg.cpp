/*
 * Lets the user pick one of four packet debug windows and builds the one picked. The combo's index
 * is the only link between the two halves: OnOK stores it, and CreateWindow, a static factory that
 * needs no dialog, maps it to a class. The order of the entries and the switch cases must
 * therefore stay in step.
 */
#include "instrument_dialogs/select_debug_dlg.h"

#include <QComboBox>
#include <QPushButton>

#include "instrument_dialogs/cm3_debug_dlg.h"
#include "instrument_dialogs/cmd0_debug_dlg.h"
#include "instrument_dialogs/cmd1_debug_dlg.h"
#include "instrument_dialogs/cmd2_debug_dlg.h"
#include "platform/dialog_units.h"
#include "platform/modal.h"
#include "shell/control_id.h"

namespace instrument {

CSelectDebugDlg::CSelectDebugDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Select Debug Window");
    platform::DialogUnits du;
    du.ApplyToDialog(*this, 150, 70);
    m_combo = new QComboBox(this);
    shell::SetControlId(*m_combo, kComboId);
    du.Place(*m_combo, 20, 14, 110, 14);
    auto* ok = new QPushButton("OK", this);
    shell::SetControlId(*ok, 1);
    du.Place(*ok, 20, 46, 50, 14);
    ok->setDefault(true);
    auto* cancel = new QPushButton("Cancel", this);
    shell::SetControlId(*cancel, 2);
    du.Place(*cancel, 80, 46, 50, 14);
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, [this] { done(platform::kIdCancel); });
}

void CSelectDebugDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Filled at the first showing only, so showing the dialog again neither doubles the entries
    // nor loses the last selection.
    if (m_combo->count() == 0) {
        m_combo->addItems({"UVSCICMD0", "UVSCICMD1", "UVSCICMD2", "UVSCICMD3"});
        m_combo->setCurrentIndex(0);
    }
}

void CSelectDebugDlg::OnOK() {
    m_chosen = m_combo->currentIndex();
    done(platform::kIdOk);
}

// The caller owns the returned window. For example, index 2, "UVSCICMD2", gives a CCMD2DebugDlg;
// case 3 takes no device.
std::unique_ptr<CDebugDialog> CSelectDebugDlg::CreateWindow(int choice, int comNumber, VekDevice* device,
                                                           QWidget* parent) {
    switch (choice) {
    case 0: return std::make_unique<CCMD0DebugDlg>(comNumber, device, parent);
    case 1: return std::make_unique<CCMD1DebugDlg>(comNumber, device, parent);
    case 2: return std::make_unique<CCMD2DebugDlg>(comNumber, device, parent);
    case 3: return std::make_unique<CCM3DebugDlg>(comNumber, parent);
    default: return nullptr;
    }
}

}  // namespace instrument
