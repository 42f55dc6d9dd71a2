#pragma once
// What fills the simulated detector's flow cell for a calibration: nothing
// set (the gradient's bands pass the beam as usual), pure water, or a
// standard of set O.D. on each UV channel. A liquid pushed in with a syringe
// stands still in the cell: no bands pass while it is there.
//
// The cell's response: a standard of O.D. d lets 10^(-d x kCellResponse) of
// the light water lets through reach the SAMPLE photodiode (the cell's
// light path is shorter than the standard's O.D. assumes), so a calibration
// against it finds k1 = 1 / kCellResponse, not 1.
#include <cstdint>

namespace station_sim {

struct CellContents {
    enum class Kind { kNone, kWater, kStandard };
    Kind kind = Kind::kNone;
    double odA = 0.0;  // the standard's O.D. at channel A's wavelength
    double odB = 0.0;  // at channel B's

    bool HoldsLiquid() const { return kind != Kind::kNone; }
};

constexpr double kCellResponse = 0.8;

// Counts of detector channel 0..5 (SAMPLE A, SAMPLE B, SOURCE A, SOURCE B,
// two fluorescence) with the cell's liquid in the beam, given what the
// channel reads on water; clamped to 20 bits.
uint32_t CellSignal(const CellContents& cell, int channel, double waterCounts);

}  // namespace station_sim
