/*
 * Builds the sterilising instructions page: a fixed list of numbered lines above one default
 * button. The button leads to OnDone, which hides the page before the GRAPH page is requested.
 */
#include "workflow/sterilize_dlg.h"

#include <QPushButton>

#include "platform/dialog_units.h"
#include "platform/modal.h"
#include "shell/control_id.h"
#include "workflow/instruction_lines.h"

namespace {

const std::vector<InstructionLine> kLines = {
    {0, 1, "1.  System must be clean and dry before sterilization. Ethanol precipitates sucrose and can clog the "
           "system if they meet."},
    {0, 1, "2. Connect a 10 cc syringe filled with 70% ethanol to the Reservoir Luer fitting."},
    {0, 1, "3. Flip the Toggle switch UP and inject the 10 ml of ethanol. "},
    {0, 1, "4. Wait a minute or two and then force the ethanol out using the AIR syringe."},
    {0, 1, "5. Rinse with pure water using the reservoir and the rinse pump."},
    {0, 1, "6. Use the air syringe to blow out the water, and blot the piston tip, leaving the system dry."},
};

}  // namespace

CSterilizeDlg::CSterilizeDlg(PageContext& context, QWidget* parent)
    : GuardedPage(kTemplateId, parent), m_page(context) {
    platform::DialogUnits du;
    du.ApplyToDialog(*this, 458, 270);
    // Lifts any size limits, so the page can be resized after it gets its template size.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    setWindowTitle("STERILIZE");
    LayOutInstructionLines(*this, kLines, du.Rect(40, 30, 378, 200), 1);
    m_done = new QPushButton("DONE", this);
    shell::SetControlId(*m_done, platform::kIdOk);
    m_done->setDefault(true);
    // Centred: 204 + 50 / 2 = 229, half the page width of 458. The text block is centred too, as
    // 40 + 378 + 40 = 458.
    m_done->setGeometry(du.Rect(204, 240, 50, 16));
    connect(m_done, &QPushButton::clicked, this, [this] { OnDone(); });
}
