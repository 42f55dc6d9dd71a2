// The X window's edits, spins and unit captions of the live axis.
// The sample record (a member named "slots") before any Qt header.
#include "graphpage/run_controls.h"
#include "graphpage/plot/live_axis.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <algorithm>
#include <cmath>

#include "graphpage/plot/axis_labels.h"
#include "graphpage/graph_page_ids.h"
#include "graphpage/graph_page_window.h"
#include "graphpage/plot/live_display.h"
#include "graphpage/prefs_store.h"
#include "graphpage/run_state.h"
#include "graphpage/spin_arrows.h"
#include "graphpage/typed_apply.h"
#include "platform/c_locale.h"
#include "platform/file_system.h"
#include "shell/log_key_press.h"
#include "shell/prefs_file.h"
#include "shell/time_texts.h"
#include "shell/units.h"

namespace {

// ShowXRangeControls shows this whole set at once, so a further control of the paused X range has
// to be listed here to appear with it.
constexpr int kXRangeIds[] = {kIdXMin,        kIdXMax,        kIdXMinSpin,  kIdXMaxSpin,
                              kIdXMinCaption, kIdXMaxCaption, kIdResetXAxis};
// The most samples the display rings hold.
constexpr int kMaxWindowSamples = 25000;

// Drops the fraction towards zero: 75.9 gives 75, -2.9 gives -2. A value outside the int range, or
// a NaN, fails the comparison and gives 0, because casting it to int would be undefined.
int Whole(double v) { return std::fabs(v) < 2147483647.0 ? static_cast<int>(std::trunc(v)) : 0; }

}  // namespace

// The lambdas keep a bare this pointer, so the LiveAxis has to live as long as these controls can
// still signal.
void LiveAxis::ConnectEditControls() {
    // Typed text only: what the program writes into an edit is never applied back.
    const std::pair<int, void (LiveAxis::*)()> edits[] = {{kIdWindowMm, &LiveAxis::OnEnChangeWindow1},
                                                          {kIdWindowCount, &LiveAxis::OnEnChangeWindow2},
                                                          {kIdXMin, &LiveAxis::OnEnChangeXMin},
                                                          {kIdXMax, &LiveAxis::OnEnChangeXMax}};
    // The init-capture copies the member pointer: C++17 cannot capture a structured binding by its
    // plain name, and the table itself is gone once this method returns.
    for (const auto& [id, handler] : edits)
        ConnectTypedApply(m_p.window.ControlAs<QLineEdit>(id), [this, handler = handler] { (this->*handler)(); });
    const std::pair<int, void (LiveAxis::*)(bool)> spins[] = {{kIdWindowMmSpin, &LiveAxis::OnDeltaPosWindow1},
                                                              {kIdWindowCountSpin, &LiveAxis::OnDeltaPosWindow2},
                                                              {kIdXMinSpin, &LiveAxis::OnDeltaPosXMin},
                                                              {kIdXMaxSpin, &LiveAxis::OnDeltaPosXMax}};
    for (const auto& [id, handler] : spins)
        ConnectSpinArrows(m_p.window.ControlAs<QSpinBox>(id), &m_p.window,
                          [this, handler = handler](bool up) { (this->*handler)(up); });
    // The window is the context object, so Qt drops the connection when the window is destroyed.
    if (auto* reset = m_p.window.ControlAs<QPushButton>(kIdResetXAxis))
        QObject::connect(reset, &QPushButton::clicked, &m_p.window, [this] { OnBnClickedResetXAxis(); });
}

// Empty for a run by position, and also for a time-based run without parameters. Callers then read
// the edits as mm and sample numbers rather than ml and HH:MM.
std::optional<Em1Settings> LiveAxis::TimeParams() const {
    return m_p.run.TimeBased() ? m_p.run.RunParameters() : std::nullopt;
}

// On the position axis x is a distance; with time-based parameters it is turned into the volume
// pumped over that distance. Without them the line falls back to the text of the current axis
// type.
std::string LiveAxis::MarkerListLine(double x) const {
    if (IsPositionAxis(m_xAxisType))
        if (const std::optional<Em1Settings> params = TimeParams())
            return platform::CFormat("Marker at X = %.3f ml", DistanceToVolume(x, params->speed, params->flow_rate));
    return platform::CFormat(AxisTraits(m_xAxisType).markerListLine, x);
}

