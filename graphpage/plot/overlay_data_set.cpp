/*
 * Lays an overlay data file over the graph: loads it, prepares the page for it, plots its traces
 * and answers sample look-ups and axis ranges from it. Construction also changes state shared with
 * the page, namely the trace switches in the prefs and the x range of the view. Plotting and the
 * range merges read that state afresh at each call, so they follow the current switches and zoom.
 * The host's mode decides which rows apply, while the file's own mode tells what its columns hold.
 * A file that could not be read plots nothing and widens no range.
 */
#include "graphpage/plot/overlay_data_set.h"

#include <algorithm>
#include <cmath>

#include "data/data_set.h"
#include "graph/graph.h"
#include "graphpage/plot/live_axis.h"
#include "graphpage/plot/trace_layout.h"
#include "graphpage/prefs_store.h"
#include "graphpage/run_state.h"
#include "shell/detection_modes.h"

// The run header's mode wins over the data set's own, which serves only when there is no header.
DetectionMode ShownModeOfFile(const DataSet* set) {
    if (!set) return kNoDetectionMode;
    if (const RunHeader* header = set->GetRunHeader()) return header->wavelength_type;
    return set->GetDetectionMode();
}

// False as soon as either mode is unknown, so such a pair is plotted channel for channel like two
// files of one mode.
bool OverlayAcrossModes(const DataSet* file, const DataSet* overlay) {
    const DetectionMode a = ShownModeOfFile(file), b = ShownModeOfFile(overlay);
    // Two UV files share their rows' meaning: only fluorescence changes it.
    return IsKnownMode(a) && IsKnownMode(b) && !IsMode(a, b) && (ModeHasFluorescence(a) || ModeHasFluorescence(b));
}

int SlotOfChannel(int channel) {
    switch (channel) {
    case 2: return kSlotOdA;
    case 3: return kSlotSampleB;
    case 4: return kSlotSourceB;
    case 5: return kSlotOdB;
    case 6: return kSlotRatio;
    case 7: return kSlotFluor;
    default: return -1;
    }
}

// Widens lo..hi in place, so the caller must seed both. The x window includes both ends and is
// compared after the shift: with an offset of 10, row 5 is tested as x = 15. A channel without a
// slot leaves the range as it was.
void WidenByChannel(const DataSet& set, int channel, double xFrom, double xTo, bool byPosition, double& lo,
                    double& hi) {
    const int slot = SlotOfChannel(channel);
    if (slot < 0) return;
    const SampleColumns& rows = set.Nodes();
    for (size_t i = 0; i < rows.size(); ++i) {
        const double x = byPosition ? rows.Value(i, kSlotPosition) + set.GetXShift() : double(i) + set.GetXOffset();
        if (x < xFrom || x > xTo) continue;
        const double y = rows.Value(i, slot);
        // One infinite value would otherwise stretch the axis range without limit.
        if (!std::isfinite(y)) continue;
        lo = std::min(lo, y);
        hi = std::max(hi, y);
    }
}

OverlayDataSet::OverlayDataSet(const std::string& path, const GraphPageParts& parts, OverlayDataSetHost* page)
    : m_dataSet(std::make_unique<DataSet>(path, 0.0)), m_parts(parts), m_graph(&parts.graph), m_page(page) {
    // The switches are trimmed even when the file could not be read; the x range is then left
    // alone.
    TrimTraceSwitches();
    WidenXRange();
}

OverlayDataSet::~OverlayDataSet() = default;

bool OverlayDataSet::IsRead() const { return m_dataSet && m_dataSet->m_loaded; }

// Leaves one absorbance trace on, with A preferred: A and B both on becomes A, B alone stays B,
// and neither becomes A. The fluorescence switch is not touched. These are the page's own prefs,
// so its other traces change too.
void OverlayDataSet::TrimTraceSwitches() {
    PrefsStore& prefs = m_parts.prefs;
    for (int t : {kTraceSampleA, kTraceSourceA, kTraceSampleB, kTraceSourceB, kTraceRatio}) prefs.SetShowTrace(t, false);
    if (prefs.ShowTrace(kTraceAbsA)) {
        prefs.SetShowTrace(kTraceAbsB, false);
    } else if (!prefs.ShowTrace(kTraceAbsB)) {
        prefs.SetShowTrace(kTraceAbsA, true);
    }
}

