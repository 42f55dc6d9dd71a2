#pragma once
// The alignment panels of a page as its Compare Data Sets view holds them:
// the compared data sets' X-offset and Y-offset panels. The overlay's
// panels and data set are not here (no overlay on this page).
#include "graphpage/alignment_panels.h"

class CTarvolinDlg;

class CompareAlignmentPanels : public AlignmentPanels {
public:
    explicit CompareAlignmentPanels(CTarvolinDlg& page) : m_page(page) {}

    bool HasCompareXOffsets() const override;
    void SetCompareXOffset(int row, int offset, double reference) override;
    bool HasOverlayXOffsets() const override { return false; }
    void SetOverlayXOffset(int, int, double) override {}
    void ShowYOffset(int row, double y) override;
    void ResetAllOffsets() override;
    DataSet* OverlayDataSet() const override { return nullptr; }

private:
    CTarvolinDlg& m_page;
};
