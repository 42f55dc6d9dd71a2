#pragma once
// A page context for tests: plain values behind the page interfaces, and a
// record of what a page asked for. Switching goes to `switching` when set
// (a real PageSwitcher), else it is only recorded.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "graphpage/page_context.h"

class TestPageServices : public PageRunState,
                         public PagePrefs,
                         public PageDevices,
                         public PageSwitching,
                         public PageMessages {
public:
    std::optional<RunHeader> header;
    std::optional<Em1Settings> runParameters;
    int detectionMode = 0;
    PrefsState prefs;
    int prefsLoads = 0, prefsSaves = 0;
    std::shared_ptr<instrument::AcquisitionSession> session;
    instrument::VekDevice* controller = nullptr;
    instrument::PelkoDevice* detector = nullptr;
    PageSwitching* switching = nullptr;
    std::vector<int> requests;
    std::vector<std::string> errors;
    // "caption|text" of each box shown; each answered with `answer`.
    std::vector<std::string> messages;
    int answer = 1;

    // The context over these services for pages in `startDir` on `window`.
    PageContext Context(const std::string& startDir, QWidget* window = nullptr) {
        return PageContext{*this, *this, *this, *this, *this, startDir, window};
    }

    std::optional<RunHeader> RunHeaderCopy() override { return header; }
    void StoreRunHeader(const RunHeader& h) override {
        if (header) *header = h;
    }
    std::optional<Em1Settings> RunParameters() override { return runParameters; }
    int DetectionMode() override { return detectionMode; }

    const PrefsState& Prefs() override { return prefs; }
    bool LoadPrefs() override { return ++prefsLoads, true; }
    bool SavePrefs() override { return ++prefsSaves, true; }

    std::shared_ptr<instrument::AcquisitionSession> Session() override { return session; }
    instrument::VekDevice* Controller() override { return controller; }
    instrument::PelkoDevice* Detector() override { return detector; }

    void RequestPage(int pageCode) override {
        requests.push_back(pageCode);
        if (switching) switching->RequestPage(pageCode);
    }

    void QueueError(const std::string& text) override { errors.push_back(text); }
    int ShowMessage(const std::string& caption, const std::string& text, unsigned) override {
        messages.push_back(caption + "|" + text);
        return answer;
    }
};
