/*
 * Lets the user edit the plot's X range, scales, grid and automatic width, and moves those values
 * between the controls and the page's LiveView, preferences and display. A showing fills the
 * controls from the page; Apply and OK run one write path that stores the flags, checks the texts
 * one after another, recomputes the ranges set to automatic, and then refreshes markers, plot and
 * labels. The grid box and the X auto scale box act on the page at once, while the spins change
 * just the text until Apply. Controls are found by the id stored in their "controlId" property.
 */
#include "graphpage/plot/graph_options_dlg.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include "data/data_set.h"
#include "data/snap_log_range.h"
#include "graph/graph.h"
#include "graphpage/graph_page_ids.h"
#include "graphpage/graph_page_window.h"
#include "graphpage/plot/plot_partners.h"
#include "graphpage/plot/live_axis.h"
#include "graphpage/plot/live_display.h"
#include "graphpage/prefs_store.h"
#include "graphpage/run_state.h"
#include "graphpage/spin_arrows.h"
#include "platform/c_locale.h"
#include "platform/dialog_units.h"
#include "shell/big_message_box.h"

using platform::CFormat;

namespace {

constexpr unsigned kErrorIcon = 0x10;

QString Text(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

CGraphOptionsDlg::CGraphOptionsDlg(GraphOptionsHost& page, const PlotParts& parts, PlotMarkers& markers)
    : QDialog(&parts.window), m_page(page), m_parts(parts), m_markers(markers) {
    setWindowTitle("Graph Options");
    setObjectName("graph_options");
    const platform::DialogUnits du;
    du.ApplyToDialog(*this, 226, 150);
    auto box = [&](int id, const char* caption, int x, int y, int w) {
        auto* b = new QCheckBox(caption, this);
        b->setProperty("controlId", id);
        du.Place(*b, x, y, w, 10);
        return b;
    };
    auto label = [&](const char* caption, int x, int y, int w) {
        auto* l = new QLabel(caption, this);
        du.Place(*l, x, y, w, 9);
        return l;
    };
    // The spin is placed right against the edit: x 84 and width 60 put it at 144. An empty step
    // leaves its arrows unconnected, as for the hidden Y and YY rows.
    auto edit = [&](int id, int spinId, int x, int y, int w, std::function<void(bool)> step) {
        auto* e = new QLineEdit(this);
        e->setProperty("controlId", id);
        du.Place(*e, x, y, w, 12);
        auto* spin = new QSpinBox(this);
        spin->setProperty("controlId", spinId);
        spin->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
        du.Place(*spin, x + w, y, 10, 12);
        if (step) ConnectSpinArrows(spin, this, std::move(step));
        return e;
    };

    m_showGrid = box(kIdShowGrid, "Show Grid Lines", 10, 8, 90);
    m_log = box(kIdLogScale, "Log Scale", 120, 8, 90);
    m_xAuto = box(kIdXAutoScale, "X-axis Auto Scale", 10, 24, 100);
    label("X-axis Minimum:", 10, 42, 70);
    m_xMin = edit(kIdXMin, kIdXMinSpin, 84, 40, 60, [this](bool up) { OnDeltaPosXMin(up); });
    label("X-axis Maximum:", 10, 60, 70);
    m_xMax = edit(kIdXMax, kIdXMaxSpin, 84, 58, 60, [this](bool up) { OnDeltaPosXMax(up); });
    label("X-axis Auto Width:", 10, 82, 72);
    m_autoWidth = edit(kIdAutoWidth, kIdAutoWidthSpin, 84, 80, 60, [this](bool up) { OnDeltaPosAutoWidth(up); });
    label("points", 158, 82, 40);

    // Built, never shown: they carry the page's Y and YY ranges.
    m_yAuto = box(kIdYAutoScale, "Y-axis Auto Scale", 10, 0, 100);
    m_yMin = edit(kIdYMin, kIdYMinSpin, 84, 0, 60, {});
    m_yMax = edit(kIdYMax, kIdYMaxSpin, 84, 0, 60, {});
    m_yyAuto = box(kIdYYAutoScale, "YY-axis Auto Scale", 10, 0, 100);
    m_yyMin = edit(kIdYYMin, kIdYYMinSpin, 84, 0, 60, {});
    m_yyMax = edit(kIdYYMax, kIdYYMaxSpin, 84, 0, 60, {});
    // Hiding keeps the widgets alive, so FillControls and ApplyGraphOptions can still pass the Y
    // and YY values through them.
    for (int id : {kIdYAutoScale, kIdYMin, kIdYMax, kIdYMinSpin, kIdYMaxSpin, kIdYYAutoScale, kIdYYMin, kIdYYMax,
                   kIdYYMinSpin, kIdYYMaxSpin})
        Control(id)->hide();
    label("(Note: The YY-axis is reserved for Absorbance A / Absorbance B values.) ", 10, 0, 200)->hide();

    auto button = [&](int id, const char* caption, int x) {
        auto* b = new QPushButton(caption, this);
        b->setProperty("controlId", id);
        // Push buttons in a QDialog are auto-default unless told otherwise, and Enter would press
        // whichever has the focus; with this off, Enter goes to OK, the default set below.
        b->setAutoDefault(false);
        du.Place(*b, x, 126, 50, 14);
        return b;
    };
    QPushButton* apply = button(kIdApply, "Apply", 10);
    QPushButton* ok = button(1, "OK", 110);
    QPushButton* cancel = button(2, "Cancel", 166);
    ok->setDefault(true);
    connect(apply, &QPushButton::clicked, this, [this] { ApplyGraphOptions(); });
    connect(ok, &QPushButton::clicked, this, [this] {
        if (!ApplyGraphOptions()) return;
        m_page.SavePrefs();
        hide();
    });
    // Hides without undoing anything: what an earlier Apply or the two immediate boxes wrote to
    // the page stays.
    connect(cancel, &QPushButton::clicked, this, [this] { hide(); });
    // Listens to clicked, not toggled, so the setChecked calls from FillControls and from the
    // page's box below do not run the handler again.
    connect(m_showGrid, &QCheckBox::clicked, this, [this] { OnBnClickedShowGridLines(); });
    // The page's box changed while this dialog stands open: this one follows.
    if (auto* pageBox = m_parts.window.ControlAs<QCheckBox>(kIdGridLines))
        connect(pageBox, &QCheckBox::toggled, m_showGrid, &QCheckBox::setChecked);
    connect(m_xAuto, &QCheckBox::clicked, this, [this] { OnBnClickedXAutoScale(); });
}

// Returns the first descendant with this id, or null. A widget without the property reads as 0, so
// 0 must not be used as an id.
QWidget* CGraphOptionsDlg::Control(int id) const {
    for (QWidget* w : findChildren<QWidget*>())
        if (w->property("controlId").toInt() == id) return w;
    return nullptr;
}

void CGraphOptionsDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FillControls();
}

// Asked again by FillControls, the auto scale box and Apply, because a run can start or stop while
// the dialog stands open.
bool CGraphOptionsDlg::XGroupLocked() const {
    return m_page.IsDeviceReaderRunning() && !IsPositionAxis(m_parts.axis.XAxisType());
}

void CGraphOptionsDlg::EnableXGroup(bool on) {
    for (int id : {kIdXMin, kIdXMax, kIdXMinSpin, kIdXMaxSpin})
        if (QWidget* w = Control(id)) w->setEnabled(on);
}

void CGraphOptionsDlg::FillControls() {
    const LiveView& v = m_parts.view;
    const bool locked = XGroupLocked();
    m_xAuto->setChecked(v.xAutoScale);
    EnableXGroup(!v.xAutoScale && !locked);
    m_yAuto->setChecked(v.yAutoScale);
    for (int id : {kIdYMin, kIdYMax, kIdYMinSpin, kIdYMaxSpin}) Control(id)->setEnabled(!v.yAutoScale);
    m_yyAuto->setChecked(v.yyAutoScale);
    for (int id : {kIdYYMin, kIdYYMax, kIdYYMinSpin, kIdYYMaxSpin}) Control(id)->setEnabled(!v.yyAutoScale);
    m_xMin->setText(Text(CFormat("%.2f", v.xMin)));
    m_xMax->setText(Text(CFormat("%.2f", v.xMax)));
    m_yMin->setText(Text(CFormat("%.2f", v.yMin)));
    m_yMax->setText(Text(CFormat("%.2f", v.yMax)));
    m_yyMin->setText(Text(CFormat("%.2f", v.yyMin)));
    m_yyMax->setText(Text(CFormat("%.2f", v.yyMax)));
    m_showGrid->setChecked(m_parts.prefs.ShowGridLines());
    m_log->setChecked(v.logScale);
    m_autoWidth->setText(Text(CFormat("%d", m_parts.prefs.WindowSamples())));
}

void CGraphOptionsDlg::OnBnClickedShowGridLines() { m_parts.axis.SetShowGridLines(m_showGrid->isChecked()); }

// Stores the flag at once but leaves the range as it is; the automatic range is worked out in
// ApplyGraphOptions.
void CGraphOptionsDlg::OnBnClickedXAutoScale() {
    const bool on = m_xAuto->isChecked();
    m_parts.view.xAutoScale = on;
    EnableXGroup(!on && !XGroupLocked());
}

// Text that does not scan counts as 0, so an up step on an empty edit gives 1.00, and 2.5 stepped
// down gives 1.50.
void CGraphOptionsDlg::StepEdit(QLineEdit* edit, bool up) {
    double value = 0.0;
    if (platform::CScan(edit->text().toStdString().c_str(), "%lf", &value) != 1) value = 0.0;
    value += up ? 1.0 : -1.0;
    edit->setText(Text(CFormat("%.2f", value)));
}

void CGraphOptionsDlg::OnDeltaPosXMin(bool up) { StepEdit(m_xMin, up); }
void CGraphOptionsDlg::OnDeltaPosXMax(bool up) { StepEdit(m_xMax, up); }

// Steps by 100 and stops at the limit ahead: 24950 goes up to 25000, 150 goes down to 100.
// Unreadable text counts as 0 and gives 100 either way.
void CGraphOptionsDlg::OnDeltaPosAutoWidth(bool up) {
    int width = platform::CParseInt(m_autoWidth->text().toStdString()).value_or(0);
    width = up ? std::min(width + 100, kMaxAutoWidth) : std::max(width - 100, kMinAutoWidth);
    m_autoWidth->setText(Text(CFormat("%d", width)));
}

bool CGraphOptionsDlg::Fail(const std::string& text) {
    BigMessageBox("Error", text, kErrorIcon, this, 0);
    return false;
}

bool CGraphOptionsDlg::ApplyGraphOptions() {
    LiveView& v = m_parts.view;
    v.yAutoScale = m_yAuto->isChecked();
    v.yyAutoScale = m_yyAuto->isChecked();
    v.xAutoScale = m_xAuto->isChecked();
    m_parts.axis.SetShowGridLines(m_showGrid->isChecked());
    v.logScale = m_log->isChecked();

    // Scans straight into the view's field, so a value counts as stored before the next text is
    // looked at.
    auto number = [](QLineEdit* edit, double& out) {
        return platform::CScan(edit->text().toStdString().c_str(), "%lf", &out) == 1;
    };
    // Both limits are valid widths: 100 and 25000 pass, 99 and 25001 are refused before the
    // preferences or the display see them.
    const std::optional<int> typedWidth = platform::CParseInt(m_autoWidth->text().toStdString());
    if (!typedWidth) return Fail("Invalid X-axis Auto Width.");
    const int width = *typedWidth;
    if (width > kMaxAutoWidth) return Fail(CFormat("X-axis Auto Width must be less than or equal to %d", kMaxAutoWidth));
    if (width < kMinAutoWidth)
        return Fail(CFormat("X-axis Auto Width must be greater than or equal to %d", kMinAutoWidth));
    m_parts.prefs.SetWindowSamples(width);
    m_parts.display.SetWindowSamples(width);

    // On automatic or while locked the X texts are not read, so whatever they hold cannot fail the
    // Apply. The Y and YY texts are read even on automatic.
    if (!v.xAutoScale && !XGroupLocked()) {
        if (!number(m_xMin, v.xMin)) return Fail("Invalid x-axis minimum value.");
        if (!number(m_xMax, v.xMax)) return Fail("Invalid x-axis maximum value.");
    }
    if (!number(m_yMin, v.yMin)) return Fail("Invalid y-axis minimum value.");
    if (!number(m_yMax, v.yMax)) return Fail("Invalid y-axis maximum value.");
    if (!number(m_yyMin, v.yyMin)) return Fail("Invalid yy-axis minimum value.");
    if (!number(m_yyMax, v.yyMax)) return Fail("Invalid yy-axis maximum value.");

    const DataSet* file = m_parts.run.DataFile(0);
    const bool compare = m_page.IsCompareMode();
    // Without a file or a comparison there is no stored data to fit, and the X range stays as it
    // is. On a sample axis the range runs from the offset over the sample count: offset 50 with
    // 1000 samples gives 50 to 1050.
    if (v.xAutoScale && (file || compare)) {
        if (file && IsPositionAxis(m_parts.axis.XAxisType())) {
            file->GetPositionRange(v.xMin, v.xMax);
        } else if (file) {
            v.xMin = file->GetXOffset();
            v.xMax = file->GetSampleCount() + file->GetXOffset();
        } else {
            m_parts.display.ComputeCompareXRange();
        }
        m_xMin->setText(Text(CFormat("%.2f", v.xMin)));
        m_xMax->setText(Text(CFormat("%.2f", v.xMax)));
    }
    if (v.yAutoScale) {
        if (file || compare) m_parts.display.AutoScaleY();
    } else if (v.logScale) {
        SnapLogRange(v.yMin, v.yMax);
    }
    if (v.yyAutoScale) {
        if (file || compare) m_parts.display.AutoScaleYY();
    } else if (v.logScale) {
        SnapLogRange(v.yyMin, v.yyMax);
    }

    // Runs once the ranges are final and before the redraw, so the plot is drawn with the marker
    // already adjusted.
    m_markers.KeepActiveMarkerInView(true);
    if (file) m_parts.display.RedrawGraph();
    else m_parts.display.RedrawGraph();
    m_page.RequestAxisLabelUpdate();
    m_page.UpdateAutoScaleControls();
    m_page.UpdateAxisRangeCaptions(true);
    m_parts.graph.RedrawAll();
    return true;
}
