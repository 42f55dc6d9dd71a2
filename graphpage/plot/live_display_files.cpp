// The file side of the display: the opened data file, the compared files of
// a compare window, their ranges, and the shown position extremes.
#include <algorithm>
#include <cmath>

#include "data/data_file_format.h"
#include "data/data_set.h"
#include "graph/graph.h"
#include "graph/plot_content.h"
#include "graphpage/plot/live_display.h"
#include "graphpage/plot/overlay_data_set.h"
#include "graphpage/plot/series_axis.h"
#include "graphpage/plot/trace_layout.h"
#include "shell/detection_modes.h"

namespace {

// Trace switch -> channel of a data set.
constexpr int kChannelOfTrace[kTraceCount] = {0, 1, 2, 3, 4, 5, 7, 6};

// Takes the trace switches as they stand at the call, in the form OverlayRowQuantity wants. Both
// users ask anew for each row, so nothing is kept between draws.
TraceFlags ShownOn(const LiveDisplayHost& host) {
    TraceFlags on{};
    for (int t = 0; t < kTraceCount; ++t) on[size_t(t)] = host.IsTraceShown(t);
    return on;
}

// A flat channel (one value in the window, all zeros) is shown on the range
// the plot draws it in, so the edits and the labels name the same ends.
AxisRange AsDrawn(double lo, double hi) { return lo == hi ? CGraph::DrawableRange({lo, hi}) : AxisRange{lo, hi}; }

// A file's marks carry the numbers its rows hold.
void LabelFileMarks(PlotContent& out, const DataSet& file, bool byPosition) {
    // Reads the marks series already in the content, so this has to run after the file's marks
    // were plotted. Hidden or empty marks are left as they are.
    PlotSeriesContent& marks = out.series[PlotContent::kMarksSeries];
    if (marks.hidden || marks.y.empty()) return;
    // By sample number the plot counts from the file's first sample number.
    const double base = byPosition ? 0.0 : file.PlotSampleBase();
    // One label for each mark, starting at -1, which stays on the points whose y is not above 0.
    // The others look up their number by the file's own x: by sample number with a base of 100, a
    // mark at x = 130 asks for 30; by position the base is 0 and x is used as it is.
    std::vector<int> labels(marks.y.size(), -1);
    for (size_t j = 0; j < labels.size() && j < marks.x.size(); ++j)
        if (marks.y[j] > 0) labels[j] = file.GetFractionAt(marks.x[j] - base, byPosition);
    marks.labels = std::move(labels);
}

}  // namespace

