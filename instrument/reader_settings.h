#pragma once
// The settings a reader decodes with: in a run the value frozen at START,
// outside one the main window's as they stand, taken at most once every
// kRefreshMs (asking per frame cost more than the frame's own work).
#include <cstdint>
#include <memory>

#include "data/run_settings.h"

namespace instrument {

class AcquisitionSession;

class ReaderSettings {
public:
    static constexpr uint32_t kRefreshMs = 100;

    explicit ReaderSettings(AcquisitionSession& session) : m_session(session) {}
    // Never null.
    std::shared_ptr<const RunSettings> Now();

private:
    AcquisitionSession& m_session;
    std::shared_ptr<const RunSettings> m_live;
    uint32_t m_takenMs = 0;
};

}  // namespace instrument