// Only ever widens the view. On the sample axis a view of 50..400 with 1000 overlay samples
// becomes 0..1000; on the position axis it becomes the union with the file's position range.
void OverlayDataSet::WidenXRange() {
    if (!IsRead() || m_dataSet->GetNodeCount() == 0) return;
    LiveView& v = m_parts.view;
    if (!IsPositionAxis(m_parts.axis.XAxisType())) {
        if (v.xMin > 0) v.xMin = 0;
        v.xMax = std::max(v.xMax, double(m_dataSet->GetSampleCount()));
    } else {
        double lo = 0, hi = 0;
        m_dataSet->GetPositionRange(lo, hi);
        v.xMin = std::min(v.xMin, lo);
        v.xMax = std::max(v.xMax, hi);
    }
}

void OverlayDataSet::DrawTraces(SeriesTarget& target, bool byPosition) {
    if (!IsRead()) return;
    // The panel's mode: its rows are what the user ticks.
    const DetectionMode m = static_cast<const OverlayDataSetHost*>(m_page)->GetDetectionMode();
    // When the modes differ, a channel number may stand for another quantity in the overlay, so
    // each panel row is matched by quantity. Rows 0..2 go to series 3..5, and a row the overlay
    // has no channel for is hidden.
    if (OverlayAcrossModes(m_parts.run.DataFile(0), m_dataSet.get())) {
        // Each row from the overlay's own column of it, or nothing.
        for (int row = 0; row < 3; ++row) {
            const std::optional<int> channel = OverlayQuantityChannel(
                OverlayRowQuantity(m, row, m_parts.prefs.ShowTraces()), ShownModeOfFile(m_dataSet.get()));
            if (channel) m_dataSet->PlotOverlayChannel(target, *channel, 3 + row, byPosition);
            else target.HideSeries(3 + row);
        }
        return;
    }
    auto on = [&](int t) { return m_parts.prefs.ShowTrace(t); };
    if (on(kTraceAbsA)) m_dataSet->PlotOverlayChannel(target, 2, 3, byPosition);
    if (on(kTraceAbsB) && ModeHasTwoUvChannels(m)) m_dataSet->PlotOverlayChannel(target, 5, 4, byPosition);
    if (ModeHasFluorescence(m) && on(kTraceSampleB)) m_dataSet->PlotOverlayChannel(target, 3, 4, byPosition);
    // Ratio, source B and the own fluorescence trace all use series 5; leaving here keeps the
    // latter two off the ratio's series.
    if (IsMode(m, DetectionMode::kDualUv)) {
        if (on(kTraceRatio)) m_dataSet->PlotOverlayChannel(target, 6, 5, byPosition);
        return;
    }
    if (ModeHasTwoFluorescenceChannels(m) && on(kTraceSourceB))
        m_dataSet->PlotOverlayChannel(target, 4, 5, byPosition);
    if (ModeTraits(m).ownFluorTrace && on(kTraceFluor)) m_dataSet->PlotOverlayChannel(target, 7, 5, byPosition);
}

// Expects positions in ascending order. The shift is taken off x first, so the search runs in the
// file's own positions. An x outside the file gives the first or last node, and an empty set gives
// null. On a tie the later node wins: for positions 10 and 12, x = 11 without a shift gives the
// one at 12.
NodeRef OverlayDataSet::FindNearestSample(double x) const {
    if (!m_dataSet || m_dataSet->GetNodeCount() == 0) return nullptr;
    const double xs = x - m_dataSet->GetXShift();
    const int n = m_dataSet->GetNodeCount();
    auto position = [&](int i) { return m_dataSet->GetPositionAt(i); };
    if (position(0) > xs) return m_dataSet->GetNodeAt(0);
    for (int i = 0; i + 1 < n; ++i) {
        const double a = position(i), b = position(i + 1);
        if (a <= xs && xs <= b) return m_dataSet->GetNodeAt(b - xs <= xs - a ? i + 1 : i);
    }
    return m_dataSet->GetNodeAt(n - 1);
}

double OverlayDataSet::GetFirstPosition() const { return m_dataSet ? m_dataSet->GetFirstPosition() : 0.0; }