// A missing control reads as empty text, so callers need no null check of their own.
std::string LiveAxis::EditText(int id) const {
    const auto* edit = m_p.window.ControlAs<QLineEdit>(id);
    return edit ? edit->text().toStdString() : std::string();
}

void LiveAxis::SetEditText(int id, const std::string& text) {
    if (auto* edit = m_p.window.ControlAs<QLineEdit>(id)) edit->setText(QString::fromStdString(text));
}

LiveAxis::XWindow LiveAxis::VisibleXRange() const { return {m_p.view.xMin, m_p.view.xMax}; }

bool LiveAxis::SetVisibleXRange(double min, double max) {
    // A zero-width or reversed window never reaches the plot.
    if (!std::isfinite(min) || !std::isfinite(max) || !(min < max)) return false;
    m_p.view.xMin = min;
    m_p.view.xMax = max;
    // With automatic scale off, PlotLiveByPosition asks for the whole recorded run instead of the
    // newest window samples, so a window set far back still finds its rows.
    m_p.view.xAutoScale = false;
    m_p.display.RedrawGraph();
    m_p.graphHost.RequestAxisLabelUpdate();
    return true;
}

// The edit is written first because ApplyXAxisWindow takes the window from the edits. The sample
// range is saved as a whole number: 1500.7 is kept as 1500.
void LiveAxis::ApplyXAxisRange(bool byPosition, double range) {
    if (byPosition) {
        ShowWindowSizeMm(range);
        PrefsFile prefs(m_p.startDir);
        prefs.SetDouble(prefs_keys::kXAxisPosRange, range);
    } else {
        ShowWindowSizeCount(range);
        m_p.prefs.Loader().SaveSampleRange(Whole(range));
    }
    ApplyXAxisWindow(true);
}

// The opened file comes first, then the first compared one, and a live run last. The sampling rate
// matters for the live run alone, since a file formats its own times.
std::string LiveAxis::FormatSampleTime(int sampleIndex, double samplesPerSecond) const {
    const DataSet* file = m_p.run.DataFile(0) ? m_p.run.DataFile(0) : m_p.run.FirstCompared();
    if (file) return file->FormatSampleTime(sampleIndex);
    return axis_labels::FormatLiveSampleTime(sampleIndex, samplesPerSecond);
}

// The arrow steps the number as shown, which is ml on a time-based run. The stepped value is then
// converted, because ShowWindowSizeMm takes a width in mm.
void LiveAxis::OnDeltaPosWindow1(bool up) {
    double x = axis_labels::WindowMmSpinValue(EditText(kIdWindowMm), up);
    if (const std::optional<Em1Settings> params = TimeParams()) x = VolumeToDistance(x, params->speed, params->flow_rate);
    // IgnoringWindowEdits needs both flags, so this marks the mm text as the program's without
    // touching the state of the count edit.
    m_ignoreWindowEditChange = true;
    ShowWindowSizeMm(x);
    ApplyXAxisWindow(false);
}

void LiveAxis::OnDeltaPosWindow2(bool up) {
    const std::optional<Em1Settings> params = TimeParams();
    // The parameters tell the helper whether the text is HH:MM or a plain number. The pointer
    // refers to the local above and is good for this call alone.
    const std::optional<int> samples =
        axis_labels::WindowCountSpinValue(EditText(kIdWindowCount), up, params ? &*params : nullptr);
    if (!samples) return;
    m_ignoreWindowCountChange = true;
    ShowWindowSizeCount(*samples);
    ApplyXAxisWindow(false);
}

// Sets a window of the typed width around the main marker, then brings the count edit into line
// with it. Text that is no number changes nothing.
void LiveAxis::OnEnChangeWindow1() {
    // Only typed text reaches here: a flag left by a program write is stale.
    m_ignoreWindowEditChange = false;
    std::optional<double> width = axis_labels::ReadDouble(EditText(kIdWindowMm));
    if (!width) return;
    if (const std::optional<Em1Settings> params = TimeParams(); params && *width > 0)
        width = VolumeToDistance(*width, params->speed, params->flow_rate);
    // A zero or negative window leaves the range as it is.
    if (!(*width > 0) || !std::isfinite(*width)) return;
    // Without markers the window is centred on 0. A width of 10 gives -5 to 5, and with the marker
    // at 40 it gives 35 to 45.
    const double x = m_markers ? m_markers->MainMarkerX().value_or(0.0) : 0.0;
    m_p.view.xMin = x - *width / 2;
    m_p.view.xMax = x + *width / 2;
    ApplyXAxisWindow(true);
    const bool live = !m_p.run.DataFile(0) && !m_p.run.FirstCompared();
    // Counted after ApplyXAxisWindow, since the count reads the range from the view. A live
    // session on the time axis keeps its count edit: that text is the width of its running plot,
    // and writing the count of an mm window there would change it.
    if (const std::optional<int> count = CountSamplesInWindow();
        count && (!live || !m_p.run.HasSession() || IsPositionAxis(m_xAxisType))) {
        m_ignoreWindowCountChange = true;
        ShowWindowSizeCount(*count);
    }
}

