/*
 * Shows a small window with one button per Windows version and, on a click, the matching steps in
 * a message box. The constructor ties each button to its control id, OnButton receives that id,
 * and StepsText turns it into one of three constant texts. No state is kept between clicks.
 */
#include "instrument_dialogs/device_manager_instruct_dlg.h"

#include <QLabel>
#include <QPushButton>

#include "platform/dialog_units.h"
#include "shell/big_message_box.h"

namespace instrument {

namespace {

// Adjacent literals join into one string, and the line feeds separate the steps. The note under
// step 2 sends the reader to step 4 by number, so renumbering the steps means changing the note
// too. The same holds for the other two texts.
const char* const kXpSteps =
    "1. Click on Start and then Control Panel.\n"
    "2. Click on the Performance and Maintenance link.\n"
    "   (Note: If you're viewing the Classic View of Control Panel, you won't see this link. Simply double-click "
    "on the System icon and proceed to Step 4.)\n"
    "3. In the Performance and Maintenance window, click on the System icon near the bottom of the window.\n"
    "4. In the System Properties window, click on the Hardware tab.\n"
    "5. With the Hardware tab selected, click on the Device Manager button.\n";

const char* const kVistaSteps =
    "1. Click on the Start button and then Control Panel.\n"
    "2. Click on the System and Maintenance link.\n"
    "   (Note: If you're viewing the Classic View of Control Panel, you won't see this link. Simply double-click "
    "on the Administrative Tools icon and proceed to Step 4.)\n"
    "3. In the System and Maintenance window, click on the Administrative Tools link near the bottom of the "
    "window.\n"
    "4. In the Administrative Tools window, double-click on the Computer Management icon.\n"
    "5. When the Computer Management utility opens, click on Device Manager on the left side of the window, "
    "located toward the bottom of the list under the System Tools heading.\n";

const char* const kSevenSteps =
    "1. Click on the Start button and then choose Control Panel.\n"
    "2. Click on the System and Security link.\n"
    "   (Note: If you're viewing the Large icons or Small icons view of Control Panel, you won't see this link. "
    "Simply click on the Administrative Tools icon and proceed to Step 4.)\n"
    "3. In the System and Security window, click on the Administrative Tools heading located near the bottom of "
    "the window.\n"
    "4. In the Administrative Tools window, double-click on the Computer Management icon.\n"
    "5. When Computer Management opens, click on Device Manager on the left side of the window, located toward "
    "the bottom of the list under System Tools.\n";

}  // namespace

CDeviceManagerInstructDlg::CDeviceManagerInstructDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Starting Device Manager");
    platform::DialogUnits du("MS Shell Dlg", 8);
    du.ApplyToDialog(*this, 186, 152);
    auto* text = new QLabel(
        "Instructions for starting Device Manager vary, depending on what version of Windows you are using:", this);
    text->setWordWrap(true);
    du.Place(*text, 10, 10, 166, 30);
    // The buttons are 20 units high and 30 apart, which leaves gaps of 10; the last ends at 130 of
    // the 152 available. At x 53 and width 80 they are centred in the 186 units: 53 + 80 + 53.
    const struct {
        int id;
        const char* label;
        int y;
    } buttons[] = {{kIdXp, "Windows XP", 50}, {kIdVista, "Windows Vista", 80}, {kIdSeven, "Windows 7", 110}};
    for (const auto& b : buttons) {
        auto* button = new QPushButton(b.label, this);
        // The object name is the id in decimal, for example "1507", so a button can be found by
        // it.
        button->setObjectName(QString::number(b.id));
        du.Place(*button, 53, b.y, 80, 20);
        // Copied for the lambda, because b refers to an array that is gone once the constructor
        // returns, long before a click.
        const int id = b.id;
        connect(button, &QPushButton::clicked, this, [this, id] { OnButton(id); });
    }
}

// Returns pointers to string literals, which live as long as the program and must not be freed.
// Being static, it needs no dialog. A new button needs an id, a row in the constructor's table and
// a case here.
const char* CDeviceManagerInstructDlg::StepsText(int buttonId) {
    switch (buttonId) {
        case kIdXp: return kXpSteps;
        case kIdVista: return kVistaSteps;
        case kIdSeven: return kSevenSteps;
        default: return "";
    }
}

void CDeviceManagerInstructDlg::OnButton(int buttonId) {
    // The dialog is passed as the box's parent and stays open, so another version can be chosen
    // afterwards.
    BigMessageBox("Instructions", StepsText(buttonId), MB_ICONINFORMATION, this, 0);
}

}  // namespace instrument