// Puts the opened file's traces and marks into the content in one of three ways: alone, under an
// overlay of another detection mode, or under an overlay of the same mode. With no file open the
// content is left untouched. The X axis type is read once and passed to every plot call, so traces
// and marks share the same kind of x.
void LiveDisplay::PlotDataFile(PlotContent& out) {
    // A file without a header block is drawn from its columns all the same.
    const DataSet* file = m_host.GetLoadedFile();
    if (!file) return;
    const LiveView& v = m_view;
    const bool byPosition = IsPositionAxis(m_host.GetXAxisType());
    const bool chA = !m_host.IsChannelADisabled();
    const bool chB = !m_host.IsChannelBDisabled();
    const DetectionMode mode = m_host.GetDetectionMode();
    auto on = [&](int t) { return m_host.IsTraceShown(t); };

    if (!m_host.HasOverlay()) {
        // The slot number serves both as the trace switch and as the file's channel for these six.
        // Slots 0 to 2 go away with channel A and slots 3 to 5 with channel B, whatever their
        // switches say.
        for (int slot = 0; slot < 6; ++slot) {
            const bool enabled = slot < 3 ? chA : chB;
            if (on(slot) && enabled) file->PlotChannel(out, slot, byPosition, false);
        }
        if (on(kTraceRatio) && !m_host.IsOneDualChannelDisabled()) file->PlotChannel(out, 6, byPosition, false);
        if (on(kTraceFluor)) file->PlotChannel(out, 7, byPosition, false);
        if (!v.hideEventMarks) file->PlotChannel(out, 9, byPosition, false);
    } else if (OverlayAcrossModes(file, m_host.GetOverlayDataSet())) {
        // Files of two modes: each row from the file's own column of it, or nothing.
        const DetectionMode own = ShownModeOfFile(file);
        for (int row = 0; row < 3; ++row) {
            // The page's mode and switches decide what the row means, and the file's own mode then
            // decides which channel holds it. AcrossModesRange makes the same two steps, so the
            // automatic range covers the rows drawn here; change them together.
            const OverlayQuantity q = OverlayRowQuantity(mode, row, ShownOn(m_host));
            const std::optional<int> channel = OverlayQuantityChannel(q, own);
            if (!channel) continue;
            if (row == 2 && q == OverlayQuantity::kFluor1 && !ModeTraits(own).ownFluorTrace) {
                // The fluorescence row of a dual-UV panel, from the file's first channel.
                file->PlotOverlayChannel(out, *channel, row, byPosition);
            } else {
                file->PlotChannel(out, row, byPosition, true);
            }
        }
        if (!v.hideEventMarks) file->PlotChannel(out, 9, byPosition, true);
    } else {
        // Under an overlay the file keeps slots 0..2 and the overlay 3..5.
        const bool fl = m_host.IsFluorescenceMode();
        const bool oneOff = m_host.IsOneDualChannelDisabled();
        // Each slot is handed over at most once, even when several of its conditions hold, because
        // they are joined into one flag.
        auto slot = [&](bool shown, int s) {
            if (shown) file->PlotChannel(out, s, byPosition, true);
        };
        slot(on(kTraceAbsA) && chA, 0);
        // Slot 1 serves two traces: the second absorbance, which needs a mode with two UV channels
        // and channel B enabled, or the B sample trace in a fluorescence mode, where the channel B
        // switch is not asked.
        slot((on(kTraceAbsB) && ModeHasTwoUvChannels(mode) && chB) || (on(kTraceSampleB) && fl), 1);
        // Slot 2 takes the ratio in dual UV unless one channel is off, the B source trace in a
        // mode with two fluorescence channels, or, in a mode with its own fluorescence trace,
        // either of the ratio and fluorescence switches.
        slot((on(kTraceRatio) && IsMode(mode, DetectionMode::kDualUv) && !oneOff) ||
                 (on(kTraceSourceB) && ModeHasTwoFluorescenceChannels(mode)) ||
                 ((on(kTraceRatio) || on(kTraceFluor)) && ModeTraits(mode).ownFluorTrace),
             2);
        if (!v.hideEventMarks) file->PlotChannel(out, 9, byPosition, true);
    }
    if (!v.hideEventMarks) LabelFileMarks(out, *file, byPosition);
}

// Draws one trace of up to four files over each other, file i in series i. With no trace switched
// on, only the colours are set.
void LiveDisplay::PlotCompareFiles(PlotContent& out) {
    const bool byPosition = IsPositionAxis(m_host.GetXAxisType());
    int trace = -1;
    // The loop stops at the first switch that is on, so with several on the lowest trace number
    // wins: with traces 2 and 5 on, trace 2 is compared.
    for (int t = 0; t < kTraceCount && trace < 0; ++t) {
        if (m_host.IsTraceShown(t)) trace = t;
    }
    // Each compared file keeps its colour whether or not it is drawn.
    for (int i = 0; i < 4; ++i) out.series[size_t(i)].color = m_host.ComparedFileColor(i);
    if (trace < 0) return;
    const int channel = kChannelOfTrace[trace];
    for (int i = 0; i < 4; ++i) {
        const DataSet* file = m_host.GetComparedFile(i);
        if (!file) continue;
        const DetectionMode mode = file->GetDetectionMode();
        // A file whose mode lacks the trace is left out while the others are still drawn: a
        // single-UV file gives nothing for the B sample trace. The A traces have no condition here
        // and are drawn from each file. The ratio depends on the page's marker data and not on the
        // file.
        bool carries = true;
        if (trace == kTraceSampleB || trace == kTraceSourceB) carries = !IsMode(mode, DetectionMode::kSingleUv);
        if (trace == kTraceAbsB) carries = ModeHasTwoUvChannels(mode);
        if (trace == kTraceFluor) carries = ModeTraits(mode).ownFluorTrace;
        if (trace == kTraceRatio) carries = !m_host.HasEventMarkerData();
        if (carries) file->PlotOverlayChannel(out, channel, i, byPosition);
    }
}

