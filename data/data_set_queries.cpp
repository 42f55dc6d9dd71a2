// Read-only queries of a DataSet: samples by index, fractions, counts, peaks,
// value ranges for the automatic axes, plot arrays and describing texts.
#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <vector>

#include "data/aufs_table.h"
#include "data/data_file_format.h"
#include "data/data_set.h"
#include "data/export_file.h"
#include "data/export_file_format.h"
#include "data/row_scanner.h"
#include "data/series_target.h"
#include "data/snap_log_range.h"
#include "shell/time_texts.h"
#include "platform/c_locale.h"
#include "platform/file_system.h"
#include "platform/large_allocator.h"
#include "platform/text_file.h"
#include "shell/detection_modes.h"
using F = LayoutFamily;

// ---- By index ----

NodeRef DataSet::GetNodeAt(int i) const {
    // Out-of-range indexes are treated differently at the two ends: a negative one gives the first
    // row, one past the end gives null. FormatSampleTime relies on that null to estimate times
    // beyond the data.
    if (m_nodes.empty()) return nullptr;
    if (i < 0) return NodeRef(&m_nodes, 0);
    if (static_cast<std::size_t>(i) >= m_nodes.size()) return nullptr;
    return NodeRef(&m_nodes, static_cast<std::size_t>(i));
}

SampleRef DataSet::GetSampleAt(int i) const { return SampleRef(GetNodeAt(i)); }

namespace {
// Follows GetNodeAt's rule for indexes but gives 0.0 where that gives null. A caller that must
// tell "no row" from a stored zero has to check the index itself.
double SlotAt(const SampleColumns& rows, int i, int slot) {
    if (rows.empty() || (i >= 0 && static_cast<std::size_t>(i) >= rows.size())) return 0.0;
    return rows.Value(i < 0 ? 0 : static_cast<std::size_t>(i), slot);
}
}  // namespace

double DataSet::GetAbsAAt(int i) const { return SlotAt(m_nodes, i, kSlotOdA); }

double DataSet::GetAbsBAt(int i) const { return SlotAt(m_nodes, i, kSlotOdB); }

double DataSet::GetRatioAt(int i) const { return SlotAt(m_nodes, i, kSlotRatio); }

double DataSet::GetPositionAt(int i) const { return SlotAt(m_nodes, i, kSlotPosition); }

NodeRef DataSet::GetFirstNode() const { return m_nodes.empty() ? nullptr : NodeRef(&m_nodes, 0); }

double DataSet::GetFirstPosition() const { return m_nodes.empty() ? 0.0 : m_nodes.Value(0, kSlotPosition); }

NodeRef DataSet::GetLastNode() const {
    if (m_nodes.empty()) return nullptr;
    long steps = static_cast<long>(GetSampleCount()) - 1;
    if (steps < 0) steps = 0;
    // The step count comes from GetSampleCount and is capped at the last stored row, so the
    // reference stays valid if the two counts differ.
    return NodeRef(&m_nodes, std::min<std::size_t>(static_cast<std::size_t>(steps), m_nodes.size() - 1));
}

// Null gives 0, the same as the first row. A node of another data set, or one whose row no longer
// exists, gives the row count, which is one past the last valid index.
int DataSet::GetNodeIndex(NodeRef node) const {
    if (node == nullptr) return 0;
    if (node.Rows() != &m_nodes || node.Index() >= m_nodes.size()) return static_cast<int>(m_nodes.size());
    return static_cast<int>(node.Index());
}

// ---- Fractions and counts ----

const FractionIndex& DataSet::Fractions() const {
    // Built at the first request and kept. It reflects the rows and the detection mode of that
    // moment and isn't refreshed here, so code that changes either has to drop m_fractionIndex.
    if (!m_fractionIndex) {
        // Slot 8 holds the A/B ratio in modes 2 and 7, so it marks a fraction
        // only in the other modes (and in the older distance-absorbance layouts).
        const DetectionMode mode = GetDetectionMode();
        const bool slot8Marks = !ModeTraits(mode).twoUv && !IsMode(mode, DetectionMode::kUvDualFluorescence);
        m_fractionIndex = std::make_unique<FractionIndex>(m_nodes, slot8Marks);
    }
    return *m_fractionIndex;
}

