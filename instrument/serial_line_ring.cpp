#include "instrument/serial_line_ring.h"

#include <algorithm>

#include "instrument/sample_source.h"

namespace instrument {

namespace {
bool IsCr(uint8_t c) { return c == '\r' || c == '\n'; }
}  // namespace

void SerialLineRing::Feed(const uint8_t* data, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (m_count == kSize) Consume(1);  // full: the oldest byte goes
        m_ring[m_write] = data[i];
        m_write = (m_write + 1) % kSize;
        ++m_count;
    }
}

uint8_t SerialLineRing::At(size_t offset) const { return m_ring[(m_read + offset) % kSize]; }

void SerialLineRing::Consume(size_t count) {
    count = std::min(count, m_count);
    m_read = (m_read + count) % kSize;
    m_count -= count;
}

bool SerialLineRing::TakeLine(std::string& line, int& result) {
    if (m_skippingLongLine) {
        // The rest of an overlong line goes, up to its line end.
        size_t i = 0;
        while (i < m_count && !IsCr(At(i))) ++i;
        if (i == m_count) {
            Consume(i);
            result = SampleSource::kPartialLine;
            return false;
        }
        while (i < m_count && IsCr(At(i))) ++i;
        Consume(i);
        m_skippingLongLine = false;
    }
    // Line ends left over from a line taken before (a CR LF that a read
    // split) end no line of their own.
    size_t ends = 0;
    while (ends < m_count && IsCr(At(ends))) ++ends;
    Consume(ends);
    size_t end = 0;
    while (end < m_count && !IsCr(At(end))) {
        if (end == kMaxLineLength) {
            // No line end within 256 characters: drop what came and
            // resynchronise on the next line end instead of stalling.
            Consume(end);
            m_skippingLongLine = true;
            ++m_droppedLines;
            result = SampleSource::kLongLine;
            return false;
        }
        ++end;
    }
    if (end == m_count) {
        result = SampleSource::kPartialLine;
        return false;
    }
    line.clear();
    for (size_t i = 0; i < end; ++i) line.push_back(static_cast<char>(At(i)));
    size_t after = end;
    while (after < m_count && IsCr(At(after))) ++after;
    Consume(after);
    return true;
}

}  // namespace instrument
