/*
 * Averages instrument readings over a set time and hands back means and sample-to-source ratios.
 * CollectAverages first readies the device, then chooses where readings come from: the live feed
 * or direct device reads. AverageReadings polls that source until the time is up or stop is
 * requested, adds what it gets to a SampleAverager and publishes its progress after each pass
 * through AveragingProgress, whose mutex lets another thread look on. The sums become means and
 * ratios at the end, in Result().
 */
#include "detector_setup/sample_averager.h"

#include <chrono>
#include <memory>

#include "instrument/acquisition_session.h"
#include "instrument/controller_packet.h"
#include "instrument/pelko_device.h"
#include "instrument/vek_device.h"
#include "platform/c_locale.h"
#include "platform/clock.h"
#include "platform/try_lock_for.h"
#include "shell/detection_modes.h"

namespace {
// Bounds both the wait for the detector to stream and the wait for the session lock.
constexpr uint32_t kStreamingWaitMs = 2000;
// Kept short so that a pass blocked on a busy detector soon gets back to its check for stop and
// elapsed time.
constexpr uint32_t kDeviceLockWaitMs = 100;
constexpr uint32_t kPassSleepMs = 10;
}  // namespace

void SampleAverager::Add(const SampleRecord& r, bool fluorescence, double fluor1, double fluor2) {
    m_sum[0] += r[kSlotSampleA];
    m_sum[1] += r[kSlotSourceA];
    m_sum[2] += r[kSlotSampleB];
    m_sum[3] += r[kSlotSourceB];
    // The flag latches: one fluorescence reading is enough for Result() to fill both fluorescence
    // means, which are divided by the count of all readings.
    if (fluorescence) {
        m_fluorescence = true;
        m_sum[4] += fluor1;
        m_sum[5] += fluor2;
    }
    ++m_count;
}

// Ratios are sum over sum, not the mean of the single ratios. Samples 1 and 1 over sources 1 and 3
// give 2 / 4 = 0.5, where averaging 1 and 0.333 would give 0.667.
SampleAverages SampleAverager::Result() const {
    SampleAverages a;
    a.readings = m_count;
    // Leaves before the divisions by m_count. The zero-source flags are not worked out on this
    // path, so readings == 0 is what marks an empty run.
    if (m_count == 0) return a;
    using S = SampleAverages;
    a.sourceSumAZero = m_sum[1] == 0;
    a.sourceSumBZero = m_sum[3] == 0;
    // A ratio over a zero source sum is no ratio: it stays 0 and the flag
    // tells the caller, which must not store it.
    a.value[S::kRatioA] = a.sourceSumAZero ? 0.0 : m_sum[0] / m_sum[1];
    a.value[S::kRatioB] = a.sourceSumBZero ? 0.0 : m_sum[2] / m_sum[3];
    a.value[S::kSampleA] = m_sum[0] / m_count;
    a.value[S::kSourceA] = m_sum[1] / m_count;
    a.value[S::kSampleB] = m_sum[2] / m_count;
    a.value[S::kSourceB] = m_sum[3] / m_count;
    if (m_fluorescence) {
        a.value[S::kFluor1] = m_sum[4] / m_count;
        a.value[S::kFluor2] = m_sum[5] / m_count;
    }
    return a;
}

// The format rounds to whole seconds: 4.6 gives "Time Remaining: 5 sec".
std::string TimeRemainingText(double seconds) { return platform::CFormat("Time Remaining: %.0f sec", seconds); }

void AveragingProgress::Set(double remaining, int count, const SampleRecord* last) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_now.remaining = remaining;
    m_now.count = count;
    // A pass without a reading sends null, and the previous reading stays on show.
    if (last) m_now.last = *last;
}

AveragingProgress::Snapshot AveragingProgress::Get() const {
    // The copy is made under the lock, so remaining and count come from the same Set call.
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_now;
}

namespace {

using instrument::AcquisitionSession;
using instrument::PelkoDevice;
using instrument::VekDevice;
using End = ZeroAveragingResult::End;

ZeroAveragingResult Failed(const std::string& text) {
    ZeroAveragingResult result;
    result.end = End::kFailed;
    result.errorText = text;
    return result;
}

// The detector streams within 2 s, or the averaging fails.
bool StartDetector(PelkoDevice& detector, std::stop_token& stop) {
    const uint32_t start = platform::TimeMs();
    while (!stop.stop_requested()) {
        {
            // The lock ends with this block, before the sleep, so other users of the detector get
            // a turn between tries.
            std::unique_lock<platform::TimedMutex> lock(detector.DetectorMutex(), std::defer_lock);
            if (platform::TryLockForMs(lock, kDeviceLockWaitMs)) {
                if (detector.IsStreaming() || detector.StartStreaming()) return true;
            }
        }
        // Checked after the try, so at least one is made unless stop came first. The unsigned
        // difference stays right when the millisecond counter wraps.
        if (platform::TimeMs() - start > kStreamingWaitMs) return false;
        platform::SleepMs(kPassSleepMs);
    }
    return false;
}

// One reading from the devices; false when none came this pass.
bool ReadDirect(AcquisitionSession& session, PelkoDevice* detector, SampleRecord& out) {
    out = SampleRecord{};
    if (detector) {
        std::unique_lock<platform::TimedMutex> lock(detector->DetectorMutex(), std::defer_lock);
        // A busy detector is a pass without a reading, not an error; the next pass tries again.
        if (!platform::TryLockForMs(lock, kDeviceLockWaitMs)) return false;
        return session.ReadDetectorSample(out, *session.RunSettingsNow()) == AcquisitionSession::kSampleOk;
    }
    VekDevice* vek = session.GetVekDevice();
    instrument::Cmd0SettingsPacket packet;
    if (!vek || !vek->ReadCmd0Packet(packet)) return false;
    // The controller's A-to-D readings, as the session assigns them.
    out[kSlotSampleB] = packet.readings[0];
    out[kSlotSampleA] = packet.readings[1];
    out[kSlotSourceB] = packet.readings[2];
    out[kSlotSourceA] = packet.readings[3];
    return true;
}

}  // namespace

