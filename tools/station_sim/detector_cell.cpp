/*
 * Turns a channel's reading on water into its reading with the cell's present contents.
 */
#include "tools/station_sim/detector_cell.h"

#include <algorithm>
#include <cmath>

namespace station_sim {

uint32_t CellSignal(const CellContents& cell, int channel, double waterCounts) {
    double v = waterCounts;
    // Only the SAMPLE photodiodes look through the cell.
    if (cell.kind == CellContents::Kind::kStandard && (channel == 0 || channel == 1)) {
        const double od = channel == 0 ? cell.odA : cell.odB;
        // An O.D. of 1 passes 10^-0.8, about 0.158, so 400000 counts become 63396.
        v *= std::pow(10.0, -od * kCellResponse);
    }
    return static_cast<uint32_t>(std::clamp(std::round(v), 0.0, static_cast<double>(0xFFFFF)));
}

}  // namespace station_sim