namespace {
// How far back a tie of equal positions is searched for its marked row.
constexpr long kTieRows = 64;
}  // namespace

// Finds the fraction label for a point on either axis. On the position axis it is the nearest
// row's own mark: -1 for none, 0 for a start mark, and -3 or -4 passed on as they are. On the
// sample axis unnumbered rows get a number by counting marks.
int DataSet::GetFractionAt(double x, bool byPosition) const {
    if (m_nodes.empty()) return -1;
    const FractionIndex& fractions = Fractions();
    if (byPosition) {
        // Rows farther than any scan count as none.
        double distance = 0.0;
        long best = fractions.NearestByPosition(x, true, distance);
        // Written as a negated comparison so that a NaN distance is refused too.
        if (best < 0 || !(distance <= 1.0e7)) return -1;
        if (m_nodes.Fraction(std::size_t(best)) == -1) {
            // Rows of one rounded position (a column run's volumes to the
            // thousandth) tie: the row that carries the mark wins, else the
            // mark's line would stand without its number.
            const SampleColumns::SlotReader position = m_nodes.Slot(kSlotPosition);
            const double p = position[std::size_t(best)];
            // Goes back while the position is exactly equal, for at most 64 rows, and stops at the
            // first marked one. The limit keeps a long stretch of equal positions from being
            // walked in full on each call.
            for (long k = best - 1; k >= 0 && best - k <= kTieRows && position[std::size_t(k)] == p; --k)
                if (m_nodes.Fraction(std::size_t(k)) != -1) {
                    best = k;
                    break;
                }
            double other = 0.0;
            const long earliest = fractions.NearestByPosition(x, false, other);
            // The second candidate counts only if it lies at exactly the same distance and carries
            // a mark. A marked row that is farther away does not displace the nearest one.
            if (m_nodes.Fraction(std::size_t(best)) == -1 && earliest >= 0 && other == distance &&
                m_nodes.Fraction(std::size_t(earliest)) != -1)
                best = earliest;
        }
        const int fraction = m_nodes.Fraction(std::size_t(best));
        return fraction == -2 ? 0 : fraction;
    }
    const std::size_t best = fractions.NearestByIndex(x);
    // A numbered mark is labelled with its own number, as on the position axis.
    const int own = m_nodes.Fraction(best);
    if (own >= 0) return own;
    // A row without a number of its own is labelled by counting: with three marks before it, it
    // belongs to fraction 4.
    return int(fractions.MarksBefore(best)) + 1;
}

// Both ends are included: positions 1, 2, 3, 4 between 2 and 3 give 2. The break at the first
// position above hi relies on rows in ascending order of position.
int DataSet::CountSamplesBetween(double lo, double hi) const {
    int count = 0;
    const SampleColumns::SlotReader position = m_nodes.Slot(kSlotPosition);
    for (std::size_t i = 0; i < m_nodes.size(); ++i) {
        double p = position[i];
        if (p < lo) continue;
        if (p > hi) break;
        ++count;
    }
    return count;
}

double DataSet::CountSamplesInSpan(double width, double position) const {
    const NodeRef a = FindNodeAtPosition(position);
    const NodeRef b = FindNodeAtPosition(position + width);
    if (a == nullptr) return 0.0;
    // With both ends found, the count is the difference of their row indexes.
    if (b != nullptr) return GetNodeIndex(b) - GetNodeIndex(a);
    double speed = GetScanSpeed();
    if (speed == 0.0 || m_xGain == 0.0) return 0.0;
    // If the end of the span has no node, the count is estimated from the scan settings: a width
    // of 10 at speed 0.5 takes 20 seconds, which at 5 samples per second and a gain of 1 makes
    // 100. The test above guards both divisors.
    return width / speed * GetSampleRate() / m_xGain;
}

