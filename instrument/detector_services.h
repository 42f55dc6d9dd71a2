#pragma once
// What the detector driver asks of the main window. The main window
// implements it (app/ wires it in); tests pass their own. Every call may come
// from a worker thread: implementations must not touch widgets directly
// (QueueErrorMessage and SetStatusLamps post to the GUI thread).
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "instrument/detector_channels.h"
#include "platform/timed_mutex.h"
#include "shell/detection_modes.h"

namespace instrument {

class DetectorServices {
public:
    virtual ~DetectorServices() = default;

    // The detection mode the run measures in, 0..7 (not the one a page
    // shows, which an overlay may set).
    virtual DetectionMode GetRunDetectionMode() = 0;
    // dual_uv.cfg's alternating option.
    virtual bool IsDualUvAlternating() = 0;
    // The run header's LED switches and fluorescence choice; false when
    // there is no run header.
    virtual bool GetChannelMapSwitches(ChannelMapSwitches& out) = 0;

    // The run header's user, when it names one.
    virtual std::optional<std::string> GetRunUserName() = 0;
    // settings.txt of a user, and the folder of the last user ("" when none).
    virtual std::string GetUserSettingsPath(const std::string& user) = 0;
    virtual std::string GetLastUserFolder() = 0;
    // Milliseconds without activity after which the detector is stopped.
    virtual uint32_t GetInactivityTimeoutMs() = 0;

    // Reads and clears the "user did something" flag.
    virtual bool TakeUserActivity() = 0;
    virtual bool IsLiveViewShown() = 0;
    virtual bool IsLedSetupPageOpen() = 0;
    virtual bool IsQuitting() = 0;
    // The device reader was told to stop; the warm-up thread ends with it.
    virtual bool IsDeviceReaderStopRequested() = 0;
    // The session's mutex, or null when there is no session.
    virtual platform::TimedMutex* GetSessionMutex() = 0;

    virtual void SetStatusLamps(bool on) = 0;
    // Queued for the GUI thread, which shows it.
    virtual void QueueErrorMessage(const std::string& text) = 0;
};

}  // namespace instrument