// The caller passes lo and hi the wrong way round (lo huge, hi hugely negative) so that the first
// channel found sets both. True says only that the files differ in mode; when no row stood on the
// asked axis, lo is still above hi, and the caller has to test for that.
bool LiveDisplay::AcrossModesRange(bool left, double& lo, double& hi) {
    const DataSet* file = m_host.GetLoadedFile();
    const DataSet* overlay = m_host.GetOverlayDataSet();
    if (!m_host.HasOverlay() || !OverlayAcrossModes(file, overlay)) return false;
    // Each drawn row of each file on the axis its series stands on.
    const LiveView& v = m_view;
    const bool byPosition = IsPositionAxis(m_host.GetXAxisType());
    const DetectionMode mode = m_host.GetDetectionMode();
    for (int row = 0; row < 3; ++row) {
        const OverlayQuantity q = OverlayRowQuantity(mode, row, ShownOn(m_host));
        // The opened file's rows are series 0 to 2 and the overlay's are 3 to 5, so row 1 of the
        // overlay is series 4.
        const std::pair<const DataSet*, int> sides[] = {{file, row}, {overlay, 3 + row}};
        for (const auto& [set, series] : sides) {
            const std::optional<int> channel = OverlayQuantityChannel(q, ShownModeOfFile(set));
            // The axis is asked for each series, not for each row, as the file's series and the
            // overlay's may stand on different axes.
            const YAxisSide side = SeriesAxisOf(m_host, true, series, m_graph.GetSeriesKind(series));
            if (channel && (side == YAxisSide::kLeft) == left)
                WidenByChannel(*set, *channel, v.xMin, v.xMax, byPosition, lo, hi);
        }
    }
    return true;
}

// Needs an opened file, which it uses without a test; ApplyAutoScale returns before this point
// when there is none. The X window must already be set, because only values between xMin and xMax
// count.
void LiveDisplay::FileYRange() {
    const DataSet* file = m_host.GetLoadedFile();
    LiveView& v = m_view;
    const bool byPosition = IsPositionAxis(m_host.GetXAxisType());
    // When no drawn row stands on the left axis, lo stays above hi and the view keeps its old Y
    // range. The edits are written either way.
    if (double lo = 999999999.9, hi = -999999999.9; AcrossModesRange(true, lo, hi)) {
        if (lo <= hi) {
            const AxisRange r = AsDrawn(lo, hi);
            v.yMin = r.min;
            v.yMax = r.max;
        }
        m_host.ShowYRangeEdits();
        return;
    }
    auto on = [&](int t) { return m_host.IsTraceShown(t); };
    double lo = v.yMin, hi = v.yMax;
    if (!m_host.HasOverlay()) {
        file->GetYRange(lo, hi, v.xMin, v.xMax, on(kTraceSampleA), on(kTraceSourceA),
                        on(kTraceAbsA), on(kTraceSampleB), on(kTraceSourceB), on(kTraceAbsB),
                        v.logScale, byPosition, m_host.IsAbsAOnYYAxis(), m_host.IsAbsBOnYYAxis(),
                        m_host.IsFluorOnYYAxis(), m_host.IsSourceAOnYYAxis(),
                        m_host.IsSourceBOnYYAxis(), m_host.IsSampleBOnYYAxis());
    } else {
        if (m_host.IsFluorescenceMode()) {
            file->GetYRange(lo, hi, v.xMin, v.xMax, on(kTraceSampleA), on(kTraceSourceA),
                            on(kTraceAbsA), false, on(kTraceSourceB), on(kTraceAbsB), false,
                            byPosition, m_host.IsAbsAOnYYAxis(), m_host.IsAbsBOnYYAxis(),
                            m_host.IsFluorOnYYAxis(), m_host.IsSourceAOnYYAxis(),
                            m_host.IsSourceBOnYYAxis(), m_host.IsSampleBOnYYAxis());
        }
        // The merge starts from the range so far, and the min and max after it make sure it can
        // only widen: 0..5 merged with 2..8 gives 0..8.
        double oMin = lo, oMax = hi;
        m_host.MergeOverlayYRange(oMin, oMax, false, byPosition);
        lo = std::min(lo, oMin);
        hi = std::max(hi, oMax);
    }
    const AxisRange r = AsDrawn(lo, hi);
    v.yMin = r.min;
    v.yMax = r.max;
    m_host.ShowYRangeEdits();
}

