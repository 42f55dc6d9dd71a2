#pragma once
// Cuts the detector's byte stream into frames and decodes them into
// readings: bytes go in as they come off the link, in pieces of any size;
// readings come out one at a time. A valid frame is looked for at every
// byte, so noise, broken frames and bad checksums cost only the bytes they
// spoil. In alternating mode each frame is combined with the frame just
// before it; after noise or a pause there is no such partner, and the next
// frame only becomes the partner of the one after it.
// Plain state: no I/O, no clock, no threads; the owner serialises calls.
#include <cstddef>
#include <cstdint>

#include "instrument/detector_protocol.h"
#include "instrument/detector_reading.h"
#include "shell/detection_modes.h"

namespace instrument {

class DetectorFrameScanner {
public:
    // Bytes held at most; Feed takes no more than Space(). The driver reads
    // the line in batches of up to 100 ms: as many frames fit.
    static constexpr size_t kCapacity = 4096;

    explicit DetectorFrameScanner(size_t frameLength = 12);

    // The firmware's frame length (12, 13, 17 or 18); drops what is held.
    void SetFrameLength(size_t frameLength);
    size_t FrameLength() const { return m_length; }
    // How frames are decoded from now on. On: each frame is combined with
    // its predecessor (frame lengths with a phase marker only).
    void SetAlternating(bool on, bool dualUvAlternating = false, DetectionMode detectionMode = DetectionMode::kSingleUv);

    // Takes up to Space() of the bytes; answers how many it took.
    [[nodiscard]] size_t Feed(const uint8_t* bytes, size_t count);
    size_t Space() const { return kCapacity - Held(); }
    size_t Held() const { return m_end - m_begin; }

    // The next reading the held bytes complete; false when they complete
    // none yet. The reading's time is left 0 for the caller to stamp.
    bool Next(DetectorReading& out);

    // The line paused: the next frame has no partner.
    void ForgetPartner() { m_havePrevious = false; }
    // Drops the held bytes and the partner (the link was purged).
    void Reset();

    // Bytes skipped as noise or broken frames, and valid frames cut.
    uint64_t DroppedBytes() const { return m_dropped; }
    uint64_t Frames() const { return m_frames; }

private:
    size_t m_length;
    bool m_alternating = false;
    bool m_dualUv = false;
    DetectionMode m_mode = DetectionMode::kSingleUv;

    uint8_t m_bytes[kCapacity] = {};
    size_t m_begin = 0;  // held bytes are m_bytes[m_begin, m_end)
    size_t m_end = 0;
    uint8_t m_previous[kMaxFrameLength] = {};
    bool m_havePrevious = false;

    uint64_t m_dropped = 0;
    uint64_t m_frames = 0;
};

}  // namespace instrument
