#include "instrument/device_reader.h"

#include <chrono>
#include <mutex>
#include <thread>

#include "instrument/acquisition_session.h"
#include "instrument/reader_control.h"
#include "instrument/reader_settings.h"
#include "instrument/reader_sink.h"
#include "instrument/vek_device.h"
#include "platform/clock.h"
#include "platform/thread_cpu.h"
#include "platform/try_lock_for.h"

namespace instrument {

void DeviceReader::Run() {
    platform::NameCurrentThread("device reader");
    ReaderControl& c = m_control;
    const bool detector = m_session.GetDetector() != nullptr;
    const bool em1 = m_session.GetEventMarker() && m_session.GetEventMarker()->HasEm1Converter();
    ReaderSettings settings(m_session);
    SampleRecord sample;
    while (!c.stopDevice) {
        if (c.setupMenuRequest.exchange(false)) {
            if (VekDevice* vek = m_session.GetVekDevice()) {
                vek->Purge();
                vek->GoToSetupMenu();
            }
        }
        if (c.Idle() || c.controllerHeld || m_sink.HoldsDeviceReader()) {
            // An idle reader hears nothing: the pause is no silence of the
            // instrument and must not end the run once reading resumes.
            if (c.lastDataTime != 0) c.lastDataTime = ReaderControl::NowStamp();
            platform::SleepMs(ReaderControl::kPausedSleepMs);
            continue;
        }
        // The detector gives the samples: the controller's packets only keep
        // its last settings current until a run records.
        if (detector && !m_session.IsRecording()) {
            VekDevice* vek = m_session.GetVekDevice();
            if (vek && !vek->Cmd0Waiting()) {
                platform::SleepMs(kPacketLookMs);
                continue;
            }
        }
        bool append = false;
        bool runEnd = false;
        bool readFailed = false;
        // Taken before the lock: outside a run it is asked of the window.
        const std::shared_ptr<const RunSettings> run = settings.Now();
        // Counted before idleness is checked again: going idle either sees
        // this read or this read sees the idleness.
        ReadInProgress inRead(c.readsInProgress);
        {
            std::unique_lock<platform::TimedMutex> lock(m_session.SessionMutex(), std::defer_lock);
            if (platform::TryLockFor(lock, std::chrono::milliseconds(kSessionLockWaitMs)) && !c.stopDevice &&
                !c.Idle() && !c.controllerHeld) {
                const bool recording = m_session.IsRecording();
                const int r = m_session.ReadNextSample(sample, *run, recording, detector);
                if (r == AcquisitionSession::kSampleOk) {
                    if (recording && sample[kSlotPosition] > 0) c.lastDataTime = ReaderControl::NowStamp();
                    append = !detector;
                } else {
                    readFailed = true;
                    const uint32_t last = c.lastDataTime;
                    if (recording && last > 0 && !c.runEndPosted && platform::TimeMs() - last > kRunEndSilenceMs)
                        runEnd = !c.runEndPosted.exchange(true);
                }
            }
        }
        // Outside the session lock: the intake takes the run list's lock,
        // which ranks before the session's.
        if (append) m_sink.TakeSample(sample, run->detectionMode);
        inRead.Release();
        if (runEnd) {
            m_sink.RunEndReached();
            platform::SleepMs(ReaderControl::kRunEndPauseMs);
        }
        if (em1) {
            platform::SleepMs(kEm1SleepMs);
        } else if (readFailed) {
            platform::SleepMs(ReaderControl::kFailedReadSleepMs);
        } else {
            std::this_thread::yield();
        }
    }
}

}  // namespace instrument
