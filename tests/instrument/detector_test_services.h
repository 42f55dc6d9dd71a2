/*
 * Answers the detector code's questions from public fields that a test sets, and records what that
 * code reports back. Most answers are atomic, so a test can change them while another thread asks.
 * The strings and the channel map switches have no lock and should be set before such a thread
 * starts. Error texts collect behind a mutex and are read as a copy.
 */
#pragma once
// A main window stand-in for the detector driver and the session: plain
// settable answers, and the queued error texts kept for the test to read.
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "instrument/detector_services.h"
#include "shell/detection_modes.h"

class DetectorTestServices : public instrument::DetectorServices {
public:
    std::atomic<DetectionMode> mode{DetectionMode::kDualUv};
    std::atomic<bool> dualUvAlternating{false};
    // When false, GetChannelMapSwitches fails and leaves the caller's struct unchanged.
    std::atomic<bool> hasRunHeader{true};
    instrument::ChannelMapSwitches switches;
    std::string userName;     // empty: the run header names no user
    std::string startFolder;  // Users/<name>/settings.txt live below it
    std::string lastUser;     // empty: no last user
    std::atomic<uint32_t> inactivityMs{3600000};
    // One-shot: TakeUserActivity returns it and clears it in a single step, so one set is reported
    // once.
    std::atomic<bool> activity{false};
    std::atomic<bool> liveView{false};
    std::atomic<bool> ledSetupOpen{false};
    std::atomic<bool> quitting{false};
    std::atomic<bool> stopReader{false};
    std::atomic<bool> hasSession{true};
    // Handed out by address while hasSession is true, so this object must outlive its users.
    platform::TimedMutex sessionMutex;
    // Both lamp counters count calls, not changes: switching on twice gives 2.
    std::atomic<int> lampsOn{0};
    std::atomic<int> lampsOff{0};

    DetectionMode GetRunDetectionMode() override { return mode; }
    bool IsDualUvAlternating() override { return dualUvAlternating; }
    bool GetChannelMapSwitches(instrument::ChannelMapSwitches& out) override {
        if (!hasRunHeader) return false;
        out = switches;
        return true;
    }
    std::optional<std::string> GetRunUserName() override {
        if (userName.empty()) return std::nullopt;
        return userName;
    }
    std::string GetUserSettingsPath(const std::string& user) override {
        return startFolder + "/Users/" + user + "/settings.txt";
    }
    std::string GetLastUserFolder() override { return lastUser.empty() ? "" : startFolder + "/Users/" + lastUser; }
    uint32_t GetInactivityTimeoutMs() override { return inactivityMs; }
    bool TakeUserActivity() override { return activity.exchange(false); }
    bool IsLiveViewShown() override { return liveView; }
    bool IsLedSetupPageOpen() override { return ledSetupOpen; }
    bool IsQuitting() override { return quitting; }
    bool IsDeviceReaderStopRequested() override { return stopReader; }
    platform::TimedMutex* GetSessionMutex() override { return hasSession ? &sessionMutex : nullptr; }
    void SetStatusLamps(bool on) override { ++(on ? lampsOn : lampsOff); }
    void QueueErrorMessage(const std::string& text) override {
        std::lock_guard<std::mutex> lock(m_errorsMutex);
        m_errors.push_back(text);
    }

    std::vector<std::string> Errors() {
        std::lock_guard<std::mutex> lock(m_errorsMutex);
        return m_errors;
    }
    int CountErrors(const std::string& prefix) {
        int n = 0;
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix; an empty prefix counts each error.
        for (const std::string& e : Errors()) n += e.rfind(prefix, 0) == 0;
        return n;
    }

private:
    std::mutex m_errorsMutex;
    std::vector<std::string> m_errors;
};
