/*
 * Routes offset calls to the compare view's panels or to the overlay's, whichever exist at the
 * time of the call. Panels are fetched anew each time and tested for null, so a missing one is
 * skipped.
 */
#include "graphpage/files/compare_alignment_panels.h"

#include "graph/compare_file_offsets_dlg.h"
#include "graph/y_axis_offsets_dlg.h"
#include "graphpage/files/compare_window.h"
#include "graphpage/plot/overlay_adjustment_panels.h"

CCompareFileOffsetsDlg* CompareAlignmentPanels::XPanel() const { return m_compare.OffsetsPanel(); }

CCompareFileOffsetsDlg* CompareAlignmentPanels::OverlayXPanel() const { return m_overlay.Panels().XOffsets(); }

bool CompareAlignmentPanels::HasCompareXOffsets() const { return XPanel() != nullptr; }

void CompareAlignmentPanels::SetCompareXOffset(int row, int offset, double reference) {
    if (CCompareFileOffsetsDlg* panel = XPanel()) panel->SetOffset(row, offset, reference);
}

bool CompareAlignmentPanels::HasOverlayXOffsets() const { return OverlayXPanel() != nullptr; }

void CompareAlignmentPanels::SetOverlayXOffset(int row, int offset, double reference) {
    if (CCompareFileOffsetsDlg* panel = OverlayXPanel()) panel->SetOffset(row, offset, reference);
}

void CompareAlignmentPanels::ShowYOffset(int row, double y) {
    CYAxisOffsetsDlg* panel = m_compare.YOffsetsPanel();
    // The overlay's panel is only the fallback: with both present, the compare view's panel alone
    // gets the text, since a row number means a different data set in each.
    if (!panel) panel = m_overlay.Panels().YOffsets();
    if (panel) panel->SetOffsetText(row, y);
}

// Unlike ShowYOffset, this does not stop at the first panel found: both X-offset panels are reset
// when both exist.
void CompareAlignmentPanels::ResetAllOffsets() {
    if (CCompareFileOffsetsDlg* panel = XPanel()) panel->ResetAllOffsets();
    if (CCompareFileOffsetsDlg* panel = OverlayXPanel()) panel->ResetAllOffsets();
}

DataSet* CompareAlignmentPanels::OverlayDataSet() const { return m_overlay.OverlaySet(); }
