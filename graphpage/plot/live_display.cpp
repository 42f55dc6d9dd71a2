/*
 * Carries samples from the reader threads to the live plot and turns the state of the page into
 * one PlotContent for the graph. AppendSample gives a sample its ring slot and queues it under
 * m_queueMutex; TakeQueued later moves the queue into the rings, so readers do not write the rings
 * themselves. On the time axis the traces come from the rings, on the position axis from a copy of
 * the newest run samples. BuildContent puts either together with overlay, marks and cursors, and
 * copies the ranges last, after the automatic scaling has settled them.
 */
#include "graphpage/plot/live_display.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>

#include "data/data_file_format.h"
#include "data/export_file_format.h"
#include "data/data_set.h"
#include "data/snap_log_range.h"
#include "graph/graph.h"
#include "graph/plot_content.h"
#include "graphpage/plot/series_axis.h"
#include "platform/try_lock_for.h"
#include "platform/c_locale.h"
#include "platform/clock.h"
#include "shell/detection_modes.h"

namespace {

// The range searches start reversed, with the low end huge and the high end hugely negative, so
// the first value found replaces both. If no value is found, low stays above high, and FinishRange
// recognises an empty search by that.
constexpr double kSearchMin = 99999999999.9;
// Fraction marks rise to a tenth of the plot's height.
constexpr double kMarkHeight = 0.1;
constexpr double kSearchMax = -9999999999.9;

bool Finite(double v) { return std::isfinite(v); }
// A sample without an O.D. holds the missing-value marker: no value to scale to.
bool Missing(double v) { return export_format::IsMissing(v); }

// Ring slot of a sample number.
int RingSlot(int i) { return i % LiveDisplay::kRingSize; }

}  // namespace

// The rings get their full size at once, so a slot below kRingSize can be indexed without a
// further check. Host, graph and view are held by reference and have to outlive this object.
LiveDisplay::LiveDisplay(LiveDisplayHost& host, CGraph& graph, LiveView& view)
    : m_host(host), m_graph(graph), m_view(view) {
    for (auto& ring : m_rings) ring.assign(kRingSize, 0.0);
    m_positionRing.assign(kRingSize, 0.0);
}

// ------------------------------------------------------------ reader threads

void LiveDisplay::AppendSample(const SampleRecord& s, DetectionMode mode, bool timeAxis) {
    // Filled before the lock is taken, so the mutex is held just for choosing the slot and
    // queueing.
    QueuedSample q;
    // Bit r of q.rings says that values[r] is set. A sample that fills rings 0, 1, 2 and 9 has the
    // bits 0x207, and TakeQueued leaves that slot in the other rings as it was.
    auto put = [&q](int ring, double value) {
        q.rings |= uint16_t(1u << ring);
        q.values[ring] = value;
    };
    put(0, s[kSlotSampleA]);
    put(1, s[kSlotSourceA]);
    put(2, s[kSlotOdA]);
    const DetectionModeTraits& traits = ModeTraits(mode);
    if (!IsMode(mode, DetectionMode::kSingleUv)) put(3, s[kSlotSampleB]);
    if (traits.twoUv || traits.twoFluorescence) put(4, s[kSlotSourceB]);
    if (traits.twoUv) {
        put(5, s[kSlotOdB]);
        put(6, s[kSlotRatio]);
    }
    if (traits.ownFluorTrace) put(7, s[kSlotFluor]);
    // The mark is stored with its sign. The time plot treats values above 0 as fraction marks to
    // be labelled.
    put(9, double(s.mark));
    q.position = s[kSlotPosition];
    {
        // Slot, sample count and queue change under one lock, so a snapshot taken by TakeQueued
        // has an index and a count that fit the samples it took.
        std::lock_guard<std::mutex> lock(m_queueMutex);
        int k = m_ringIndex.load();
        // The stored index may equal kRingSize, because off the time axis the step below does not
        // wrap it. It is folded here when the next sample comes, and NextSlot folds it in the same
        // way.
        if (k >= kRingSize) k = 0;
        q.slot = k;
        ++k;
        // On the time axis the ring is as long as the window, not the whole buffer. With a window
        // of 1000, slot 999 is followed by slot 0.
        if (timeAxis && k >= m_windowSamples.load()) k = 0;
        m_ringIndex = k;
        ++m_sampleCount;
        // When the GUI falls behind, the oldest queued sample goes. Its slot and number stay used
        // up, so later samples keep their places, and the rings keep the slot's earlier values.
        if (m_queue.size() >= kMaxQueued) {
            m_queue.pop_front();
            ++m_droppedSamples;
        }
        m_queue.push_back(q);
    }
    // Asked for after the lock is released, so the host is not called with the queue held. Off the
    // time axis the request comes through OnRunSampleOffered.
    if (timeAxis && FeedDue(platform::TimeMs())) m_host.PostLiveRefresh();
}

// Shares the interval of FeedDue with AppendSample, so a sample that passes through both does not
// ask for two refreshes in a row.
void LiveDisplay::OnRunSampleOffered() {
    if (FeedDue(platform::TimeMs())) m_host.PostLiveRefresh();
}

// Decides whether a refresh is due and claims the interval in the same step. Several threads may
// ask at once: the one whose exchange succeeds posts the refresh, and the others look again at the
// time it stored.
bool LiveDisplay::FeedDue(uint32_t now) {
    uint32_t last = m_lastFeedMs.load();
    for (;;) {
        // The first request is due whatever m_lastFeedMs holds. A clock that reads less than the
        // last feed also counts as due, so a restarted millisecond count does not hold the display
        // back.
        const bool due = !m_fedOnce.load() || now < last || now - last >= kFeedIntervalMs;
        if (!due) return false;
        // A failed exchange loads the current value into last, and the loop then tests against
        // that. The weak form may also fail without a reason, which the loop covers.
        if (m_lastFeedMs.compare_exchange_weak(last, now)) {
            m_fedOnce = true;
            return true;
        }
    }
}

