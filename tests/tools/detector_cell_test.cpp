// The simulated detector's flow cell: water passes the light as it is, a
// standard of O.D. d passes 10^(-d x response) of it to the SAMPLE
// photodiodes only.
#include <gtest/gtest.h>

#include <cmath>

#include "tools/station_sim/detector_cell.h"

using station_sim::CellContents;
using station_sim::CellSignal;

TEST(DetectorCell, StandardDimsOnlyTheSamplePhotodiodes) {
    CellContents water;
    water.kind = CellContents::Kind::kWater;
    CellContents standard;
    standard.kind = CellContents::Kind::kStandard;
    standard.odA = 1.0;
    standard.odB = 0.5;
    const double transmitA = std::pow(10.0, -1.0 * station_sim::kCellResponse);
    const double transmitB = std::pow(10.0, -0.5 * station_sim::kCellResponse);
    struct Case {
        const CellContents& cell;
        int channel;
        double in, out;
    };
    const Case cases[] = {
        {water, 0, 400000, 400000},          {water, 2, 500000, 500000},
        {standard, 0, 400000, std::round(400000 * transmitA)},
        {standard, 1, 300000, std::round(300000 * transmitB)},
        {standard, 2, 500000, 500000},       {standard, 3, 450000, 450000},
        {standard, 4, 60000, 60000},         {water, 0, 2e6, 0xFFFFF},
        {water, 0, -5, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(CellSignal(c.cell, c.channel, c.in), c.out) << c.channel << " " << c.in;
    EXPECT_FALSE(CellContents{}.HoldsLiquid());
}
