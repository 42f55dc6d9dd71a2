/*
 * Passes offset calls on to the panels of the page's compare window. The window and its panel are
 * looked up again on each call and no pointer is kept, so a call made while either is absent does
 * nothing, or answers false.
 */
#include "graphpage/compare_alignment_panels.h"

#include "graph/compare_file_offsets_dlg.h"
#include "graph/y_axis_offsets_dlg.h"
#include "graphpage/compare_window.h"
#include "graphpage/tarvolin_dlg.h"

namespace {

// Null both without a compare window and when that window has no X-offset panel.
CCompareFileOffsetsDlg* XPanel(const CTarvolinDlg& page) {
    CompareWindow* compare = page.CompareIfAny();
    return compare ? compare->OffsetsPanel() : nullptr;
}

}  // namespace

bool CompareAlignmentPanels::HasCompareXOffsets() const { return XPanel(m_page) != nullptr; }

void CompareAlignmentPanels::SetCompareXOffset(int row, int offset, double reference) {
    if (CCompareFileOffsetsDlg* panel = XPanel(m_page)) panel->SetOffset(row, offset, reference);
}

void CompareAlignmentPanels::ShowYOffset(int row, double y) {
    CompareWindow* compare = m_page.CompareIfAny();
    if (CYAxisOffsetsDlg* panel = compare ? compare->YOffsetsPanel() : nullptr) panel->SetOffsetText(row, y);
}

void CompareAlignmentPanels::ResetAllOffsets() {
    if (CCompareFileOffsetsDlg* panel = XPanel(m_page)) panel->ResetAllOffsets();
}
