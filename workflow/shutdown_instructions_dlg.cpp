/*
 * Builds the shutdown instructions page: a table of cleaning steps laid out as text, with buttons
 * beneath it. The constructor creates all controls once, giving each button an id by which
 * Button() can find it again. A click runs the matching handler, which hides the page and then
 * passes the action to m_page, so the window itself decides nothing about what follows.
 */
#include "workflow/shutdown_instructions_dlg.h"

#include <QLabel>
#include <QPushButton>

#include "platform/dialog_units.h"
#include "shell/control_id.h"
#include "workflow/instruction_lines.h"

namespace {

// The first number of a line runs from 0 to 2, in step with the 3 passed to
// LayOutInstructionLines, and the second is the depth: 0 for a heading, 1 for a step, 2 for a
// substep. Lines stand in reading order, not grouped by the first number: step 3 returns to 0
// after step 2 used 1.
const std::vector<InstructionLine> kLines = {
    {0, 0, "1. Rinse with water"},
    {0, 1, "a. Remove the piston tip, rinse it with dH20 and vigorously shake it dry."},
    {0, 1, "b. Connect the rinse adaptor to a syringe filled with 5mL of distilled water."},
    {0, 1, "c. Attach the Rinse Adaptor to the end of the piston. "},
    {0, 1, "d. Inject all 5 mL of water into the piston.  "},
    {0, 1, "e. Unscrew the Rinse adaptor."},
    {0, 1, "f. Press the RINSE key (2) for 10 sec."},
    {1, 0, "2. Sterilize"},
    {1, 1, "a. Empty the rinse reservoir of water by holding down the rinse button or sliding the reservoir out from "
           "under the screws that hold it and dumping it into a beaker."},
    {1, 1, "b. Put 15 mL of 70% ethanol or isopropanol into the rinse reservoir. "},
    {1, 1, "c. Run all of the alcohol through the system using the RINSE key (2). "},
    {1, 1, "d. Leave the alcohol in the system for 60 seconds."},
    {1, 1, "e. Extra cleaning"},
    {1, 2, "i. The ethanol from step 2 can be replaced with 50 ml of 1 Molar NaOH or 1% SDS for a more thorough "
           "cleaning if it seems like the Nivora is getting dirty."},
    {0, 0, "3. Rinse with water again"},
    {0, 1, "a. Put 15mL of water into the rinse reservoir and run through using the RINSE key (2). "},
    {2, 0, "4. Dry"},
    {2, 1, "a. Dismount the Reservoir and unscrew it from its luer fitting on the end of the blue tubing. "},
    {2, 1, "b. Locate the AIR 60 cc syringe and pull its plunger back, but not all the way out, then attach it to the "
           "luer fitting on the end of the blue tubing. "},
    {2, 1, "c. Drying the bottom of the rinse system."},
    {2, 2, "i. Put the Toggle switch DOWN."},
    {2, 2, "ii. Forcefully push the AIR syringe plunger in to blow the lower tubing and pump dry. "},
    {2, 2, "iii. Pull the plunger back. "},
    {2, 2, "iv. Repeat steps b. and c. 3x."},
    {2, 1, "d. Drying the rest of the system."},
    {2, 2, "i. Pull the plunger back to fill the syringe with air. "},
    {2, 2, "ii. Put the Toggle switch UP."},
    {2, 2, "iii. Forcefully push the plunger in, to force air through the system."},
    {2, 2, "iv. Put the Toggle switch DOWN."},
    {2, 2, "v. Repeat steps a. to d. 3x."},
    {1, 0, "5. Finish up"},
    {1, 1, "a. Replace the Reservoir syringe on its luer fitting and mount it on the right wing. "},
    {1, 1, "b. Blot the bottom of the piston to remove any water left in the valve cap. "},
};

}  // namespace

CShutdownInstructionsDlg::CShutdownInstructionsDlg(PageContext& context, QWidget* parent)
    : GuardedPage(kTemplateId, parent), m_page(context) {
    // Must run only once, since a second call would add another pair of buttons with the same ids.
    BuildTemplate();
}

// Gives null when the control found is not a push button, so callers must check the result.
QPushButton* CShutdownInstructionsDlg::Button(int id) const {
    return qobject_cast<QPushButton*>(shell::FindControl(this, id));
}

void CShutdownInstructionsDlg::BuildTemplate() {
    platform::DialogUnits du;
    du.ApplyToDialog(*this, 458, 270);
    // Lifts any size limits set so far, leaving the page free to be resized; it therefore has to
    // follow ApplyToDialog.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    setWindowTitle("Shutdown Instructions");
    // The right edge keeps clear of the status lamp, which stays 60 px wide
    // of the page's right edge at any scale: on a 1024 px screen that is
    // about 27 units, and the last column reaches down beside it.
    LayOutInstructionLines(*this, kLines, du.Rect(8, 8, 418, 230), 3);
    auto* done = new QPushButton("DONE", this);
    shell::SetControlId(*done, kIdDone);
    // The text ends at 8 + 230 = 238, so buttons starting at 246 leave a gap of 8 units.
    done->setGeometry(du.Rect(204, 246, 50, 16));
    connect(done, &QPushButton::clicked, this, [this] { OnDone(); });
    auto* sterilize = new QPushButton("STERILIZE", this);
    shell::SetControlId(*sterilize, kIdSterilize);
    sterilize->setGeometry(du.Rect(270, 246, 60, 16));
    // An explicitly hidden child stays hidden when Qt shows its parent, so this button appears
    // only after its own show().
    sterilize->hide();
    connect(sterilize, &QPushButton::clicked, this, [this] { OnSterilize(); });
}

void CShutdownInstructionsDlg::OnDone() {
    // Hiding comes first, so this page is already off screen when m_page acts.
    hide();
    m_page.OnDone();
}

void CShutdownInstructionsDlg::OnSterilize() {
    hide();
    m_page.OnSterilize();
}
