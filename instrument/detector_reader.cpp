#include "instrument/detector_reader.h"

#include <chrono>
#include <mutex>
#include <thread>

#include "instrument/acquisition_session.h"
#include "instrument/collector_pulse.h"
#include "instrument/event_marker.h"
#include "instrument/pelko_device.h"
#include "instrument/reader_control.h"
#include "instrument/reader_settings.h"
#include "instrument/reader_sink.h"
#include "platform/clock.h"
#include "platform/thread_cpu.h"
#include "platform/try_lock_for.h"

namespace instrument {

void DetectorReader::Run() {
    platform::NameCurrentThread("detector reader");
    ReaderControl& c = m_control;
    m_session.SetPositionBase(0.0, 0);
    ReaderSettings settings(m_session);
    CollectorPulse pulse(m_detector);
    SampleRecord sample;
    bool endThread = false;
    while (!c.stopDetector && !endThread) {
        if (c.Idle()) {
            if (!pulse.End(true)) platform::SleepMs(ReaderControl::kPausedSleepMs);
            continue;
        }
        // The line's next batch is waited for here, holding no lock: a
        // command of another thread gets the detector meanwhile.
        if (const uint32_t due = m_detector.BatchDueInMs()) {
            platform::SleepMs(due);
            continue;  // stop and idleness rechecked
        }
        std::unique_lock<platform::TimedMutex> lock(m_detector.DetectorMutex(), std::defer_lock);
        if (!platform::TryLockFor(lock, std::chrono::milliseconds(kLockWaitMs))) {
            pulse.End(false);
            continue;  // stop flags rechecked
        }
        if (c.stopDevice || c.stopDetector) {
            lock.unlock();
            if (!pulse.End(true)) std::this_thread::yield();
            continue;
        }
        // Idleness checked again, the read counted first: a read begun just
        // as START idled the readers would set the run's position clock
        // before the piston starts, or take the start mark before the
        // recording runs and lose it. START waits for counted reads.
        ReadInProgress inRead(c.readsInProgress);
        if (c.Idle()) {
            inRead.Release();
            lock.unlock();
            continue;
        }
        while (!m_detector.IsStreaming()) {
            if (m_detector.StartStreaming() || m_detector.IsStreaming()) break;
            if (c.stopDevice) {
                endThread = true;
                break;
            }
            if (c.stopDetector) break;
            platform::SleepMs(ReaderControl::kPausedSleepMs);
        }
        if (endThread) break;
        EventMarker* marker = m_session.GetEventMarker();
        const bool recording = m_session.IsRecording();
        // One value per pass: the run's, frozen at START, or the window's
        // now (taken while the readers run: START writes the run header
        // with the readers idle).
        const std::shared_ptr<const RunSettings> run = settings.Now();
        const DetectionMode mode = run->detectionMode;
        // A recording's samples carry their read time into their position;
        // the zero calibration averages the live samples as they come.
        m_detector.SetReadBatchMs(recording                    ? PelkoDevice::kReadBatchMs
                                  : m_sink.HoldsDeviceReader() ? PelkoDevice::kLiveReadBatchMs
                                                               : PelkoDevice::kIdleReadBatchMs);
        // A window of hundreds of samples takes minutes to fill: a stop or
        // START must not wait for it (the entries read so far stay).
        const int r = m_session.ReadDetectorSample(sample, *run, [&c] {
            return !c.stopDetector && !c.stopDevice && !c.Idle();
        });
        // The session read the sample's mark schedule with it.
        if (r == AcquisitionSession::kSampleOk) m_sink.TakeDetectorSample(sample, mode);
        if (marker) pulse.Step(*marker, m_session, c.startMarkWithoutPulse);
        bool runEnd = false;
        if (recording && marker) {
            const std::optional<Em1Settings>& block = run->markerParameters;
            const double total = block ? block->total_distance : 0.0;
            // A run without a total distance has no end by distance.
            if (total > 0 && marker->GetPosition() >= total) runEnd = !c.runEndPosted.exchange(true);
        }
        lock.unlock();
        inRead.Release();
        if (runEnd) {
            m_sink.RunEndReached();
            platform::SleepMs(ReaderControl::kRunEndPauseMs);
        }
        if (r != AcquisitionSession::kSampleOk) {
            platform::SleepMs(ReaderControl::kFailedReadSleepMs);
        } else {
            std::this_thread::yield();
        }
    }
    // A pulse left on would hold the collector.
    pulse.End(true);
    m_detector.SetReadBatchMs(PelkoDevice::kReadBatchMs);
}

}  // namespace instrument