// Returns the row index of the largest value and stores that row's position without any shift.
// With no rows it returns 0 and leaves peakPosition alone, so the index by itself doesn't show
// whether a peak was found.
int DataSet::FindPeakInRange(double from, double to, double& peakPosition, bool bySampleIndex, bool channelA,
                             bool useSecondShift) const {
    NodeRef first, last;
    if (m_nodes.empty()) return 0;
    if (bySampleIndex) {
        const long o = row_scanner::ToInt(m_xOffset);
        const long n = GetSampleCount();
        auto clampIndex = [&](double v) {
            // Turns a sample number on the axis into a row index: with an offset of 0, number 11
            // is row 10. The result is held within 0 and n - 1 before the cast, as casting a NaN
            // or a huge double to long is undefined.
            double i = std::trunc(v - static_cast<double>(o) - 1.0);
            if (!(i >= 0)) i = 0;  // below 0, or not a number
            if (i >= n) i = static_cast<double>(n - 1);
            return i < 0 ? 0L : static_cast<long>(i);
        };
        long fi = clampIndex(from), li = clampIndex(to);
        first = static_cast<std::size_t>(fi) < m_nodes.size() ? NodeRef(&m_nodes, static_cast<std::size_t>(fi))
                                                               : GetFirstNode();
        last = static_cast<std::size_t>(li) < m_nodes.size() ? NodeRef(&m_nodes, static_cast<std::size_t>(li))
                                                             : GetLastNode();
    } else {
        // The limits come in shifted plot coordinates while rows hold unshifted positions, so the
        // shift is taken off first: with a shift of 2, a limit of 12 is looked up at 10. Channel B
        // has a shift only when useSecondShift asks for it.
        const double s = channelA ? m_xShift : (useSecondShift ? m_xShift2 : 0.0);
        double lo = 0.0, hi = 0.0;
        GetPositionRange(lo, hi);
        first = FindNodeAtPosition(from - s);
        // A limit without a node falls back to an end of the data: the start goes to the first row
        // if it lies at or below the lowest position, else to the last. The next pair does the
        // reverse for the end limit.
        if (first == nullptr) first = (from - s <= lo) ? GetFirstNode() : GetLastNode();
        last = FindNodeAtPosition(to - s);
        if (last == nullptr) last = (to - s >= hi) ? GetLastNode() : GetFirstNode();
    }
    if (first == nullptr || last == nullptr) return 0;
    const SampleColumns::SlotReader value = m_nodes.Slot(channelA ? kSlotOdA : kSlotOdB);
    std::size_t peak = first.Index();
    // If the end row lies before the start row, the search runs from the start row to the end of
    // the data.
    const std::size_t end = last.Index() >= first.Index() ? last.Index() + 1 : m_nodes.size();
    // The strict comparison keeps the earliest of several equal maxima.
    for (std::size_t i = first.Index(); i < end; ++i)
        if (value[i] > value[peak]) peak = i;
    peakPosition = m_nodes.Value(peak, kSlotPosition);
    return static_cast<int>(peak);
}

// ---- Ranges ----

bool DataSet::InRange(double position, std::size_t index, double xFrom, double xTo, bool byPosition) const {
    // On the sample axis rows are numbered from 1, so index 0 is tested as x = 1; m_xOffset plays
    // no part. Both limits are included.
    double x = byPosition ? position + m_xShift : static_cast<double>(index + 1);
    return x >= xFrom && x <= xTo;
}

