/*
 * Moves the piston along the tube in bounded steps and turns the position at the lower limit
 * switch into a length. MeasureTubeLength sets the order of steps, while one Measure object does
 * the waiting, packet reading and switch polling and remembers the last position and whether the
 * piston moves. Failures travel as texts and a stop request as a separate state, so an empty text
 * alone does not mean a step was completed. The controller's last settings packet is the template
 * for both speeds and for the values given back at the end.
 */
#include "workflow/tube_length_measure.h"

#include <algorithm>

#include "instrument/controller_packet.h"
#include "instrument/vek_device.h"
#include "instrument/vek_menus.h"
#include "platform/c_locale.h"
#include "platform/clock.h"

using instrument::Cmd0SettingsPacket;
using instrument::Cmd2DataPacket;
using instrument::VekDevice;

namespace {

// At this speed 119 mm take about 46.5 s, inside the default fastMs of 90 s. At the slow speed the
// 11 mm from 119 to the default maximum of 130 mm take 100 s, inside slowMs of 180 s.
constexpr double kFastSpeed = 2.56;   // mm/s
constexpr double kSlowSpeed = 0.11;   // mm/s
constexpr double kFastRunEndMm = 119.0;
constexpr double kMeasureScanDistanceMm = 120.0;

// One pass over the device on the calling thread. It keeps references to the device, limits and
// progress, so all three must outlive it.
class Measure {
public:
    Measure(VekDevice& v, const TubeMeasureLimits& limits, const TubeMeasureProgress& progress, std::stop_token stop)
        : m_v(v), m_limits(limits), m_progress(progress), m_stop(std::move(stop)) {}

    bool Stopped() const { return m_stop.stop_requested(); }

    void Status(const std::string& text) {
        if (m_progress.status) m_progress.status(text);
    }
    // Remembers the position even when nobody listens, since Run takes it from m_lastPosition.
    void Position(double mm) {
        m_lastPosition = mm;
        if (m_progress.position) m_progress.position(mm);
    }
    // Waits up to ms, ending early on a stop request.
    void Wait(uint32_t ms) {
        // Sleeps in slices of at most 20 ms, so a stop during Wait(500) is noticed after about one
        // slice instead of the whole wait.
        const uint32_t start = platform::TimeMs();
        while (!Stopped() && platform::TimeMs() - start < ms) platform::SleepMs(std::min<uint32_t>(20, ms));
    }
    // One data packet within the packet wait; its position shown.
    std::optional<Cmd2DataPacket> ReadData() {
        // Empty on a time-out and on a stop alike, so callers ask Stopped() to tell them apart. A
        // packet also corrects m_moving from the reported speed, overriding what the last key
        // press assumed.
        const uint32_t start = platform::TimeMs();
        Cmd2DataPacket packet;
        while (!Stopped() && platform::TimeMs() - start < m_limits.packetWaitMs) {
            if (m_v.ReadCmd2Packet(packet)) {
                m_moving = packet.iPistonspeed != 0;
                Position(instrument::PistonPositionMm(packet.uiPistonPos));
                return packet;
            }
        }
        return std::nullopt;
    }

    // Up to the upper limit switch, where the position becomes 0. An error
    // text, "" on success; a time-out is an error too.
    std::string ToUpperLimit() {
        Status("Moving piston to upper limit switch.");
        m_v.Purge();
        if (!m_v.GoToMscnMenu()) return "Error, unable to enter manual mode.";
        if (!m_v.PressKey(instrument::KEY_3)) return "Error, unable to go to upper limit.";
        m_moving = true;
        const uint32_t start = platform::TimeMs();
        while (!Stopped() && platform::TimeMs() - start < m_limits.upMs) {
            // The packet only feeds the display and m_moving. The switch is asked even when none
            // arrived.
            ReadData();
            if (m_v.IsAtUpperLimit()) {
                m_moving = false;
                Position(0.0);
                Status("Reached upper limit switch.");
                Wait(500);
                m_v.SetPositionZero(0.0);
                return {};
            }
        }
        // A stop gives "" too, so the caller must test Stopped() before it takes the piston to be
        // at the top.
        if (Stopped()) return {};
        return "Error, the piston did not reach the upper limit switch in time.";
    }