ZeroAveragingResult CollectAverages(const ZeroAveragingRequest& request, std::stop_token stop,
                                    AveragingProgress& progress) {
    progress.Set(request.seconds, 0, nullptr);
    AcquisitionSession* session = request.session.get();
    if (!session || !session->GetVekDevice()) return Failed("Error, the station is not connected.");
    PelkoDevice* detector = instrument::DetectorBoard(session->GetDetector());
    if (detector) {
        if (!StartDetector(*detector, stop)) {
            // StartDetector returns false for a stop as well as for a timeout; the token tells the
            // two apart.
            if (stop.stop_requested()) return ZeroAveragingResult{End::kCancelled, {}, {}};
            return Failed("Error, could not put Tamsel in run mode.\n");
        }
    } else {
        // GoToSetupMenu runs only with this lock held, because the || below stops at a failed
        // lock.
        std::unique_lock<platform::TimedMutex> lock(session->SessionMutex(), std::defer_lock);
        if (!platform::TryLockForMs(lock, kStreamingWaitMs) || !session->GetVekDevice()->GoToSetupMenu())
            return Failed("Error, could not enter setup mode.");
    }
    // Direct reads take what the detector has received, so that is purged first; live samples do
    // not come by this way.
    if (!request.liveSamples && detector) detector->PurgeReceive();

    std::function<bool(SampleRecord&)> read;
    if (request.liveSamples)
        read = NewLiveSamples(request.latestSample);
    else
        read = [session, detector](SampleRecord& out) { return ReadDirect(*session, detector, out); };
    bool cancelled = false;
    ZeroAveragingResult result;
    result.averages =
        AverageReadings(request.seconds, request.detectionMode, read, std::move(stop), progress, &cancelled);
    // A run that got no reading at all still ends as kDone, with averages.readings at 0.
    result.end = cancelled ? End::kCancelled : End::kDone;
    return result;
}

std::function<bool(SampleRecord&)> NewLiveSamples(std::function<NumberedSample()> latest) {
    // Without a source the reader delivers nothing, and the averaging runs its full time empty.
    if (!latest) return [](SampleRecord&) { return false; };
    // Only samples that arrive from now on count, each once: told apart by
    // their numbers, so equal readings count too.
    auto last = std::make_shared<uint64_t>(latest().number);
    // Copies of a std::function copy the lambda; the shared number keeps them in step, so a sample
    // taken through one copy is not taken again through another.
    return [latest = std::move(latest), last](SampleRecord& out) {
        const NumberedSample now = latest();
        if (now.number == *last) return false;
        *last = now.number;
        out = now.sample;
        return true;
    };
}

SampleAverages AverageReadings(double seconds, DetectionMode mode, const std::function<bool(SampleRecord&)>& read,
                               std::stop_token stop, AveragingProgress& progress, bool* cancelled) {
    const uint32_t start = platform::TimeMs();
    const bool fluorescence = ModeHasFluorescence(mode);
    SampleAverager averager;
    double remaining = seconds;
    progress.Set(remaining, 0, nullptr);
    // A time of 0 or less skips the loop and gives an empty result that does not count as
    // cancelled.
    while (remaining > 0 && !stop.stop_requested()) {
        SampleRecord reading;
        const bool got = read && read(reading);
        if (got) {
            const double fluor1 =
                IsMode(mode, DetectionMode::kDualUvSingleFluorescence) ? reading[kSlotFluor] : reading[kSlotSampleB];
            averager.Add(reading, fluorescence, fluor1, reading[kSlotSourceB]);
        }
        platform::SleepMs(kPassSleepMs);
        // Measured from the clock rather than by counting passes, so time spent waiting in read
        // counts too: of 10 s, 2500 ms gone leaves 7.5.
        remaining = seconds - (platform::TimeMs() - start) / 1000.0;
        progress.Set(remaining > 0 ? remaining : 0, averager.Count(), got ? &reading : nullptr);
    }
    // Time left over means the loop ended on stop. A stop that arrives as the time runs out leaves
    // the run complete.
    if (cancelled) *cancelled = remaining > 0;
    return averager.Result();
}
