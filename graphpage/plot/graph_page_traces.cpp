/*
 * Keeps the GRAPH page's trace boxes, their readouts and the stored trace switches in step, and
 * paints the colour strokes that tie boxes, file rows and panel rows to the graph's series. For a
 * layout change, Boxes and CurrentRun copy the widgets and the run into plain records, a free
 * function decides on them, and Apply writes the outcome to the widgets and prefs. A click stores
 * its switch, rescales, refills the readouts and redraws. RefillDisplayRings finds the sample to
 * read out and ShowReadoutTexts turns it into label texts. Readouts are placed only once
 * CreateTraceCheckBoxes has run.
 */
#include "graphpage/plot/graph_page_traces.h"

#include "graphpage/plot/graph_page_overlay.h"

#include <QAbstractButton>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <cmath>

#include "data/run_leds.h"
#include "graph/graph.h"
#include "graphpage/plot/plot_partners.h"
#include "graphpage/graph_page_ids.h"
#include "graphpage/plot/graph_page_axes.h"
#include "graphpage/graph_page_window.h"
#include "graphpage/plot/live_axis.h"
#include "graphpage/plot/live_display.h"
#include "graphpage/plot/overlay_adjustment_panels.h"
#include "graphpage/plot/page_adjustment_panels.h"
#include "graphpage/prefs_store.h"
#include "graphpage/run_state.h"
#include "platform/gdi_style.h"
#include "shell/detection_modes.h"
#include "shell/filedata.h"
#include "shell/user_folders.h"
#include "shell/user_settings_file.h"

namespace {

// The legend stroke under a box.
constexpr int kStrokeLength = 30;
constexpr int kStrokeWidth = 2;

// A sample as the rings' marker slot holds it (ring index -> record field).
std::array<double, 10> SlotOfSample(const SampleRecord& s) {
    // The order must stay that of the display's rings, since ShowReadoutTexts takes either this
    // array or a slot read from the rings. The mark comes last, converted to double.
    return {s[kSlotSampleA], s[kSlotSourceA], s[kSlotOdA], s[kSlotSampleB], s[kSlotSourceB],
            s[kSlotOdB],     s[kSlotRatio],   s[kSlotFluor], s[kSlotFluor2], double(s.mark)};
}

}  // namespace

GraphPageTraces::GraphPageTraces(GraphPageTracesHost& page, const Parts& parts) : m_page(page), m_parts(parts) {
    GraphPageWindow* window = &m_parts.window;
    // Qt emits clicked for the user's clicks but not for setChecked, so Apply and
    // ClearTraceSwitches can set the boxes without running the click handler again.
    for (int trace = 0; trace < kTraceCount; ++trace)
        if (auto* box = window->ControlAs<QAbstractButton>(kBoxIds[trace]))
            QObject::connect(box, &QAbstractButton::clicked, window, [this, trace] { OnBnClickedTrace(trace); });
}

QWidget* GraphPageTraces::Box(int trace) const { return m_parts.window.Control(kBoxIds[trace]); }
QWidget* GraphPageTraces::Readout(int trace) const { return m_parts.window.Control(kReadoutIds[trace]); }

TraceBoxes GraphPageTraces::Boxes() const {
    TraceBoxes b;
    for (int t = 0; t < kTraceCount; ++t) {
        auto* box = qobject_cast<QAbstractButton*>(Box(t));
        // isHidden asks whether the box itself was hidden. isVisible would also be false while the
        // page is not on screen, and a layout worked out at that time would lose its boxes.
        b.visible[t] = box && !box->isHidden();
        b.checked[t] = box && box->isChecked();
        const QWidget* readout = Readout(t);
        b.readout[t] = readout && !readout->isHidden();
        // The switch comes from the prefs and not from the box, so it can differ from checked, for
        // instance for a trace without a box.
        b.on[t] = m_parts.prefs.ShowTrace(t);
    }
    return b;
}

