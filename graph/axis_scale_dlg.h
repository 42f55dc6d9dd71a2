#pragma once
// The X-gain or Y-gain panel of compared data sets: "+" and "-" steps that
// grow while a button is held or pressed quickly again.
#include "graph/adjustment_panel.h"

enum AxisScaleMode : int { kAxisScaleX = 0, kAxisScaleY = 1 };

class CAxisScaleDlg : public AdjustmentPanel {
    Q_OBJECT
public:
    CAxisScaleDlg(const std::array<DataSet*, kRows>& dataSets, AxisScaleMode mode, AdjustmentPanelHost& page,
                  QWidget* parent);

    AxisScaleMode Mode() const { return m_mode; }
    // Shows, stores, refills the readouts and redraws.
    void SetScale(int row, double value);
    // "YY-Axis Scale" or "Y-Axis Scale".
    void SetTitle(bool yy);
    // The Y-mode title by the page's trace switches.
    void UpdateTitle();
    void ResetSteps();
    // Shown: the title by mode, the rows from the data sets.
    void ShowPanel();

protected:
    double StoredValue(const DataSet& set) const override;
    double PressValue(int button, double x, uint32_t now) override;
    bool RepeatValue(int button, const std::string& shown, double& out) override;
    void Store(DataSet& set, double value) override;
    std::string FormatPress(double value) const override;
    void ResetValue(DataSet& set, int row) override;

private:
    double Increment() const { return m_mode == kAxisScaleX ? 0.001 : 0.01; }
    double& StepOf(int button);

    AxisScaleMode m_mode;
    std::array<double, kRows> m_plusSteps{};
    std::array<double, kRows> m_minusSteps{};
};
