/*
 * Reads a few bytes from the port on each call, passes them through the line ring and turns at
 * most one complete line into a sample. Next does the port's part and hands over to ParseLine,
 * which also works alone on bytes given to Feed. Once a read fails, m_portOpen stays false and
 * later calls return kNoSource.
 */
#include "instrument/serial_sample_source.h"

#include <cerrno>
#include <cstdio>

#include "instrument/sample_position.h"
#include "platform/c_locale.h"
#include "platform/serial_port.h"

namespace instrument {

SerialSampleSource::SerialSampleSource(std::unique_ptr<platform::SerialPort> port,
                                       const SampleCalibration& calibration,
                                       std::function<void(const std::string&)> onError)
    : m_port(std::move(port)), m_calibration(calibration), m_onError(std::move(onError)) {
    m_portOpen = m_port && m_port->IsOpen();
}

SerialSampleSource::~SerialSampleSource() { Close(); }

void SerialSampleSource::Close() {
    if (m_port) m_port->Close();
    m_portOpen = false;
}

int SerialSampleSource::Next(SampleRecord& out, const SampleRequest&) {
    if (!m_port || !m_portOpen) return kNoSource;
    uint8_t bytes[16];
    size_t got = 0;
    if (!m_port->Read(bytes, sizeof bytes, got)) {
        // Taken at once, before another call can overwrite errno.
        const int error = errno;
        // A port that fails (unplugged) is closed; one message, from the GUI thread.
        m_portOpen = false;
        if (!m_errorReported) {
            m_errorReported = true;
            if (m_onError)
                m_onError(platform::CFormat("Error: %u trying to read serial data.", static_cast<unsigned>(error)));
        }
        return kNoData;
    }
    m_ring.Feed(bytes, got);
    return ParseLine(out);
}

// Fills out only after the whole line has parsed, so a partial or bad line leaves it untouched.
int SerialSampleSource::ParseLine(SampleRecord& out) {
    std::string line;
    int result = kSampleOk;
    if (!m_ring.TakeLine(line, result)) return result;
    // Five whole numbers within int, comma-separated; a sixth is never used,
    // and a number beyond int is none: the line is dropped.
    int v[5] = {};
    std::string_view rest = line;
    int n = 0;
    for (; n < 6; ++n) {
        if (n > 0) {
            if (rest.empty() || rest.front() != ',') break;
            rest.remove_prefix(1);
        }
        size_t used = 0;
        const std::optional<int> value = platform::CParseInt(rest, &used);
        if (!value) break;
        if (n < 5) v[n] = *value;
        rest.remove_prefix(used);
    }
    // The loop tries a sixth number just to notice it: "1,2,3,4,5" stops with n at 5 and passes,
    // "1,2,3,4" stops at 4 and "1,2,3,4,5,6" ends at 6, both refused.
    if (n != 5) return kBadLine;
    out[kSlotSampleA] = v[0];
    out[kSlotSampleB] = v[1];
    out[kSlotSourceA] = v[2];
    out[kSlotSourceB] = v[3];
    SamplePosition::FromSerialHundredths(out, v[4]);
    m_calibration.ApplyOd(out);
    return kSampleOk;
}

}  // namespace instrument
