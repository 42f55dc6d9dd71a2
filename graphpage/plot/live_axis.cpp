/*
 * Couples the window-size edits and the two axis radios to the X range of the plot, in both
 * directions. A radio click ends in ApplyXAxisWindow, which reads the edit of the checked radio,
 * sets xMax to xMin plus that width, pulls the marker inside, redraws and saves the prefs. In the
 * other direction, SetScanXRange sets the range and has the width written into its edit. The axis
 * kind sits in m_xAxisType; SelectLiveXAxisType derives it from the live samples until a radio
 * click sets m_xAxisChosen.
 */
#include "graphpage/plot/live_axis.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <algorithm>
#include <cmath>

#include "data/data_set.h"
#include "graph/graph.h"
#include "graphpage/graph_page_ids.h"
#include "graphpage/plot/axis_labels.h"
#include "graphpage/graph_page_window.h"
#include "graphpage/plot/live_display.h"
#include "graphpage/prefs_store.h"
#include "graphpage/run_state.h"
#include "platform/c_locale.h"
#include "shell/log_key_press.h"
#include "shell/time_texts.h"
#include "shell/units.h"

LiveAxis::LiveAxis(Parts parts) : m_p(std::move(parts)) {
    ConnectAxisControls();
    ConnectEditControls();
    // The kept live texts win over the edits, so prefs asking while the edits show another width
    // still get the live window.
    m_p.prefs.SetWindowTextSource([this] {
        return m_liveWindowTexts ? *m_liveWindowTexts : std::make_pair(EditText(kIdWindowMm), EditText(kIdWindowCount));
    });
}

// Only the first call stores; a repeat before RestoreLiveWindow must not replace the live texts
// with whatever the edits show by then.
void LiveAxis::KeepLiveWindow() {
    if (!m_liveWindowTexts) m_liveWindowTexts = std::make_pair(EditText(kIdWindowMm), EditText(kIdWindowCount));
}

void LiveAxis::ShowNoWindowMm() {
    IgnoreWindowEdits();
    SetEditText(kIdWindowMm, std::string());
}

// Puts back the texts only, not the X range. Dropping the kept pair at the end lets the next
// KeepLiveWindow capture afresh.
void LiveAxis::RestoreLiveWindow() {
    if (!m_liveWindowTexts) return;
    IgnoreWindowEdits();
    SetEditText(kIdWindowMm, m_liveWindowTexts->first);
    SetEditText(kIdWindowCount, m_liveWindowTexts->second);
    m_liveWindowTexts.reset();
}

// Qt emits clicked for user clicks but not for setChecked, so SelectWindowRadio and
// SetShowGridLines can set the buttons without running these handlers.
void LiveAxis::ConnectAxisControls() {
    if (auto* radio = m_p.window.ControlAs<QRadioButton>(kIdRadioPosition))
        QObject::connect(radio, &QRadioButton::clicked, &m_p.window, [this] { OnBnClickedWindowRadio(0); });
    if (auto* radio = m_p.window.ControlAs<QRadioButton>(kIdRadioNumber))
        QObject::connect(radio, &QRadioButton::clicked, &m_p.window, [this] { OnBnClickedWindowRadio(1); });
    if (auto* grid = m_p.window.ControlAs<QCheckBox>(kIdGridLines))
        QObject::connect(grid, &QCheckBox::clicked, &m_p.window, [this] { OnBnClickedShowGridLines(); });
    if (auto* marks = m_p.window.ControlAs<QCheckBox>(kIdShowEventMarks))
        QObject::connect(marks, &QCheckBox::clicked, &m_p.window, [this] { OnBnClickedShowEventMarks(); });
}

// Without a text from WindowMmText the edit keeps what it shows.
void LiveAxis::ShowWindowSizeMm(double width) {
    const std::optional<Em1Settings> params = TimeParams();
    if (const std::optional<std::string> text = axis_labels::WindowMmText(width, params ? &*params : nullptr))
        SetEditText(kIdWindowMm, *text);
}

