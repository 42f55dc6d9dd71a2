/*
 * Serves the frozen settings when the session has some, and otherwise one cached snapshot that
 * successive calls share.
 */
#include "instrument/reader_settings.h"

#include "instrument/acquisition_session.h"
#include "platform/clock.h"

namespace instrument {

std::shared_ptr<const RunSettings> ReaderSettings::Now() {
    if (std::shared_ptr<const RunSettings> frozen = m_session.FrozenRunSettings()) {
        m_live.reset();  // the run's end takes the window's anew
        return frozen;
    }
    const uint32_t now = platform::TimeMs();
    // Unsigned subtraction keeps the age right when the millisecond clock wraps.
    if (!m_live || now - m_takenMs >= kRefreshMs) {
        m_live = std::make_shared<const RunSettings>(m_session.CurrentRunSettings());
        m_takenMs = now;
    }
    return m_live;
}

}  // namespace instrument
