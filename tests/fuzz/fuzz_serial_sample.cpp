// The session's serial line parser on arbitrary bytes in arbitrary chunks:
// no crash, the ring stays bounded, every answer is one of the result codes
// and no sample carries an infinity or a NaN outside the ratio marker.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "data/sample_record.h"
#include "instrument/optical_density.h"
#include "instrument/serial_sample_source.h"

namespace {
// No calibration: O.D. as the session computes it without one.
struct NoCalibration : instrument::SampleCalibration {
    void ApplyOd(SampleRecord& s) const override { instrument::ApplyOpticalDensity(s, nullptr); }
    double GetFluorescenceZero(int) const override { return 0.0; }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // No port: bytes are fed by hand.
    static const NoCalibration calibration;
    static instrument::SerialSampleSource session(nullptr, calibration);
    size_t offset = 0;
    while (offset < size) {
        // The first byte of each step sets the chunk length (1..64).
        const size_t chunk = std::min<size_t>(size - offset, 1 + data[offset] % 64);
        session.Feed(data + offset, chunk);
        offset += chunk;
        for (int i = 0; i < 4; ++i) {
            SampleRecord s;
            const int result = session.ParseLine(s);
            if (result < instrument::SampleSource::kBadLine || result > 0) std::abort();
            if (result == 0) {
                for (int slot : {kSlotSampleA, kSlotSourceA, kSlotSampleB, kSlotSourceB, kSlotPosition, kSlotOdA,
                                 kSlotOdB})
                    if (!std::isfinite(s[slot])) std::abort();
            }
            if (result != 0) break;
        }
    }
    return 0;
}
