#pragma once
// The device reader: takes the session's samples from the controller's
// packets, a ZA-1, a plain port or the test file, and hands them to the
// sink (with a detector, the detector reader takes the samples and this one
// keeps the controller's packets flowing and the position current). While
// recording, data that stop for longer than kRunEndSilenceMs end the run.
// Runs on its own thread until ReaderControl::stopDevice.
#include <cstdint>

namespace instrument {

class AcquisitionSession;
class ReaderSink;
struct ReaderControl;

class DeviceReader {
public:
    static constexpr uint32_t kSessionLockWaitMs = 100;
    static constexpr uint32_t kRunEndSilenceMs = 1000;
    // A ZA-1 answers one request at a time.
    static constexpr uint32_t kEm1SleepMs = 40;
    // Beside a detector and outside a run the controller's packets (ten a
    // second) are no samples; they only keep its last settings current.
    // The reader then looks for whole packets this often and takes what
    // came, instead of waking for each packet's bytes.
    static constexpr uint32_t kPacketLookMs = 200;

    DeviceReader(AcquisitionSession& session, ReaderControl& control, ReaderSink& sink)
        : m_session(session), m_control(control), m_sink(sink) {}
    void Run();

private:
    AcquisitionSession& m_session;
    ReaderControl& m_control;
    ReaderSink& m_sink;
};

}  // namespace instrument
