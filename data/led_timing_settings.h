#pragma once
// The detector's timing block: nine 32-bit fields in the order preset files
// store them. Times are milliseconds.
#include <cstdint>

struct LedTimingSettings {
    uint32_t cycle = 0;          // LED cycle time (command 0x04)
    uint32_t period = 0;         // sample period, the "integration time"
    uint32_t led1OnTime = 0;     // 0x05
    uint32_t led2OnTime = 0;     // 0x06
    uint32_t led3OnTime = 0;     // 0x0A, long-frame firmware only
    uint32_t px2OnTime = 0;      // 0x07
    uint32_t sensitivity = 0;    // 0..7 (0x08)
    uint32_t framesAveraged = 0; // averaging window, 1..500
    uint32_t alternating = 0;    // low byte: alternating mode on
};

// The LED cycle for a sample rate (per second): the sample period divided by
// the largest h >= 2 that keeps the cycle at least as long as the longest
// on-time (px2 counts with 8 ms more). Clamps the block's on-times to the
// period. Always true.
bool ComputeLedCycle(double ratePerSecond, LedTimingSettings& block, uint32_t& cycle);

