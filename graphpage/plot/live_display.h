#pragma once
// The live display of the GRAPH page: the ten display rings the reader
// threads fill, the once-a-second refresh, the live plots by position and by
// sample number, the automatic Y and YY ranges of live data, and the one
// redraw entry. The page owns one and answers its questions (LiveDisplayHost).
//
// Threads: AppendSample, OnRunSampleOffered and FeedDue run on reader
// threads; everything else on the GUI thread. The rings are written and read
// under a lock taken with a time-out, so the GUI always plots a consistent
// copy; the plots themselves run on the GUI thread only.
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "data/sample_record.h"
#include "graphpage/plot/live_display_host.h"
#include "shell/detection_modes.h"

class CGraph;

class LiveDisplay {
public:
    static constexpr int kRingCount = 10;
    static constexpr int kRingSize = 25000;
    static constexpr uint32_t kFeedIntervalMs = 1000;
    static constexpr int kLockTimeoutMs = 100;

    LiveDisplay(LiveDisplayHost& host, CGraph& graph);

    // ---- reader threads
    // Writes one sample into the rings; on the time axis then asks for a
    // refresh when one is due. False when the rings stayed locked for the
    // time-out (the sample is kept in the run list, not in the rings).
    bool AppendSample(const SampleRecord& sample, DetectionMode detectionMode, bool timeAxis);
    // After a sample was offered to the run list (position axis).
    void OnRunSampleOffered();
    // The shared once-a-second rule: true at most once per second (and when
    // the clock went backwards); takes the stamp when true.
    bool FeedDue(uint32_t nowMs);

    // ---- GUI thread
    // The page's new-samples handler.
    void OnLiveRefresh();
    void RedrawGraph();
    void PlotLiveByPosition();
    void PlotLiveByTime();
    void AutoScaleY();
    void AutoScaleYY();
    // Files: the opened data file, or the compared files of a compare window.
    void PlotDataFile();
    void PlotCompareFiles();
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
    void Clear();
    void SetWindowSamples(int samples);
    int WindowSamples() const { return m_windowSamples; }
    int SampleCount() const;
    int RingIndex() const;
    // A copy of the rings with their write position and sample count,
    // waiting at most waitMs for their lock; false when busy.
    bool CopyRings(std::array<std::vector<double>, kRingCount>& rings, int& ringIndex, int& sampleCount,
                   int waitMs) const;
    // One slot of every ring (the readouts at a marker); false when busy.
    bool ReadSlot(int slot, std::array<double, kRingCount>& values) const;
    bool WriteSlot(int slot, const std::array<double, kRingCount>& values);
    uint64_t DroppedSamples() const { return m_droppedSamples.load(); }
    // The readouts at the active marker. Position axis: the marker's run-list
    // sample goes into the slot after the newest, which is returned (-1 when
    // busy). Time axis: the slot of the marker's sample number.
    int WriteMarkerSlot(const SampleRecord& sample, DetectionMode detectionMode);
    int TimeMarkerSlot(double markerX) const;

private:
    struct Snapshot {
        std::array<std::vector<double>, kRingCount> rings;
        int ringIndex = 0;
        int sampleCount = 0;
    };
    bool TakeSnapshot();
    // The live data of the axis: run-list samples (position) or a ring
    // snapshot (time); false when their lock was busy.
    bool LoadLiveData(std::vector<SampleRecord>& samples);
    // min..max becomes the union of rangeOf over the compared files.
    template <class RangeOf>
    bool UnionOverComparedFiles(double& min, double& max, RangeOf rangeOf);
    bool AnyYYTrace() const;
    void FileYRange();
    void FileYYRange();
    void ShownPositionRange(double& lo, double& hi);
    void AutoScaleYLive(const std::vector<SampleRecord>* samples);
    void AutoScaleYYLive(const std::vector<SampleRecord>* samples);
    void FinishRange(double& lo, double& hi, bool yy);

    LiveDisplayHost& m_host;
    CGraph& m_graph;

    mutable std::mutex m_ringMutex;
    std::array<std::vector<double>, kRingCount> m_rings;  // guarded by m_ringMutex
    // Written under m_ringMutex; readable from any thread without it.
    std::atomic<int> m_ringIndex{0};
    std::atomic<int> m_sampleCount{0};
    std::atomic<int> m_windowSamples{400};
    std::atomic<uint32_t> m_lastFeedMs{0};
    std::atomic<bool> m_fedOnce{false};
    std::atomic<uint64_t> m_droppedSamples{0};

    Snapshot m_snapshot;  // GUI thread only
};