// Same test as FeedDue but without claiming the interval, so it may be asked freely. 0 means due
// now; with an interval of 100 ms and a feed 30 ms ago it would be 70.
uint32_t LiveDisplay::NextFeedInMs(uint32_t now) const {
    const uint32_t last = m_lastFeedMs.load();
    if (!m_fedOnce.load() || now < last || now - last >= kFeedIntervalMs) return 0;
    return kFeedIntervalMs - (now - last);
}

// ------------------------------------------------------------ rings

void LiveDisplay::Clear() {
    {
        // Queue, index and count are reset together. A sample appended earlier is dropped with the
        // queue, and one appended later starts at slot 0.
        std::lock_guard<std::mutex> lock(m_queueMutex);
        m_queue.clear();
        m_ringIndex = 0;
        m_sampleCount = 0;
    }
    // The shown values and the rings belong to the side that calls TakeQueued, so they are cleared
    // without the lock. A sample that arrives meanwhile waits in the queue and is not wiped.
    m_shownIndex = 0;
    m_shownCount = 0;
    for (auto& ring : m_rings) std::fill(ring.begin(), ring.end(), 0.0);
    std::fill(m_positionRing.begin(), m_positionRing.end(), 0.0);
}

// The lower limit of 1 keeps the modulo in TimeMarkerSlot from dividing by zero, and the upper one
// keeps wrapped slots inside the rings. A request for 0 gives 1.
void LiveDisplay::SetWindowSamples(int samples) {
    m_windowSamples = std::clamp(samples, 1, kRingSize);
}

// Counts the samples since the last Clear and goes on past the ring size, so it is a sample number
// and not a slot.
int LiveDisplay::SampleCount() const { return m_sampleCount.load(); }

// The raw index, which may equal kRingSize; NextSlot gives one that can be used as a slot.
int LiveDisplay::RingIndex() const { return m_ringIndex.load(); }

int LiveDisplay::NextSlot() const {
    const int index = m_ringIndex.load();
    return index >= kRingSize ? 0 : index;
}

// The queue is taken in first, so the slot shows the newest values. On false, for a slot out of
// range or a busy queue, the caller's values are unchanged.
bool LiveDisplay::ReadSlot(int slot, std::array<double, kRingCount>& values) {
    if (slot < 0 || slot >= kRingSize || !TakeQueued()) return false;
    for (int r = 0; r < kRingCount; ++r) values[r] = m_rings[r][slot];
    return true;
}

bool LiveDisplay::WriteSlot(int slot, const std::array<double, kRingCount>& values) {
    // Samples queued before the write would overwrite it afterwards.
    if (slot < 0 || slot >= kRingSize || !TakeQueued()) return false;
    for (int r = 0; r < kRingCount; ++r) m_rings[r][slot] = values[r];
    return true;
}

// Overwrites the newest slot of the window with the given sample and returns that slot, or -1 when
// nothing was written.
int LiveDisplay::WriteMarkerSlot(const SampleRecord& s, DetectionMode mode) {
    const int window = m_windowSamples.load();
    // With a window of 1000, 300 recorded samples give slot 299 and 5000 give slot 999. With none
    // recorded, -1 wraps round to 999.
    int k = std::min(m_host.GetRecordedCount(), window) - 1;
    if (k < 0) k += window;
    if (k < 0 || k >= kRingSize) return -1;
    const DetectionModeTraits& traits = ModeTraits(mode);
    const bool fl = traits.fluorInSampleB;
    double computed[6] = {0, 0, 0, 0, 0, 0};
    // Needs a running session as well as a mode with fluorescence in sample B. If the computation
    // fails, rings 5 and 8 keep what they held.
    const bool haveFluor = fl && m_host.HasSession() && m_host.ComputeFluorescence(s, computed);
    // Samples still in the queue go in before the write; taken in later, they could land on the
    // same slot and replace it.
    if (!TakeQueued()) return -1;
    m_rings[0][k] = s[kSlotSampleA];
    m_rings[1][k] = s[kSlotSourceA];
    m_rings[2][k] = s[kSlotOdA];
    m_rings[3][k] = s[kSlotSampleB];
    const bool uv = traits.uv && !traits.fluorInSampleB;  // channel B, where there is one, is UV too
    if (uv) {
        m_rings[4][k] = s[kSlotSourceB];
        m_rings[5][k] = s[kSlotOdB];
        m_rings[6][k] = s[kSlotRatio];
    } else if (haveFluor) {
        m_rings[5][k] = computed[4];
    }
    // With two fluorescences ring 6 takes source B instead of a ratio, and ring 8 takes the second
    // computed value, which the time plot reads for dual fluorescence.
    if (traits.twoFluorescence) {
        m_rings[6][k] = s[kSlotSourceB];
        if (haveFluor) m_rings[8][k] = computed[5];
    }
    return k;
}

// Rounds to the nearest sample and wraps it into the window: 1234.5 becomes 1235, which is slot
// 235 in a window of 1000. The range is tested before the cast, and a position without a valid
// sample number gives slot 0.
int LiveDisplay::TimeMarkerSlot(double markerX) const {
    const int window = m_windowSamples.load();
    const double rounded = std::floor(markerX + 0.5);
    if (!std::isfinite(rounded) || rounded < 0 || rounded > 2147483647.0) return 0;
    return int(rounded) % window;
}

