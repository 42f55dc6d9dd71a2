#pragma once
// The simulated detector: echoes commands, answers the version query for
// its firmware family, keeps its LED timing, streams frames at the line's
// real byte rate (230400 baud) with configurable peaks, and notes collector
// and gutter pulses.
#include <array>
#include <functional>

#include "instrument/detector_protocol.h"
#include "tools/station_sim/detector_cell.h"
#include "tools/station_sim/liquid_column.h"
#include "tools/station_sim/sim_port_device.h"

namespace station_sim {

class DetectorSim : public SimPortDevice {
public:
    DetectorSim(SimPort port, const std::string& version);

    const DetectorRecord& Record() const { return record_; }
    void SetVersion(const std::string& text);
    void SetBaseline(int channel, uint32_t counts);
    void SetPeaks(int channel, std::vector<Peak> peaks);
    void SetDrift(int channel, double countsPerSecond);
    // Counts follow the LED on-times, the LED cycle and the sensitivity the
    // host sets (off: the channels give their configured signal as it is).
    void SetLedResponse(bool on) { ledResponse_ = on; }
    // The factor a channel's signal gets from the LED timing now in force.
    double LedGain(int channel) const;
    // What fills the flow cell (detector_cell.h).
    void SetCellContents(const CellContents& cell) { cell_ = cell; }
    // The tube's liquid and where the piston is (both outlive this device).
    void SetLiquid(const LiquidColumn* liquid, std::function<double()> pistonPosition);

protected:
    void OnBytes(const uint8_t* data, size_t count, uint32_t now) override;
    void Tick(uint32_t now) override;
    void OnPlugged() override;

private:
    void Handle(uint8_t command, uint8_t value, uint32_t now);
    void Echo(uint8_t byte);
    void SendFrame(uint32_t now);
    void PulseEdge(std::vector<Pulse>& pulses, bool on, uint32_t now);
    void ApplyLiquid(uint32_t (&channels)[6]) const;

    DetectorRecord record_;
    instrument::DetectorFirmware firmware_;
    std::vector<uint8_t> input_;
    uint32_t lastInputAt_ = 0;
    std::array<uint32_t, 6> baseline_{{400000, 300000, 500000, 450000, 60000, 50000}};
    std::array<std::vector<Peak>, 6> peaks_;
    std::array<double, 6> drift_{};         // counts per second
    std::array<double, 6> driftOffset_{};   // gathered before the drift in force
    std::array<uint32_t, 6> driftSince_{};  // ms
    uint32_t streamStart_ = 0;
    uint32_t nextFrame_ = 0;
    bool phase_ = false;
    bool ledResponse_ = true;
    CellContents cell_;
    const LiquidColumn* liquid_ = nullptr;
    std::function<double()> pistonPosition_;
};

// Value of a baseline with peaks at t seconds, clamped to 20 bits.
uint32_t PeakSignal(double baseline, const std::vector<Peak>& peaks, double t, uint32_t maximum);

}  // namespace station_sim