namespace {

// Stored time-based rows carry their own times: the seconds that the first
// `samples` rows of the opened file (else of the longest compared one) span,
// from the first row's time. None without such a file.
std::optional<double> StoredRowsSeconds(const RunState& run, double samples) {
    std::optional<double> longest;
    auto span = [&](const DataSet* file) {
        if (!file || !file->IsTimeBased() || file->GetNodeCount() == 0) return;
        const double wanted = std::trunc(samples);
        // Clamps before the cast to int: with 100 rows, 10.7 samples end at row 9 and 250 at row
        // 99. Anything below 1, and NaN, ends at row 0, a span of zero seconds.
        const int last = !(wanted >= 1) ? 0 : wanted >= file->GetNodeCount() ? file->GetNodeCount() - 1 : int(wanted) - 1;
        const NodeRef first = file->GetNodeAt(0), end = file->GetNodeAt(last);
        if (first && end) longest = std::max(longest.value_or(0.0), (*end).sample[kSlotTime] - (*first).sample[kSlotTime]);
    };
    // An opened file decides alone: if it is not time-based or has no rows the result is none, and
    // the compared files are not asked.
    if (const DataSet* opened = run.DataFile(0)) {
        span(opened);
    } else {
        for (int slot = 1; slot < RunState::kDataFileSlots; ++slot) span(run.DataFile(slot));
    }
    return longest;
}

}  // namespace

void LiveAxis::ShowWindowSizeCount(double samples) {
    const std::optional<Em1Settings> params = TimeParams();
    if (params) m_ignoreWindowCountChange = true;
    if (const std::optional<double> seconds = params ? StoredRowsSeconds(m_p.run, samples) : std::nullopt) {
        // Whole seconds, cut rather than rounded: 3725.9 passes 3725. The bound keeps the cast
        // within int; a larger span or NaN passes 0.
        SetEditText(kIdWindowCount,
                    FormatHoursMinutes(std::fabs(*seconds) < 2147483647.0 ? int(std::trunc(*seconds)) : 0));
        return;
    }
    SetEditText(kIdWindowCount, axis_labels::WindowCountText(samples, params ? &*params : nullptr));
}