// Moves the queued samples into the rings. False means the lock was not free within waitMs; the
// rings and the shown index and count are then unchanged, and the samples stay queued.
bool LiveDisplay::TakeQueued(int waitMs) {
    std::deque<QueuedSample> taken;
    {
        std::unique_lock<std::mutex> lock(m_queueMutex, std::defer_lock);
        if (!platform::TryLockFor(lock, std::chrono::milliseconds(waitMs))) return false;
        // Swapping leaves an empty queue at once, so the readers are not held up while the values
        // are copied into the rings.
        taken.swap(m_queue);
        // The plots use these two instead of the atomics, which may already have moved on to
        // samples that are not in the rings yet.
        m_shownIndex = m_ringIndex;
        m_shownCount = m_sampleCount;
    }
    // Goes from oldest to newest, so where two queued samples share a slot after a wrap, the newer
    // one stays.
    for (const QueuedSample& q : taken) {
        for (int r = 0; r < kRingCount; ++r)
            if (q.rings & (1u << r)) m_rings[r][q.slot] = q.values[r];
        m_positionRing[q.slot] = q.position;
    }
    return true;
}

// Index and count are those of the last snapshot and therefore fit the copied rings. On false the
// caller's arguments are unchanged.
bool LiveDisplay::CopyRings(std::array<std::vector<double>, kRingCount>& rings, int& ringIndex, int& sampleCount,
                            int waitMs) {
    if (!TakeQueued(waitMs)) return false;
    rings = m_rings;
    ringIndex = m_shownIndex;
    sampleCount = m_shownCount;
    return true;
}

// ------------------------------------------------------------ redraw

void LiveDisplay::OnLiveRefresh() {
    // A new sample must not replace a stored file or a comparison on the plot.
    if (m_host.IsCompareMode() || m_host.GetLoadedFile()) return;
    if (IsPositionAxis(m_host.GetXAxisType())) {
        PlotLiveByPosition();
    } else {
        // The window moves first, because the content built next copies its X range from the view.
        m_host.UpdateVisibleWindow();
        PlotLiveByTime();
    }
}

// BuildContent calls the plot method again, this time with a target, and that call sets
// m_liveHanded once it has something to draw. The flag is cleared first, or an earlier success
// would let an empty content through.
void LiveDisplay::HandLiveContent() {
    m_liveHanded = false;
    PlotContent c = BuildContent();
    // No run data yet, or its lock busy: the plot keeps what it shows.
    if (m_liveHanded) m_graph.SetContent(std::move(c));
}

// Unlike HandLiveContent this sets the content in any case, even without traces, so that a changed
// range or an emptied display shows.
void LiveDisplay::RedrawGraph() {
    m_graph.SetContent(BuildContent());
    if (m_host.IsCompareMode() || m_host.GetLoadedFile()) m_host.UpdateTickLabels();
}

// The order matters: the plots may change the ranges in the view and set the kind of each series
// they hand over, so ranges and axes are read after them.
PlotContent LiveDisplay::BuildContent() {
    PlotContent c;
    const bool compare = m_host.IsCompareMode();
    const DataSet* file = m_host.GetLoadedFile();
    const DataSet* overlayData = m_host.HasOverlay() ? m_host.GetOverlayDataSet() : nullptr;
    const bool byPosition = IsPositionAxis(m_host.GetXAxisType());
    if (compare) {
        c.origin = "compare";
        PlotCompareFiles(c);
    } else if (file) {
        c.origin = "file:" + file->GetFilePath();
        PlotDataFile(c);
    } else {
        c.origin = "live";
        if (byPosition) {
            PlotLiveByPosition(&c);
        } else {
            PlotLiveByTime(&c);
        }
    }
    // A comparison is drawn without the overlay; the same condition sets overlayShown further
    // down.
    if (!compare && m_host.HasOverlay()) {
        if (overlayData) c.origin += "|overlay:" + overlayData->GetFilePath();
        m_host.DrawOverlayTraces(c, byPosition);
    }
    // Ranges as the plots above left them.
    const LiveView& v = m_view;
    c.xAxis = m_host.GetXAxisType();
    c.x = {v.xMin, v.xMax};
    c.y = {v.yMin, v.yMax};
    c.yy = {v.yyMin, v.yyMax};
    c.logScale = v.logScale;
    c.overlayShown = !compare && m_host.HasOverlay();
    // A live run's marks are numbered and stand a dead volume back; a
    // stored file's stand where its rows put them.
    const bool plainLive = !compare && !file;
    // With a dead volume distance of 3, live marks are moved by -3 and those of a file by 0. The
    // shift itself is passed on in both cases.
    const double deadVolume = m_host.GetDeadVolumeDistance();
    const bool zeroLabelled = !(m_host.HasSession() && m_host.HasStartDistance());
    c.marks = {plainLive && !v.hideEventMarks, true, kMarkHeight, plainLive ? -deadVolume : 0.0, zeroLabelled};
    c.deadVolumeShift = -deadVolume;
    c.cursors = m_host.GetCursors();
    // SeriesAxisOf needs the kind of the series and whether an overlay is shown, so the axes are
    // assigned when both are settled.
    for (int i = 0; i < PlotContent::kSeriesCount; ++i) {
        PlotSeriesContent& series = c.series[size_t(i)];
        series.axis = SeriesAxisOf(m_host, c.overlayShown, i, series.kind);
    }
    return c;
}

