/*
 * A page under test reads its run state, settings and devices from plain fields that the test
 * fills beforehand, and what the page asks for lands in counters and lists that the test checks
 * afterwards. One object stands behind all five page interfaces, so they share one state. Page
 * changes are noted here first and then passed on to `switching` when it is set.
 */
#pragma once
// A page context for tests: plain values behind the page interfaces, and a
// record of what a page asked for. Switching goes to `switching` when set
// (a real PageSwitcher), else it is only recorded.
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "data/fluor_led_settings.h"
#include "data/preset_run_file.h"
#include "pages/page_code.h"
#include "pages/page_context.h"
#include "shell/detection_modes.h"

class TestPageServices : public PageRunState,
                         public PagePrefs,
                         public PageDevices,
                         public PageSwitching,
                         public PageMessages {
public:
    std::optional<RunHeader> header;
    std::optional<Em1Settings> runParameters;
    ::DetectionMode detectionMode = ::DetectionMode::kSingleUv;
    PrefsState prefs;
    int prefsLoads = 0, prefsSaves = 0;
    std::shared_ptr<instrument::AcquisitionSession> session;
    // The raw pointers here and below are borrowed: nothing in this class deletes them, so the
    // test keeps their targets alive while pages use them.
    instrument::VekDevice* controller = nullptr;
    instrument::PelkoDevice* detector = nullptr;
    PageSwitching* switching = nullptr;
    std::vector<int> requests;
    std::vector<std::string> errors;
    // "caption|text" of each box shown; each answered with `answer`.
    std::vector<std::string> messages;
    int answer = 1;
    FluorLEDSettings* fluorLeds = nullptr;
    // Preset files are built over this host when set (else none opens).
    SettingsHost* settingsHost = nullptr;
    // Declared before `activePreset`, so it is destroyed after the preset file that was given its
    // address.
    RunHeader presetHeader;
    std::unique_ptr<PresetRunFile> activePreset;
    bool presetActive = false;
    std::array<bool, 8> traces{};
    bool dualUvAlternating = false;
    int userSettingsLoads = 0;
    std::vector<std::string> calibrationsLoaded;
    std::array<bool, kForwardRequestCount> forwardRequests{};
    // Each RequestGraphPage's follow-up button.
    std::vector<int> graphFollowUps;
    int pendingGraphFollowUp = 0;  // SetGraphFollowUp
    bool timeBased = false;
    std::optional<StandaloneSettings> standalone;
    int presetGraphApplies = 0;

    // The context over these services for pages in `startDir` on `window`.
    PageContext Context(const std::string& startDir, QWidget* window = nullptr) {
        return PageContext{*this, *this, *this, *this, *this, startDir, window};
    }

    std::optional<RunHeader> RunHeaderCopy() override { return header; }
    void StoreRunHeader(const RunHeader& h) override {
        // Only overwrites a header the test has set; with none, the store is dropped and
        // RunHeaderCopy stays empty.
        if (header) *header = h;
    }
    std::optional<Em1Settings> RunParameters() override { return runParameters; }
    ::DetectionMode DetectionMode() override { return detectionMode; }
    FluorLEDSettings* FluorLeds() override { return fluorLeds; }
    PresetRunFile* ActivePreset() override { return activePreset.get(); }
    PresetRunFile* OpenActivePreset(const std::string& path) override {
        // The old preset goes first, since it was built over `presetHeader`, which is reset below.
        // Without a settings host the call therefore still ends with no preset open.
        activePreset.reset();
        if (!settingsHost) return nullptr;
        presetHeader = RunHeader{};
        activePreset = std::make_unique<PresetRunFile>(&presetHeader, nullptr, path, *settingsHost);
        // Ownership stays with `activePreset`: the pointer is good until the next open or drop.
        return activePreset.get();
    }
    void DropActivePreset() override { activePreset.reset(); }
    bool PresetActive() override { return presetActive; }
    void SetPresetActive(bool on) override { presetActive = on; }
    bool IsTimeBasedRun() override { return timeBased; }
    std::optional<StandaloneSettings> StandaloneCopy() override { return standalone; }
    void SetStandaloneSettings(const StandaloneSettings& settings) override { standalone = settings; }
    void ApplyPresetGraphSettings() override { ++presetGraphApplies; }

    const PrefsState& Prefs() override { return prefs; }
    // Counts the call and reports success; `prefs` keeps what the test put there.
    bool LoadPrefs() override { return ++prefsLoads, true; }
    bool SavePrefs() override { return ++prefsSaves, true; }
    void SetShowTrace(int trace, bool on) override {
        // Traces run from 0 to 7. The sign is checked before the cast, which would turn -1 into a
        // huge index.
        if (trace >= 0 && trace < 8) traces[static_cast<size_t>(trace)] = on;
    }
    // Also written to `prefs`, so a page that reads Prefs() back sees the change.
    void SetDualUvAlternating(bool on) override { dualUvAlternating = prefs.dualUvAlternating = on; }
    bool LoadUserSettings() override { return ++userSettingsLoads, true; }
    void LoadUserCalibration(const std::string& userName) override { calibrationsLoaded.push_back(userName); }

    std::shared_ptr<instrument::AcquisitionSession> Session() override { return session; }
    instrument::VekDevice* Controller() override { return controller; }
    instrument::PelkoDevice* Detector() override { return detector; }

    void RequestPage(int pageCode) override {
        // Noted before the switch, so a request made during it is listed after this one.
        requests.push_back(pageCode);
        if (switching) switching->RequestPage(pageCode);
    }
    void SetForwardRequest(int request) override {
        if (request >= 0 && request < kForwardRequestCount) forwardRequests[static_cast<size_t>(request)] = true;
    }
    int TakeForwardRequest() override {
        for (int request = 0; request < kForwardRequestCount; ++request)
            if (std::exchange(forwardRequests[static_cast<size_t>(request)], false)) return request;
        return -1;
    }
    void SetGraphFollowUp(int button) override {
        // Keeps the latest button only, and notes no page request.
        pendingGraphFollowUp = button;
        if (switching) switching->SetGraphFollowUp(button);
    }
    void RequestGraphPage(int button) override {
        graphFollowUps.push_back(button);
        // Listed among the page requests too, yet the switcher gets just the one RequestGraphPage
        // call below.
        requests.push_back(PAGE_GRAPH);
        if (switching) switching->RequestGraphPage(button);
    }

    void QueueError(const std::string& text) override { errors.push_back(text); }
    int ShowMessage(const std::string& caption, const std::string& text, unsigned) override {
        // No box opens and the flags are ignored; the call returns at once.
        messages.push_back(caption + "|" + text);
        return answer;
    }
};
