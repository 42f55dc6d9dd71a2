#pragma once
// The detector reader: takes averaged detector samples (recorded while the
// session records), hands them to the sink, times the collector pulse of
// the fraction marks, and reports the run's end at its total distance.
// Starts the stream when it is not running. Runs on its own thread until
// ReaderControl::stopDetector, or stopDevice while the stream cannot start.
#include <cstdint>

namespace instrument {

class AcquisitionSession;
class PelkoDevice;
class ReaderSink;
struct ReaderControl;

class DetectorReader {
public:
    static constexpr uint32_t kLockWaitMs = 100;

    DetectorReader(AcquisitionSession& session, PelkoDevice& detector, ReaderControl& control, ReaderSink& sink)
        : m_session(session), m_detector(detector), m_control(control), m_sink(sink) {}
    void Run();

private:
    AcquisitionSession& m_session;
    PelkoDevice& m_detector;
    ReaderControl& m_control;
    ReaderSink& m_sink;
};

}  // namespace instrument