namespace {

// A missing value (a stored -10000 O.D.) is no value: it never widens a range.
struct MinMax {
    // These start values lie beyond real data and double as the sign that nothing was added, which
    // Store tests for.
    double lo = 999999999.9;
    double hi = -999999999.9;
    void Add(double v) {
        if (export_format::IsMissing(v)) return;
        if (v < lo) lo = v;
        if (v > hi) hi = v;
    }
    // An infinite value would stretch the range without limit, so the calculated O.D. and ratio
    // columns go through here. The raw count columns use Add directly.
    void AddFinite(double v) {
        if (std::isfinite(v)) Add(v);
    }
    // With no value added, the caller's lo and hi stay as they were. The log snapping still runs
    // on them in that case.
    void Store(double& outLo, double& outHi, bool logScale) const {
        if (lo < 999999999.9) outLo = lo;
        if (hi > -999999999.9) outHi = hi;
        if (logScale) SnapLogRange(outLo, outHi);
    }
};

}  // namespace

// Range of the first Y axis: a trace counts if it is shown and has not been moved to the second
// axis. Traces that are moved there are handled by GetYYRange, so a change to these flags has to
// be made in both.
void DataSet::GetYRange(double& lo, double& hi, double xFrom, double xTo, bool showSampleA, bool showSourceA,
                        bool showAbsA, bool showSampleB, bool showSourceB, bool showAbsB, bool logScale,
                        bool byPosition, bool absAOnYY, bool absBOnYY, bool fluorOnYY, bool sourceAOnYY,
                        bool sourceBOnYY, bool sampleBOnYY) const {
    MinMax m;
    // For absorbance event files the sample and source columns are left out of the range, and only
    // the two O.D. columns can widen it.
    const bool counts = !IsAbsorbanceEventFile();
    const SampleColumns::Reader rows = m_nodes.Read();
    for (std::size_t i = 0; i < m_nodes.size(); ++i) {
        const auto s = rows.Row(i);
        if (!InRange(s[kSlotPosition], i, xFrom, xTo, byPosition)) continue;
        if (showSampleA && counts) m.Add(s[kSlotSampleA]);
        if (showSourceA && !sourceAOnYY && counts) m.Add(s[kSlotSourceA]);
        if (showAbsA && !absAOnYY) m.AddFinite(s[kSlotOdA]);
        if (showAbsB && !absBOnYY) m.AddFinite(s[kSlotOdB]);
        // Channel B's sample column can be moved under two flags, as fluorescence or as sample B;
        // either one removes it from this axis.
        if (showSampleB && !fluorOnYY && !sampleBOnYY && counts) m.Add(s[kSlotSampleB]);
        if (showSourceB && !sourceBOnYY && counts) m.Add(s[kSlotSourceB]);
    }
    m.Store(lo, hi, logScale);
}

void DataSet::GetYYRange(double& lo, double& hi, double xFrom, double xTo, bool, bool showRatio, bool absAOnYY,
                         bool absBOnYY, bool fluorOnYY, bool sourceAOnYY, bool sourceBOnYY, bool sampleBOnYY,
                         bool logScale, bool byPosition) const {
    const bool fluor = HasFluorescence();
    // With nothing on the second axis the caller's range is left alone. A fluorescence file goes
    // on even when no flag is set.
    if (!showRatio && !absAOnYY && !absBOnYY && !fluorOnYY && !sourceAOnYY && !sourceBOnYY && !sampleBOnYY &&
        !fluor)
        return;
    const DetectionMode mode = GetDetectionMode();
    const DetectionModeTraits& traits = ModeTraits(mode);
    if (showRatio && !traits.twoUv) return;
    MinMax m;
    const SampleColumns::Reader rows = m_nodes.Read();
    for (std::size_t i = 0; i < m_nodes.size(); ++i) {
        const auto s = rows.Row(i);
        if (!InRange(s[kSlotPosition], i, xFrom, xTo, byPosition)) continue;
        // In these modes the fluorescence signal is in the sample B column. Channel B's O.D. takes
        // precedence if both flags are set. Dual UV with single fluorescence keeps its signal in a
        // column of its own and is handled in the other branch.
        if (fluor && !IsMode(mode, DetectionMode::kDualUvSingleFluorescence)) {
            if (absAOnYY) m.AddFinite(s[kSlotOdA]);
            if (absBOnYY)
                m.AddFinite(s[kSlotOdB]);
            else if (fluorOnYY)
                m.Add(s[kSlotSampleB]);
        } else {
            if (showRatio) m.AddFinite(s[kSlotRatio]);
            if (absAOnYY) m.AddFinite(s[kSlotOdA]);
            if (absBOnYY) m.AddFinite(s[kSlotOdB]);
            if (sourceAOnYY) m.Add(s[kSlotSourceA]);
            if (sourceBOnYY) m.Add(s[kSlotSourceB]);
            if (sampleBOnYY) m.Add(s[kSlotSampleB]);
            if (IsMode(mode, DetectionMode::kDualUvSingleFluorescence) && fluorOnYY) m.Add(s[kSlotFluor]);
        }
    }
    m.Store(lo, hi, logScale);
}

