#pragma once
// The alignment panels of a page as it holds them: in its Compare Data Sets
// view the compared data sets' X-offset and Y-offset panels; under an
// overlay the overlay's X-offset panel, its Y-offset panel (rows: the opened
// file, the overlay) and the overlay's data set.
#include "graphpage/plot/alignment_panels.h"

class CCompareFileOffsetsDlg;
class CompareWindow;
class OverlayAdjustmentPanels;

class CompareAlignmentPanels : public AlignmentPanels {
public:
    // The page's compare view and overlay panels; either may have no panels
    // at a time.
    CompareAlignmentPanels(const CompareWindow& compare, OverlayAdjustmentPanels& overlay)
        : m_compare(compare), m_overlay(overlay) {}

    bool HasCompareXOffsets() const override;
    void SetCompareXOffset(int row, int offset, double reference) override;
    bool HasOverlayXOffsets() const override;
    void SetOverlayXOffset(int row, int offset, double reference) override;
    void ShowYOffset(int row, double y) override;
    void ResetAllOffsets() override;
    DataSet* OverlayDataSet() const override;

private:
    CCompareFileOffsetsDlg* XPanel() const;
    CCompareFileOffsetsDlg* OverlayXPanel() const;

    const CompareWindow& m_compare;
    OverlayAdjustmentPanels& m_overlay;
};