    // Reads packets until the run ends: at endMm (when given) or at the lower
    // limit switch. True at the switch; the error is set on a time-out.
    bool Run(std::optional<double> endMm, uint32_t limitMs, bool& atLower, std::string& error) {
        // True is also returned at endMm, and only atLower tells the two ends apart. False with an
        // empty error means a stop. The time limit covers the whole run, so single missing packets
        // are skipped without failing it.
        const uint32_t start = platform::TimeMs();
        while (!Stopped()) {
            if (platform::TimeMs() - start >= limitMs) {
                error = "Error, the piston did not reach the bottom of the tube in time.";
                return false;
            }
            std::optional<Cmd2DataPacket> packet = ReadData();
            if (!packet) continue;
            const double position = m_lastPosition;
            // Tested before the switch: a packet at 119.0 mm ends the fast run without asking for
            // the lower limit.
            if (endMm && position >= *endMm) return true;
            // The length is the last position read before the switch answered.
            if (m_v.IsAtLowerLimit()) {
                atLower = true;
                m_lengthAtSwitch = position;
                m_moving = false;
                return true;
            }
        }
        return false;
    }

    void Halt() {
        // The same key starts the move down, so it is pressed only while m_moving says the piston
        // runs.
        if (m_moving) m_v.PressKey(instrument::KEY_4);
        m_moving = false;
    }

    double LengthAtSwitch() const { return m_lengthAtSwitch; }

private:
    VekDevice& m_v;
    const TubeMeasureLimits& m_limits;
    const TubeMeasureProgress& m_progress;
    std::stop_token m_stop;
    double m_lastPosition = 0.0;
    double m_lengthAtSwitch = 0.0;
    // Set by the upward key press and by each packet read, cleared at either switch and by Halt.
    bool m_moving = false;
};

}  // namespace