// Control states, axis kind and captions follow the radio even when the width cannot be used; the
// early returns then skip the range, the markers, the redraw and the save.
void LiveAxis::ApplyXAxisWindow(bool updateMarker) {
    m_p.prefs.SetWindowSamples(LiveDisplay::kRingSize);
    m_p.display.SetWindowSamples(m_p.prefs.WindowSamples());
    auto enable = [&](int id, bool on) {
        if (QWidget* w = m_p.window.Control(id)) w->setEnabled(on);
    };
    auto* radio = m_p.window.ControlAs<QRadioButton>(kIdRadioPosition);
    const bool byPosition = radio && radio->isChecked();
    auto* edit = m_p.window.ControlAs<QLineEdit>(byPosition ? kIdWindowMm : kIdWindowCount);
    const std::string text = edit ? edit->text().toStdString() : std::string();
    enable(kIdWindowMm, byPosition);
    enable(kIdWindowMmSpin, byPosition);
    enable(kIdWindowCount, !byPosition);
    enable(kIdWindowCountSpin, !byPosition);
    SetXAxisType(XAxisKindOf(byPosition));

    const bool timeBased = m_p.run.TimeBased();
    const std::optional<Em1Settings> params = timeBased ? m_p.run.RunParameters() : std::nullopt;
    auto* caption = m_p.window.ControlAs<QLabel>(kIdAxisCaption);
    auto* timeCaption = m_p.window.ControlAs<QLabel>(kIdTimeCaption);
    double width = 0.0;
    // The captions name the axis in use whatever the width edit holds: an
    // empty or unreadable width leaves the range, never a stale caption.
    if (!timeBased) {
        if (caption) caption->setText("POSITION");
        if (timeCaption) timeCaption->hide();
        if (platform::CScan(text.c_str(), "%lf", &width) != 1) return;
    } else {
        if (timeCaption) timeCaption->show();
        // A volume needs the run's speed and flow rate to become a distance. Without parameters
        // the time captions are shown and the edit is read as a plain number.
        if (byPosition && params) {
            if (caption) caption->setText("VOLUME");
            if (timeCaption) timeCaption->setText("Volume (ml)");
            double volume = 0.0;
            if (platform::CScan(text.c_str(), "%lf", &volume) != 1 || !(volume > 0)) return;
            width = VolumeToDistance(volume, params->speed, params->flow_rate);
        } else {
            if (caption) caption->setText("TIME");
            if (timeCaption) timeCaption->setText("Time (HH:MM)");
            if (!byPosition && params && text.find(':') != std::string::npos) {
                // Its rows from the first to the last: the axis ends on the last row.
                const DataSet* file = m_p.run.DataFile(0) ? m_p.run.DataFile(0) : m_p.run.FirstCompared();
                // With a file, its row count sets the width instead of the typed time: 601 rows
                // give 600. A single row gives 1, as 0 would be rejected below; an empty file does
                // give 0 and leaves the range.
                if (file) width = file->GetNodeCount() > 1 ? file->GetNodeCount() - 1 : file->GetNodeCount();
                else width = ::HoursMinutesToSamples(text, params->samples_per_sec);
            } else if (platform::CScan(text.c_str(), "%lf", &width) != 1) {
                return;
            }
        }
    }
    // A zero, negative or unreadable width leaves the range as it is.
    if (!(width > 0) || !std::isfinite(width)) return;
    m_p.view.xMax = m_p.view.xMin + width;
    m_p.view.xAutoScale = false;
    if (m_markers) {
        if (const std::optional<double> x = m_markers->MainMarkerX()) {
            if (m_p.view.xMin > *x) m_markers->SetActiveMarkerX(m_p.view.xMin);
            if (*x > m_p.view.xMax) {
                // On the samples axis the second call overrides this one: with a window of 0 to
                // 600 and the marker at 900, it lands on 599, on a position axis on 600.
                m_markers->SetActiveMarkerX(m_p.view.xMax);
                if (!IsPositionAxis(m_xAxisType)) m_markers->SetActiveMarkerX(m_p.view.xMax - 1);
            }
        }
        m_markers->UpdateVisibleWindow(updateMarker, true);
    }
    m_p.display.RedrawGraph();
    m_p.graphHost.RequestAxisLabelUpdate();
    m_p.graphHost.UpdateAutoScaleControls();
    m_p.graphHost.UpdateAxisRangeCaptions(true);
    m_p.prefs.Save(m_p.view);
    m_p.graph.RedrawAll();
}

// Can switch either way as samples arrive. With 3 recorded the samples axis is due; with 10
// recorded and 2 not advanced, position; with 10 and 5 not advanced, samples again.
void LiveAxis::SelectLiveXAxisType() {
    if (m_p.run.DataFile(0) || m_p.liveRun.IsScanStarted() || m_xAxisChosen) return;
    const bool timeDue = m_p.liveRun.RecordedCount() < 4 || m_p.liveRun.NotAdvancedCount() > 4;
    const XAxisKind due = XAxisKindOf(!timeDue);
    if (m_xAxisType != due) {
        SetXAxisType(due);
        m_p.display.RedrawGraph();
    }
}

void LiveAxis::OnBnClickedWindowRadio(int radio) {
    // A FOCUS zoom holds the X range still: the new window replaces it.
    m_p.graphHost.EndFocusZoom();
    // Must precede ApplyXAxisWindow, which adds the width to xMin: a width of 200 then shows 0 to
    // 200.
    m_p.view.xMin = 0.0;
    // The user chose the axis: it is no longer chosen by the samples.
    m_xAxisChosen = true;
    m_windowRadio = radio;
    const XAxisKind kind = XAxisKindOf(radio == 0);
    // Converts while m_xAxisType still holds the old kind; ApplyXAxisWindow overwrites it.
    if (m_markers && kind != m_xAxisType) m_markers->ConvertMarkersToAxis(kind);
    ApplyXAxisWindow(false);
    // Repeated here because ApplyXAxisWindow returns before its own marker update when the width
    // is unreadable.
    if (m_markers) m_markers->UpdateVisibleWindow(true, true);
    m_p.display.RedrawGraph();
}