// The right-hand counterpart of FileYRange, with the same needs: an opened file and a set X
// window. Only the YY range of the view is written.
void LiveDisplay::FileYYRange() {
    const DataSet* file = m_host.GetLoadedFile();
    LiveView& v = m_view;
    if (double lo = 999999999.9, hi = -999999999.9; AcrossModesRange(false, lo, hi)) {
        if (lo <= hi) {
            const AxisRange r = AsDrawn(lo, hi);
            v.yyMin = r.min;
            v.yyMax = r.max;
        }
        m_host.ShowYYRangeEdits();
        return;
    }
    const bool byPosition = IsPositionAxis(m_host.GetXAxisType());
    const bool overlay = m_host.HasOverlay();
    // Under an overlay in a mode with its own fluorescence trace, the ratio switch also shows slot
    // 2 in PlotDataFile, so there it is not passed on as a ratio.
    const bool ratio = m_host.IsTraceShown(kTraceRatio) &&
                       !(overlay && ModeTraits(m_host.GetDetectionMode()).ownFluorTrace);
    double lo = v.yyMin, hi = v.yyMax;
    file->GetYYRange(lo, hi, v.xMin, v.xMax, m_host.IsTraceShown(kTraceAbsB), ratio,
                     m_host.IsAbsAOnYYAxis(), m_host.IsAbsBOnYYAxis(), m_host.IsFluorOnYYAxis(),
                     m_host.IsSourceAOnYYAxis(), m_host.IsSourceBOnYYAxis(),
                     m_host.IsSampleBOnYYAxis(), v.logScale, byPosition);
    if (overlay) {
        // As in FileYRange, the overlay can widen the file's range but not narrow it.
        double oMin = lo, oMax = hi;
        m_host.MergeOverlayYYRange(oMin, oMax, v.logScale, byPosition);
        lo = std::min(lo, oMin);
        hi = std::max(hi, oMax);
    }
    const AxisRange r = AsDrawn(lo, hi);
    v.yyMin = r.min;
    v.yyMax = r.max;
    m_host.ShowYYRangeEdits();
}

// The Y and YY ranges of the compared files are taken over the X window written here, so a new
// window has to be in place before they are computed. Without a first file the window stays as it
// was, even if other files are present.
void LiveDisplay::ComputeCompareXRange() {
    const DataSet* first = m_host.GetComparedFile(0);
    if (!first) return;
    LiveView& v = m_view;
    if (IsPositionAxis(m_host.GetXAxisType())) {
        // The first file replaces the old window and the others widen it, so nothing of an earlier
        // comparison remains.
        first->GetPositionRange(v.xMin, v.xMax);
        for (int i = 1; i < 4; ++i) {
            const DataSet* file = m_host.GetComparedFile(i);
            if (!file) continue;
            double lo = 0, hi = 0;
            file->GetPositionRange(lo, hi);
            v.xMin = std::min(v.xMin, lo);
            v.xMax = std::max(v.xMax, hi);
        }
    } else {
        v.xMin = first->GetXOffset();
        // By sample number a file covers its offset up to offset plus count: an offset of 100 with
        // 500 samples gives 100..600.
        v.xMax = first->GetXOffset() + first->GetSampleCount();
        for (int i = 1; i < 4; ++i) {
            const DataSet* file = m_host.GetComparedFile(i);
            if (!file) continue;
            v.xMin = std::min(v.xMin, file->GetXOffset());
            v.xMax = std::max(v.xMax, double(int(file->GetXOffset() + file->GetSampleCount())));
        }
    }
}

