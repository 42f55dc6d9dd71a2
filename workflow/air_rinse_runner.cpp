/*
 * Steps through an air/rinse routine, sends a valve command for the steps that need one and then
 * lets the step's time pass. Run does the walk and the timing, reports progress to its caller and
 * turns a failed command into an end code, with a message for some faults. SessionValves carries
 * the command to the controller driver under the session mutex. Both look at the same stop token,
 * so a stop is noticed while a step runs as well as while the lock is awaited.
 */
#include "workflow/air_rinse_runner.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "instrument/acquisition_session.h"
#include "instrument/controller_packet.h"
#include "instrument/vek_device.h"
#include "platform/c_locale.h"

namespace {

using Clock = std::chrono::steady_clock;

// The controller's valve time is one byte of tenths.
constexpr float kMaxValveTime = 25.5f;

std::string FaultMessage(AirRinseValves::Sent sent, int step, const std::string& stepText, float seconds) {
    const int number = step + 1;
    switch (sent) {
        case AirRinseValves::Sent::kLockTimeout:
            return platform::CFormat(
                "Error, step %d (%s) of the air / rinse routine was not sent: the Zurizidodozi ZUR stayed busy.",
                number, stepText.c_str());
        case AirRinseValves::Sent::kRefused:
            // A refusal has two texts, told apart by the time: a refused 30 s step gets the one
            // about the 25.5 s limit, a refused 10 s step the general one.
            if (seconds > kMaxValveTime)
                return platform::CFormat(
                    "Error, step %d (%s) of the air / rinse routine was not run: the Zurizidodozi ZUR opens a "
                    "valve for at most 25.5 seconds.",
                    number, stepText.c_str());
            return platform::CFormat("Error, the Zurizidodozi ZUR did not take step %d (%s) of the air / rinse routine.",
                                     number, stepText.c_str());
        default: return {};
    }
}

}  // namespace

// With steps of 5, 10 and 3 s, step 0 and 2 s of it left, the sum is 2 + 10 + 3 = 15 s.
double AirRinseRunner::RemainingFrom(int step, double stepLeft) const {
    double left = stepLeft;
    for (int i = step + 1; i < m_routine.GetStepCount(); ++i) left += m_routine.GetStepSeconds(i);
    return left;
}

AirRinseResult AirRinseRunner::Run(std::stop_token stop, AirRinseValves& valves,
                                   const std::function<void(const AirRinseProgress&)>& progress) const {
    AirRinseResult result;
    const int count = m_routine.GetStepCount();
    // Needed for the pressure test above all: with no time in any step it would go round without
    // ever waiting.
    if (m_routine.TotalSeconds() <= 0.0f) {
        result.end = AirRinseEnd::kEmpty;
        return result;
    }
    std::mutex mutex;
    std::condition_variable_any wake;  // only a stop wakes it early
    // The mutex guards no data; it is there because the condition variable needs a held lock to
    // wait with.
    std::unique_lock<std::mutex> lock(mutex);
    bool posted = false;
    Clock::time_point lastPost;
    int step = -1;
    for (;;) {
        if (stop.stop_requested()) {
            result.end = AirRinseEnd::kStopped;
            break;
        }
        if (++step >= count) {
            if (m_kind != kRoutinePressureTest) {
                result.end = AirRinseEnd::kFinished;
                break;
            }
            step = 0;
        }
        const int kind = m_routine.GetStepKind(step);
        const float seconds = m_routine.GetStepSeconds(step);
        if (kind == kStepAir || kind == kStepRinse) {
            const AirRinseValves::Sent sent = valves.OpenValve(kind, seconds, stop);
            if (sent != AirRinseValves::Sent::kSent) {
                result.step = step;
                // Looked at before the fault itself, because OpenValve also answers kLockTimeout
                // when a stop cut its wait short. Without this test a user's stop would bring up
                // an error message.
                if (stop.stop_requested()) {
                    result.end = AirRinseEnd::kStopped;
                } else if (sent == AirRinseValves::Sent::kNoController) {
                    result.end = AirRinseEnd::kNoController;
                } else if (sent == AirRinseValves::Sent::kLinkLost) {
                    result.end = AirRinseEnd::kLinkLost;
                } else {
                    result.end = sent == AirRinseValves::Sent::kLockTimeout ? AirRinseEnd::kLockTimeout
                                                                            : AirRinseEnd::kRefused;
                    result.message =
                        FaultMessage(sent, step, m_routine.FormatStep(step, static_cast<int>(seconds)), seconds);
                }
                break;
            }
            ++result.stepsSent;
        }
        // The clock starts after the command has gone out, so time spent waiting for the session
        // lock does not shorten the step.
        const Clock::time_point start = Clock::now();
        for (;;) {
            const Clock::time_point now = Clock::now();
            const double left = std::max(0.0, seconds - std::chrono::duration<double>(now - start).count());
            // The first report goes out at once, later ones at the interval, which runs on across
            // steps. A 0.1 s step that begins 50 ms after a report therefore passes without one of
            // its own.
            if (progress && (!posted || now - lastPost >= kProgressInterval)) {
                progress(AirRinseProgress{step, RemainingFrom(step, left), left});
                posted = true;
                lastPost = now;
            }
            if (left <= 0.0) break;
            // Sleeps for the rest of the step but no longer than the interval: 3 s left gives 200
            // ms, 0.05 s left gives 50 ms.
            const auto wait = std::min<Clock::duration>(
                std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(left)), kProgressInterval);
            wake.wait_for(lock, stop, wait, [] { return false; });
            // Leaves the inner loop only; the test at the top of the outer loop then records
            // kStopped.
            if (stop.stop_requested()) break;
        }
    }
    return result;
}

AirRinseValves::Sent SessionValves::OpenValve(int stepKind, float seconds, std::stop_token stop) {
    instrument::VekDevice* vek = m_session ? m_session->GetVekDevice() : nullptr;
    if (!vek) return Sent::kNoController;
    platform::TimedMutex& mutex = m_session->SessionMutex();
    bool locked = false;
    // Twenty tries of 100 ms make up to 2 s of waiting, and a stop is noticed between tries.
    for (int i = 0; i < kLockTries && !locked && !stop.stop_requested(); ++i) locked = mutex.try_lock_for(kLockWait);
    if (!locked) return Sent::kLockTimeout;
    std::lock_guard<platform::TimedMutex> hold(mutex, std::adopt_lock);
    // A stop that came while the lock was awaited still holds the step back.
    if (stop.stop_requested()) return Sent::kLockTimeout;
    const uint8_t key = stepKind == kStepAir ? instrument::KEY_6 : instrument::KEY_7;
    if (vek->SendValveCommandLocked(key, seconds)) return Sent::kSent;
    // Asked after a failed send, to tell a pulled cable from a command the driver would not take.
    return vek->IsUnplugged() ? Sent::kLinkLost : Sent::kRefused;
}
