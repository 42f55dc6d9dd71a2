#pragma once
// Samples from testFile.txt in the start folder (test mode): lines of
// "sampleA,sourceA,odA,sampleB,sourceB,odB,position", read once and cycled
// through at about 20 samples a second.
#include <string>
#include <vector>

#include "instrument/sample_source.h"
#include "instrument/serial_line_ring.h"

namespace instrument {

class TestFileSampleSource : public SampleSource {
public:
    static constexpr uint32_t kSampleIntervalMs = 50;

    // Reads path; HasLines() tells whether it had any.
    explicit TestFileSampleSource(const std::string& path, uint32_t intervalMs = kSampleIntervalMs);
    bool HasLines() const { return !m_lines.empty(); }

    int Next(SampleRecord& out, const SampleRequest& request) override;

private:
    std::vector<std::string> m_lines;
    size_t m_next = 0;
    uint32_t m_intervalMs;
    // A line passes through a ring as a serial line would.
    SerialLineRing m_ring;
};

}  // namespace instrument
