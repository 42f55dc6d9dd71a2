#include "tools/station_sim/detector_sim.h"

#include <algorithm>
#include <cmath>

#include "platform/clock.h"

namespace station_sim {

using namespace instrument;

namespace {
constexpr uint32_t kByteRate = 23040;       // 230400 baud, 10 bits a byte
constexpr uint32_t kPartialCommandMs = 300;
}  // namespace

uint32_t PeakSignal(double baseline, const std::vector<Peak>& peaks, double t, uint32_t maximum) {
    double v = baseline;
    for (const Peak& p : peaks) {
        const double z = (t - p.centerSec) / (p.widthSec > 0 ? p.widthSec : 1.0);
        v += p.height * std::exp(-z * z / 2);
    }
    return static_cast<uint32_t>(std::clamp(v, 0.0, static_cast<double>(maximum)));
}

DetectorSim::DetectorSim(SimPort port, const std::string& version) : SimPortDevice(std::move(port)) {
    SetVersion(version);
    SetByteRate(kByteRate);
}

void DetectorSim::SetVersion(const std::string& text) {
    record_.version = text;
    firmware_ = IdentifyDetectorFirmware(text);
}

void DetectorSim::SetBaseline(int channel, uint32_t counts) {
    if (channel >= 0 && channel < 6) baseline_[channel] = std::min<uint32_t>(counts, 0xFFFFF);
}

void DetectorSim::SetPeaks(int channel, std::vector<Peak> peaks) {
    if (channel >= 0 && channel < 6) peaks_[channel] = std::move(peaks);
}

void DetectorSim::SetDrift(int channel, double countsPerSecond) {
    if (channel < 0 || channel >= 6) return;
    const uint32_t now = platform::TimeMs();
    driftOffset_[channel] += drift_[channel] * static_cast<int32_t>(now - driftSince_[channel]) / 1000.0;
    drift_[channel] = countsPerSecond;
    driftSince_[channel] = now;
}

void DetectorSim::OnPlugged() {
    input_.clear();
    if (record_.streaming) record_.streamingChanges.push_back({platform::TimeMs(), false});
    record_.streaming = false;
    record_.warm = false;
    record_.alternating = false;
}

void DetectorSim::OnBytes(const uint8_t* data, size_t count, uint32_t now) {
    input_.insert(input_.end(), data, data + count);
    lastInputAt_ = now;
    size_t i = 0;
    while (i < input_.size()) {
        const uint8_t command = input_[i];
        if (PelkoCommandHasValue(command)) {
            if (i + 1 >= input_.size()) break;  // the value byte is on its way
            Handle(command, input_[i + 1], now);
            i += 2;
        } else {
            Handle(command, 0, now);
            ++i;
        }
    }
    input_.erase(input_.begin(), input_.begin() + static_cast<long>(i));
}

void DetectorSim::Echo(uint8_t byte) {
    if (TakeWrongEcho()) byte ^= 0x55;
    Send(&byte, 1);
}

void DetectorSim::PulseEdge(std::vector<Pulse>& pulses, bool on, uint32_t now) {
    if (on) {
        if (pulses.empty() || !pulses.back().on) pulses.push_back({now, 0, true});
    } else if (!pulses.empty() && pulses.back().on) {
        pulses.back().on = false;
        pulses.back().durationMs = now - pulses.back().startMs;
    }
}

void DetectorSim::Handle(uint8_t command, uint8_t value, uint32_t now) {
    TimedBytes cmd{now, {command}};
    if (PelkoCommandHasValue(command)) cmd.bytes.push_back(value);
    record_.commands.push_back(cmd);
    if (command > kPelkoLastCommand) return;  // unknown: no answer
    if (record_.streaming && command != PELKO_START_STREAMING) ClearOutput();  // frames stop at once
    switch (command) {
        case PELKO_STOP_STREAMING:
            if (record_.streaming) record_.streamingChanges.push_back({now, false});
            record_.streaming = false;
            record_.warm = false;
            break;
        case PELKO_START_STREAMING:
            if (!record_.streaming) record_.streamingChanges.push_back({now, true});
            record_.streaming = true;
            record_.warm = true;
            streamStart_ = now;
            nextFrame_ = now + 2;
            break;
        case PELKO_COLLECTOR_ON: PulseEdge(record_.collectorPulses, true, now); break;
        case PELKO_COLLECTOR_OFF: PulseEdge(record_.collectorPulses, false, now); break;
        case PELKO_LED_CYCLE: record_.cycleMs = PelkoTimeFromWire(value); break;
        case PELKO_LED1_ON_TIME: record_.led1Ms = PelkoTimeFromWire(value); break;
        case PELKO_LED2_ON_TIME: record_.led2Ms = PelkoTimeFromWire(value); break;
        case PELKO_PX2_ON_TIME: record_.px2Ms = PelkoTimeFromWire(value); break;
        case PELKO_SENSITIVITY: record_.sensitivity = value; break;
        case PELKO_LED3_ON_TIME:
            if (!firmware_.longFrame) return;  // short-frame firmware has no third LED
            record_.led3Ms = PelkoTimeFromWire(value);
            break;
        case PELKO_ALTERNATING_ON:
        case PELKO_ALTERNATING_OFF:
            if (!firmware_.alternatingCommands) return;
            record_.alternating = command == PELKO_ALTERNATING_ON;
            break;
        case PELKO_GUTTER_ON:
        case PELKO_GUTTER_OFF:
            if (!firmware_.gutterCommand) return;
            PulseEdge(record_.gutterPulses, command == PELKO_GUTTER_ON, now);
            break;
        case PELKO_VERSION: {
            // The full 32 bytes, zero padded, so the host's single read ends at once.
            std::vector<uint8_t> reply(kVersionReplyMax, 0);
            std::copy_n(record_.version.begin(), std::min(record_.version.size(), kVersionReplyMax), reply.begin());
            Send(reply);
            return;
        }
    }
    Echo(PelkoEchoRule(command) == PelkoEcho::ValueByte ? value : command);
}

void DetectorSim::Tick(uint32_t now) {
    if (!input_.empty() && now - lastInputAt_ >= kPartialCommandMs) input_.clear();  // a lone command byte
    if (!record_.streaming) return;
    // Double rate: one frame for each half of the LED cycle, never faster
    // than the line carries them. The host averages period / cycle frame
    // pairs into a sample, so a sample spans one period.
    const uint32_t lineMs = static_cast<uint32_t>(firmware_.frameLength * 1000 / kByteRate) + 1;
    const uint32_t interval = std::max<uint32_t>(static_cast<uint32_t>(record_.cycleMs) / 2, lineMs);
    int burst = 0;
    while (static_cast<int32_t>(now - nextFrame_) >= 0 && burst++ < 8) {
        SendFrame(nextFrame_);
        nextFrame_ += interval;
    }
    if (static_cast<int32_t>(now - nextFrame_) >= 0) nextFrame_ = now + interval;  // fell behind: skip
}

void DetectorSim::SendFrame(uint32_t when) {
    const double t = (when - streamStart_) / 1000.0;
    uint32_t ch[6];
    for (int i = 0; i < 6; ++i) {
        const double drifted =
            driftOffset_[i] + drift_[i] * static_cast<int32_t>(when - driftSince_[i]) / 1000.0;
        const double water = baseline_[i] + drifted;
        ch[i] = cell_.HoldsLiquid() ? CellSignal(cell_, i, water) : PeakSignal(water, peaks_[i], t, 0xFFFFF);
        if (ledResponse_) ch[i] = static_cast<uint32_t>(std::min(ch[i] * LedGain(i), double{0xFFFFF}));
    }
    ApplyLiquid(ch);
    uint8_t frame[kMaxFrameLength];
    uint8_t marker = 0;
    if (record_.alternating) {
        marker = phase_ ? kPhaseMarker : 0;
        phase_ = !phase_;
    }
    BuildDetectorFrame(firmware_.frameLength, ch, marker, frame);
    if (TakeCorrupt()) frame[FrameDataBytes(firmware_.frameLength)] ^= 0x01;
    Send(frame, firmware_.frameLength);
    ++record_.framesSent;
}

// ---- LED response ---------------------------------------------------------------
// A photodiode gathers light while its LED is on, within one LED cycle: the
// counts grow with the on-time (the configured signal at 10 ms) and double
// with each step to a lower, more sensitive setting (the configured signal
// at 7); the 20-bit
// converter saturates. Which LED lights a channel follows the frame layout:
// LED1 the UV A photodiodes, LED2 the UV B and first visible ones, LED3 the
// second visible one.
double DetectorSim::LedGain(int channel) const {
    constexpr double kReferenceOnMs = 10.0;
    constexpr int kReferenceSensitivity = 7;
    // LED (1..3) of each frame channel: long frames carry SAMPLE A, SOURCE A,
    // visible 1, visible 2, SAMPLE B, SOURCE B; short frames SAMPLE A,
    // SAMPLE B, SOURCE A, SOURCE B.
    static constexpr int kLongFrameLed[6] = {1, 1, 2, 3, 2, 2};
    static constexpr int kShortFrameLed[6] = {1, 2, 1, 2, 2, 3};
    if (channel < 0 || channel >= 6) return 1.0;
    const int led = (firmware_.longFrame ? kLongFrameLed : kShortFrameLed)[channel];
    const int onMs = led == 1 ? record_.led1Ms : led == 2 ? record_.led2Ms : record_.led3Ms;
    const double lit = std::min(onMs, std::max(record_.cycleMs, 2));
    return lit / kReferenceOnMs * std::pow(2.0, kReferenceSensitivity - record_.sensitivity);
}

}  // namespace station_sim
