#pragma once
// The live display of the GRAPH page: the ten display rings, the
// once-a-second refresh, the live plots by position and by sample number,
// the automatic Y and YY ranges of live data, and the one redraw entry. The
// page owns one and answers its questions (LiveDisplayHost).
//
// Threads: AppendSample, OnRunSampleOffered and FeedDue may run on any
// thread (the intake calls them from its batch on the GUI thread);
// everything else on the GUI thread. A caller only queues its
// sample with the ring slot it takes; the GUI thread moves the whole queue
// into the rings in one step before it reads them (a refresh, a readout),
// so the rings themselves are the GUI thread's alone and a reader never
// waits on a plot.
#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "data/sample_record.h"
#include "graphpage/live_samples.h"
#include "graphpage/plot/live_display_host.h"
#include "shell/detection_modes.h"

class CGraph;
class PlotContent;

class LiveDisplay : public LivePlotFeed {
public:
    static constexpr int kRingCount = 10;
    static constexpr int kRingSize = 25000;
    static constexpr uint32_t kFeedIntervalMs = 1000;
    static constexpr int kLockTimeoutMs = 100;

    // view: the page's ranges and switches, which the plots read and the
    // automatic ranges write.
    LiveDisplay(LiveDisplayHost& host, CGraph& graph, LiveView& view);

    // ---- reader threads
    // Queues one sample for the next slot of the rings; on the time axis
    // then asks for a refresh when one is due.
    void AppendSample(const SampleRecord& sample, DetectionMode detectionMode, bool timeAxis) override;
    // After a sample was offered to the run list (position axis).
    void OnRunSampleOffered();
    // The shared once-a-second rule: true at most once per second (and when
    // the clock went backwards); takes the stamp when true.
    bool FeedDue(uint32_t nowMs) override;
    uint32_t NextFeedInMs(uint32_t nowMs) const override;

    // ---- GUI thread
    // The page's new-samples handler.
    void OnLiveRefresh();
    // Hands the plot what the page shows now, whole.
    void RedrawGraph() override;
    // What the page shows now: the compared files, the opened file or the
    // live run, with the overlay, the mark style and the cursors.
    PlotContent BuildContent();
    // The live traces into out; null: the once-a-second refresh of a run,
    // which hands the plot the whole content again.
    void PlotLiveByPosition(PlotContent* out = nullptr);
    void PlotLiveByTime(PlotContent* out = nullptr);
    void AutoScaleY();
    void AutoScaleYY();
    // Files: the opened data file, or the compared files of a compare window.
    void PlotDataFile(PlotContent& out);
    void PlotCompareFiles(PlotContent& out);
    void ComputeCompareXRange();
    void ComputeCompareYRange();
    void ComputeCompareYYRange();
    // After a trace switch or scale change: the automatic ranges, then a redraw.
    void ApplyAutoScale();
    void RefreshAxesAndScale();
    double GetYUnitsPerPixel() const;
    double GetMaxShownPosition();
    double GetMinShownPosition();
    int CountShownTraces() const;
    // REFRESH: zero rings and counters.
    void Clear() override;
    void SetWindowSamples(int samples);
    int WindowSamples() const { return m_windowSamples; }
    // Samples handed in, and the slot the next one takes (queued ones
    // included).
    int SampleCount() const;
    int RingIndex() const;
    // The same, wrapped to the rings' size.
    int NextSlot() const override;
    // A copy of the rings with their write position and sample count,
    // waiting at most waitMs for the queue's lock; false when busy.
    bool CopyRings(std::array<std::vector<double>, kRingCount>& rings, int& ringIndex, int& sampleCount,
                   int waitMs);
    // One slot of every ring (the readouts at a marker); false when busy.
    bool ReadSlot(int slot, std::array<double, kRingCount>& values);
    bool WriteSlot(int slot, const std::array<double, kRingCount>& values);
    // Queued samples the GUI thread did not take in time (the oldest go
    // first: their slots are written again by newer ones).
    uint64_t DroppedSamples() const { return m_droppedSamples.load(); }
    // The readouts at the active marker. Position axis: the marker's run-list
    // sample goes into the slot after the newest, which is returned (-1 when
    // busy). Time axis: the slot of the marker's sample number.
    int WriteMarkerSlot(const SampleRecord& sample, DetectionMode detectionMode);
    int TimeMarkerSlot(double markerX) const;

private:
    // A queued sample: its slot and the rings its mode writes.
    struct QueuedSample {
        int slot = 0;
        uint16_t rings = 0;  // bit r: ring r is written
        std::array<double, kRingCount> values{};
        double position = 0.0;  // the sample's piston position
    };
    // At most this many samples wait for the GUI thread: the rings hold no
    // more slots, so older ones would be overwritten anyway.
    static constexpr size_t kMaxQueued = kRingSize;
    // Moves the queued samples into the rings (GUI thread), waiting at most
    // waitMs for the queue's lock; false when busy.
    bool TakeQueued(int waitMs = kLockTimeoutMs);
    // The live data of the axis: run-list samples (position) or a ring
    // snapshot (time); false when their lock was busy.
    bool LoadLiveData(std::vector<SampleRecord>& samples);
    // min..max becomes the union of rangeOf over the compared files.
    template <class RangeOf>
    bool UnionOverComparedFiles(double& min, double& max, RangeOf rangeOf);
    bool AnyYYTrace() const;
    // BuildContent handed to the plot, when a live plot had data to give.
    void HandLiveContent();
    void FileYRange();
    void FileYYRange();
    // Under an overlay of another mode: lo..hi of the rows drawn on the left
    // (or YY) axis; false when the files share a mode.
    bool AcrossModesRange(bool left, double& lo, double& hi);
    void ShownPositionRange(double& lo, double& hi);
    void AutoScaleYLive(const std::vector<SampleRecord>* samples);
    void AutoScaleYYLive(const std::vector<SampleRecord>* samples);
    void FinishRange(double& lo, double& hi, bool yy);

    LiveDisplayHost& m_host;
    CGraph& m_graph;
    LiveView& m_view;

    std::array<std::vector<double>, kRingCount> m_rings;  // GUI thread only
    // Each slot's piston position: a mark's row is found by it (GUI thread only).
    std::vector<double> m_positionRing;
    std::mutex m_queueMutex;
    std::deque<QueuedSample> m_queue;  // guarded by m_queueMutex
    // The queue's side: written under m_queueMutex; readable without it.
    std::atomic<int> m_ringIndex{0};
    std::atomic<int> m_sampleCount{0};
    std::atomic<int> m_windowSamples{400};
    std::atomic<uint32_t> m_lastFeedMs{0};
    std::atomic<bool> m_fedOnce{false};
    std::atomic<uint64_t> m_droppedSamples{0};

    // What the rings hold, as of the last TakeQueued (GUI thread only).
    int m_shownIndex = 0;
    int m_shownCount = 0;
    // A live plot reached its data since HandLiveContent began.
    bool m_liveHanded = false;
};