TraceRun GraphPageTraces::CurrentRun() const {
    TraceRun run;
    RunState& state = m_parts.run;
    run.mode = state.DetectionMode();
    // Channel flags come from the live run's header.
    if (const RunHeader* header = state.RunHeaderNow()) {
        run.hasRunHeader = true;
        // The channel flags have a meaning in dual UV mode only; in other modes they come out
        // false even if the header has them set.
        run.channelADisabled = IsMode(run.mode, DetectionMode::kDualUv) && header->dontuse_dual_chanA;
        run.channelBDisabled = IsMode(run.mode, DetectionMode::kDualUv) && header->dontuse_dual_chanB;
    }
    run.comparedFiles = state.FirstCompared() != nullptr;
    run.overlay = m_page.HasOverlay();
    return run;
}

// Writes a whole snapshot back, the prefs included, so a caller should start from Boxes() and
// change just what it means to change.
void GraphPageTraces::Apply(const TraceBoxes& b) {
    for (int t = 0; t < kTraceCount; ++t) {
        if (auto* box = qobject_cast<QAbstractButton*>(Box(t))) {
            box->setVisible(b.visible[t]);
            box->setChecked(b.checked[t]);
            // No label means the box keeps its text. A longer one is cut, so a label of 70 bytes
            // shows its first 63.
            if (b.labels[t]) box->setText(QString::fromStdString(b.labels[t]->substr(0, 63)));
        }
        if (QWidget* readout = Readout(t)) readout->setVisible(b.readout[t]);
        m_parts.prefs.SetShowTrace(t, b.on[t]);
    }
    m_parts.window.update();
}

void GraphPageTraces::ApplyYY(YYControls yy) {
    // Any value other than show and hide leaves the YY controls as they are.
    if (yy == YYControls::kShow) m_parts.axes.ShowYYAxisControls();
    if (yy == YYControls::kHide) m_parts.axes.HideYYAxisControls();
}

void GraphPageTraces::OnBnClickedTrace(int trace) {
    auto* box = qobject_cast<QAbstractButton*>(Box(trace));
    if (!box) return;
    // The box has already changed state when clicked arrives, so this is the state the user asked
    // for.
    const bool checked = box->isChecked();
    PrefsStore& prefs = m_parts.prefs;
    if (checked) {
        if (m_page.IsCompareMode()) {
            // The boxes choose one channel to compare.
            ClearTraceSwitches();
            box->setChecked(true);
        } else if (trace != kTraceRatio || !m_page.HasOverlay()) {
            // Under an overlay the ratio's readout is left as it is. Unchecking a box does not
            // hide its readout.
            if (QWidget* readout = Readout(trace)) readout->show();
        }
    }
    prefs.SetShowTrace(trace, checked);
    if (m_page.IsCompareMode() && m_compare) m_compare->ApplyTraceChoice(trace, checked);
    // Reads the stored switches, so it has to follow SetShowTrace. From here the order is scales
    // first, then captions (the false leaves the range values alone), then readouts, with the
    // redraw last so that it shows the new ranges.
    ApplyYY(YYControlsAfterClick(trace, checked, prefs.ShowTraces(), m_parts.run.DetectionMode()));
    if (trace == kTraceRatio && checked) m_parts.display.AutoScaleYY();
    m_parts.display.ApplyAutoScale();
    m_page.SavePrefs();
    m_parts.axes.UpdateAxisRangeCaptions(false);
    RefillDisplayRings();
    m_parts.display.RedrawGraph();
}

void GraphPageTraces::ClearTraceSwitches() {
    // Event marks go the other way from the traces: clearing turns them back on, both in the view
    // and in their box.
    m_parts.view.hideEventMarks = false;
    if (auto* marks = m_parts.window.ControlAs<QAbstractButton>(kIdShowEventMarks)) marks->setChecked(true);
    for (int t = 0; t < kTraceCount; ++t) {
        if (auto* box = qobject_cast<QAbstractButton*>(Box(t))) box->setChecked(false);
        m_parts.prefs.SetShowTrace(t, false);
        // The readout's text is emptied but the label stays shown, ready for the next value.
        if (auto* readout = qobject_cast<QLabel*>(Readout(t))) readout->clear();
    }
    if (m_page.IsCompareMode() && m_compare) m_compare->ClearTraceTitles();
    m_parts.window.update();
}