// The counterpart of OnEnChangeWindow1 for a width in samples, typed as HH:MM on a time-based run.
// The mm edit follows when the window's positions are known.
void LiveAxis::OnEnChangeWindow2() {
    m_ignoreWindowCountChange = false;
    const std::string text = EditText(kIdWindowCount);
    double count = 0.0;
    if (const std::optional<Em1Settings> params = TimeParams()) {
        count = ::HoursMinutesToSamples(text, params->samples_per_sec);
    } else if (const std::optional<double> typed = axis_labels::ReadDouble(text)) {
        count = *typed;
    }
    // Unreadable text leaves the count at 0 and ends here too; the negated test also catches a
    // NaN.
    if (!(count >= 1)) return;
    const double x = m_markers ? m_markers->MainMarkerX().value_or(0.0) : 0.0;
    // The centre is rounded to a whole sample. A marker at 100.4 and a count of 50 give 75 to 125;
    // an odd count puts both ends on half samples.
    const double b = std::trunc(x + 0.5);
    m_p.view.xMin = b - count / 2;
    m_p.view.xMax = b + count / 2;
    ApplyXAxisWindow(true);
    if (const std::optional<double> mm = WidthOfSampleWindow()) {
        m_ignoreWindowEditChange = true;
        ShowWindowSizeMm(*mm);
        // The window of an opened or compared file is not saved over the live page's own.
        if (!m_p.run.DataFile(0) && !m_p.run.FirstCompared())
            m_p.prefs.Loader().SaveSampleRange(Whole(m_p.view.xMax - m_p.view.xMin));
    }
    // A paused display looks at the newest samples instead of the marker. With 500 samples a count
    // of 200 gives 300 to 500; a count of 800 gives 0 to 800.
    if (m_p.view.paused) {
        m_p.view.xMax = std::max(static_cast<double>(m_p.display.SampleCount()), count);
        m_p.view.xMin = m_p.view.xMax - count;
        ShowXRangeControls();
    }
}

LiveAxis::WindowPositions LiveAxis::PositionsForWindow() const {
    WindowPositions p;
    // A shown file counts its own samples; the parked live run is not shown.
    if (const DataSet* file = m_p.run.DataFile(0) ? m_p.run.DataFile(0) : m_p.run.FirstCompared()) {
        // Points into the data set, which stays the owner, so the result must not be kept beyond
        // the file. The run list below is held by value, and callers walk it while the run goes
        // on.
        p.file = &file->Nodes();
        return p;
    }
    p.run = m_p.liveRun.CopyRunList();
    return p;
}

// Both ends have to be covered by data. For positions 1 to 5 in steps of 1, the window 2 to 4
// counts 3 samples, while 0 to 4 gives nullopt because no sample lies at or before 0. The whole
// list is scanned, so the positions need not be in order.
std::optional<int> LiveAxis::CountSamplesInWindow() const {
    int count = 0;
    bool left = false, right = false;
    const WindowPositions samples = PositionsForWindow();
    for (size_t i = 0; i < samples.Size(); ++i) {
        const double x = samples.At(i, kSlotPosition);
        left = left || x <= m_p.view.xMin;
        right = right || x >= m_p.view.xMax;
        if (x >= m_p.view.xMin && x <= m_p.view.xMax) ++count;
    }
    if (!left || !right) return std::nullopt;
    return count;
}

