#pragma once
// One place samples come from: the test file, a ZA-1 converter, the
// controller's packets, the detector or a plain serial port. The session
// holds the active sources through this interface, asks each for the next
// sample and records what it gives.
#include <functional>

#include "data/run_settings.h"
#include "data/sample_record.h"

namespace instrument {

// What a source asks of its session: the calibration in force.
class SampleCalibration {
public:
    virtual ~SampleCalibration() = default;
    // O.D. A and B and their ratio from the counts, with the calibration.
    virtual void ApplyOd(SampleRecord& s) const = 0;
    // Fluorescence zero 1 or 2.
    virtual double GetFluorescenceZero(int which) const = 0;
};

// What the reader asks for.
struct SampleRequest {
    const RunSettings& run;  // the settings in force (the run's, frozen at START)
    bool recording = false;  // a recording runs
    // Asked while a long averaging window fills: false gives the read up,
    // so a stop or START is not held for the whole window. May be empty.
    std::function<bool()> goOn = {};
};

class SampleSource {
public:
    // Results of Next.
    enum Result : int {
        kSampleOk = 0,
        kNoSource = -1,      // no controller, no port, no test file
        kNoData = -2,        // no packet or line, or a read error
        kZeroSource = -3,    // zero SOURCE count, or the detector read failed
        kLongLine = -4,      // a serial line over 255 characters (dropped), or no detector
        kPartialLine = -5,   // no complete serial line yet
        kBadLine = -6,       // a serial or test line that did not parse
    };

    virtual ~SampleSource() = default;
    // The next sample into out: kSampleOk, or why there is none (out may
    // then hold what the source last gave). One reader thread at a time.
    virtual int Next(SampleRecord& out, const SampleRequest& request) = 0;
    // Forgets what earlier samples left behind (REFRESH). Any thread: the
    // GUI asks while the reader may be inside Next, so a source forgets on
    // the reader's thread, before its next sample.
    virtual void Reset() {}
};

}  // namespace instrument
