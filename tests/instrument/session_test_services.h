#pragma once
// The main window stand-in for sessions, fraction trackers and event marks.
#include <atomic>
#include <optional>

#include "instrument/session_services.h"
#include "shell/detection_modes.h"
#include "tests/instrument/detector_test_services.h"

class SessionTestServices : public DetectorTestServices, public instrument::SessionServices {
public:
    RunHeader runHeader;
    std::atomic<bool> timeBased{false};
    std::optional<Em1Settings> fileRunParameters;
    std::atomic<bool> recoverDeadVolume{false};
    std::atomic<bool> meniscusSearching{false};
    std::atomic<bool> autoSendEventMarks{true};
    RotorVolumes rotorVolumes{0.1, 0.2, 0.01, 290.0};
    std::atomic<int> manualFractions{0};
    std::atomic<int> startStopCalls{0};
    std::atomic<int> closing{0};
    std::vector<std::string> messages;
    HeaderBlockContext pageContext;

    // DetectorServices, answered by the detector stand-in.
    DetectionMode GetRunDetectionMode() override { return DetectorTestServices::GetRunDetectionMode(); }
    // The base name in front of the call is needed: a plain call would reach this override again
    // and recurse without end.
    bool IsDualUvAlternating() override { return DetectorTestServices::IsDualUvAlternating(); }
    bool GetChannelMapSwitches(instrument::ChannelMapSwitches& out) override {
        return DetectorTestServices::GetChannelMapSwitches(out);
    }
    std::optional<std::string> GetRunUserName() override { return DetectorTestServices::GetRunUserName(); }
    std::string GetUserSettingsPath(const std::string& user) override {
        return DetectorTestServices::GetUserSettingsPath(user);
    }
    std::string GetLastUserFolder() override { return DetectorTestServices::GetLastUserFolder(); }
    uint32_t GetInactivityTimeoutMs() override { return DetectorTestServices::GetInactivityTimeoutMs(); }
    bool TakeUserActivity() override { return DetectorTestServices::TakeUserActivity(); }
    bool IsLiveViewShown() override { return DetectorTestServices::IsLiveViewShown(); }
    bool IsLedSetupPageOpen() override { return DetectorTestServices::IsLedSetupPageOpen(); }
    bool IsQuitting() override { return DetectorTestServices::IsQuitting(); }
    bool IsDeviceReaderStopRequested() override { return DetectorTestServices::IsDeviceReaderStopRequested(); }
    platform::TimedMutex* GetSessionMutex() override { return DetectorTestServices::GetSessionMutex(); }
    void SetStatusLamps(bool on) override { DetectorTestServices::SetStatusLamps(on); }
    void QueueErrorMessage(const std::string& text) override { DetectorTestServices::QueueErrorMessage(text); }

    RunSettings CurrentRunSettings() override {
        RunSettings run;
        run.detectionMode = GetRunDetectionMode();
        run.timeBased = timeBased;
        // Setting runHeader alone changes nothing: without hasRunHeader the header stays as
        // RunSettings made it.
        if (hasRunHeader) run.header = runHeader;
        run.fileParameters = fileRunParameters;
        run.rotorVolumes = rotorVolumes;
        run.autoSendEventMarks = autoSendEventMarks;
        run.dualUvAlternating = IsDualUvAlternating();
        return run;
    }
    // The settings source a session would give a marker or tracker made
    // without one.
    RunSettingsSource Source() {
        return [this] { return std::make_shared<const RunSettings>(CurrentRunSettings()); };
    }
    bool RecoverDeadVolume() override { return recoverDeadVolume; }
    bool IsMeniscusSearching() override { return meniscusSearching; }
    int GetManualFractionCount() override { return manualFractions; }
    void StartStopScan() override { ++startStopCalls; }
    HeaderBlockContext GetPageHeaderContext() override { return pageContext; }
    // Stored as one string, so caption "Error" and text "No port" give "Error: No port". The
    // unnamed third argument is dropped.
    void ShowMessage(const std::string& caption, const std::string& text, unsigned) override {
        messages.push_back(caption + ": " + text);
    }
    void OnSessionClosing() override { ++closing; }
};
