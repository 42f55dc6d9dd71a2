#pragma once
// The live samples' way from the reader threads to the GUI thread, below
// the run and plot rooms so that neither includes the other: the run room's
// intake fills the batch, the GUI thread empties it into the plot room's
// display (a LivePlotFeed) and the page.
//
// What a worker needs of the page (the intake's states and the page's
// answers to the session's and the drivers' questions) is one LiveOptions
// value that the GUI thread sets when it changes; a worker reads it and
// never asks the page.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "data/fluor_led_entry.h"
#include "data/run_settings.h"
#include "data/sample_record.h"
#include "data/standalone_settings.h"
#include "shell/detection_modes.h"
#include "shell/x_axis_kind.h"

struct LiveOptions {
    // ---- what the intake goes by
    bool pageWindow = false;       // samples are taken only with the page's window
    XAxisKind xAxisType = XAxisKind::kSamples;
    bool zeroPageShown = false;    // the device reader idles; detector samples feed the page
    bool meniscusSearching = false;
    std::string fileName;          // the recording's data file, for the status text

    // ---- the page's answers (instrument/session_services.h)
    // The run's settings as the page holds them (the run header the answers
    // read, mode, time base, the data file's block, rotor volumes, automatic
    // marks, dual UV alternating); the session adds its marker's block.
    RunSettings run;
    bool recoverDeadVolume = false;
    int manualFractionCount = 0;   // FRAC ADV presses in the recording
    bool liveViewShown = false;    // the GRAPH page shows the live view
    bool ledSetupPageOpen = false;
    bool quitting = false;
    uint32_t inactivityTimeoutMs = 0;  // the detector stops after this without activity
    // The header block's page part.
    std::string softwareVersion;
    const RotorTable* rotorTable = nullptr;
    std::optional<FluorLEDEntry> fluor1, fluor2;  // the dyes the MODE page chose
    std::optional<StandaloneSettings> standalone;  // a time-based run's column
    // The settings files the detector's warm-up starts from: the run's
    // user's, and the last user's folder. Taken with the files (a
    // session's start), not on every change: reading them costs a file.
    std::string runUserSettingsPath;
    std::string lastUserFolder;

    bool operator==(const LiveOptions&) const = default;
};

// Set on the GUI thread (Change: any thread), read by any. A reader holds
// the value it got as long as it likes: a new one replaces it whole.
class LiveOptionsBox {
public:
    using Ptr = std::shared_ptr<const LiveOptions>;

    // Replaces the value when it differs from the one held; true when it did.
    bool Set(LiveOptions options) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (*m_options == options) return false;
        m_options = std::make_shared<const LiveOptions>(std::move(options));
        return true;
    }
    template <class Fn>
    void Change(Fn fn) {
        std::lock_guard<std::mutex> lock(m_mutex);
        LiveOptions changed = *m_options;
        fn(changed);
        m_options = std::make_shared<const LiveOptions>(std::move(changed));
    }
    Ptr Get() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_options;
    }

private:
    mutable std::mutex m_mutex;
    Ptr m_options = std::make_shared<const LiveOptions>();
};

// What the intake hands the display (GUI thread).
class LivePlotFeed {
public:
    virtual ~LivePlotFeed() = default;
    // The slot the next sample takes.
    virtual int NextSlot() const = 0;
    virtual void AppendSample(const SampleRecord& sample, DetectionMode detectionMode, bool timeAxis) = 0;
    // True at most once a second; takes the stamp when true.
    virtual bool FeedDue(uint32_t nowMs) = 0;
    // Milliseconds until FeedDue would be true; 0 when it would be now.
    virtual uint32_t NextFeedInMs(uint32_t nowMs) const = 0;
    virtual void Clear() = 0;
    virtual void RedrawGraph() = 0;
};

// One entry of the batch: a sample as the reader took it, or a step the GUI
// thread runs in its place among the samples (clearing the plot).
struct LiveSample {
    SampleRecord sample;
    DetectionMode mode = DetectionMode::kSingleUv;
    bool fromDetector = false;  // the zero calibration page takes it too
    bool toDisplay = true;      // false: taken while paused or without the page's window
    bool stored = false;        // the run list took it
    bool appended = false;      // as the run list's new tail
    bool eventMark = false;     // FRAC ADV while not recording: the mark's slot is noted
    std::function<void(LivePlotFeed*)> step;  // set: no sample, run this instead (the display may be null)
};

// Bounded: the GUI thread empties it on every refresh (posted when it goes
// from empty to holding), so it holds what came during one GUI stall. Past
// kCapacity the oldest sample goes and is counted: the display's rings hold
// no more slots, so that sample would be overwritten there anyway; the run
// list and the run file took it already. Steps are never dropped.
class LiveSampleBatch {
public:
    static constexpr size_t kCapacity = 25000;

    // Any thread. True when the batch was empty (the caller posts the drain).
    bool Push(LiveSample sample) {
        std::lock_guard<std::mutex> lock(m_mutex);
        const bool wasEmpty = m_samples.empty();
        if (m_samples.size() >= kCapacity) DropOldestLocked();
        m_samples.push_back(std::move(sample));
        return wasEmpty;
    }
    // GUI thread: everything pushed so far, oldest first.
    void Take(std::deque<LiveSample>& out) {
        out.clear();
        std::lock_guard<std::mutex> lock(m_mutex);
        out.swap(m_samples);
    }
    size_t Size() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_samples.size();
    }
    uint64_t Dropped() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_dropped;
    }

private:
    void DropOldestLocked() {
        for (auto it = m_samples.begin(); it != m_samples.end(); ++it) {
            if (it->step) continue;
            m_samples.erase(it);
            ++m_dropped;
            return;
        }
    }

    mutable std::mutex m_mutex;
    std::deque<LiveSample> m_samples;
    uint64_t m_dropped = 0;
};
