#pragma once
// Samples from the text lines of a plain COM port: "sampleA,sampleB,
// sourceA,sourceB,position" with the position in hundredths of a mm.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "instrument/sample_source.h"
#include "instrument/serial_line_ring.h"
#include "platform/serial_port.h"

namespace instrument {

class SerialSampleSource : public SampleSource {
public:
    static constexpr uint32_t kReadTimeoutMs = 100;

    // port: opened already, or null (lines are then fed by hand). onError:
    // told once when the port fails (it is then closed).
    SerialSampleSource(std::unique_ptr<platform::SerialPort> port, const SampleCalibration& calibration,
                       std::function<void(const std::string&)> onError = {});
    ~SerialSampleSource() override;

    int Next(SampleRecord& out, const SampleRequest& request) override;
    // The ring's side, for tests and fuzzing: bytes in, one line parsed.
    void Feed(const uint8_t* data, size_t count) { m_ring.Feed(data, count); }
    int ParseLine(SampleRecord& out);
    long long DroppedLines() const { return m_ring.DroppedLines(); }
    bool IsPortOpen() const { return m_portOpen; }
    void Close();

private:
    std::unique_ptr<platform::SerialPort> m_port;
    const SampleCalibration& m_calibration;
    std::function<void(const std::string&)> m_onError;
    std::atomic<bool> m_portOpen{false};
    bool m_errorReported = false;
    SerialLineRing m_ring;
};

}  // namespace instrument