// min and max are the view's own fields, passed by reference and written in place. False means
// there is no first file and nothing was changed; the callers then leave the range edits alone.
template <class RangeOf>
bool LiveDisplay::UnionOverComparedFiles(double& min, double& max, RangeOf rangeOf) {
    if (!m_host.GetComparedFile(0)) return false;
    bool any = false;
    for (int i = 0; i < 4; ++i) {
        const DataSet* file = m_host.GetComparedFile(i);
        if (!file) continue;
        double lo = 0, hi = 0;
        rangeOf(*file, lo, hi);
        // The first file found overwrites the old range instead of joining it, so the axis can
        // shrink again: with 0..100 from before, files of 1..4 and 0..3 give 0..4.
        min = any ? std::min(min, lo) : lo;
        max = any ? std::max(max, hi) : hi;
        any = true;
    }
    if (any) {
        const AxisRange r = AsDrawn(min, max);
        min = r.min;
        max = r.max;
    }
    return true;
}

void LiveDisplay::ComputeCompareYRange() {
    LiveView& v = m_view;
    const bool byPosition = IsPositionAxis(m_host.GetXAxisType());
    auto on = [&](int t) { return m_host.IsTraceShown(t); };
    // The same trace switches and axis choices are applied to each file, over the view's X window.
    // The lambda reads only xMin and xMax of the view, not the Y fields that change while the
    // files are gone through.
    const bool shown = UnionOverComparedFiles(v.yMin, v.yMax, [&](const DataSet& file, double& lo,
                                                                  double& hi) {
        file.GetYRange(lo, hi, v.xMin, v.xMax, on(kTraceSampleA), on(kTraceSourceA),
                       on(kTraceAbsA), on(kTraceSampleB), on(kTraceSourceB), on(kTraceAbsB),
                       v.logScale, byPosition, m_host.IsAbsAOnYYAxis(), m_host.IsAbsBOnYYAxis(),
                       m_host.IsFluorOnYYAxis(), m_host.IsSourceAOnYYAxis(),
                       m_host.IsSourceBOnYYAxis(), m_host.IsSampleBOnYYAxis());
    });
    if (shown) m_host.ShowYRangeEdits();
}

void LiveDisplay::ComputeCompareYYRange() {
    LiveView& v = m_view;
    const bool byPosition = IsPositionAxis(m_host.GetXAxisType());
    const bool shown = UnionOverComparedFiles(v.yyMin, v.yyMax, [&](const DataSet& file,
                                                                    double& lo, double& hi) {
        file.GetYYRange(lo, hi, v.xMin, v.xMax, m_host.IsTraceShown(kTraceAbsB),
                        m_host.IsTraceShown(kTraceRatio), m_host.IsAbsAOnYYAxis(),
                        m_host.IsAbsBOnYYAxis(), m_host.IsFluorOnYYAxis(),
                        m_host.IsSourceAOnYYAxis(), m_host.IsSourceBOnYYAxis(),
                        m_host.IsSampleBOnYYAxis(), v.logScale, byPosition);
    });
    if (shown) m_host.ShowYYRangeEdits();
}

// Sorts the page into compare window, live run or opened file. The first and last end in
// RedrawGraph; a live run computes no range here and at most has the page invalidated.
void LiveDisplay::ApplyAutoScale() {
    const LiveView& v = m_view;
    if (m_host.IsCompareMode()) {
        // With event marker data the compared files keep the ranges the view has, whatever the
        // automatic switches say, but are still redrawn.
        if (!m_host.HasEventMarkerData()) {
            if (v.yAutoScale) ComputeCompareYRange();
            if (v.yyAutoScale) ComputeCompareYYRange();
        }
        RedrawGraph();
        return;
    }
    if (!m_host.GetLoadedFile()) {
        // The live path redraws within a second.
        if (m_host.IsDeviceReaderRunning() && !v.paused) m_host.InvalidateHostPage();
        return;
    }
    // An absorbance/event file that states its full scale is drawn on it
    // (0..AUFS), as opened; one without (a maintenance file) on its values.
    const DataSet* file = m_host.GetLoadedFile();
    // Either of the two header values above 0 is enough. The ranges are then not computed from the
    // values, and the view's present ones stay even with the automatic switches on.
    const bool fullScale = m_host.HasEventMarkerData() && file &&
                           (file->ReadHeaderValue(header::kLegacyAufs) > 0 || file->ReadHeaderValue(header::kAufs) > 0);
    if (!fullScale) {
        if (v.yAutoScale) FileYRange();
        if (v.yyAutoScale) FileYYRange();
    }
    RedrawGraph();
}

