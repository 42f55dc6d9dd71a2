#pragma once
#include "shell/detection_modes.h"
// What a value-box slider needs of the LED Setup page it sits on. The LED
// Setup page implements it; tests pass their own.
class FancySliderPage {
public:
    virtual ~FancySliderPage() = default;
    // Keeps the page's streaming thread from being restarted while set.
    virtual void SetStreamingHold(bool hold) = 0;
    // Stops the detector's streaming; false when there is no session with a
    // detector or stopping failed.
    virtual bool StopDetectorStreaming() = 0;
    // The detection mode now in force (0 to 7).
    virtual DetectionMode GetDetectionMode() = 0;
    // Sends one LED's on-time; code is a LedCode (shell/device_limits.h).
    virtual void SendLedOnTime(int code, double onTime) = 0;
    virtual void RestartStreaming() = 0;
    // The page takes over the edited value.
    virtual void CommitSliderEdit() = 0;
    // Records which slider (by its value box id) the user is changing.
    virtual void SetActiveSliderId(int valueBoxId) = 0;
};
