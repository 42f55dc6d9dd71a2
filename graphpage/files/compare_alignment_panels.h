#pragma once
// The alignment panels of a page as it holds them: in its Compare Data Sets
// view the compared data sets' X-offset and Y-offset panels; under an
// overlay the overlay's X-offset panel, its Y-offset panel (rows: the opened
// file, the overlay) and the overlay's data set.
#include "graphpage/plot/alignment_panels.h"

class CompareWindow;
class OverlayAdjustmentPanels;

// The page's holders of those panels, either of which may be missing
// (GraphPageHosts answers).
class AlignmentPanelsOwner {
public:
    virtual ~AlignmentPanelsOwner() = default;
    virtual CompareWindow* CompareIfAny() const = 0;
    virtual OverlayAdjustmentPanels* OverlayPanelsIfAny() const = 0;
};

class CompareAlignmentPanels : public AlignmentPanels {
public:
    explicit CompareAlignmentPanels(AlignmentPanelsOwner& page) : m_page(page) {}

    bool HasCompareXOffsets() const override;
    void SetCompareXOffset(int row, int offset, double reference) override;
    bool HasOverlayXOffsets() const override;
    void SetOverlayXOffset(int row, int offset, double reference) override;
    void ShowYOffset(int row, double y) override;
    void ResetAllOffsets() override;
    DataSet* OverlayDataSet() const override;

private:
    AlignmentPanelsOwner& m_page;
};
