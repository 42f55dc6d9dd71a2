#pragma once
// LED auto-set: with water in the cell, raise LED1's on-time in 2 ms steps
// and, when the on-time range is used up, move the detector's sensitivity
// one step and start again from the shortest on-time, until channel A's
// larger count reaches the target; then step back once. In dual UV a second
// phase does the same for LED2 on channel B (without touching the
// sensitivity).
//
// Each step is measured on fresh frames: the walk reads with an averaging
// window of one and gives the detector its window back at the end. A walk
// that fails puts back the sensitivity and on-times it started from, and so
// does a cancelled one unless the page keeps what it reached.
//
// Runs on its own thread. Every device call takes the detector's mutex with
// a bounded try and every read is bounded by the driver, so a pass always
// ends; the cancel request is looked at before every pass of both phases.
// Reports reach the page only through the callbacks it gives (which post).
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

#include "instrument/detector_reading.h"
#include "shell/detection_modes.h"
#include "shell/device_limits.h"

namespace instrument {
class PelkoDevice;
}

namespace led_setup {

enum class AutoSetEnd { kDone, kFailed, kCancelled };

// What the auto-set left on the detector.
struct AutoSetResult {
    AutoSetEnd end = AutoSetEnd::kFailed;
    int sensitivity = 7;
    uint32_t led1OnTime = 0;
    uint32_t led2OnTime = 0;
    // The settings the walk started from are on the detector again.
    bool restored = false;
};

struct AutoSetProgress {
    instrument::DetectorReading reading;
    uint32_t led1OnTime = 0;
    int percent = 0;
};

class LedAutoSet {
public:
    static constexpr double kTarget = 900000;
    static constexpr int kStartSensitivity = 7;
    static constexpr int kMaxSensitivity = 7;
    static constexpr uint32_t kMinOnTime = 1;
    static constexpr uint32_t kMaxOnTime = kMaxDetectorTimeMs;
    static constexpr int kStep = 2;
    static constexpr uint32_t kReportEveryMs = 500;
    static constexpr uint32_t kLockMs = 1000;

    // SAMPLE and SOURCE counts of one channel of a reading; none when the
    // detection mode has no such channel.
    using Pair = std::optional<std::pair<double, double>>;
    struct Hooks {
        std::function<Pair(const instrument::DetectorReading&)> channelA;
        std::function<Pair(const instrument::DetectorReading&)> channelB;
        std::function<void(const AutoSetProgress&)> report;
        // Asked once a cancel has ended the walk: whether the settings it
        // started from go back (none: the walk's own stay).
        std::function<bool()> restoreOnCancel;
    };

    LedAutoSet(instrument::PelkoDevice& detector, DetectionMode detectionMode, const std::atomic<bool>& cancel, Hooks hooks);

    AutoSetResult Run();

    // 100 x the larger count / the target, integer, at most 100.
    static int ProgressPercent(double sample, double source);

private:
    enum class Step { kSent, kRefused, kFailed };
    bool Stop();
    bool Start();
    bool Read(instrument::DetectorReading& out);
    bool SetOnTime(int led, uint32_t ms);
    Step StepLedOnTime(int delta, int led);
    Step StepSensitivity(int delta);
    uint32_t OnTime(int led) const;
    AutoSetResult Result(AutoSetEnd end) const;
    // The walk's end: the settings it started from back when asked, the
    // averaging window back always.
    AutoSetResult End(AutoSetEnd end);
    AutoSetEnd Walk();
    bool Restore();

    instrument::PelkoDevice& m_detector;
    const DetectionMode m_mode;
    const std::atomic<bool>& m_cancel;
    Hooks m_hooks;
    uint32_t m_shortest = kMinOnTime;
    uint32_t m_longest = 0;
    uint32_t m_onTime[2] = {0, 0};  // LED1, LED2 as last sent
    uint32_t m_startOnTime[2] = {0, 0};
    int m_startSensitivity = kStartSensitivity;
    int m_startWindow = 1;
    bool m_startKnown = false;
    uint32_t m_lastReport = 0;
    bool m_reported = false;
};

}  // namespace led_setup
