/*
 * Loads the whole file into memory once, then gives one line per call as a sample, starting over
 * after the last. Each line goes through the ring and is scanned for seven numbers.
 */
#include "instrument/test_file_sample_source.h"

#include "instrument/optical_density.h"
#include "instrument/sample_position.h"
#include "platform/c_locale.h"
#include "platform/clock.h"
#include "platform/text_file.h"

namespace instrument {

TestFileSampleSource::TestFileSampleSource(const std::string& path, uint32_t intervalMs) : m_intervalMs(intervalMs) {
    std::string text;
    // An unreadable file leaves m_lines empty, and Next then returns kNoSource.
    if (!platform::ReadTextFile(path, text)) return;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // A last line without a newline still counts: "a\nb" gives two lines, and so does
        // "a\nb\n".
        if (end == std::string::npos) end = text.size();
        m_lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

int TestFileSampleSource::Next(SampleRecord& out, const SampleRequest&) {
    if (m_lines.empty()) return kNoSource;
    if (m_next >= m_lines.size()) m_next = 0;  // at the end: from the top
    std::string line = m_lines[m_next++];
    // Files with LF or CR LF ends are brought to one form; the ring needs a line end to release
    // the line.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    line += "\r\n";
    m_ring.Feed(reinterpret_cast<const uint8_t*>(line.data()), line.size());
    std::string taken;
    int result = kSampleOk;
    // A blank line ends here: the ring discards bare line ends and has no line to give.
    if (!m_ring.TakeLine(taken, result)) return kBadLine;
    double v[7] = {};
    const int n = platform::CScan(taken.c_str(), "%lf,%lf,%lf,%lf,%lf,%lf,%lf", &v[0], &v[1], &v[2], &v[3], &v[4],
                                  &v[5], &v[6]);
    if (n != 7) return kBadLine;
    out[kSlotSampleA] = v[0];
    out[kSlotSourceA] = v[1];
    out[kSlotOdA] = v[2];
    out[kSlotSampleB] = v[3];
    out[kSlotSourceB] = v[4];
    out[kSlotOdB] = v[5];
    SamplePosition::Set(out, v[6]);
    out[kSlotRatio] = ComputeOdRatio(out[kSlotOdA], out[kSlotOdB]);
    if (m_intervalMs > 0) platform::SleepMs(m_intervalMs);  // test data arrive at about 20 samples a second
    return kSampleOk;
}

}  // namespace instrument