// Called without a target it goes through HandLiveContent, which comes back here with one. The
// early returns leave m_liveHanded unset, and a live refresh then keeps the picture on screen.
void LiveDisplay::PlotLiveByPosition(PlotContent* out) {
    if (!out) {
        HandLiveContent();
        return;
    }
    PlotContent& target = *out;
    m_host.UpdatePositionSpeedLine();
    if (!m_host.HasRunHeader()) return;
    LiveView& v = m_view;
    // With automatic X scale the newest window samples are enough. A fixed window may lie anywhere
    // in the run, so the whole of it is asked for.
    int n = m_host.GetRecordedCount();
    if (v.xAutoScale) n = std::min(n, m_windowSamples.load());
    if (n <= 0) return;
    std::vector<SampleRecord> samples;
    if (!m_host.CopyNewestRunSamples(n, samples) || samples.empty()) return;
    // The copy may hold fewer samples than were asked for, and the arrays below are sized by what
    // came.
    n = int(samples.size());
    m_liveHanded = true;

    // A sample has two positions. Channel A traces stand at the first, and channel B traces mostly
    // at the second.
    std::vector<double> X(n), X2(n);
    for (int j = 0; j < n; ++j) {
        X[j] = samples[j][kSlotPosition];
        X2[j] = samples[j][kSlotPosition2];
    }

    const DetectionMode mode = m_host.GetDetectionMode();
    const DetectionModeTraits& traits = ModeTraits(mode);
    const bool chA = !m_host.IsChannelADisabled();
    const bool chB = !m_host.IsChannelBDisabled();
    const bool oneOff = m_host.IsOneDualChannelDisabled();
    const bool dualFl = m_host.IsDualFluorescence();
    auto on = [&](int t) { return m_host.IsTraceShown(t); };

    // Runs before the view's ranges are copied into the content. The labels are asked for once,
    // whether one axis is searched or both.
    if (v.yAutoScale) {
        AutoScaleYLive(&samples);
        m_host.RequestAxisLabelUpdate();
        const bool anyYY = m_host.IsAbsAOnYYAxis() || m_host.IsAbsBOnYYAxis() ||
                           m_host.IsFluorOnYYAxis() || m_host.IsSourceAOnYYAxis() ||
                           m_host.IsSourceBOnYYAxis() || m_host.IsSampleBOnYYAxis();
        // A single fluorescence channel alone leaves the right-hand axis empty unless a trace was moved there.
        const bool singleFluorAlone = traits.fluorescenceOnly && !traits.twoFluorescence;
        if (v.yyAutoScale && (!singleFluorAlone || anyYY)) AutoScaleYYLive(&samples);
    } else if (v.yyAutoScale) {
        AutoScaleYYLive(&samples);
        m_host.RequestAxisLabelUpdate();
    }
    // A right-hand range without height cannot be drawn, so it becomes 0 to 1.
    if (v.yyMin == v.yyMax) {
        v.yyMin = 0.0;
        v.yyMax = 1.0;
    }

    // Which traces this plot hands over.
    const bool absBShown = chB && on(kTraceAbsB);
    const bool flInB = absBShown && traits.fluorInSampleB;  // Abs B shows fluorescence 1
    const bool fluor7 = chB && traits.ownFluorTrace && on(kTraceFluor);
    // Series 6 carries either fluorescence 2 or the ratio. Fluorescence 2 goes first, and it needs
    // Abs B switched on because both come from the same computation.
    const bool fl2Shown = flInB && dualFl && on(kTraceRatio);
    const bool ratioShown = !fl2Shown && !oneOff && on(kTraceRatio) && traits.twoUv;
    const bool needFluor = flInB || fluor7;

    std::vector<double> sampleA(n), sourceA(n), absA(n), sampleB(n), sourceB(n), absB(n), fl1(n),
        fl2(n), ratio(n), marks(n);
    for (int j = 0; j < n; ++j) {
        const SampleRecord& s = samples[j];
        sampleA[j] = s[kSlotSampleA];
        sourceA[j] = s[kSlotSourceA];
        absA[j] = s[kSlotOdA];
        sampleB[j] = s[kSlotSampleB];
        sourceB[j] = s[kSlotSourceB];
        absB[j] = s[kSlotOdB];
        // The computation runs once for each sample, so it is left out when no fluorescence trace
        // is shown. Where it fails, the sample keeps the 0 the arrays were created with.
        if (needFluor) {
            // This out hides the method's parameter of the same name; the plot is reached through
            // target.
            double out[6] = {0, 0, 0, 0, 0, 0};
            if (traits.ownFluorTrace) {
                fl1[j] = s[kSlotFluor];
            } else if (m_host.ComputeFluorescence(s, out)) {
                fl1[j] = out[4];
                fl2[j] = out[5];
            }
        }
        marks[j] = s.mark > 0 || s.mark == -4 ? 1.0 : 0.0;
        // NaN where Abs B is exactly 0 or either O.D. is missing: neither drawn nor scaled.
        ratio[j] = absB[j] == 0.0 || Missing(absA[j]) || Missing(absB[j]) ? std::nan("") : absA[j] / absB[j];
    }

    const bool overlay = m_host.HasOverlay();
    // A shown trace goes to another slot beside an overlay: Abs A to 0 instead of 2, Abs B to 1
    // instead of 5, the ratio to 2 instead of 6.
    auto hand = [&](bool shown, const std::vector<double>& y, const std::vector<double>& x,
                    int slot, int slotWithOverlay, int kind) {
        if (shown) {
            target.SetSeriesData(x.data(), y.data(), n, overlay ? slotWithOverlay : slot, kind, 1.0);
        } else {
            target.HideSeries(slot);
        }
    };
    const bool fourFive = traits.twoFluorescence;
    const bool flKindB = traits.fluorInSampleB;
    hand(chA && on(kTraceSampleA), sampleA, X, 0, 0, kSeriesRawCounts);
    hand(chA && on(kTraceSourceA), sourceA, X, 1, 1, kSeriesRawCounts);
    hand(chA && on(kTraceAbsA), absA, X, 2, 0, kSeriesAbsorbance);
    // Sample B moves to the first position beside an overlay, while the other channel B traces
    // stay at the second.
    hand(chB && on(kTraceSampleB), sampleB, overlay ? X : X2, 3, 1,
         flKindB ? kSeriesFluorescence : kSeriesRawCounts);
    hand(chB && on(kTraceSourceB), sourceB, X2, 4, 4, fourFive ? kSeriesFluorescence : kSeriesRawCounts);
    if (flInB) {
        hand(true, fl1, X2, 5, 1, kSeriesFluorescence);
    } else {
        hand(absBShown, absB, X2, 5, 1, kSeriesAbsorbance);
    }
    hand(fluor7, fl1, X2, 7, 7, kSeriesFluorescence);
    if (fl2Shown) {
        hand(true, fl2, X2, 6, 3, kSeriesFluorescence);
    } else {
        hand(ratioShown, ratio, m_host.HasSession() ? X : X2, 6, 2, kSeriesAbsorbance);
    }
    if (v.hideEventMarks) {
        target.HideSeries(9);
    } else {
        // Each mark as its row was recorded, so the screen numbers it as the file does.
        std::vector<int> labels(n, -1);
        // One label for each point: -1 for a row without a mark, the event mark's own value, or
        // the fraction recorded at the row's position. The lookup uses the first position, which
        // is also where the mark is drawn.
        for (int j = 0; j < n; ++j) {
            const SampleRecord& s = samples[j];
            if (s.mark == kFractionEventMark)
                labels[j] = kFractionEventMark;
            else if (s.mark > 0)
                labels[j] = m_host.GetRecordedFractionAt(s[kSlotPosition]);
        }
        target.SetSeriesData(X.data(), marks.data(), n, 9, kSeriesFractionMarks, 1.0);
        target.SetFractionLabels(9, std::move(labels));
    }

    m_host.RefillDisplayRings();
}

