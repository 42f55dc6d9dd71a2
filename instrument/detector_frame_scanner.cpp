/*
 * Buffers incoming bytes, finds valid frames among them and decodes them to readings. Feed appends
 * and Next cuts. One Feed may complete several readings, so Next is to be called until it returns
 * false, and bytes that Feed did not take must be offered again.
 */
#include "instrument/detector_frame_scanner.h"

#include <algorithm>
#include <cstring>

namespace instrument {

DetectorFrameScanner::DetectorFrameScanner(size_t frameLength) : m_length(12) { SetFrameLength(frameLength); }

void DetectorFrameScanner::SetFrameLength(size_t frameLength) {
    // An unknown length would never cut a frame and never drop a byte.
    m_length = FrameDataBytes(frameLength) != 0 ? frameLength : 12;
    // Alternating mode survives a change between 13 and 18; after a change to 12 or 17 it stays
    // off until SetAlternating is called again.
    m_alternating = m_alternating && (m_length == 13 || m_length == 18);
    Reset();
}

void DetectorFrameScanner::SetAlternating(bool on, bool dualUvAlternating, DetectionMode detectionMode) {
    m_alternating = on && (m_length == 13 || m_length == 18);
    m_dualUv = dualUvAlternating;
    m_mode = detectionMode;
}

void DetectorFrameScanner::Reset() {
    m_begin = m_end = 0;
    m_havePrevious = false;
}

size_t DetectorFrameScanner::Feed(const uint8_t* bytes, size_t count) {
    if (!bytes) return 0;
    count = std::min(count, Space());
    // Held bytes move to the front only when the end of the buffer is too near. With 90 bytes held
    // from 4000 and 100 more coming, the 90 move to 0 and the new ones follow; the limit by
    // Space() ensures they fit.
    if (m_end + count > kCapacity) {
        std::memmove(m_bytes, m_bytes + m_begin, Held());
        m_end -= m_begin;
        m_begin = 0;
    }
    std::memcpy(m_bytes + m_end, bytes, count);
    m_end += count;
    return count;
}

bool DetectorFrameScanner::Next(DetectorReading& out) {
    const size_t L = m_length;
    while (Held() >= L) {
        size_t j = 0;
        while (m_begin + j + L <= m_end && !IsValidDetectorFrame(m_bytes + m_begin + j, L)) ++j;
        if (m_begin + j + L > m_end) {
            // Every start tested can never begin a frame: keep only the tail
            // that a later byte may still complete.
            m_dropped += Held() - (L - 1);
            // With a frame length of 12 and 40 bytes held without a valid frame, 29 are dropped
            // and 11 kept.
            m_begin = m_end - (L - 1);
            m_havePrevious = false;
            return false;
        }
        const uint8_t* frame = m_bytes + m_begin + j;
        m_dropped += j;
        m_begin += j + L;
        ++m_frames;
        // Skipped bytes mean a frame may have been lost in between, so the stored one is no longer
        // the direct predecessor.
        const bool adjacent = j == 0 && m_havePrevious;
        DetectorReading reading;
        bool decoded = false;
        if (!m_alternating)
            decoded = DecodeDetectorFrame(frame, L, reading);
        else if (adjacent)
            decoded = DecodeAlternatingFrame(m_previous, frame, L, m_dualUv, m_mode, reading);
        // Stored even when nothing was decoded, and copied because the buffer may shift. Pairs
        // overlap: frame 2 is combined with 1, then 3 with 2.
        std::memcpy(m_previous, frame, L);
        m_havePrevious = true;
        if (decoded) {
            out = reading;
            return true;
        }
    }
    return false;
}

}  // namespace instrument
