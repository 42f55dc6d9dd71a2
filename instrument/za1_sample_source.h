#pragma once
// Samples from a ZA-1 UV monitor's converter: the event marker reads it and
// keeps the run clock that gives the position.
#include "instrument/sample_source.h"

namespace instrument {

class EventMarker;

class Za1SampleSource : public SampleSource {
public:
    explicit Za1SampleSource(EventMarker& marker) : m_marker(marker) {}
    int Next(SampleRecord& out, const SampleRequest& request) override;

private:
    EventMarker& m_marker;
};

}  // namespace instrument