// Without a target a busy queue ends the refresh, while a whole redraw goes on with the rings as
// they are. A run without samples still counts as handed over here, unlike on the position axis.
void LiveDisplay::PlotLiveByTime(PlotContent* out) {
    if (!out) {
        // Queue busy: the next refresh draws it all.
        if (m_host.HasRunHeader() && TakeQueued()) HandLiveContent();
        return;
    }
    PlotContent& target = *out;
    if (!m_host.HasRunHeader()) return;
    // A whole content takes the rings as they are when the queue is busy.
    TakeQueued();
    m_liveHanded = true;
    LiveView& v = m_view;
    const DetectionMode mode = m_host.GetDetectionMode();
    const bool chA = !m_host.IsChannelADisabled();
    const bool chB = !m_host.IsChannelBDisabled();
    const bool fl = m_host.IsFluorescenceMode();
    const bool dualFl = m_host.IsDualFluorescence();
    auto on = [&](int t) { return m_host.IsTraceShown(t); };
    m_host.UpdatePositionSpeedLine();
    // Taken from the snapshot and not from SampleCount, so that numbers and ring contents belong
    // together.
    const int sampleCount = m_shownCount;

    // A zoomed or paused window stays where the user put it. Otherwise the right end follows the
    // newest sample.
    if (!v.zoomSaved && !v.paused) {
        const std::string text = m_host.GetWindowSizeText();
        // The search starts at the second character, so 0:30 counts as hours and minutes and :30
        // does not.
        const bool hoursMinutes = m_host.IsTimeBasedRun() && m_host.HasRunParameters() &&
                                  text.find(':', 1) != std::string::npos;
        int w = 0;
        // A typed number is the width of the window: 200 with 500 samples gives 300 to 500, and
        // with 50 samples 0 to 200. Text that gives no width keeps the present one: 100 to 300
        // moves to 150 to 350 at 350 samples.
        if (hoursMinutes && m_host.HoursMinutesToSamples(text) > 0) {
            // The visible window follows UpdateVisibleWindow.
        } else if (const std::optional<int> typed = platform::CParseInt(text); typed && (w = *typed) > 0) {
            // A zero or negative width typed in the edit never reaches the plot.
            v.xMax = std::max(double(w), double(sampleCount));
            v.xMin = v.xMax - w;
        } else {
            w = int(v.xMax - v.xMin);
            v.xMax = std::max(v.xMax, double(sampleCount));
            v.xMin = v.xMax - w;
        }
    }

    const int window = m_windowSamples.load();
    const int count = std::min(sampleCount, window);
    std::vector<double> x(std::max(count, 0)), y(std::max(count, 0));
    // The points carry their sample numbers, not their slots: 1500 samples in a window of 1000 are
    // drawn from 500 to 1499.
    for (int i = 0; i < count; ++i) x[i] = sampleCount - count + i;

    m_host.RequestAxisLabelUpdate();
    if (v.yAutoScale) AutoScaleYLive(nullptr);
    if (v.yyAutoScale) AutoScaleYYLive(nullptr);

    const bool overlay = m_host.HasOverlay();
    // Copies a ring into y from oldest to newest, starting count slots before the next free one.
    // With index 200, a window of 1000 and 1000 points, the first slot is -800 + 1000 = 200 and
    // the last is 199. All traces share y, so it has to be handed over before the next fill.
    auto fill = [&](int ring) {
        const std::vector<double>& src = m_rings[ring];
        for (int i = 0; i < count; ++i) {
            int r = m_shownIndex - count + i;
            if (r < 0) r += window;
            y[i] = r >= 0 && r < kRingSize ? src[r] : 0.0;
        }
    };
    // Hands ring `ring` to a slot, or empties the listed slots.
    auto trace = [&](bool shown, int ring, int slot, int kind, int points,
                     std::initializer_list<int> emptied) {
        // A trace that is switched on but has no points leaves its slot alone: at a count of 1 the
        // ratio passes 0 points and is neither set nor hidden.
        if (shown && points > 0) {
            fill(ring);
            target.SetSeriesData(x.data(), y.data(), points, slot, kind, 1.0);
        } else if (!shown) {
            for (int s : emptied) target.HideSeries(s);
        }
    };
    const DetectionModeTraits& traits = ModeTraits(mode);
    const bool flKind = traits.fluorInSampleB;
    if (!overlay) {
        trace(on(kTraceSampleA) && chA, 0, 0, kSeriesRawCounts, count, {0});
        trace(on(kTraceSourceA) && chA, 1, 1, kSeriesRawCounts, count, {1});
        trace(on(kTraceAbsA) && chA, 2, 2, kSeriesAbsorbance, count, {2});
        trace(on(kTraceSampleB) && chB, 3, 3, flKind ? kSeriesFluorescence : kSeriesRawCounts, count,
              {3});
        trace(on(kTraceSourceB) && chB, 4, 4, kSeriesRawCounts, count, {4});
        trace(on(kTraceAbsB) && chB, 5, 5, kSeriesAbsorbance, count, {5});
    } else {
        // Beside an overlay Abs A goes to slot 0 after sample A, and Abs B to slot 1 after source
        // A, so the order of these calls decides which of them writes the slot last.
        trace(on(kTraceSampleA) && chA, 0, 0, kSeriesRawCounts, count, {});
        trace(on(kTraceSourceA) && chA, 1, 1, kSeriesRawCounts, count, {});
        trace(on(kTraceAbsA) && chA, 2, 0, kSeriesAbsorbance, count, {0, 3});
        trace(on(kTraceSampleB) && chB, 3, fl ? 1 : 3, fl ? kSeriesFluorescence : kSeriesRawCounts,
              count, {3});
        trace(on(kTraceSourceB) && chB, 4, 4, kSeriesRawCounts, count, {});
        if (fl) {
            trace(on(kTraceAbsB) && chB, 5, 1, kSeriesAbsorbance, count, {});
        } else {
            trace(on(kTraceAbsB) && chB, 5, 1, kSeriesAbsorbance, count, {1, 4});
        }
    }
    // A ratio needs both channels, so dual UV with one of them disabled has none. A fluorescence
    // mode needs its own fluorescence trace or a second fluorescence to fill this place.
    const bool ratioAllowed = on(kTraceRatio) &&
                              !(IsMode(mode, DetectionMode::kDualUv) && m_host.IsOneDualChannelDisabled()) &&
                              (!fl || traits.ownFluorTrace || dualFl);
    const int ratioRing = dualFl ? 8 : 6;
    if (!overlay) {
        trace(ratioAllowed, ratioRing, 6,
              traits.twoFluorescence ? kSeriesFluorescence : kSeriesAbsorbance, count - 1, {6});
    } else {
        trace(ratioAllowed, ratioRing, 2, kSeriesAbsorbance, count, {2, 5});
    }
    trace(traits.ownFluorTrace && on(kTraceFluor), 7, 7, kSeriesFluorescence, count - 1, {7});
    // Must come last of the fills that use y, since the loop below reads the marks from it.
    if (count > 0) {
        fill(9);
        std::vector<int> labels(count, -1);
        for (int i = 0; i < count; ++i) {
            if (!(y[i] > 0)) continue;
            // Same slot arithmetic as in fill, so the position looked up belongs to the sample
            // that carries the mark.
            int r = m_shownIndex - count + i;
            if (r < 0) r += window;
            if (r >= 0 && r < kRingSize) labels[i] = m_host.GetRecordedFractionAt(m_positionRing[r]);
        }
        target.SetSeriesData(x.data(), y.data(), count, 9, kSeriesFractionMarks, 1.0);
        target.SetFractionLabels(9, std::move(labels));
    }

    m_host.RefillDisplayRings();
}

