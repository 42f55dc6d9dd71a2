// Feeds arbitrary bytes to the detector's version identification and frame
// decoders at every frame length and start, in plain and alternating mode.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "instrument/detector_protocol.h"

using namespace instrument;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const DetectorFirmware fw = IdentifyDetectorFirmware(data, size);
    if (fw.versionText.size() > kVersionReplyMax) std::abort();
    for (size_t length : {12u, 13u, 17u, 18u}) {
        for (size_t i = 0; i + length <= size; ++i) {
            DetectorReading r;
            const bool valid = IsValidDetectorFrame(data + i, length);
            if (DecodeDetectorFrame(data + i, length, r) != valid) std::abort();
            for (double v : r.r)
                if (v < 0 || v > 0xFFFFF) std::abort();
            if (i >= length && (length == 13 || length == 18))
                DecodeAlternatingFrame(data + i - length, data + i, length, size & 1, static_cast<int>(size % 8), r);
        }
    }
    return 0;
}
