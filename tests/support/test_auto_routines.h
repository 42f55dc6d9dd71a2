#pragma once
// The AUTO record and routine starter for page tests: a plain AutoSettings,
// the time-based flag, and a note of every routine the pages asked to run.
#include <functional>
#include <string>
#include <vector>

#include "data/auto_settings.h"
#include "pages/page_context.h"

class TestAutoRoutines : public PageAutoRoutines {
public:
    AutoSettings settings;
    bool timeBased = false;
    std::vector<std::string> calls;  // "run 1", "clean reminder", ...
    std::function<bool()> openAutoPageSave;

    AutoSettings& Auto() override { return settings; }
    bool IsTimeBasedRun() override { return timeBased; }
    void RunAirRinseRoutine(int kind) override { calls.push_back("run " + std::to_string(kind)); }
    bool RunCleaningRoutine(bool showReminder) override {
        calls.push_back(showReminder ? "clean reminder" : "clean");
        return true;
    }
    void SetOpenAutoPageSave(std::function<bool()> save) override { openAutoPageSave = std::move(save); }
};