// ---- Plot arrays ----

namespace {
// The arrays handed to the plot: large pages for a large file (a million
// rows are 16 MB an array, made for every trace it draws).
using PlotArray = std::vector<double, platform::LargeAllocator<double>>;

// The x and y arrays of one plotting, kept for the next on the same thread:
// the plot copies what it is handed, and every marker step or click plots
// the shown traces again, so fresh arrays each time had the system clear
// tens of megabytes of new pages per step on a long file.
struct PlotScratch {
    // PlotOverlayChannel and PlotChannel share this pair on a thread, so the contents hold only
    // until the next plotting there. A SeriesTarget that kept the pointers would see its trace
    // overwritten.
    PlotArray x, y;
};
PlotScratch& ThreadPlotScratch() {
    thread_local PlotScratch scratch;
    return scratch;
}
}  // namespace

void DataSet::PlotOverlayChannel(SeriesTarget& graph, int channel, int series, bool byPosition) const {
    const std::size_t n = m_nodes.size();
    PlotArray& x = ThreadPlotScratch().x;
    PlotArray& y = ThreadPlotScratch().y;
    x.resize(n);
    y.resize(n);
    const bool fluor = HasFluorescence();
    // Channel 5 means "the second signal": the O.D. of channel B, or the sample B column where a
    // fluorescence layout keeps its signal there. The dual O.D. family with fluorescence has both
    // and stays with the O.D.
    const bool odB = !fluor || IsFamily({F::DualOdSingleFluor});
    int kind = 0;
    const SampleColumns::Reader rows = m_nodes.Read();
    for (std::size_t i = 0; i < n; ++i) {
        const auto s = rows.Row(i);
        // The shift is added to positions here, whereas gains and the Y offset are passed to the
        // graph further down. The sample axis starts at m_xOffset itself, without the extra 1 that
        // PlotSampleBase may add.
        x[i] = byPosition ? s[kSlotPosition] + m_xShift : static_cast<double>(i) + m_xOffset;
        switch (channel) {
            case 0: y[i] = s[kSlotSampleA]; break;
            case 1: y[i] = s[kSlotSourceA]; break;
            case 2: y[i] = s[kSlotOdA]; break;
            case 3: y[i] = s[kSlotSampleB]; break;
            case 4: y[i] = s[kSlotSourceB]; break;
            case 5: y[i] = odB ? s[kSlotOdB] : s[kSlotSampleB]; break;
            case 6: y[i] = s[kSlotRatio]; break;
            case 7: y[i] = s[kSlotFluor]; break;
            default: y[i] = 0.0; break;
        }
    }
    // The kind tells the graph what sort of values it gets: 0 for raw counts, 1 for O.D. and
    // ratio, 2 for fluorescence, 3 for marks.
    switch (channel) {
        case 0:
        // Series 9 is where PlotChannel puts the fraction marks, so data sent to that series is
        // given the mark kind here too.
        case 1: kind = series == 9 ? 3 : 0; break;
        case 2: kind = 1; break;
        case 3: kind = fluor ? 2 : 0; break;
        case 4: kind = HasTwoFluorescenceChannels() ? 2 : 0; break;
        case 5: kind = fluor ? 2 : 1; break;
        case 6: kind = 1; break;
        case 7: kind = 2; break;
        default: kind = 0; break;
    }
    // Channel 6 of an absorbance event file is drawn as stored, with neither offset nor gains.
    const bool plain = IsAbsorbanceEventFile() && channel == 6;
    graph.SetSeriesYOffset(series, plain ? 0.0 : m_yOffset);
    graph.SetYScale(series, plain ? 1.0 : m_yGain);
    graph.SetXScale(series, plain ? 1.0 : m_xGain);
    graph.SetSeriesData(x.data(), y.data(), static_cast<int>(n), series, kind, 1.0);
}

