/*
 * Shifts compared data sets along X in samples and shows a read-out beside each row. The base
 * panel drives presses and repeats; this class supplies the step, which can grow to a quarter of
 * the present offset but is at least 1, and passes the result to ApplyXOffset. Callers fill the
 * read-outs through the SetRowValue methods, and GetRowValue reads them back by parsing their
 * text.
 */
#include "graph/compare_file_offsets_dlg.h"

#include <QLabel>
#include <cmath>
#include <cstdlib>

#include "data/data_set.h"
#include "platform/c_locale.h"

CCompareFileOffsetsDlg::CCompareFileOffsetsDlg(const std::array<DataSet*, kRows>& dataSets, bool overlayPanel,
                                               AdjustmentPanelHost& page, QWidget* parent)
    : AdjustmentPanel(parent, dataSets, page, "X-Axis Offset", "(Samples)", true, "-00000"), m_isOverlayPanel(overlayPanel) {}

double CCompareFileOffsetsDlg::StoredValue(const DataSet& set) const { return set.GetXOffset(); }

double CCompareFileOffsetsDlg::PressValue(int button, double x, uint32_t now) {
    double s = x * 0.25;
    // A negative x gives a negative quarter, so it steps by 1 as well. A quick press on "+" takes
    // 100 to 125, a slow one to 101.
    if (s < 1.0 || now - LastPressTime() > kQuickPressMs) s = 1.0;
    return button > 0 ? x + s : x - s;
}

bool CCompareFileOffsetsDlg::RepeatValue(int button, const std::string& shown, double& out) {
    const std::optional<int> shownValue = platform::CParseInt(shown);
    if (!shownValue) return false;
    const double v = *shownValue;
    // fabs lets negative offsets step by a quarter too, and trunc keeps the values whole: holding
    // "+" takes 100 to 125 and then to 156, as 125 / 4 is cut to 31.
    double s = std::fabs(std::trunc(v * 0.25));
    if (s < 1) s = 1;
    out = button > 0 ? v + s : v - s;
    return true;
}

void CCompareFileOffsetsDlg::Store(DataSet& set, double value) { set.ApplyXOffset(value, false, 0.0); }

std::string CCompareFileOffsetsDlg::FormatPress(double value) const { return platform::CFormat("%.0f", value); }

std::string CCompareFileOffsetsDlg::FormatRepeat(double value) const {
    return platform::CFormat("%d", static_cast<int>(value));
}

void CCompareFileOffsetsDlg::ResetValue(DataSet& set, int row) {
    set.ApplyXOffset(0.0, false, 0.0);
    SetValueText(row, "0");
}

void CCompareFileOffsetsDlg::SetOffset(int row, int offset, double reference) {
    DataSet* set = RowDataSet(row);
    if (!set) return;
    SetValueText(row, platform::CFormat("%d", offset));
    set->ApplyXOffset(offset, false, reference);
    Changed();
}

void CCompareFileOffsetsDlg::ResetAllOffsets() {
    // Each row with a data set redraws the page by itself through ResetRow.
    for (int r = 0; r < kRows; ++r) ResetRow(r);
}

void CCompareFileOffsetsDlg::SetValueHeader(const std::string& text) {
    if (QLabel* header = ValueColumnHeader()) header->setText(QString::fromStdString(text));
}

std::string CCompareFileOffsetsDlg::GetValueHeader() const {
    QLabel* header = ValueColumnHeader();
    return header ? header->text().toStdString() : std::string();
}

void CCompareFileOffsetsDlg::SetRowValue(int row, double y) { SetRowValueText(row, platform::CFormat("%.3f", y)); }

void CCompareFileOffsetsDlg::SetRowValueG(int row, double y) { SetRowValueText(row, platform::CFormat("%.6G", y)); }

void CCompareFileOffsetsDlg::SetRowValueText(int row, const std::string& text) {
    if (row < 0 || row >= kRows) return;
    if (QLabel* readout = ValueReadout(row)) readout->setText(QString::fromStdString(text));
}

double CCompareFileOffsetsDlg::GetRowValue(int row) const {
    // 0.0 also stands for a bad row or an empty read-out, so callers cannot tell these from a real
    // zero.
    if (row < 0 || row >= kRows || !ValueReadout(row)) return 0.0;
    double v = 0.0;
    if (platform::CScan(ValueReadout(row)->text().toStdString().c_str(), "%lf", &v) != 1) return 0.0;
    return v;
}

void CCompareFileOffsetsDlg::ShowPanel() {
    // Refresh shows the read-out of each row with a data set, so the hiding below must follow it.
    Refresh();
    // The overlay's panel has no Value column and row 0 has no read-out there.
    if (m_isOverlayPanel) {
        if (QLabel* header = ValueColumnHeader()) header->hide();
        if (QLabel* readout = ValueReadout(0)) readout->hide();
    }
    show();
}
