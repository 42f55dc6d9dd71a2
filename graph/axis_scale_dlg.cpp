/*
 * Changes the X or Y gain of compared data sets, the axis being chosen once by the mode, and
 * supplies the steps that the base panel's presses and repeats add. Each button has its own signed
 * step, which grows with quick presses and repeats and falls back to one increment at a slow
 * press. ShowPanel sets the title, loads the rows and then shows the panel.
 */
#include "graph/axis_scale_dlg.h"

#include "data/data_set.h"
#include "graph/adjustment_panel_host.h"
#include "platform/c_locale.h"

CAxisScaleDlg::CAxisScaleDlg(const std::array<DataSet*, kRows>& dataSets, AxisScaleMode mode,
                             AdjustmentPanelHost& page, QWidget* parent)
    : AdjustmentPanel(parent, dataSets, page, mode == kAxisScaleX ? "X-Axis Scale" : "Y-Axis Scale", std::string(),
                      false, "0.000"),
      m_mode(mode) {
    // Needs m_mode, already set in the initializer list, for the increment.
    ResetSteps();
    for (int r = 0; r < kRows; ++r) SetValueText(r, mode == kAxisScaleX ? "1.000" : "1.00");
}

void CAxisScaleDlg::ResetSteps() {
    for (int r = 0; r < kRows; ++r) {
        m_plusSteps[static_cast<size_t>(r)] = Increment();
        m_minusSteps[static_cast<size_t>(r)] = -Increment();
    }
}

double& CAxisScaleDlg::StepOf(int button) {
    const size_t row = static_cast<size_t>((button > 0 ? button : -button) - 1);
    return button > 0 ? m_plusSteps[row] : m_minusSteps[row];
}

double CAxisScaleDlg::StoredValue(const DataSet& set) const {
    return m_mode == kAxisScaleX ? set.GetXGain() : set.GetYGain();
}

// In X mode a slow press on "+" at 1.000 resets the steps of all rows and gives 1.001; a second
// one within 150 ms grows the step to 0.002 and gives 1.003.
double CAxisScaleDlg::PressValue(int button, double x, uint32_t now) {
    if (now - LastPressTime() <= kQuickPressMs)
        StepOf(button) += button > 0 ? Increment() : -Increment();
    else
        ResetSteps();
    return x + StepOf(button);
}

bool CAxisScaleDlg::RepeatValue(int button, const std::string& shown, double& out) {
    double v = 0.0;
    // A text that does not parse returns before the step grows.
    if (platform::CScan(shown.c_str(), "%lf", &v) != 1) return false;
    StepOf(button) += button > 0 ? Increment() : -Increment();
    out = v + StepOf(button);
    return true;
}

void CAxisScaleDlg::Store(DataSet& set, double value) {
    if (m_mode == kAxisScaleX)
        set.SetXGain(value);
    else
        set.SetYGain(value);
}

std::string CAxisScaleDlg::FormatPress(double value) const {
    return platform::CFormat(m_mode == kAxisScaleX ? "%.3f" : "%.2f", value);
}

void CAxisScaleDlg::ResetValue(DataSet& set, int row) {
    Store(set, 1.0);
    SetValueText(row, m_mode == kAxisScaleX ? "1.000" : "1.00");
}

// The value is stored in full while the text is rounded: 1.234 in Y mode shows "1.23", and a
// repeat would count on from 1.23.
void CAxisScaleDlg::SetScale(int row, double value) {
    DataSet* set = RowDataSet(row);
    if (!set) return;
    SetValueText(row, FormatPress(value));
    Store(*set, value);
    Changed();
}

void CAxisScaleDlg::SetTitle(bool yy) { SetTitleText(yy ? "YY-Axis Scale" : "Y-Axis Scale"); }

void CAxisScaleDlg::UpdateTitle() {
    if (m_mode == kAxisScaleY) SetTitle(Host().ScaleTitleIsYY());
}

void CAxisScaleDlg::ShowPanel() {
    if (m_mode == kAxisScaleX)
        SetTitleText("X-Axis Scale");
    else
        UpdateTitle();
    Refresh();
    show();
}