void GraphPageTraces::ResetTraceSwitches() {
    TraceBoxes boxes = Boxes();
    const TraceRun run = CurrentRun();
    // The leading :: picks the free function; inside the class the bare name would find this
    // member instead. It works on the local copy, so nothing on the page has changed yet.
    const YYControls yy = ::ResetTraceSwitches(boxes, run);
    // With an overlay or an unknown mode the outcome is dropped: boxes, prefs and the YY controls
    // stay as they were, and only a repaint is asked for.
    if (run.overlay || !IsKnownMode(run.mode)) {
        m_parts.window.update();
        return;
    }
    Apply(boxes);
    ApplyYY(yy);
    // A live user's own window width.
    const std::optional<std::string> user = m_parts.run.RunUserName();
    // Applies while the device reader runs, nothing is being recorded and the run has a user name.
    // A stored range of 0 or less leaves the axis at its width.
    if (m_page.IsDeviceReaderRunning() && !m_page.IsRecording() && user) {
        filedata settings(::GetUserSettingsPath(m_parts.startDir, *user));
        const double range = settings.GetDouble(user_keys::kSampleRange);
        if (range > 0) m_parts.axis.ShowWindowSizeCount(range);
    }
}

void GraphPageTraces::ApplyModeLayout() {
    TraceBoxes boxes = Boxes();
    ::ApplyModeLayout(boxes, CurrentRun());
    // Unlike ResetTraceSwitches, the outcome is applied under an overlay too, and the YY controls
    // are not touched.
    Apply(boxes);
}

void GraphPageTraces::EnterPageLayout() {
    // Comes before the snapshot because the first call shows all the readouts, which Boxes() must
    // see. UpdateTraceLabels comes last so that its names replace the texts Apply has set.
    CreateTraceCheckBoxes();
    TraceBoxes boxes = Boxes();
    const YYControls yy = ::EnterPageLayout(boxes, CurrentRun());
    Apply(boxes);
    ApplyYY(yy);
    UpdateTraceLabels();
}

void GraphPageTraces::UpdateTraceLabels() {
    RunState& run = m_parts.run;
    const RunHeader* header = run.RunHeaderNow();
    // A file without a header block names no wavelength: its boxes keep
    // their channels' names, never the last run's.
    if (!header && !run.DataFile(0)) return;
    TraceLabelRun labelRun;
    labelRun.mode = run.DetectionMode();
    // With an opened file and no header the wavelengths stay 0, so TraceLabels has to cope with 0
    // as not known.
    labelRun.wavelengthA = header ? header->wavelength_a : 0.0;
    labelRun.wavelengthB = header ? header->wavelength_b : 0.0;
    if (ModeHasFluorescence(labelRun.mode)) {
        // The channels the shown file names, else the live run's as the MODE page set them.
        const DataSet* file = run.DataFile(0) ? run.DataFile(0) : run.FirstCompared();
        const RunLeds leds = LedsOfRun(labelRun.mode, header, run.GetFluorLedSettings());
        auto name = [&](int channel) -> std::optional<std::string> {
            // With a file, only its own entry counts. If it has none for this channel the name
            // stays empty, and the run's LEDs, which may belong to another run, are not tried.
            const FluorLEDEntry* entry = file ? file->GetFluorEntry(channel) : nullptr;
            if (!file && leds.fluor[static_cast<std::size_t>(channel)]) entry = &leds.fluor[static_cast<std::size_t>(channel)]->entry;
            return entry ? std::optional<std::string>(entry->name) : std::nullopt;
        };
        labelRun.fluor1Name = name(0);
        labelRun.fluor2Name = name(1);
    }
    const auto labels = TraceLabels(labelRun);
    for (int t = 0; t < kTraceCount; ++t)
        if (auto* box = qobject_cast<QAbstractButton*>(Box(t)); box && labels[t])
            box->setText(QString::fromStdString(labels[t]->substr(0, 63)));
}

void GraphPageTraces::CreateTraceCheckBoxes() {
    if (m_created) return;
    // Set ahead of the call below because PlaceReadouts returns at once while it is false. Later
    // calls do nothing, so readouts hidden since then stay hidden.
    m_created = true;
    PlaceReadouts();
    for (int t = 0; t < kTraceCount; ++t)
        if (QWidget* readout = Readout(t)) readout->show();
}

