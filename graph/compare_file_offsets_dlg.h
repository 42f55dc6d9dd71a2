#pragma once
// The X-offset panel (in samples) of compared data sets, with a Value column
// that shows each data set's value at the main data marker. In the compare
// window row 0 is the X reference and has no buttons; the overlay's panel
// has them and no Value column.
#include "graph/adjustment_panel.h"

class CCompareFileOffsetsDlg : public AdjustmentPanel {
    Q_OBJECT
public:
    CCompareFileOffsetsDlg(const std::array<DataSet*, kRows>& dataSets, bool overlayPanel, AdjustmentPanelHost& page,
                           QWidget* parent);

    bool IsOverlayPanel() const { return m_isOverlayPanel; }
    // Shows "%d", applies the offset in samples, refills and redraws.
    void SetOffset(int row, int offset, double reference);
    // RESET of rows 0 to 3.
    void ResetAllOffsets();
    void SetValueHeader(const std::string& text);
    std::string GetValueHeader() const;
    void SetRowValue(int row, double y);
    void SetRowValueG(int row, double y);
    void SetRowValueText(int row, const std::string& text);
    // The read-out parsed as a number (0.0 when it does not parse).
    double GetRowValue(int row) const;
    void ShowPanel();

protected:
    double StoredValue(const DataSet& set) const override;
    double PressValue(int button, double x, uint32_t now) override;
    bool RepeatValue(int button, const std::string& shown, double& out) override;
    void Store(DataSet& set, double value) override;
    std::string FormatPress(double value) const override;
    std::string FormatRepeat(double value) const override;
    void ResetValue(DataSet& set, int row) override;
    bool RowHasButtons(int row) const override { return row != 0 || m_isOverlayPanel; }

private:
    bool m_isOverlayPanel;
};
