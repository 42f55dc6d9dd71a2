#pragma once
// The bounded ring that text lines of a serial port (or the test file) pass
// through: bytes in, whole lines out. A line over 255 characters is dropped
// and reading resynchronises on the next line end.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace instrument {

class SerialLineRing {
public:
    static constexpr size_t kSize = 4096;
    static constexpr size_t kMaxLineLength = 255;

    // Appends bytes; when full, the oldest byte goes.
    void Feed(const uint8_t* data, size_t count);
    // A line with its terminators consumed: true; otherwise false with
    // SampleSource::kPartialLine or kLongLine in result.
    bool TakeLine(std::string& line, int& result);
    long long DroppedLines() const { return m_droppedLines; }

private:
    void Consume(size_t count);
    uint8_t At(size_t offset) const;

    uint8_t m_ring[kSize] = {};
    size_t m_count = 0;
    size_t m_read = 0;
    size_t m_write = 0;
    bool m_skippingLongLine = false;
    std::atomic<long long> m_droppedLines{0};
};

}  // namespace instrument