void GraphPageTraces::PlaceReadouts() {
    if (!m_created) return;
    // The boxes and readouts scale with the page like its other controls,
    // so their labels keep fitting at every window size; a layout from the
    // template puts a readout back where the template has it.
    const QWidget* columnA = Box(kTraceSampleA);
    const QWidget* columnB = Box(kTraceSampleB);
    for (int t = 0; t < kTraceCount; ++t) {
        QWidget* readout = Readout(t);
        if (!readout) continue;
        // One pixel right of its column's box, in its own row.
        const bool inColumnA = t == kTraceSampleA || t == kTraceSourceA || t == kTraceAbsA || t == kTraceFluor;
        // QRect::right() is x + width - 1: a column box at x 10 and 80 wide gives 89, so the
        // readout starts at 90, the first pixel past the box. Only x changes; the row stays where
        // the layout put it.
        if (const QWidget* column = inColumnA ? columnA : columnB)
            readout->move(column->geometry().right() + 1, readout->y());
    }
}

void GraphPageTraces::ShowReadoutTexts(const std::array<double, 10>& slot, bool runListSlot) {
    RunState& run = m_parts.run;
    const RunHeader* header = run.RunHeaderNow();
    ReadoutRun readoutRun;
    readoutRun.mode = run.DetectionMode();
    const bool dualUv = IsMode(readoutRun.mode, DetectionMode::kDualUv);
    // A channel is off only in dual UV mode with a header that says so; without a header both
    // count as enabled.
    readoutRun.channelAEnabled = !(dualUv && header && header->dontuse_dual_chanA);
    readoutRun.channelBEnabled = !(dualUv && header && header->dontuse_dual_chanB);
    readoutRun.oneChannelDisabled = run.IsOneDualChannelDisabled();
    readoutRun.dualFluorescence = run.IsDualFluorescence();
    readoutRun.runListSlot = runListSlot;
    // A trace for which no text comes back keeps the text its label has.
    const auto texts = ReadoutTexts(slot, readoutRun);
    for (int t = 0; t < kTraceCount; ++t)
        if (auto* readout = qobject_cast<QLabel*>(Readout(t)); readout && texts[t])
            readout->setText(QString::fromStdString(*texts[t]));
}

// Reads out the sample at the main marker from the first source that applies: the compared files
// through their own markers, the opened file, the run list on a position axis, or the live rings
// on a time axis. Returning early leaves the readouts with their last texts.
void GraphPageTraces::RefillDisplayRings() {
    // The compare window has no value statics: its markers read each file.
    if (m_page.IsCompareMode()) {
        m_page.UpdateDataMarkerReadouts();
        return;
    }
    RunState& run = m_parts.run;
    // A file without a header block reads out its own samples.
    if (!run.RunHeaderNow() && !run.DataFile(0)) return;
    m_page.UpdateDataMarkerReadouts();
    if (m_overlay) m_overlay->RefreshPanelReadouts();
    LiveDisplay& display = m_parts.display;
    const bool positionAxis = IsPositionAxis(m_parts.axis.XAxisType());
    const XWindowMarkers* markers = m_parts.axis.Markers();
    // Empty both when the axis has no markers and when there is no main marker.
    const std::optional<double> markerX = markers ? markers->MainMarkerX() : std::nullopt;
    if (const DataSet* file = run.DataFile(0)) {
        // A file's readouts: its sample at the marker, else none.
        SampleRef sample;
        if (positionAxis && markerX) {
            // The marker stands on the shifted axis, so the file's shift is taken off first: a
            // marker at 12.0 with a shift of 2.0 looks up position 10.0 in the file.
            if (const NodeRef node = file->FindNodeAtPosition(*markerX - file->GetXShift())) sample = SampleRef(node);
        } else if (markerX) {
            // A negative index means the file has no sample there, and sample stays empty.
            if (const int i = file->SampleIndexAt(*markerX); i >= 0) sample = file->GetSampleAt(i);
        }
        if (sample) {
            // A file sample keeps fluorescence 2 in its Source B field.
            ShowReadoutTexts(SlotOfSample(*sample), false);
        } else if (positionAxis) {
            for (int t = 0; t < kTraceCount; ++t)
                if (auto* readout = qobject_cast<QLabel*>(Readout(t))) readout->clear();
        }
        // Only an opened file on a time axis with no sample found goes on, to be read from the
        // display's rings below.
        if (sample || positionAxis) return;
    }
    int k = -1;
    if (positionAxis) {
        // The marker's run-list sample, or the newest one (the main marker
        // follows it) into the slot after the newest.
        std::optional<SampleRecord> sample = m_page.CopyRunSampleAt(markerX);
        if (!sample) return;
        // The sample is written to a slot and read back by ReadSlot below, so both kinds of axis
        // end in the same path.
        k = display.WriteMarkerSlot(*sample, run.DetectionMode());
    } else {
        const int window = display.WindowSamples();
        const int count = display.SampleCount();
        // A marker past the newest sample (the display emptied under it, as a
        // stopped START's approach leaves it) has no reading in its slot, only
        // the emptied zeros: the newest sample is read, or, with none yet,
        // the readouts keep the last readings.
        if (markerX && std::floor(*markerX + 0.5) < double(count)) {
            // The test rounds to the nearest sample. With 100 samples, a marker at 99.4 rounds to
            // 99 and is read here, while 99.5 rounds to 100 and takes the newest sample instead.
            k = display.TimeMarkerSlot(*markerX);
        } else {
            if (count <= 0) return;
            // The newest sample lies one slot before RingIndex. Adding the window keeps the result
            // from going negative: with a window of 600, index 0 gives 599 and index 5 gives 4.
            k = (display.RingIndex() + window - 1) % window;
        }
    }
    std::array<double, LiveDisplay::kRingCount> values{};
    // No slot, or one that cannot be read, leaves the readouts unchanged.
    if (k < 0 || !display.ReadSlot(k, values)) return;
    ShowReadoutTexts(values, positionAxis);
}

