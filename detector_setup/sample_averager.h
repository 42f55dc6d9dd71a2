#pragma once
// Timed averaging of readings for a zero or a calibration step: the sums and
// their means and ratios (SampleAverager), and the averaging run itself
// (CollectAverages), which reads for a set time on a worker thread and
// publishes its progress for the window that shows the countdown.
#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <stop_token>
#include <string>

#include "data/sample_averages.h"
#include "data/sample_record.h"
#include "pages/page_zero_routines.h"
#include "shell/detection_modes.h"

class SampleAverager {
public:
    // One reading; the fluorescence values count only in a fluorescence mode.
    void Add(const SampleRecord& reading, bool fluorescence, double fluor1, double fluor2);
    int Count() const { return m_count; }
    // The means and ratios of what was added; all 0 without a reading.
    SampleAverages Result() const;

private:
    std::array<double, 6> m_sum{};  // SAMPLE A, SOURCE A, SAMPLE B, SOURCE B, fluorescence 1 and 2
    int m_count = 0;
    bool m_fluorescence = false;
};

// "Time Remaining: %.0f sec".
std::string TimeRemainingText(double seconds);

// What the averaging has got to, for the window (any thread).
class AveragingProgress {
public:
    struct Snapshot {
        double remaining = 0;
        int count = 0;
        SampleRecord last;  // the last reading taken
    };
    void Set(double remaining, int count, const SampleRecord* last);
    Snapshot Get() const;

private:
    mutable std::mutex m_mutex;
    Snapshot m_now;
};

// The averaging (worker thread): puts the instrument into measuring mode,
// then reads for the request's time (newest live samples told apart by
// their numbers, or the devices directly under their locks, each wait
// bounded) until the time has passed or stop is requested. Shows nothing:
// a failure comes back as its message text.
ZeroAveragingResult CollectAverages(const ZeroAveragingRequest& request, std::stop_token stop,
                                    AveragingProgress& progress);

// Reads (read gives a reading or false) until the seconds have passed or
// stop is requested; cancelled tells the latter.
SampleAverages AverageReadings(double seconds, DetectionMode detectionMode, const std::function<bool(SampleRecord&)>& read,
                               std::stop_token stop, AveragingProgress& progress, bool* cancelled);
// A read of the GRAPH page's newest sample that takes each new one once,
// and none that was there when it was made.
std::function<bool(SampleRecord&)> NewLiveSamples(std::function<NumberedSample()> latest);
