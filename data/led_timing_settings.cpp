#include "data/led_timing_settings.h"

#include <algorithm>
#include <cmath>


bool ComputeLedCycle(double ratePerSecond, LedTimingSettings& block, uint32_t& cycle) {
    uint32_t longest = std::max({block.led1OnTime, block.led2OnTime, block.led3OnTime});
    if (block.px2OnTime != 0 && block.px2OnTime + 8 > longest) longest = block.px2OnTime + 8;

    // A rate of 0 or below has no period; treat it as one sample a second
    // rather than dividing by zero.
    const double rate = ratePerSecond > 0.0 && std::isfinite(ratePerSecond) ? ratePerSecond : 1.0;
    const double rounded = std::floor(1000.0 / rate + 0.5);
    const uint32_t period = rounded < 1.0 ? 1u : static_cast<uint32_t>(std::min(rounded, 4294967295.0));

    for (uint32_t* onTime : {&block.led1OnTime, &block.led2OnTime, &block.led3OnTime, &block.px2OnTime})
        *onTime = std::min(*onTime, period);

    cycle = period;
    if (longest > 0) {
        for (uint32_t h = 2; period / h >= longest; ++h) cycle = period / h;
    }
    if ((block.alternating & 0xFF) != 0 && period / 2 > cycle && cycle > 1) cycle += 1;
    return true;
}