void GraphPageTraces::PaintCompareLegend(QPainter& painter) {
    GraphPageWindow* window = &m_parts.window;
    CGraph& graph = m_parts.graph;
    const int length = 15;
    // A short stroke in file k's colour left of row k: the file list's rows
    // and the rows of the panels tie each file to its trace.
    auto stroke = [&](int file, int right, int middle) {
        const GraphColor color = graph.GetSeriesColor(file);
        if (color == kNoSeriesColor) return;
        // The stroke ends 3 pixels short of right: for right 100 it covers x 82 to 96.
        painter.fillRect(QRect(right - 3 - length, middle - 1, length, 2), platform::ToQColor(color));
    };
    // Right of the list, where the controls beside it leave room.
    auto* list = window->ControlAs<QListWidget>(kIdFileList);
    const QWidget* summary = window->Control(kIdSettingsSummary);
    // The summary is in the way only when it is visible, starts no lower than the list's bottom
    // and is closer than 15 + 8 = 23 pixels to its right edge.
    const bool room = list && (!summary || !summary->isVisible() || summary->y() > list->geometry().bottom() ||
                               summary->x() - list->geometry().right() >= length + 8);
    if (list && list->isVisible() && room) {
        int file = 0;
        // The list has no rows for empty slots, so file runs ahead of row. With files in slots 1
        // and 3, row 0 takes colour 0; for row 1 the inner loop skips the empty slot and takes
        // colour 2.
        for (int row = 0; row < list->count() && file < 4; ++row, ++file) {
            while (file < 4 && !m_parts.run.DataFile(file + 1)) ++file;
            const QRect item = list->visualItemRect(list->item(row));
            if (item.isEmpty()) continue;
            const QPoint at = list->viewport()->mapTo(window, item.center());
            // The stroke lambda takes 3 + length off again, so the stroke starts 3 pixels right of
            // the list: with its edge at 200 this passes 221 and the stroke begins at 203.
            stroke(file, list->geometry().right() + 3 + length + 3, at.y());
        }
    }
    if (!m_compare) return;
    const PageAdjustmentPanels& panels = m_compare->Panels();
    // Row k of each panel belongs to compared file k, which is also its series number.
    PaintPanelRowKeys(painter, {panels.XOffsets(), panels.YOffsets(), panels.XScale(), panels.YScale()}, {0, 1, 2, 3});
}