TubeMeasureResult MeasureTubeLength(VekDevice& v, std::optional<Em1Settings> restore, const TubeMeasureLimits& limits,
                                    const TubeMeasureProgress& progress, std::stop_token stop) {
    TubeMeasureResult result;
    Measure m(v, limits, progress, stop);
    if (!v.IsOpen()) {
        result.error = "Error, not connected to Zurizidodozi ZUR, could not move piston to upper limit switch.";
        return result;
    }
    result.error = m.ToUpperLimit();
    // Nothing has been changed on the controller yet, so this way out and the next one need no
    // restoring.
    if (!result.error.empty() || m.Stopped()) {
        m.Halt();
        result.stopped = m.Stopped();
        return result;
    }

    v.Purge();
    std::optional<Cmd0SettingsPacket> last = v.GetLastCmd0();
    if (!last) {
        result.error = "Error, could not get data from Zurizidodozi ZUR.";
        return result;
    }
    Cmd0SettingsPacket packet = *last;
    // What goes back afterwards: the run's distance and speed, else the
    // controller's own.
    uint16_t backDistance = packet.uiScanDist;
    int16_t backSpeed = packet.iScanSpeed;
    // Distance and speed fall back separately: a run speed that cannot be encoded or encodes to 0
    // leaves the controller's speed in place while the run's distance is still used.
    if (restore && restore->total_distance > 0) {
        if (auto field = instrument::EncodeScanDistance(restore->total_distance)) backDistance = *field;
        if (auto field = instrument::EncodeScanSpeed(restore->speed); field && *field > 0) backSpeed = *field;
    }

    bool changed = false;
    auto send = [&](double speed) {
        // Both results are dereferenced unchecked, so the constants must stay within what the
        // encoders accept.
        packet.uiScanDist = *instrument::EncodeScanDistance(kMeasureScanDistanceMm);
        packet.iScanSpeed = *instrument::EncodeScanSpeed(speed);
        // Set before the outcome is known, so a failed send leads to the restore as well.
        changed = true;
        return instrument::SendSettingsPacket(packet, &v, 0);
    };
    // Returns "" when stopped as well as on success, hence the Stopped() test after the call.
    auto startMove = [&](const char* keyError) -> std::string {
        if (m.Stopped()) return {};
        if (!v.GoToMscnMenu()) return "Error trying to enter manual mode.";
        if (m.Stopped()) return {};
        m.Wait(100);
        if (!v.PressKey(instrument::KEY_4)) return keyError;
        return {};
    };

    bool atLower = false;
    std::string error;
    constexpr const char* kKey4Error = "Error pressing KEY_4 to move piston down to bottom of tube.";
    // Settings go first, then the position is reset with KEY_2, then KEY_4 starts the move, so the
    // 119 mm count from the top. A stop skips the remaining branches and leaves the error empty.
    if (!send(kFastSpeed)) {
        error = "Error, could not send settings to Zurizidodozi ZUR.";
    } else if (!m.Stopped() && !v.GoToMscnMenu()) {
        error = "Error trying to enter manual mode.";
    } else if (!m.Stopped() && !v.PressKey(instrument::KEY_2)) {
        error = "Error pressing KEY_2 to reset Zurizidodozi ZUR position before going to bottom of tube.";
    } else if (!m.Stopped()) {
        m.Wait(100);
        if (!v.PressKey(instrument::KEY_4)) error = kKey4Error;
    }
    if (error.empty() && !m.Stopped()) {
        m.Status("Moving down the tube.");
        m.Wait(1000);
        v.Purge();
        m.Run(kFastRunEndMm, limits.fastMs, atLower, error);
    }
    // Skipped when the switch already answered in the fast run. If it answers after a packet at 85
    // mm, that position is the length and no slow run follows.
    if (error.empty() && !m.Stopped() && !atLower) {
        m.Wait(1000);
        v.Purge();
        if (!m.Stopped() && !send(kSlowSpeed)) error = "Error, could not send settings to Zurizidodozi ZUR.";
        if (error.empty()) error = startMove(kKey4Error);
        if (error.empty() && !m.Stopped()) {
            m.Wait(1000);
            m.Status("Moving down the tube at slow speed.");
            v.Purge();
            m.Run(std::nullopt, limits.slowMs, atLower, error);
        }
    }
    // Read once, so a stop arriving during the restore does not discard a finished measurement.
    result.stopped = m.Stopped();
    if (!atLower || !error.empty() || result.stopped) m.Halt();

    if (atLower && error.empty() && !result.stopped) {
        const double length = m.LengthAtSwitch();
        // Both bounds are accepted: with the defaults 10.0 and 130.0 pass, while 9.9 becomes an
        // error and measured stays false.
        if (length < limits.minLengthMm || length > limits.maxLengthMm) {
            error = platform::CFormat("Error, the measured tube length of %.2f mm lies outside %.0f to %.0f mm and "
                                      "was not taken.",
                                      length, limits.minLengthMm, limits.maxLengthMm);
        } else {
            result.measured = true;
            result.length = length;
        }
    }
    result.error = error;

    // Given back on every way out, a stop included.
    if (changed) {
        // The other fields still hold what the controller reported. A failure here goes into
        // restoreError and leaves the measured length valid.
        packet.uiScanDist = backDistance;
        packet.iScanSpeed = backSpeed;
        if (!instrument::SendSettingsPacket(packet, &v, 0))
            result.restoreError = "Error trying to restore original scan distance to Zurizidodozi ZUR.";
    }
    // The return to the top is a convenience after the result is settled, so its error text is
    // dropped.
    if (result.measured && !result.stopped) {
        Measure up(v, limits, progress, stop);
        up.ToUpperLimit();
    }
    return result;
}