// The x value of the first row on the sample axis: the offset itself for time-based data or data
// without positions, otherwise one more. PlotChannel and SampleIndexAt both use it, which keeps
// drawing and picking in step.
double DataSet::PlotSampleBase() const { return (IsTimeBased() || m_noPositions) ? m_xOffset : m_xOffset + 1.0; }

int DataSet::SampleIndexAt(double x) const {
    // The reverse of PlotChannel's sample axis, rounded to the nearest row: with a base of 1, x =
    // 3.4 gives floor(2.9) = 2.
    const double i = std::floor(x - PlotSampleBase() + 0.5);
    // A NaN or a value outside the int range gives -1. The result is not checked against the row
    // count, so a point beside the data gives an index below 0 or past the end.
    return std::fabs(i) < 2147483647.0 ? static_cast<int>(i) : -1;
}

// Channel numbers have two meanings. With processed set, 0 to 2 are the layout's finished signals;
// otherwise 0 to 7 name single columns. Channel 9 is the fraction marks in both cases. A number
// outside these is drawn as zeros.
void DataSet::PlotChannel(SeriesTarget& graph, int channel, bool byPosition, bool processed) const {
    const std::size_t n = m_nodes.size();
    // Filled once and handed on: no zero-fill first.
    PlotArray& x = ThreadPlotScratch().x;
    PlotArray& y = ThreadPlotScratch().y;
    // clear keeps the memory of the previous plotting, so reserve allocates only when this data
    // set has more rows than that memory holds.
    x.clear();
    y.clear();
    x.reserve(n);
    y.reserve(n);
    // Chooses between the two position columns, each with its own shift. The second is used for
    // channels above 2 when neither the file type nor the family listed here calls for the first.
    const bool firstPosition = channel <= 2 || IsAbsorbanceEventFile() ||
                               IsFamily({F::SingleOd, F::OdSingleFluor, F::OdDualFluor, F::SingleFluor, F::DualFluor,
                                         F::DualOdSingleFluor});
    const double indexBase = PlotSampleBase();
    // Which slots the layout's family fills, looked up once for all rows.
    const bool sampleBIsFluor = IsFamily({F::OdSingleFluor, F::OdDualFluor, F::SingleFluor, F::DualFluor});
    // Layouts reuse the channel B columns for fluorescence. These flags decide both which column
    // is read in the loop and which kind is reported after it, so the two have to stay in
    // agreement.
    const bool sourceBIsFluor = IsFamily({F::OdDualFluor, F::DualFluor});
    const bool fluorColumn = IsFamily({F::DualOdSingleFluor});
    int kind = 0;
    const SampleColumns::Reader rows = m_nodes.Read();
    for (std::size_t i = 0; i < n; ++i) {
        const auto s = rows.Row(i);
        const int fraction = m_nodes.Fraction(i);
        if (byPosition)
            x.push_back(firstPosition ? s[kSlotPosition] + m_xShift : s[kSlotPosition2] + m_xShift2);
        else
            x.push_back(static_cast<double>(i) + indexBase);
        double v = 0.0;
        if (channel == 9) {
            // Marks are drawn as 1 and other rows as 0. Numbered fractions, start marks and the
            // "A" and "M" marks all count; the value -1 is a row without a mark.
            v = fraction >= 0 || fraction == -2 || fraction == -3 || fraction == -4 ? 1.0 : 0.0;
        } else if (processed) {
            switch (channel) {
                case 0: v = s[kSlotOdA]; break;
                case 1:
                    v = sampleBIsFluor ? s[kSlotSampleB] : s[kSlotOdB];
                    break;
                case 2:
                    // The third signal is the second fluorescence where source B holds it, then
                    // the separate fluorescence column, and for the remaining families the A/B
                    // ratio.
                    v = sourceBIsFluor ? s[kSlotSourceB] : fluorColumn ? s[kSlotFluor] : s[kSlotRatio];
                    break;
                default: v = 0.0; break;
            }
        } else {
            switch (channel) {
                case 0: v = s[kSlotSampleA]; break;
                case 1: v = s[kSlotSourceA]; break;
                case 2: v = s[kSlotOdA]; break;
                case 3: v = s[kSlotSampleB]; break;
                case 4: v = s[kSlotSourceB]; break;
                case 5: v = s[kSlotOdB]; break;
                case 6: v = s[kSlotRatio]; break;
                case 7: v = fluorColumn ? s[kSlotFluor] : 0.0; break;
                default: v = 0.0; break;
            }
        }
        y.push_back(v);
    }
    if (channel == 9) {
        kind = 3;
    } else if (processed) {
        switch (channel) {
            case 0: kind = 1; break;
            case 1: kind = sampleBIsFluor ? 2 : 1; break;
            case 2: kind = sourceBIsFluor || fluorColumn ? 2 : 1; break;
            default: kind = 1; break;
        }
    } else {
        switch (channel) {
            case 0:
            case 1: kind = 0; break;
            case 2: kind = 1; break;
            case 3: kind = IsFamily({F::OdSingleFluor, F::SingleFluor}) ? 2 : 0; break;
            case 4: kind = 0; break;
            case 5:
            case 6: kind = 1; break;
            case 7: kind = 2; break;
            default: kind = 0; break;
        }
    }
    // Offset and gains are handed over as settings of the series, so the arrays hold unscaled
    // values. Applying them in the loop as well would count them twice.
    graph.SetSeriesYOffset(channel, m_yOffset);
    graph.SetYScale(channel, m_yGain);
    graph.SetXScale(channel, m_xGain);
    graph.SetSeriesData(x.data(), y.data(), static_cast<int>(n), channel, kind, 1.0);
}