// ------------------------------------------------------------ automatic ranges

void LiveDisplay::AutoScaleY() {
    if (m_host.IsCompareMode()) {
        ComputeCompareYRange();
        return;
    }
    if (m_host.GetLoadedFile()) {
        FileYRange();
        return;
    }
    if (!m_host.HasRunHeader()) return;
    std::vector<SampleRecord> samples;
    // If the queue or the run list is busy the range stays as it is. The samples are passed on for
    // the position axis alone; null makes the search use the rings.
    if (LoadLiveData(samples)) AutoScaleYLive(IsPositionAxis(m_host.GetXAxisType()) ? &samples : nullptr);
}

// On the time axis this brings the rings up to date and leaves samples empty. A run with nothing
// recorded still returns true: the search then finds no value, and FinishRange keeps the range in
// use unless an overlay gives one.
bool LiveDisplay::LoadLiveData(std::vector<SampleRecord>& samples) {
    if (!IsPositionAxis(m_host.GetXAxisType())) return TakeQueued();
    const int n = std::min(m_host.GetRecordedCount(), m_windowSamples.load());
    return n <= 0 || m_host.CopyNewestRunSamples(n, samples);
}

// False means that no trace calls for the right-hand axis, and both YY searches then leave its
// range alone.
bool LiveDisplay::AnyYYTrace() const {
    return m_host.IsTraceShown(kTraceRatio) || m_host.IsFluorescenceTraceShown() ||
           m_host.IsAbsAOnYYAxis() || m_host.IsAbsBOnYYAxis() || m_host.IsSourceAOnYYAxis() ||
           m_host.IsSourceBOnYYAxis() || m_host.IsSampleBOnYYAxis();
}

