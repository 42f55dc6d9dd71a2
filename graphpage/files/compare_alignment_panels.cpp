#include "graphpage/files/compare_alignment_panels.h"

#include "graph/compare_file_offsets_dlg.h"
#include "graph/y_axis_offsets_dlg.h"
#include "graphpage/files/compare_window.h"
#include "graphpage/plot/overlay_adjustment_panels.h"
#include "graphpage/tarvolin_dlg.h"

namespace {

CCompareFileOffsetsDlg* XPanel(const CTarvolinDlg& page) {
    CompareWindow* compare = page.CompareIfAny();
    return compare ? compare->OffsetsPanel() : nullptr;
}

CCompareFileOffsetsDlg* OverlayXPanel(const CTarvolinDlg& page) {
    OverlayAdjustmentPanels* overlay = page.OverlayPanelsIfAny();
    return overlay ? overlay->Panels().XOffsets() : nullptr;
}

}  // namespace

bool CompareAlignmentPanels::HasCompareXOffsets() const { return XPanel(m_page) != nullptr; }

void CompareAlignmentPanels::SetCompareXOffset(int row, int offset, double reference) {
    if (CCompareFileOffsetsDlg* panel = XPanel(m_page)) panel->SetOffset(row, offset, reference);
}

bool CompareAlignmentPanels::HasOverlayXOffsets() const { return OverlayXPanel(m_page) != nullptr; }

void CompareAlignmentPanels::SetOverlayXOffset(int row, int offset, double reference) {
    if (CCompareFileOffsetsDlg* panel = OverlayXPanel(m_page)) panel->SetOffset(row, offset, reference);
}

void CompareAlignmentPanels::ShowYOffset(int row, double y) {
    CompareWindow* compare = m_page.CompareIfAny();
    CYAxisOffsetsDlg* panel = compare ? compare->YOffsetsPanel() : nullptr;
    if (!panel)
        if (OverlayAdjustmentPanels* overlay = m_page.OverlayPanelsIfAny()) panel = overlay->Panels().YOffsets();
    if (panel) panel->SetOffsetText(row, y);
}

void CompareAlignmentPanels::ResetAllOffsets() {
    if (CCompareFileOffsetsDlg* panel = XPanel(m_page)) panel->ResetAllOffsets();
    if (CCompareFileOffsetsDlg* panel = OverlayXPanel(m_page)) panel->ResetAllOffsets();
}

DataSet* CompareAlignmentPanels::OverlayDataSet() const {
    OverlayAdjustmentPanels* overlay = m_page.OverlayPanelsIfAny();
    return overlay ? overlay->OverlaySet() : nullptr;
}