// ---- Texts ----

std::string DataSet::FormatSampleTime(int i) const {
    // Because GetNodeAt turns a negative index into the first row, the "00:00:00" branch is
    // reached only when there are no rows. A positive index without rows gives an empty text.
    double t = 0.0;
    if (const NodeRef n = GetNodeAt(i); n != nullptr) {
        t = m_nodes.Value(n.Index(), kSlotTime);
    } else if (i <= 0) {
        return "00:00:00";
    } else if (!m_nodes.empty()) {
        const int count = GetSampleCount();
        // Beyond the last row the time is extended at the average step: with 101 samples ending at
        // 100 seconds, index 150 gives 150 * 100 / 100 = 150 seconds. A single sample has no step
        // and gives 0.
        t = count > 1 ? i * m_nodes.Value(m_nodes.size() - 1, kSlotTime) / (count - 1) : 0.0;
    } else {
        return std::string();
    }
    return FormatElapsedTime(t);
}

std::string DataSet::GetFileTitle() const {
    if (!m_hasFile) return std::string();
    std::string p = platform::NormalizePath(m_path);
    std::size_t slash = p.find_last_of('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

std::string DataSet::GetFilePath() const { return m_hasFile ? m_path : std::string(); }

std::string DataSet::GetName() const {
    // A data set that came out of an export file is named by that file's entry for m_exportIndex,
    // others by their own file name.
    std::string name = m_exportFile != nullptr ? m_exportFile->GetDataSetName(m_exportIndex) : GetFileTitle();
    std::size_t dot = name.find_last_of('.');
    // Just the last extension goes: "run.01.csv" becomes "run.01". A dot at the very start is part
    // of the name and stays.
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    return name;
}

namespace {

bool FileModifiedLocal(const std::string& path, std::tm& out) {
    std::error_code ec;
    // The error_code form doesn't throw, so a file that has been moved or deleted ends in a plain
    // false, and the two formatters below then return an empty text.
    auto stamp = std::filesystem::last_write_time(path, ec);
    if (ec) return false;
    // The file clock may count from another starting point than the system clock, so the stamp is
    // converted before it is made into a time_t.
    auto sys = std::chrono::time_point_cast<std::chrono::system_clock::duration>(std::chrono::file_clock::to_sys(stamp));
    std::time_t t = std::chrono::system_clock::to_time_t(sys);
    return localtime_r(&t, &out) != nullptr;
}

}  // namespace

// This is the date the file was last changed, in local time, not the run date from the header. The
// file is asked anew at each call.
std::string DataSet::FormatFileDate() const {
    std::tm tm{};
    if (!m_hasFile || !FileModifiedLocal(m_path, tm)) return std::string();
    // tm counts years from 1900 and months from 0.
    return platform::CFormat("%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

std::string DataSet::FormatFileTime() const {
    std::tm tm{};
    if (!m_hasFile || !FileModifiedLocal(m_path, tm)) return std::string();
    return platform::CFormat("%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
}

double DataSet::GetAufs() const { return m_em1 ? AufsTable::ValueOf(m_em1->aufs) : 0.0; }

double DataSet::GetDeadVolumeDistance() const {
    // Without settings or without a volume per mm there is nothing to convert, and the zero test
    // also guards the division. A dead volume of 0.6 at 0.2 per mm gives a distance of 3.
    if (!m_em1 || m_volumePerMm == 0.0) return 0.0;
    return m_em1->deadvolume / m_volumePerMm;
}

std::string ShortenPath(const std::string& path) {
    // Stored paths use either separator.
    int separators = 0;
    for (char c : path)
        if (c == '\\' || c == '/') ++separators;
    if (separators < 4) return path;
    std::size_t pos = path.size();
    // Steps back over the last three separators and keeps the text from the third on:
    // "/a/b/c/d/e.txt" becomes ".../c/d/e.txt". As paths with fewer than four separators were
    // returned whole, pos can't reach 0 here and pos - 1 doesn't wrap.
    for (int k = 0; k < 3; ++k) pos = path.find_last_of("\\/", pos - 1);
    return "..." + path.substr(pos);
}

DetectionMode GetDataFileDetectionMode(const std::string& path) {
    std::string text;
    // A file that can't be read and a file whose layout isn't recognised give different modes, so
    // callers can tell the two apart.
    if (!platform::ReadTextFile(path, text)) return kUnreadableFileMode;
    using M = DetectionMode;
    // Only these five distance layouts are recognised; a file with another layout ends as unknown.
    static const std::pair<DataFileLayout, M> kTests[] = {
        {DataFileLayout::DistanceSingleOd, M::kSingleUv},
        {DataFileLayout::DistanceDualOd, M::kDualUv},
        {DataFileLayout::DistanceOdSingleFluor, M::kUvSingleFluorescence},
        {DataFileLayout::DistanceOdDualFluor, M::kUvDualFluorescence},
        {DataFileLayout::DistanceSingleFluor, M::kSingleFluorescence},
    };
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t nl = text.find('\n', pos);
        std::size_t end = nl == std::string::npos ? text.size() : nl;
        std::string_view line(text.data() + pos, end - pos);
        // The first line of the file that contains one of the column lines decides. Searching
        // within the line lets a trailing '\r' or other text around the columns pass. The table
        // order matters only if one line matches several entries.
        for (const auto& [layout, mode] : kTests)
            if (line.find(ColumnLine(layout)) != std::string_view::npos) return mode;
        pos = end + 1;
    }
    return kUnknownLayoutMode;
}
