#pragma once
// The verification of a fresh O.D. zero: the readings the detector reader
// hands over, the stability rule, the final zero from the newest 5 s of
// readings, and the plot data the page shows.
//
// Threads: Add and AddFluorescence run on the detector reader thread; the
// rest on the GUI thread. One mutex guards the readings, held only to copy
// or change them (bounded waits; a reading that cannot get it is dropped).
// The reader never touches a widget: when a refresh is due it fills a plot
// copy that the GUI thread shows.
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "data/sample_record.h"
#include "platform/timed_mutex.h"
#include "detector_setup/zero_cal_settings.h"
#include "shell/detection_modes.h"

// What the plot shows: the O.D. of the last verification time relative to
// the newest reading, and the tolerance band.
struct ZeroPlot {
    std::vector<double> x;   // seconds since the list's time base
    std::vector<double> yA;  // empty when channel A is not plotted
    std::vector<double> yB;  // empty outside the two-channel UV modes
    double x0 = 0;           // oldest time shown
    double span = 0;         // the verification time
    double tolerance = 0;
    bool dual = false;  // modes 2 and 7: two bands
};

struct ZeroEvaluation {
    bool spanned = false;  // the readings cover the verification time
    bool stableA = false;
    bool stableB = false;
    // Every channel the mode uses is stable now.
    bool stable = false;
};

struct ZeroFinal {
    enum class Status { kStored, kNoIntegration, kTooFew, kSourceZero, kRatioOutOfRange };
    Status status = Status::kTooFew;
    double ratioA = 0, meanSourceA = 0, ratioB = 0, meanSourceB = 0;
    int needed = 0;  // readings in 5 s
    int held = 0;
};

class ZeroStability {
public:
    static constexpr uint32_t kPostIntervalMs = 500;
    static constexpr double kFinalZeroSeconds = 5.0;
    // Kept beyond the longer of the verification time and the final zero's 5 s.
    static constexpr double kKeepMarginSeconds = 2.0;
    static constexpr uint32_t kLockWaitMs = 1000;

    explicit ZeroStability(std::function<uint32_t()> clockMs = {});

    // GUI thread: the verification in force.
    void SetSettings(const ZeroCalSettings& settings);
    ZeroCalSettings Settings() const;
    // Channels plotted (a two-channel run may leave one unused).
    void SetPlotChannels(bool a, bool b);
    // The phase, read by the reader: readings are kept only while verifying.
    void SetVerifying(bool verifying) { m_verifying = verifying; }
    bool Verifying() const { return m_verifying; }
    // The verification starts afresh: the readings go, and so does the next
    // one, which may have been taken with the constants before the zero.
    void Restart();

    // Reader thread. True when the page is due for a refresh (at most every
    // 500 ms while verifying); plot then holds the data to show.
    bool Add(const SampleRecord& sample, DetectionMode detectionMode, ZeroPlot* plot);
    // The fluorescence values are kept; true when a refresh is due.
    bool AddFluorescence(double first, double second);

    // GUI thread: the rule now, recomputed from the readings each time.
    ZeroEvaluation Evaluate(DetectionMode detectionMode) const;
    // The final zero from the newest 5 s of readings (integrationMs per reading).
    ZeroFinal ComputeZero(int integrationMs, DetectionMode detectionMode) const;
    size_t Size() const;
    // Seconds the readings cover (newest - oldest); 0 with fewer than 2.
    double Span() const;

private:
    struct Reading {
        double sampleA, sourceA, sampleB, sourceB, odA, odB;
        int64_t ms;  // since the time base
    };
    uint32_t Now() const;
    bool PostDue(uint32_t nowMs);
    void BuildPlot(DetectionMode detectionMode, ZeroPlot* plot) const;
    void Trim();

    std::function<uint32_t()> m_clock;
    mutable platform::TimedMutex m_mutex;
    std::deque<Reading> m_readings;
    uint32_t m_timeBaseMs = 0;
    uint32_t m_lastPost = 0;
    bool m_posted = false;
    int m_skip = 0;
    double m_fluor[2] = {0, 0};
    ZeroCalSettings m_settings;
    bool m_plotA = true, m_plotB = true;
    std::atomic<bool> m_verifying{false};
};