void LiveDisplay::RefreshAxesAndScale() {
    const LiveView& v = m_view;
    // The live content takes the ranges at once; a file's is handed again.
    m_graph.SetXRange(v.xMin, v.xMax);
    // The graph first gets the ranges as they are now. ApplyAutoScale may then compute new ones
    // and hands a file's content again through RedrawGraph.
    m_graph.SetYRanges(v.yMin, v.yMax, v.yyMin, v.yyMax, v.logScale);
    m_host.UpdateTickLabels();
    ApplyAutoScale();
    // Needed for a live run, where ApplyAutoScale returns without calling RedrawGraph.
    m_graph.RedrawAll();
}

// The YY span is used as soon as either absorbance stands on the YY axis, otherwise the Y span. A
// range of 0..2 on a graph 400 pixels high gives 0.005 a pixel; a graph without height gives 0
// instead of a division by zero.
double LiveDisplay::GetYUnitsPerPixel() const {
    const LiveView& v = m_view;
    const double span = m_host.IsAbsAOnYYAxis() || m_host.IsAbsBOnYYAxis() ? v.yyMax - v.yyMin
                                                                            : v.yMax - v.yMin;
    const int height = m_graph.height();
    return height > 0 ? span / height : 0.0;
}

// Spans the positions of the recorded run, the opened file, the compared files and the overlay
// together, whether or not their traces are switched on.
void LiveDisplay::ShownPositionRange(double& lo, double& hi) {
    lo = 999999999.9;
    hi = -999999999.9;
    bool any = false;
    auto take = [&](double a, double b) {
        lo = std::min(lo, a);
        hi = std::max(hi, b);
        any = true;
    };
    std::vector<SampleRecord> samples;
    const int n = m_host.GetRecordedCount();
    // Asking for as many samples as are recorded fetches the whole run. If the copy fails, the run
    // is left out of this answer and the files alone decide.
    if (n > 0 && m_host.CopyNewestRunSamples(n, samples)) {
        // The second position of a sample counts only without event marker data.
        const bool secondToo = !m_host.HasEventMarkerData();
        for (const SampleRecord& s : samples) {
            take(s[kSlotPosition], s[kSlotPosition]);
            if (secondToo) take(s[kSlotPosition2], s[kSlotPosition2]);
        }
    }
    auto takeFile = [&](const DataSet* file) {
        // An empty file is skipped, since a and b start at 0 and could otherwise pull the range to
        // 0.
        if (!file || file->GetNodeCount() == 0) return;
        double a = 0, b = 0;
        file->GetPositionRange(a, b);
        take(a, b);
    };
    takeFile(m_host.GetLoadedFile());
    for (int i = 0; i < 4; ++i) takeFile(m_host.GetComparedFile(i));
    takeFile(m_host.GetOverlayDataSet());
    // Without any data the view's X range is returned, so the huge starting values do not reach
    // the caller.
    if (!any) {
        lo = m_view.xMin;
        hi = m_view.xMax;
    }
}

// Gives 0 when the X axis is not by position. Each call copies and scans the recorded run again,
// as does GetMinShownPosition, so asking for both ends does the work twice.
double LiveDisplay::GetMaxShownPosition() {
    if (!IsPositionAxis(m_host.GetXAxisType())) return 0.0;
    double lo = 0, hi = 0;
    ShownPositionRange(lo, hi);
    return hi;
}

double LiveDisplay::GetMinShownPosition() {
    if (!IsPositionAxis(m_host.GetXAxisType())) return 0.0;
    double lo = 0, hi = 0;
    ShownPositionRange(lo, hi);
    return lo;
}

// Counts the switches that are on, not the traces drawn: one whose channel is disabled still
// counts.
int LiveDisplay::CountShownTraces() const {
    int shown = 0;
    for (int t = 0; t < kTraceCount; ++t) shown += m_host.IsTraceShown(t) ? 1 : 0;
    return shown;
}