// Here xMin and xMax are sample numbers and serve as row indexes, so this belongs to a window set
// in samples.
std::optional<double> LiveAxis::WidthOfSampleWindow() const {
    const WindowPositions samples = PositionsForWindow();
    const double first = std::trunc(m_p.view.xMin), last = std::trunc(m_p.view.xMax);
    // Both rows must exist. With 100 rows the last usable end is 99.9, which reads row 99. An end
    // of -0.5 truncates to row 0. An empty list fails this test before a row is read.
    if (first < 0 || last >= static_cast<double>(samples.Size()) || last < first) return std::nullopt;
    // The smaller position at the left end and the larger at the right end,
    // unless the run has event-mark data.
    const bool marks = m_p.run.HasEventMarkerData();
    const size_t a = static_cast<size_t>(first), b = static_cast<size_t>(last);
    const double left = marks ? samples.At(a, kSlotPosition)
                              : std::min(samples.At(a, kSlotPosition), samples.At(a, kSlotPosition2));
    const double right = marks ? samples.At(b, kSlotPosition)
                               : std::max(samples.At(b, kSlotPosition), samples.At(b, kSlotPosition2));
    return right - left;
}

// Callers check and store the new range first; the count edit, the captions and the plot are then
// all derived from it.
void LiveAxis::AfterXRangeEdit() {
    m_ignoreWindowCountChange = true;
    ShowWindowSizeCount(m_p.view.xMax - m_p.view.xMin);
    m_p.graphHost.UpdateAxisRangeCaptions(true);
    m_p.display.RedrawGraph();
}

// The typed text is left as it is, unlike in the spin handlers: setText would move the cursor
// while the user is typing.
void LiveAxis::OnEnChangeXMin() {
    const std::optional<double> v = axis_labels::ReadDouble(EditText(kIdXMin));
    // A minimum at or above the maximum would leave the plot no width.
    if (!v || !(*v < m_p.view.xMax)) return;
    m_p.view.xMin = *v;
    AfterXRangeEdit();
}

// With a window of 100 to 500, a typed 80 is refused and the old maximum stays in force; 800 is
// taken.
void LiveAxis::OnEnChangeXMax() {
    const std::optional<double> v = axis_labels::ReadDouble(EditText(kIdXMax));
    if (!v || !(*v > m_p.view.xMin)) return;
    m_p.view.xMax = *v;
    AfterXRangeEdit();
}

void LiveAxis::OnDeltaPosXMin(bool up) {
    const std::optional<int> v = axis_labels::XSpinValue(EditText(kIdXMin), m_p.view.xMin, m_p.view.xMax, up);
    // Tested against the other end again, so a step cannot close the window: below a maximum of
    // 10, a 9 is taken and a 10 is not.
    if (!v || !(*v < m_p.view.xMax)) return;
    m_p.view.xMin = *v;
    SetEditText(kIdXMin, platform::CFormat("%d", *v));
    AfterXRangeEdit();
}

void LiveAxis::OnDeltaPosXMax(bool up) {
    const std::optional<int> v = axis_labels::XSpinValue(EditText(kIdXMax), m_p.view.xMin, m_p.view.xMax, up);
    if (!v || !(*v > m_p.view.xMin)) return;
    m_p.view.xMax = *v;
    SetEditText(kIdXMax, platform::CFormat("%d", *v));
    AfterXRangeEdit();
}

// Goes back to the start of the run, not to its newest part: 8000 samples give 0 to 8000, 40000
// give 0 to 25000.
void LiveAxis::OnBnClickedResetXAxis() {
    LogKeyPress(m_p.startDir, "Bottom RESET button clicked on GRAPH page.\n");
    m_p.view.xMin = 0;
    // Without samples the window keeps one sample's width.
    m_p.view.xMax = std::max(1, std::min(m_p.display.SampleCount(), kMaxWindowSamples));
    SetEditText(kIdXMin, platform::CFormat("%d", Whole(m_p.view.xMin)));
    SetEditText(kIdXMax, platform::CFormat("%d", Whole(m_p.view.xMax)));
    AfterXRangeEdit();
}

// The edits show whole numbers while the view keeps its fraction: a minimum of 75.5 appears as 75.
void LiveAxis::ShowXRangeControls() {
    for (int id : kXRangeIds)
        if (QWidget* w = m_p.window.Control(id)) w->show();
    SetEditText(kIdXMin, platform::CFormat("%d", Whole(m_p.view.xMin)));
    SetEditText(kIdXMax, platform::CFormat("%d", Whole(m_p.view.xMax)));
    m_p.window.update();
}

