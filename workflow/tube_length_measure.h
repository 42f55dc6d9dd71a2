#pragma once
// Measuring how far the piston can travel in the tube holder: up to the
// upper limit switch, down fast to 119 mm, on slowly to the lower limit
// switch (its position is the length), and up again. Runs on a worker
// (the device-job runner); every wait is bounded, a stop request halts the
// piston, and the controller's scan distance and speed are given back on
// every way out once they were changed.
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>

#include "data/em1_settings.h"

namespace instrument {
class VekDevice;
}

struct TubeMeasureLimits {
    uint32_t upMs = 60000;     // to the upper limit switch
    uint32_t fastMs = 90000;   // 120 mm at 2.56 mm/s with room to spare
    uint32_t slowMs = 180000;  // the last millimetres at 0.11 mm/s
    uint32_t packetWaitMs = 500;
    // Lengths outside this range are not a tube holder's: refused.
    double minLengthMm = 10.0;
    double maxLengthMm = 130.0;
};

struct TubeMeasureResult {
    bool measured = false;
    double length = 0.0;
    bool stopped = false;
    // The error message, when one is due ("" otherwise).
    std::string error;
    // The settings could not be given back ("" when they were, or were
    // never changed).
    std::string restoreError;
};

// What the worker tells its dialog: a status line or a position (mm).
struct TubeMeasureProgress {
    std::function<void(const std::string& status)> status;
    std::function<void(double positionMm)> position;
};

// The scan distance and speed to give back: the run's (restore) when there
// is one, else those the controller had.
TubeMeasureResult MeasureTubeLength(instrument::VekDevice& controller, std::optional<Em1Settings> restore,
                                    const TubeMeasureLimits& limits, const TubeMeasureProgress& progress,
                                    std::stop_token stop);
