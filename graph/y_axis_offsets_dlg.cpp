/*
 * Supplies the Y-offset side of AdjustmentPanel: offsets are read from and stored in each DataSet,
 * while steps and row texts are worked out here. Pressed values are formatted apart from shown
 * ones, which read a plain "0" at zero.
 */
#include "graph/y_axis_offsets_dlg.h"

#include <algorithm>
#include <cmath>

#include "data/data_set.h"
#include "graph/adjustment_panel_host.h"
#include "platform/c_locale.h"

CYAxisOffsetsDlg::CYAxisOffsetsDlg(const std::array<DataSet*, kRows>& dataSets, AdjustmentPanelHost& page,
                                   QWidget* parent)
    : AdjustmentPanel(parent, dataSets, page, "OD Offset", std::string(), false, "-0.00E+00") {}

// A zero offset must be movable by a single press: the smallest step is a
// share of the shown Y range, never 0.
double CYAxisOffsetsDlg::MinStep() const {
    const double step = Host().YOffsetMinStep();
    // An infinite, NaN, zero or negative step from the page falls back to 0.001.
    return std::isfinite(step) && step > 0.0 ? step : 0.001;
}

double CYAxisOffsetsDlg::StoredValue(const DataSet& set) const { return set.GetYOffset(); }

double CYAxisOffsetsDlg::PressValue(int button, double x, uint32_t now) {
    double s = x * 0.25;
    // The quarter step applies only to presses in quick succession. With a smallest step of 0.001,
    // an offset of 0.4 goes up to 0.5 on a quick press, but to 0.401 after a pause.
    if (s < MinStep() || now - LastPressTime() > kQuickPressMs) s = MinStep();
    return button > 0 ? x + s : x - s;
}

bool CYAxisOffsetsDlg::RepeatValue(int button, const std::string& shown, double& out) {
    double v = 0.0;
    // A repeat starts from the row's text, so from the rounded number; text that does not scan
    // returns false and leaves out untouched.
    if (platform::CScan(shown.c_str(), "%lf", &v) != 1) return false;
    const double s = std::max(MinStep(), std::fabs(v * 0.25));
    out = button > 0 ? v + s : v - s;
    return true;
}

void CYAxisOffsetsDlg::Store(DataSet& set, double value) { set.SetYOffset(value); }

std::string CYAxisOffsetsDlg::FormatPress(double value) const { return platform::CFormat("%.2E", value); }

std::string FormatYOffset(double value) {
    // Negative zero compares equal to 0.0 too, so it also reads "0"; 0.05 reads "5.00E-02".
    return value == 0.0 ? std::string("0") : platform::CFormat("%.2E", value);
}

std::string CYAxisOffsetsDlg::FormatShown(double value) const { return FormatYOffset(value); }

void CYAxisOffsetsDlg::ResetValue(DataSet& set, int row) {
    set.SetYOffset(0.0);
    SetValueText(row, "0");
}

void CYAxisOffsetsDlg::SetTitle(bool od, bool yy) {
    SetTitleText(od ? "OD Offset" : yy ? "YY-Axis Offset" : "Y-Axis Offset");
}

// As the panel shows an offset: a restored zero reads "0" as a fresh one does.
void CYAxisOffsetsDlg::SetOffsetText(int row, double y) { SetValueText(row, FormatShown(y)); }

void CYAxisOffsetsDlg::ShowPanel() {
    Refresh();
    show();
}