// Depends on the axis type, so the axis has to be chosen before this call. Window texts come from
// stored files where there are some, and otherwise from the run parameters.
void LiveAxis::ShowTimeBasedUnits() {
    auto label = [&](int id) { return m_p.window.ControlAs<QLabel>(id); };
    if (auto* l = label(kIdWindowCountUnit)) l->setText("HH:MM");
    if (auto* l = label(kIdWindowMmUnit)) l->setText("ml");
    RunControls::Of(m_p.window).Show(RunControl::kUpperLimit, false);
    if (auto* l = label(kIdTimeCaption)) l->show();
    const std::optional<Em1Settings> params = m_p.run.RunParameters();
    // A stored run's window is the volume it holds, not the volume its run
    // time would give: the ml view it opens in, and goes back to, is that.
    std::optional<double> storedVolume;
    if (const DataSet* opened = m_p.run.DataFile(0)) {
        if (const NodeRef last = opened->GetLastNode()) storedVolume = last->sample[kSlotVolume];
    } else if (m_p.run.FirstCompared()) {
        // Slot 0 belongs to the opened file, so compared files start at 1. The largest volume
        // wins: files ending at 12.5 and 20 ml give 20. A file without rows has no last node and
        // is passed over.
        for (int slot = 1; slot < RunState::kDataFileSlots; ++slot) {
            const DataSet* file = m_p.run.DataFile(slot);
            if (const NodeRef last = file ? file->GetLastNode() : nullptr)
                storedVolume = std::max(storedVolume.value_or(0.0), last->sample[kSlotVolume]);
        }
    }
    // Stored files: the time their rows span, from their own first and
    // last times, on either axis (the count edit shows it beside the ml).
    int storedRows = 0;
    if (const DataSet* opened = m_p.run.DataFile(0)) {
        storedRows = opened->GetNodeCount();
    } else {
        for (int slot = 1; slot < RunState::kDataFileSlots; ++slot)
            if (const DataSet* file = m_p.run.DataFile(slot)) storedRows = std::max(storedRows, file->GetNodeCount());
    }
    if (IsPositionAxis(m_xAxisType)) {
        if (auto* l = label(kIdAxisCaption)) l->setText("VOLUME");
        if (auto* l = label(kIdTimeCaption)) l->setText("Volume (ml)");
        if (storedRows > 0) ShowWindowSizeCount(storedRows);
    } else {
        // ShowWindowSizeCount formats the stored rows and the result is read back, so the common
        // write below repeats it. With neither rows nor parameters the text stays empty and clears
        // the edit.
        std::string text;
        if (storedRows > 0) {
            ShowWindowSizeCount(storedRows);
            text = EditText(kIdWindowCount);
        } else if (params) {
            // The run time is in minutes, hence the 60. Two samples a second for 30 minutes give a
            // window of 0 to 3600.
            text = FormatHoursMinutes(Whole(params->runtime_minutes * 60));
            // A run of no length keeps the window it has.
            if (const double samples = params->samples_per_sec * params->runtime_minutes * 60; samples > 0) {
                m_p.view.xMin = 0;
                m_p.view.xMax = samples;
            }
        }
        m_ignoreWindowCountChange = true;
        SetEditText(kIdWindowCount, text);
        if (auto* l = label(kIdAxisCaption)) l->setText("TIME");
        if (auto* l = label(kIdTimeCaption)) l->setText("Time (HH:MM)");
    }
    // Written directly, since the number is already a volume: a flow rate of 1.5 over 20 minutes
    // shows 30.00. With no volume known the edit keeps its text.
    if (storedVolume || params) {
        m_ignoreWindowEditChange = true;
        SetEditText(kIdWindowMm, platform::CFormat("%.2f", storedVolume ? *storedVolume
                                                                         : params->flow_rate * params->runtime_minutes));
    }
}

void LiveAxis::ShowPositionBasedUnits() {
    auto label = [&](int id) { return m_p.window.ControlAs<QLabel>(id); };
    if (auto* l = label(kIdTimeCaption)) l->hide();
    // A run by position has the piston: what the time units hid comes back.
    // Through the run controls: what START keeps and puts back is what shows.
    RunControls::Of(m_p.window).Show(RunControl::kUpperLimit, true);
    if (auto* l = label(kIdWindowCountUnit)) l->setText("number");
    if (auto* l = label(kIdWindowMmUnit)) l->setText("mm");
    // On the time axis the width of the view is a number of samples. On the position axis it is a
    // distance and would be wrong in the count edit.
    if (!IsPositionAxis(m_xAxisType)) ShowWindowSizeCount(m_p.view.xMax - m_p.view.xMin);
    if (auto* l = label(kIdAxisCaption)) l->setText("POSITION");
}
