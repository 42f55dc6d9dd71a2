// Feeds arbitrary bytes to the detector's version identification and frame
// decoders at every frame length and start, in plain and alternating mode,
// and to the frame scanner whole and in pieces the input's own bytes size:
// both must cut the same frames and give the same readings.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "instrument/detector_frame_scanner.h"
#include "instrument/detector_protocol.h"

using namespace instrument;

namespace {

struct Scanned {
    std::vector<DetectorReading> readings;
    uint64_t dropped = 0;
    uint64_t frames = 0;
};

// pieceOf(k): the size of the k-th piece, 0 for "all that fits".
template <class PieceOf>
Scanned Scan(const uint8_t* data, size_t size, size_t length, bool alternating, PieceOf pieceOf) {
    DetectorFrameScanner scanner(length);
    scanner.SetAlternating(alternating, size & 2, static_cast<DetectionMode>(size % 8));
    Scanned out;
    DetectorReading r;
    size_t at = 0;
    for (size_t k = 0; at < size; ++k) {
        size_t piece = pieceOf(k);
        if (piece == 0 || piece > size - at) piece = size - at;
        while (piece > 0) {
            const size_t taken = scanner.Feed(data + at, piece);
            if (taken > piece || scanner.Held() > DetectorFrameScanner::kCapacity) std::abort();
            at += taken;
            piece -= taken;
            while (scanner.Next(r)) {
                for (double v : r.r)
                    if (v < 0 || v > 0xFFFFF) std::abort();
                out.readings.push_back(r);
            }
            if (scanner.Held() >= length) std::abort();  // a drained scanner holds less than a frame
        }
    }
    out.dropped = scanner.DroppedBytes();
    out.frames = scanner.Frames();
    // Every byte fed was dropped, cut into a frame or is still held.
    if (out.dropped + out.frames * length + scanner.Held() != size) std::abort();
    if (out.readings.size() > out.frames) std::abort();
    return out;
}

}  // namespace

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
                DecodeAlternatingFrame(data + i - length, data + i, length, size & 1,
                                       static_cast<DetectionMode>(size % 8), r);
        }

        const bool alternating = size & 1;
        const Scanned whole = Scan(data, size, length, alternating, [](size_t) { return size_t{0}; });
        const Scanned pieces = Scan(data, size, length, alternating,
                                    [&](size_t k) { return size_t{1} + data[k % size] % (2 * length + 3); });
        if (whole.dropped != pieces.dropped || whole.frames != pieces.frames ||
            whole.readings.size() != pieces.readings.size())
            std::abort();
        for (size_t n = 0; n < whole.readings.size(); ++n)
            if (std::memcmp(whole.readings[n].r, pieces.readings[n].r, sizeof whole.readings[n].r) != 0) std::abort();
    }
    return 0;
}
