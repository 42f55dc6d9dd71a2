#pragma once
// One decoded or averaged detector reading: six photodiode values and the
// millisecond time it was taken.
#include <cstdint>

namespace instrument {

struct DetectorReading {
    double r[6] = {0, 0, 0, 0, 0, 0};
    uint32_t timeMs = 0;
};

}  // namespace instrument