void GraphPageTraces::PaintPanelRowKeys(QPainter& painter, std::initializer_list<const AdjustmentPanel*> panels,
                                        const std::array<int, 4>& seriesOfRow) {
    CGraph& graph = m_parts.graph;
    const int length = 15;
    for (const AdjustmentPanel* panel : panels) {
        if (!panel || !panel->isVisible()) continue;
        for (int row = 0; row < AdjustmentPanel::kRows; ++row) {
            const QRect r = panel->RowRect(row);
            // A negative series marks a row that gets no key; the test also keeps it from reaching
            // GetSeriesColor.
            if (r.isEmpty() || !panel->RowDataSet(row) || seriesOfRow[size_t(row)] < 0) continue;
            // A colour no trace uses keys nothing.
            const GraphColor color = graph.GetSeriesColor(seriesOfRow[size_t(row)]);
            if (color == kNoSeriesColor || !graph.IsColorInUse(color)) continue;
            // RowRect is relative to the panel, so the panel's own position is added. The painter
            // must therefore draw in the coordinates of the panel's parent.
            painter.fillRect(QRect(panel->x() - 3 - length, panel->y() + r.center().y() - 1, length, 2),
                             platform::ToQColor(color));
        }
    }
}

void GraphPageTraces::PaintOverlayPanelKeys(QPainter& painter, int currentSeries, int overlaySeries) {
    if (!m_overlayPanels) return;
    const PageAdjustmentPanels& panels = m_overlayPanels->Panels();
    // These three panels come only with an opened file; an overlay over live data has just the X
    // offset and gets no keys.
    if (!panels.YOffsets() || !panels.XScale() || !panels.YScale()) return;
    // Row 0 moves the opened file, row 1 the overlay.
    PaintPanelRowKeys(painter, {panels.YOffsets(), panels.YScale(), panels.XScale()},
                      {currentSeries, overlaySeries, -1, -1});
}

void GraphPageTraces::PaintTraceLegend(QPainter& painter) {
    if (m_page.IsCompareMode()) {
        PaintCompareLegend(painter);
        return;
    }
    if (m_page.HasOverlay()) {
        // The trace the panels move: the first one the CURRENT/OVERLAY panel shows.
        const PrefsStore& prefs = m_parts.prefs;
        // Abs A takes precedence, then Abs B, then the ratio. With Abs B and the ratio on and Abs
        // A off the keys use series 1 and 4; the ratio alone gives 2 and 5, and nothing on gives 0
        // and 3. The overlay's series is the current one plus 3.
        const bool absA = prefs.ShowTrace(kTraceAbsA), absB = prefs.ShowTrace(kTraceAbsB);
        const bool ratio = prefs.ShowTrace(kTraceRatio), sampleB = prefs.ShowTrace(kTraceSampleB);
        if ((absB && !absA) || (!ratio && !absA && sampleB))
            PaintOverlayPanelKeys(painter, 1, 4);
        else if (ratio && !absA)
            PaintOverlayPanelKeys(painter, 2, 5);
        else
            PaintOverlayPanelKeys(painter, 0, 3);
    }
    const TraceBoxes boxes = Boxes();
    TraceFlags checked{}, hasData{};
    CGraph& graph = m_parts.graph;
    for (int t = 0; t < kTraceCount; ++t) {
        // A box can stay checked while the mode hides it; such a trace must not get a stroke.
        checked[t] = boxes.checked[t] && boxes.visible[t];
        hasData[t] = graph.HasSeriesData(GraphSlotOfTrace(t));
    }
    for (int t : LegendTraces(m_parts.run.DetectionMode(), checked, hasData, m_parts.run.IsDualFluorescence())) {
        const QWidget* box = Box(t);
        const GraphColor color = graph.GetSeriesColor(GraphSlotOfTrace(t));
        if (!box || color == kNoSeriesColor) continue;
        // Ending at the left edge of the box's column, at the box's middle.
        const bool inColumnA = t == kTraceSampleA || t == kTraceSourceA || t == kTraceAbsA || t == kTraceFluor;
        const QWidget* column = Box(inColumnA ? kTraceSampleA : kTraceSampleB);
        // The column's left edge is used so that strokes line up even where a box sits further in;
        // the box's own edge serves if the column's box is missing.
        const int right = column ? column->x() : box->x();
        const int middle = box->geometry().center().y();
        // With the column at x 40 the stroke covers x 10 to 39, touching the box, and its 2 pixels
        // of height lie either side of the middle.
        painter.fillRect(QRect(right - kStrokeLength, middle - kStrokeWidth / 2, kStrokeLength, kStrokeWidth),
                         platform::ToQColor(color));
    }
}