void LiveDisplay::AutoScaleYY() {
    if (!AnyYYTrace()) return;
    if (m_host.IsCompareMode()) {
        ComputeCompareYYRange();
        return;
    }
    if (m_host.GetLoadedFile()) {
        FileYYRange();
        return;
    }
    if (!m_host.HasRunHeader()) return;
    std::vector<SampleRecord> samples;
    if (LoadLiveData(samples)) AutoScaleYYLive(IsPositionAxis(m_host.GetXAxisType()) ? &samples : nullptr);
}

// Turns the result of a search into the range of one axis. The overlay is merged before the test
// for an empty search, so that it can supply a range by itself.
void LiveDisplay::FinishRange(double& lo, double& hi, bool yy) {
    LiveView& v = m_view;
    if (v.logScale) SnapLogRange(lo, hi);
    if (m_host.HasOverlay()) {
        // The overlay works on copies, and the minimum and maximum below let it widen the range
        // but not narrow it: 2 to 5 with an overlay of 3 to 8 gives 2 to 8.
        double oMin = lo, oMax = hi;
        const bool byPosition = IsPositionAxis(m_host.GetXAxisType());
        if (yy) {
            m_host.MergeOverlayYYRange(oMin, oMax, v.logScale, byPosition);
        } else {
            m_host.MergeOverlayYRange(oMin, oMax, v.logScale, byPosition);
        }
        lo = std::min(lo, oMin);
        hi = std::max(hi, oMax);
    }
    // Nothing shown in the window (no samples yet): the search start values
    // are no range, the one in use stays.
    if (lo > hi) {
        lo = yy ? v.yyMin : v.yMin;
        hi = yy ? v.yyMax : v.yMax;
    }
    // Values that do not change (before a run, a channel without light)
    // give no span: the axis is the one the plot draws around them, so the
    // labels name five values and a flat right-hand trace is not put on 0..1.
    if (lo == hi) {
        const AxisRange drawn = CGraph::DrawableRange({lo, hi});
        lo = drawn.min;
        hi = drawn.max;
    }
    if (yy) {
        v.yyMin = lo;
        v.yyMax = hi;
        m_host.ShowYYRangeEdits();
    } else {
        v.yMin = lo;
        v.yMax = hi;
        m_host.ShowYRangeEdits();
    }
}

// samples: the newest run-list samples (position axis), or null for the
// rings of the last snapshot (time axis).
void LiveDisplay::AutoScaleYLive(const std::vector<SampleRecord>* samples) {
    const LiveView& v = m_view;
    const DetectionMode mode = m_host.GetDetectionMode();
    const DetectionModeTraits& traits = ModeTraits(mode);
    const bool chA = !m_host.IsChannelADisabled();
    const bool chB = !m_host.IsChannelBDisabled();
    const bool fl = m_host.IsFluorescenceMode();
    auto on = [&](int t) { return m_host.IsTraceShown(t); };
    double lo = kSearchMin, hi = kSearchMax;
    auto take = [&](double value) {
        if (Missing(value)) return;
        if (value < lo) lo = value;
        if (value > hi) hi = value;
    };
    // Used for the O.D. values, and for the rings as a whole: an infinite value would otherwise
    // become an end of the axis.
    auto takeFinite = [&](double value) {
        if (Finite(value)) take(value);
    };

    if (samples) {
        const int n = int(samples->size());
        // At most one window of the newest samples counts: of 5000 samples with a window of 1000,
        // the search covers 4000 to 4999.
        const int first = std::max(0, n - m_windowSamples.load());
        for (int j = n - 1; j >= first; --j) {
            const SampleRecord& s = (*samples)[j];
            const double pos = s[kSlotPosition];
            // Samples outside the visible window do not stretch the axis.
            if (pos < v.xMin || pos > v.xMax) continue;
            if (chA) {
                if (on(kTraceSampleA)) take(s[kSlotSampleA]);
                if (on(kTraceSourceA) && !m_host.IsSourceAOnYYAxis()) take(s[kSlotSourceA]);
                if (on(kTraceAbsA) && !m_host.IsAbsAOnYYAxis()) takeFinite(s[kSlotOdA]);
            }
            if (fl && !traits.ownFluorTrace && !m_host.IsFluorOnYYAxis() && chB) {
                if (on(kTraceSampleB)) take(s[kSlotSampleB]);
                if (on(kTraceSourceB)) take(s[kSlotSourceB]);
            }
            if (traits.twoUv && chB) {
                if (on(kTraceSampleB) && !m_host.IsSampleBOnYYAxis()) take(s[kSlotSampleB]);
                if (on(kTraceSourceB) && !m_host.IsSourceBOnYYAxis()) take(s[kSlotSourceB]);
                if (on(kTraceAbsB) && !m_host.IsAbsBOnYYAxis()) takeFinite(s[kSlotOdB]);
            }
        }
    } else {
        // The index is the ring number. A trace that was moved to the right-hand axis is left out
        // here, as it is scaled by AutoScaleYYLive.
        const bool use[6] = {
            on(kTraceSampleA) && chA,
            on(kTraceSourceA) && chA && !m_host.IsSourceAOnYYAxis(),
            on(kTraceAbsA) && chA && !m_host.IsAbsAOnYYAxis(),
            on(kTraceSampleB) && chB && !m_host.IsSampleBOnYYAxis() &&
                (!m_host.IsFluorOnYYAxis() || traits.ownFluorTrace),
            on(kTraceSourceB) && chB && !m_host.IsSourceBOnYYAxis(),
            on(kTraceAbsB) && chB && (!fl || traits.ownFluorTrace) && !m_host.IsAbsBOnYYAxis() &&
                (!m_host.IsAbsAOnYYAxis() || !chA),
        };
        const int count = m_shownCount;
        for (int ring = 0; ring < 6; ++ring) {
            if (!use[ring]) continue;
            // Sample number 0 never counts; negative numbers have no slot.
            for (int i = std::max(int(v.xMin), 1); i < v.xMax && i < count; ++i) {
                takeFinite(m_rings[ring][RingSlot(i)]);
            }
        }
    }
    FinishRange(lo, hi, false);
}