// Turns the graph's sample number back into a file row: with an offset of 10, n = 25 reads row 15.
// A fractional result is cut towards zero, so -0.5 still reads row 0. On false, out keeps its old
// value.
bool OverlayDataSet::ValueAt(int n, int slot, double& out) const {
    if (!m_dataSet) return false;
    const double shifted = double(n) - m_dataSet->GetXOffset();
    // Converting a NaN or an infinity to an integer is undefined, so it must be refused before the
    // cast.
    if (!std::isfinite(shifted)) return false;
    const long i = long(std::trunc(shifted));
    if (i < 0 || i >= m_dataSet->GetSampleCount() || i >= m_dataSet->GetNodeCount()) return false;
    out = m_dataSet->Nodes().Value(size_t(i), slot);
    return true;
}

bool OverlayDataSet::GetAbsA(int n, double& out) const { return ValueAt(n, kSlotOdA, out); }
bool OverlayDataSet::GetAbsB(int n, double& out) const { return ValueAt(n, kSlotOdB, out); }
bool OverlayDataSet::GetAbsRatio(int n, double& out) const {
    // A set with fluorescence reports no ratio, whatever its ratio column holds.
    if (m_dataSet && m_dataSet->HasFluorescence()) return false;
    return ValueAt(n, kSlotRatio, out);
}
bool OverlayDataSet::GetSampleB(int n, double& out) const { return ValueAt(n, kSlotSampleB, out); }
bool OverlayDataSet::GetSourceB(int n, double& out) const { return ValueAt(n, kSlotSourceB, out); }

DetectionMode OverlayDataSet::GetDetectionMode() const { return ShownModeOfFile(m_dataSet.get()); }

double OverlayDataSet::GetXShift() const { return m_dataSet ? m_dataSet->GetXShift() : 0.0; }
double OverlayDataSet::GetXShift2() const { return m_dataSet ? m_dataSet->GetXShift2() : 0.0; }

void OverlayDataSet::MergeYRange(double& min, double& max, bool logScale, bool positionAxis) const {
    if (!IsRead()) return;
    const OverlayDataSetHost& h = *m_page;
    const PrefsStore& p = m_parts.prefs;
    const DetectionMode m = h.GetDetectionMode();
    // In single-fluorescence mode absorbance A counts towards the left axis even if its switch
    // says right.
    const bool absAOnYY = !IsMode(m, DetectionMode::kSingleFluorescence) && h.IsAbsAOnYYAxis();
    const LiveView& v = m_parts.view;
    double lo = min, hi = max;
    m_dataSet->GetYRange(lo, hi, v.xMin, v.xMax, p.ShowTrace(kTraceSampleA), p.ShowTrace(kTraceSourceA),
                         p.ShowTrace(kTraceAbsA) && !absAOnYY, p.ShowTrace(kTraceSampleB),
                         !IsMode(m, DetectionMode::kUvSingleFluorescence) && p.ShowTrace(kTraceSourceB),
                         p.ShowTrace(kTraceAbsB), logScale, positionAxis,
                         absAOnYY, h.IsAbsBOnYYAxis(), h.IsFluorOnYYAxis(), h.IsSourceAOnYYAxis(),
                         h.IsSourceBOnYYAxis(), h.IsSampleBOnYYAxis());
    // Merging with the caller's values means the range can grow but not shrink: 0..1 with an
    // overlay range of 0.2..1.5 gives 0..1.5.
    min = std::min(min, lo);
    max = std::max(max, hi);
}

// Counterpart of MergeYRange for the right-hand axis, limited to the same visible x window; the
// host's axis switches tell the data set which traces lie there.
void OverlayDataSet::MergeYYRange(double& min, double& max, bool logScale, bool positionAxis) const {
    if (!IsRead()) return;
    const OverlayDataSetHost& h = *m_page;
    const PrefsStore& p = m_parts.prefs;
    const LiveView& v = m_parts.view;
    double lo = min, hi = max;
    m_dataSet->GetYYRange(lo, hi, v.xMin, v.xMax, p.ShowTrace(kTraceAbsB), p.ShowTrace(kTraceRatio),
                          h.IsAbsAOnYYAxis(), h.IsAbsBOnYYAxis(), h.IsFluorOnYYAxis(), h.IsSourceAOnYYAxis(),
                          h.IsSourceBOnYYAxis(), h.IsSampleBOnYYAxis(), logScale, positionAxis);
    min = std::min(min, lo);
    max = std::max(max, hi);
}