// Does not save; the click handler does that itself.
void LiveAxis::SetShowGridLines(bool on) {
    m_p.prefs.SetShowGridLines(on);
    if (auto* box = m_p.window.ControlAs<QCheckBox>(kIdGridLines)) box->setChecked(on);
    m_p.graph.SetShowGrid(on);
    m_p.graph.RedrawAll();
}

void LiveAxis::OnBnClickedShowGridLines() {
    // Toggles the stored preference rather than reading the box, which is then set to match.
    SetShowGridLines(!m_p.prefs.ShowGridLines());
    m_p.prefs.Save(m_p.view);
}

void LiveAxis::OnBnClickedShowEventMarks() {
    auto* box = m_p.window.ControlAs<QCheckBox>(kIdShowEventMarks);
    // A missing box counts as checked, so the marks are shown.
    if (box && !box->isChecked()) {
        LogKeyPress(m_p.startDir, "Un-clicked Show Event Marks checkbox.");
        m_p.view.hideEventMarks = true;
    } else {
        LogKeyPress(m_p.startDir, "Clicked on Show Event Marks radio button.");
        m_p.view.hideEventMarks = false;
    }
    m_p.prefs.Save(m_p.view);
    m_p.graphHost.UpdateAxisRangeCaptions(true);
    m_p.graphHost.RefillDisplayRings();
    m_p.display.RedrawGraph();
}

void LiveAxis::ShowEventMarks() { m_p.display.RedrawGraph(); }

// Stores the kind only; redrawing and captions are left to the callers.
void LiveAxis::SetXAxisType(XAxisKind kind) {
    m_xAxisType = kind;
}

// Also hands the choice back to SelectLiveXAxisType, which does nothing while m_xAxisChosen is
// set.
void LiveAxis::ResetToTimeAxis() {
    SetXAxisType(XAxisKind::kSamples);
    m_xAxisChosen = false;
}

void LiveAxis::SetScanXRange(double xMin, double xMax) {
    // A run without a scan distance keeps the window it has: a range of no
    // width never reaches the plot.
    if (!std::isfinite(xMin) || !std::isfinite(xMax) || !(xMax > xMin)) return;
    m_p.view.xMin = xMin;
    m_p.view.xMax = xMax;
    m_p.view.xAutoScale = false;
    m_p.graph.SetXRange(xMin, xMax);
    // Raised before the edit is rewritten, since the range is already set here and the new text
    // only reports it.
    m_ignoreWindowEditChange = true;
    ShowWindowSizeMm(xMax - xMin);
}

// Reads the count edit whichever radio is checked; empty without the control.
std::string LiveAxis::GetWindowSizeText() const {
    const auto* edit = m_p.window.ControlAs<QLineEdit>(kIdWindowCount);
    return edit ? edit->text().toStdString() : std::string();
}

// The button is checked first because ApplyXAxisWindow reads the radio, not m_windowRadio. Unlike
// a click, this keeps xMin and leaves m_xAxisChosen alone.
void LiveAxis::SelectWindowRadio(int radio) {
    m_windowRadio = radio;
    if (auto* button = m_p.window.ControlAs<QRadioButton>(radio == 0 ? kIdRadioPosition : kIdRadioNumber))
        button->setChecked(true);
    ApplyXAxisWindow(true);
}

// Unlike ResetToTimeAxis, this leaves m_xAxisChosen as it is, so an axis picked by the user still
// blocks the automatic choice.
void LiveAxis::ResetLiveAxis() {
    SetXAxisType(XAxisKind::kSamples);
    m_p.view.xAutoScale = true;
    m_p.view.zoomSaved = false;
    m_p.display.RedrawGraph();
}
