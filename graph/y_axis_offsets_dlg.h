#pragma once
// The Y-offset panel of compared data sets (in O.D. or the Y unit of the
// shown trace). A press steps by a quarter of the offset, at least the
// page's smallest step.
#include "graph/adjustment_panel.h"

// A Y offset as the panel shows it and the print lists it: "0", or "%.2E"
// (offsets in O.D. are mostly well below 1).
std::string FormatYOffset(double value);

class CYAxisOffsetsDlg : public AdjustmentPanel {
    Q_OBJECT
public:
    CYAxisOffsetsDlg(const std::array<DataSet*, kRows>& dataSets, AdjustmentPanelHost& page, QWidget* parent);

    // "OD Offset", "YY-Axis Offset" or "Y-Axis Offset".
    void SetTitle(bool od, bool yy);
    // Shows "%.2E" in the row; stores nothing.
    void SetOffsetText(int row, double y);
    void ShowPanel();

protected:
    double StoredValue(const DataSet& set) const override;
    double PressValue(int button, double x, uint32_t now) override;
    bool RepeatValue(int button, const std::string& shown, double& out) override;
    void Store(DataSet& set, double value) override;
    std::string FormatPress(double value) const override;
    std::string FormatShown(double value) const override;
    void ResetValue(DataSet& set, int row) override;

private:
    double MinStep() const;
};
