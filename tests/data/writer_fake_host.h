/*
 * Answers the RecordingHost calls from public members that a test sets directly. The tracker is
 * the part with state: NewFractionTracker rewinds it, and each TakeNewFraction then counts one
 * sample and may use up one boundary, so samples have to arrive in run order. The mutex covers the
 * two message lists alone; the settings and the tracker's counters have no lock.
 */
#pragma once
// A RecordingHost for tests: the run's settings as plain members, a scripted
// fraction tracker and a record of every message.
#include <mutex>
#include <string>
#include <vector>

#include "data/recording_host.h"
#include "data/rotor_table.h"
#include "shell/detection_modes.h"

class FakeRecordingHost : public RecordingHost {
public:
    struct Boundary {
        double position;  // a new fraction begins at the first sample at or beyond it
        int number;
        double volume;
    };

    DetectionMode mode = DetectionMode::kSingleUv;
    bool timeBased = false;
    bool recover = false;
    bool hasHeader = true;
    RunHeader header;
    bool hasRunParameters = true;
    Em1Settings run;
    double deadDistance = 0.0;
    bool hasTracker = true;
    // Has to be in ascending position order, since only the entry at nextBoundary is examined.
    std::vector<Boundary> boundaries;
    size_t nextBoundary = 0;
    // Boundaries by the index of the sample that reaches the tracker.
    struct SampleBoundary {
        // Counted from 0 since the last NewFractionTracker.
        int sample;
        int number;
        double volume;
    };
    std::vector<SampleBoundary> boundariesAtSample;
    int samplesSeen = 0;
    HeaderBlockContext context;

    std::mutex messagesMutex;
    std::vector<std::string> shown;   // "caption: text"
    std::vector<std::string> queued;

    DetectionMode GetDetectionMode() override { return mode; }
    bool IsTimeBasedRun() override { return timeBased; }
    std::optional<RunHeader> RunHeaderSnapshot() override {
        return hasHeader ? std::optional<RunHeader>(header) : std::nullopt;
    }
    bool RecoverDeadVolume() override { return recover; }
    std::optional<Em1Settings> GetRunParameters() override {
        return hasRunParameters ? std::optional<Em1Settings>(run) : std::nullopt;
    }
    // Without run parameters the distance is 0 whatever deadDistance holds.
    double GetDeadVolumeDistance() override { return hasRunParameters ? deadDistance : 0.0; }
    void NewFractionTracker() override { nextBoundary = 0, samplesSeen = 0; }
    bool HasFractionTracker() override { return hasTracker; }
    bool TakeNewFraction(double position, int& number, double& volume) override {
        // Counts the sample even when it starts no fraction.
        const int sample = samplesSeen++;
        // An index match wins over the position list and leaves nextBoundary where it is.
        for (const SampleBoundary& b : boundariesAtSample) {
            if (b.sample == sample) {
                number = b.number;
                volume = b.volume;
                return true;
            }
        }
        // With boundaries at 1.0 and 3.0, a sample at 3.5 arriving first takes only the one at
        // 1.0; the next sample can take the other. On false, number and volume stay untouched.
        if (nextBoundary >= boundaries.size() || position < boundaries[nextBoundary].position) return false;
        number = boundaries[nextBoundary].number;
        volume = boundaries[nextBoundary].volume;
        ++nextBoundary;
        return true;
    }
    std::optional<double> GetFractionVolume(int code) override {
        if (!hasTracker) return std::nullopt;
        if (code >= 1) return 0.1 * code;
        if (code == -2) return 0.05;
        if (code == -3) return 0.625;
        // Codes such as -1 and -4 get a real zero, unlike the empty result without a tracker.
        return 0.0;
    }
    HeaderBlockContext GetHeaderContext() override {
        HeaderBlockContext c = context;
        c.detectionMode = mode;
        c.timeBased = timeBased;
        // Otherwise runParameters keeps what the test put in context, while mode and timeBased
        // replace the context's values regardless.
        if (hasRunParameters) c.runParameters = run;
        return c;
    }
    void ShowMessage(const std::string& caption, const std::string& text, unsigned) override {
        std::lock_guard lock(messagesMutex);
        shown.push_back(caption + ": " + text);
    }
    void QueueErrorMessage(const std::string& text) override {
        std::lock_guard lock(messagesMutex);
        queued.push_back(text);
    }
};
