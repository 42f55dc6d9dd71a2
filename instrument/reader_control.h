#pragma once
// The state the sample readers share with whoever runs them: stop requests,
// idleness, the run's end, and the reads in progress. Atomics only: the GUI
// thread sets and reads them without waiting on a reader.
#include <atomic>
#include <cstdint>

#include "platform/clock.h"

namespace instrument {

struct ReaderControl {
    // An idle reader looks again after this.
    static constexpr uint32_t kPausedSleepMs = 100;
    // A failed read sleeps this long instead of only yielding, so a dead
    // link does not spin a core.
    static constexpr uint32_t kFailedReadSleepMs = 5;
    // After the run's end is reported: the end takes the readers' place.
    static constexpr uint32_t kRunEndPauseMs = 100;

    // Reader threads running, and their stop requests.
    std::atomic<bool> deviceRunning{false}, stopDevice{false};
    std::atomic<bool> detectorRunning{false}, stopDetector{false};
    // The device reader is taking samples.
    std::atomic<bool> intakeActive{false};
    // Any of these idles both readers.
    std::atomic<bool> readersPaused{false}, displaySuspended{false};
    // The page drives the controller itself (START's approach): the device
    // reader stays off its packets; the detector reader reads on.
    std::atomic<bool> controllerHeld{false};
    // The piston was halted: a detector sample's position is an estimate
    // from time and speed, which would go on past where the piston stopped.
    std::atomic<bool> rowsHeld{false};
    // Reads begun before the readers idled and not yet handed on.
    std::atomic<int> readsInProgress{0};
    std::atomic<bool> startMarkWithoutPulse{false}, setupMenuRequest{false};
    // The run's end was reported (once per run).
    std::atomic<bool> runEndPosted{false};
    // When the device reader last had data while recording; 0 none yet.
    std::atomic<uint32_t> lastDataTime{0};

    bool Idle() const { return readersPaused || displaySuspended || rowsHeld; }
    // A time stamp for lastDataTime, never 0 (0 means "no data yet").
    static uint32_t NowStamp() {
        const uint32_t now = platform::TimeMs();
        return now == 0 ? 1 : now;
    }
};

// A reader's read, from just before its last idleness check to the sample
// handed on: counted so that going idle can wait for reads already begun.
class ReadInProgress {
public:
    explicit ReadInProgress(std::atomic<int>& count) : m_count(&count) { ++count; }
    ~ReadInProgress() { Release(); }
    ReadInProgress(const ReadInProgress&) = delete;
    ReadInProgress& operator=(const ReadInProgress&) = delete;
    void Release() {
        if (m_count) --*m_count;
        m_count = nullptr;
    }

private:
    std::atomic<int>* m_count;
};

}  // namespace instrument