void LiveDisplay::AutoScaleYYLive(const std::vector<SampleRecord>* samples) {
    const LiveView& v = m_view;
    const DetectionMode mode = m_host.GetDetectionMode();
    const DetectionModeTraits& traits = ModeTraits(mode);
    const bool chA = !m_host.IsChannelADisabled();
    const bool fl = m_host.IsFluorescenceMode();
    auto on = [&](int t) { return m_host.IsTraceShown(t); };
    const bool aA = m_host.IsAbsAOnYYAxis(), aB = m_host.IsAbsBOnYYAxis();
    const bool sA = m_host.IsSourceAOnYYAxis(), sB = m_host.IsSourceBOnYYAxis();
    const bool smB = m_host.IsSampleBOnYYAxis();
    if (!AnyYYTrace()) return;
    double lo = kSearchMin, hi = kSearchMax;
    auto take = [&](double value) {
        if (Missing(value)) return;
        if (value < lo) lo = value;
        if (value > hi) hi = value;
    };
    auto takeFinite = [&](double value) {
        if (Finite(value)) take(value);
    };
    // Raw counts of channel A without its O.D.: in the modes that ask for it, sample B is then
    // scaled on the right-hand axis.
    const bool rawAShown = (on(kTraceSampleA) || on(kTraceSourceA)) && !on(kTraceAbsA);

    if (samples) {
        const int n = int(samples->size());
        const int first = std::max(0, n - m_windowSamples.load());
        for (int j = n - 1; j >= first; --j) {
            const SampleRecord& s = (*samples)[j];
            const double pos2 = s[kSlotPosition2];
            // The ratio is tested against the window by the second position; the other traces here
            // count over the whole loop.
            if (on(kTraceRatio) && pos2 >= v.xMin && pos2 <= v.xMax) takeFinite(s[kSlotRatio]);
            if (aA && chA) takeFinite(s[kSlotOdA]);
            if (aB) takeFinite(s[kSlotOdB]);
            if (traits.fluorOnYYWithRawA && rawAShown) take(s[kSlotSampleB]);
            if (traits.ownFluorTrace && on(kTraceFluor)) take(s[kSlotFluor]);
            if (sA) take(s[kSlotSourceA]);
            if (sB) take(s[kSlotSourceB]);
            if (smB) take(s[kSlotSampleB]);
        }
    } else {
        // The number of traces shown. Abs B with exactly one more trace may count for the
        // right-hand axis even when no raw trace is shown, for example Abs A and Abs B alone on a
        // two-channel UV run.
        const int shown = int(on(kTraceSampleA)) + on(kTraceSourceA) + on(kTraceAbsA) + on(kTraceSampleB) +
                          on(kTraceSourceB) + on(kTraceAbsB) + on(kTraceFluor) + on(kTraceRatio);
        // The flag is set for O.D., ratio and computed rings, whose values may be infinite. A ring
        // may be listed twice, which costs a second pass but does not change a minimum or maximum.
        std::vector<std::pair<int, bool>> rings;  // ring, finite only
        if (on(kTraceRatio)) {
            if (m_host.IsDualFluorescence()) {
                rings.push_back({8, true});
            } else if (!fl || traits.ownFluorTrace) {
                rings.push_back({6, true});
            }
        }
        if (on(kTraceAbsB) && fl) rings.push_back({5, true});
        if (aA && chA) rings.push_back({2, true});
        if (traits.twoUv && on(kTraceAbsB) &&
            (on(kTraceSampleA) || on(kTraceSourceA) || on(kTraceSampleB) || on(kTraceSourceB) ||
             (shown == 2 && !(on(kTraceFluor) && traits.ownFluorTrace)))) {
            rings.push_back({5, true});
        } else if (traits.fluorOnYYWithRawA && rawAShown) {
            rings.push_back({3, false});
        } else if (traits.ownFluorTrace && on(kTraceFluor)) {
            rings.push_back({7, false});
        }
        if (sA) rings.push_back({1, false});
        if (sB) rings.push_back({4, false});
        if (smB) rings.push_back({3, false});
        // With xMin 300, xMax 500 and 500 samples shown in a window of 1000, the search runs from
        // 300 up to but not including 500. A negative start begins at 0, since there are no slots
        // below that.
        const int from = int(v.xMin);
        const int to = std::min(from + std::min(m_shownCount, m_windowSamples.load()),
                                int(v.xMax));
        for (const auto& [ring, finiteOnly] : rings) {
            for (int i = std::max(from, 0); i < to; ++i) {
                const double value = m_rings[ring][RingSlot(i)];
                if (finiteOnly) {
                    takeFinite(value);
                } else {
                    take(value);
                }
            }
        }
    }
    FinishRange(lo, hi, true);
}
